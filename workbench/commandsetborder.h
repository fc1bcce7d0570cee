/*
 * Declares an undo step that keeps the canvas and both pattern indices, so either can be applied
 * again.
 */
#pragma once

#include "luundocommand.h"

class LuBorder;

// Chooses the pattern of the canvas's border.
class CommandSetBorder : public LuUndoCommand
{
public:
    CommandSetBorder(LuMeasureWidget *canvas, LuBorder *border, int index,
                     QUndoCommand *parent = nullptr);
    ~CommandSetBorder() override;

    void undo() override;
    void redo() override;

private:
    LuMeasureWidget *m_canvas;
    LuBorder *m_border;
    // Taken from the border when the command is built, not when it is first done.
    int m_oldIndex;
    int m_newIndex;
};
