#pragma once

#include "lumeasurewidget.h"
#include "lushape.h"

#include <QUndoCommand>

// Base of every step of the canvas's undo history. Steps never merge and carry no text.
class LuUndoCommand : public QUndoCommand
{
public:
    explicit LuUndoCommand(QUndoCommand *parent = nullptr);
    ~LuUndoCommand() override;
};

// A step that sets one value of a shape through one of the canvas's apply operations. The old
// value is read from `source` when the step is built, before its first redo.
template <typename T, void (LuMeasureWidget::*apply)(LuShape *, const T &), T LuShape::*source>
class LuShapeValueCommand : public LuUndoCommand
{
public:
    LuShapeValueCommand(LuMeasureWidget *canvas, LuShape *shape, const T &newValue,
                        QUndoCommand *parent = nullptr)
        : LuUndoCommand(parent), m_canvas(canvas), m_shape(shape), m_oldValue(shape->*source),
          m_newValue(newValue)
    {
    }
    ~LuShapeValueCommand() override = default;

    void undo() override { (m_canvas->*apply)(m_shape, m_oldValue); }
    void redo() override { (m_canvas->*apply)(m_shape, m_newValue); }

private:
    LuMeasureWidget *m_canvas;
    LuShape *m_shape;
    T m_oldValue;
    T m_newValue;
};

// The common part of the two steps that put a shape into the canvas's list and take it out.
// Whichever of them holds the shape out of the list owns it, and lets it go when the stack drops
// the step.
class LuShapeListCommand : public LuUndoCommand
{
public:
    ~LuShapeListCommand() override;

    // The shape while this step holds it out of the list (and would delete it when dropped).
    LuShape *heldShape() const { return m_holdsShape ? m_shape : nullptr; }

protected:
    LuShapeListCommand(LuMeasureWidget *canvas, LuShape *shape, bool holdsShape,
                       QUndoCommand *parent);
    void putIn(int index);
    void takeOut();

    LuMeasureWidget *m_canvas;
    LuShape *m_shape;

private:
    bool m_holdsShape;
};
