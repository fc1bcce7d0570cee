#pragma once

#include "lushape.h"

// A circle outline; point 0 is the centre, point 1 a point on the rim.
class LuCircle : public LuShape
{
public:
    LuCircle();

    int handleAt(const QPointF &p) const override;
    bool contains(const QPointF &p) const override;
    void draw(QPainter *painter) override;
    QRectF boundingRect() const override;
    QPointF labelAnchor() const override;
    QStringList measurements() const override;

protected:
    QRectF inkRect() const override;
};
