/*
 * Draws an arrow as a line from point 0 to point 1 plus two short strokes leading back from the
 * tip. placeHead computes the ends of those strokes. draw stores them in headLeft and headRight on
 * every paint, while inkRect computes its own pair so it can stay const.
 */
#include "luarrow.h"

#include "lustringtable.h"

#include <QPainter>

#include <cmath>

LuArrow::LuArrow() : LuLine(ShapeArrow, LuStringTable::instance().text("id_mb_arrow")) {}

LuArrow::~LuArrow() = default;

void LuArrow::draw(QPainter *painter)
{
    const QPointF &tail = points.at(0);
    const QPointF &tip = points.at(1);
    painter->drawLine(tail, tip);
    // The head is recomputed on each paint, so it follows points that have moved.
    updateHead(tip, tail);
    painter->drawLine(tip, headLeft);
    painter->drawLine(tip, headRight);
}

void LuArrow::updateHead(const QPointF &tip, const QPointF &tail)
{
    placeHead(tip, tail, &headLeft, &headRight);
}

QRectF LuArrow::inkRect() const
{
    QPointF left;
    QPointF right;
    placeHead(points.at(1), points.at(0), &left, &right);
    const double r = penReach();
    // The head's box, padded by the pen's reach, is added to the line's box so the strokes are
    // repainted too.
    return LuLine::inkRect().united(QRectF(left, right).normalized().adjusted(-r, -r, r, r));
}

void LuArrow::placeHead(const QPointF &tip, const QPointF &tail, QPointF *left, QPointF *right)
{
    // Dividing by the canvas scale keeps the head 12 by 8 screen pixels at any zoom.
    const double length = 12.0 / LuCanvasMetrics::instance().scale;
    const double halfWidth = length / 1.5;

    QPointF u;
    // A vertical line has no slope to take atan of, so it gets its direction directly.
    if (tip.x() == tail.x()) {
        u = tail.y() > tip.y() ? QPointF(0, -1) : QPointF(0, 1);
    } else {
        // atan only returns angles between -90 and 90 degrees, so u is flipped when the tip lies
        // left of the tail. For tail (10,0) and tip (0,0), a is 0 and u (1,0) becomes (-1,0).
        const double a = std::atan((tip.y() - tail.y()) / (tip.x() - tail.x()));
        u = QPointF(std::cos(a), std::sin(a));
        if (tip.x() < tail.x())
            u = -u;
    }
    // n is u turned a quarter turn. Each head end lies length behind the tip and halfWidth to one
    // side.
    const QPointF n(-u.y(), u.x());
    *left = tip - length * u - halfWidth * n;
    *right = tip - length * u + halfWidth * n;
}
