/*
 * The border's index at construction is kept as the old value; undo and redo each hand one index
 * to the canvas's applyBorder.
 */
#include "commandsetborder.h"

#include "luborder.h"

CommandSetBorder::CommandSetBorder(LuMeasureWidget *canvas, LuBorder *border, int index,
                                   QUndoCommand *parent)
    : LuUndoCommand(parent), m_canvas(canvas), m_border(border), m_oldIndex(border->borderIndex),
      m_newIndex(index)
{
}

CommandSetBorder::~CommandSetBorder() = default;

void CommandSetBorder::undo()
{
    m_canvas->applyBorder(m_oldIndex);
}

void CommandSetBorder::redo()
{
    m_canvas->applyBorder(m_newIndex);
}
