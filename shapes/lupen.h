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

    QPainterPath path;

private:
    // The path of the samples as they are now: each segment a piece of its own.
    void rebuildPath();
};
