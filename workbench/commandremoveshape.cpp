/*
 * Removes and restores a shape through the base's take-out and put-in steps.
 */
#include "commandremoveshape.h"

CommandRemoveShape::CommandRemoveShape(LuMeasureWidget *canvas, LuShape *shape,
                                       QUndoCommand *parent)
    : LuShapeListCommand(canvas, shape, false, parent)
{
}

CommandRemoveShape::~CommandRemoveShape() = default;

void CommandRemoveShape::undo()
{
    putIn(m_index);
}

void CommandRemoveShape::redo()
{
    // Read again at every redo, so the index matches the list as it is then.
    m_index = m_canvas->shapes.indexOf(m_shape);
    takeOut();
}
