#pragma once

#include "luline.h"

// A line with an open head at point 1.
class LuArrow : public LuLine
{
public:
    LuArrow();
    ~LuArrow() override;

    void draw(QPainter *painter) override;
    // Places the head's two ends, 12 screen pixels back from the tip and 8 to either side.
    void updateHead(const QPointF &tip, const QPointF &tail);

    QPointF headLeft;
    QPointF headRight;

protected:
    QRectF inkRect() const override;

private:
    static void placeHead(const QPointF &tip, const QPointF &tail, QPointF *left, QPointF *right);
};
