#pragma once

#include "luundocommand.h"

// Puts a new shape at the top of the canvas's list; it owns the shape until its first redo and
// again while undone.
class CommandAddShape : public LuShapeListCommand
{
public:
    CommandAddShape(LuMeasureWidget *canvas, LuShape *shape, QUndoCommand *parent = nullptr);
    ~CommandAddShape() override;

    void undo() override;
    void redo() override;
};
