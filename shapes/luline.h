#pragma once

#include "lushape.h"

// A straight line; point 0 is the start, point 1 the end.
class LuLine : public LuShape
{
public:
    LuLine();

    bool contains(const QPointF &p) const override;
    void draw(QPainter *painter) override;
    QPointF labelAnchor() const override;
    QStringList measurements() const override;

protected:
    // For kinds that are a line with more drawn on it.
    LuLine(int kind, const QString &name);
};
