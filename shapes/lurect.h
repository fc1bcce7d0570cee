#pragma once

#include "lushape.h"

// An axis-aligned box with eight handles: corners 0 top-left, 1 top-right, 2 bottom-right,
// 3 bottom-left, then the middles of the left (4), top (5), right (6) and bottom (7) edges.
class LuRect : public LuShape
{
public:
    LuRect();

    bool contains(const QPointF &p) const override;
    void moveHandle(int index, const QPointF &pos) override;
    void draw(QPainter *painter) override;
    QPointF labelAnchor() const override;
    QStringList measurements() const override;

protected:
    // For kinds that keep the rectangle's eight handles and draw something else in the box.
    LuRect(int kind, const QString &name);
};
