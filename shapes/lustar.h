#pragma once

#include "lushape.h"

// A six-pointed star: outer points at even indices, inner ones (half the radius) at odd indices,
// starting at the top and running toward the left. Only the outer points are handles.
class LuStar : public LuShape
{
public:
    LuStar();

    int handleAt(const QPointF &p) const override;
    bool contains(const QPointF &p) const override;
    void moveHandle(int index, const QPointF &pos) override;
    void draw(QPainter *painter) override;
    void drawHandles(QPainter *painter) override;

    // Replaces the points by the star of outer radius `radius` about `center`.
    void rebuild(const QPointF &center, double radius);
};
