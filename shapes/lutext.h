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
    QPointF labelAnchor() const override;
    QStringList measurements() const override;

    // The inner area whose press on the selected box starts editing.
    bool interiorContains(const QPointF &p) const;

    bool editing = false;

private:
    // The box from point 0 to point 2 less the hit margin on every side: where the text goes.
    QRectF insetBox() const;
};
