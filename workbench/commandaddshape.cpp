/*
 * Redo puts the shape in at the top through putIn(-1); undo takes it out again.
 */
#include "commandaddshape.h"

CommandAddShape::CommandAddShape(LuMeasureWidget *canvas, LuShape *shape, QUndoCommand *parent)
    : LuShapeListCommand(canvas, shape, true, parent)
{
}

CommandAddShape::~CommandAddShape() = default;

void CommandAddShape::undo()
{
    takeOut();
}

void CommandAddShape::redo()
{
    putIn(-1);
}
