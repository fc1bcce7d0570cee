#pragma once

#include "luundocommand.h"

// Takes a shape out of the canvas's list and owns it while done; its undo puts the shape back at
// its old place in the stacking order.
class CommandRemoveShape : public LuShapeListCommand
{
public:
    CommandRemoveShape(LuMeasureWidget *canvas, LuShape *shape, QUndoCommand *parent = nullptr);
    ~CommandRemoveShape() override;

    void undo() override;
    void redo() override;

private:
    int m_index = -1;
};
