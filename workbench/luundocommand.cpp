/*
 * Tracks whether a list step holds its shape outside the canvas's list; putIn and takeOut pass the
 * shape to or from the canvas, and the destructor disposes of it only while held.
 */
#include "luundocommand.h"

LuUndoCommand::LuUndoCommand(QUndoCommand *parent) : QUndoCommand(parent) {}

LuUndoCommand::~LuUndoCommand() = default;

LuShapeListCommand::LuShapeListCommand(LuMeasureWidget *canvas, LuShape *shape, bool holdsShape,
                                       QUndoCommand *parent)
    : LuUndoCommand(parent), m_canvas(canvas), m_shape(shape), m_holdsShape(holdsShape)
{
}

LuShapeListCommand::~LuShapeListCommand()
{
    if (m_holdsShape)
        m_canvas->disposeShape(m_shape);
}

void LuShapeListCommand::putIn(int index)
{
    m_canvas->addShape(m_shape, index);
    // From here on the destructor leaves the shape to the canvas.
    m_holdsShape = false;
}

void LuShapeListCommand::takeOut()
{
    m_canvas->removeShape(m_shape);
    m_holdsShape = true;
}
