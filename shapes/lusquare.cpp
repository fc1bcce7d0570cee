/*
 * Keeps a square as four corners. When a corner is dragged, the square takes the pointer's smaller
 * offset from the opposite corner as its side, and placeCorner makes the two neighbours follow.
 * Hit testing, drawing, bounds and measurements read only corners 0, 1 and 2.
 */
#include "lusquare.h"

#include <QPainter>

#include <cmath>

LuSquare::LuSquare() : LuSquare(ShapeSquare, QStringLiteral("SQUARE")) {}

LuSquare::LuSquare(int kind, const QString &name) : LuShape(kind, name)
{
    const double h = defaultSize * 0.5;
    const QPointF c = defaultCenter;
    points << QPointF(c.x() - h, c.y() - h) << QPointF(c.x() + h, c.y() - h)
           << QPointF(c.x() + h, c.y() + h) << QPointF(c.x() - h, c.y() + h);
}

bool LuSquare::contains(const QPointF &p) const
{
    return boxContains(points.at(0), points.at(2), LuCanvasMetrics::instance().handleMargin, p);
}

void LuSquare::moveHandle(int index, const QPointF &pos)
{
    if (index < 0 || index > 3 || points.size() < 4)
        return;
    // The corner opposite the dragged one stays fixed. Example: opposite (0,0) and pointer
    // (30,-10) give dx 30 and dy 10, so the side is 10 and the corner goes to (10,-10), keeping
    // the pointer's y.
    const QPointF o = points.at((index + 2) % 4);
    const double dx = std::abs(pos.x() - o.x());
    const double dy = std::abs(pos.y() - o.y());
    QPointF corner;
    if (dx < dy)
        corner = QPointF(pos.x(), pos.y() > o.y() ? o.y() + dx : o.y() - dx);
    else
        corner = QPointF(pos.x() > o.x() ? o.x() + dy : o.x() - dy, pos.y());

    placeCorner(index, corner);
}

void LuSquare::draw(QPainter *painter)
{
    const QRectF box = cornerBox();
    painter->drawRects(&box, 1);
}

QRectF LuSquare::boundingRect() const
{
    const QPointF &p0 = points.at(0);
    const QPointF &p2 = points.at(2);
    // Built from corners 0 and 2 with absolute sizes, so an inside-out square still reports a
    // positive width and height.
    return QRectF(p0.x() < p2.x() ? p0.x() : p2.x(), p0.y() < p2.y() ? p0.y() : p2.y(),
                  std::abs(p2.x() - p0.x()), std::abs(p2.y() - p0.y()));
}

QPointF LuSquare::labelAnchor() const
{
    const QPointF &p0 = points.at(0);
    const QPointF &p1 = points.at(1);
    return QPointF((p0.x() + p1.x()) * 0.5, (p0.y() + p1.y()) * 0.5);
}

QStringList LuSquare::measurements() const
{
    const double a = std::abs(points.at(0).x() - points.at(1).x());
    // The side is read from the top edge, corners 0 and 1.
    return {measureText(MeasureWidth, a), measureText(MeasurePerimeter, a * 4),
            measureText(MeasureArea, a * a)};
}
