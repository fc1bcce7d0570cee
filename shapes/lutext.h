#pragma once

#include "lurect.h"

// A box with one line of text. While the canvas has its editor open over it, the box draws no
// text, cannot be moved by its body and is hit only on its outline.
class LuText : public LuRect
{
public:
    LuText();
    ~LuText() override;

    bool contains(const QPointF &p) const override;
    void moveBy(const QPointF &delta) override;
    void draw(QPainter *painter) override;
    void drawHandles(QPainter *painter) override;
    // A text box borrows the rectangle's handles, not its measurements: these two skip LuRect and
    // answer as a plain shape does, so a text box never describes its width and height.
    QPointF labelAnchor() const override;
    QStringList measurements() const override;

    // The inner area whose press on the selected box starts editing.
    bool interiorContains(const QPointF &p) const;

    bool editing = false;

protected:
    QRectF inkRect() const override;

private:
    // The box of corners 0 and 2, whichever way round they lie, less the hit margin on every side:
    // where the text goes.
    QRectF insetBox() const;
};
