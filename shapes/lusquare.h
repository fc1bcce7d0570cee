#pragma once

#include "lushape.h"

// A square with its four corners as handles: 0 top-left, 1 top-right, 2 bottom-right,
// 3 bottom-left.
class LuSquare : public LuShape
{
public:
    LuSquare();

    bool contains(const QPointF &p) const override;
    void moveHandle(int index, const QPointF &pos) override;
    void draw(QPainter *painter) override;
    QRectF boundingRect() const override;
    QPointF labelAnchor() const override;
    QStringList measurements() const override;

protected:
    // For kinds that keep the square's four corners and draw something else in it.
    LuSquare(int kind, const QString &name);
};
