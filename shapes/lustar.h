#pragma once

#include "luregularfigure.h"

// A six-pointed star: outer points at even indices, inner ones (half the radius) at odd indices,
// starting at the top and running toward the left. Only the outer points are handles.
class LuStar : public LuRegularFigure
{
public:
    LuStar();

    int handleAt(const QPointF &p) const override;
    void moveHandle(int index, const QPointF &pos) override;
    void drawHandles(QPainter *painter) override;
};
