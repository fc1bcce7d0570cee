#pragma once

#include "lushape.h"

// The patterned frame along the picture's edges; it has no points. Its ring is `lineWidth` screen
// pixels wide and is hit whatever the pattern, also when none is chosen.
class LuBorder : public LuShape
{
public:
    LuBorder();
    ~LuBorder() override;

    int handleAt(const QPointF &p) const override;
    bool contains(const QPointF &p) const override;
    void draw(QPainter *painter) override;

    // 0 is no border; 1 to 9 choose the fill pattern.
    void setBorderIndex(const int &index);

    int borderIndex = 0;
    int brushStyle = 0; // a Qt::BrushStyle

protected:
    QRectF inkRect() const override;
};
