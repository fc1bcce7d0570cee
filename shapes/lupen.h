#pragma once

#include "lushape.h"

#include <QPainterPath>

// A free-hand stroke: the samples in the order drawn. It is hit anywhere in its box and stretched
// by the box's corners (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left). The box is the
// one of the last draw.
class LuPen : public LuShape
{
public:
    LuPen();
    ~LuPen() override;

    int handleAt(const QPointF &p) const override;
    bool contains(const QPointF &p) const override;
    void moveHandle(int index, const QPointF &pos) override;
    void draw(QPainter *painter) override;
    void drawHandles(QPainter *painter) override;
    QRectF boundingRect() const override;

    void addPoint(const QPointF &p);
    // Everything painting the segments from point `index` on can touch, in picture pixels. Each
    // segment is a piece of its own, so a stroke that grows by points paints otherwise only
    // there; unless it is selected, when its handles follow its box (then the whole repaintRect).
    QRectF repaintRectFrom(int index) const;

    QPainterPath path;

private:
    // The path of the samples as they are now: each segment a piece of its own.
    void rebuildPath();
};
