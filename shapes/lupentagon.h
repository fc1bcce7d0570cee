#pragma once

#include "lushape.h"

// A regular pentagon, one corner straight above the centre; resized about its centre.
class LuPentagon : public LuShape
{
public:
    LuPentagon();

    bool contains(const QPointF &p) const override;
    void moveHandle(int index, const QPointF &pos) override;
    void draw(QPainter *painter) override;

    // Replaces the points by the pentagon of circumradius `radius` about `center`.
    void rebuild(const QPointF &center, double radius);
};
