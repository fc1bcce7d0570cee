#pragma once

#include "lushape.h"

// A free triangle: 0 apex, 1 bottom left, 2 bottom right as made.
class LuTriangle : public LuShape
{
public:
    LuTriangle();

    bool contains(const QPointF &p) const override;
    void draw(QPainter *painter) override;
    QPointF labelAnchor() const override;
    QStringList measurements() const override;
};
