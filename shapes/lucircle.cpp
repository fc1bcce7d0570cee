/*
 * A circle defined by centre point 0 and rim point 1. The radius is their distance, recomputed
 * wherever it is needed, and the box, hit test, label anchor and measurements all derive from it.
 * Only the rim point acts as a handle.
 */
#include "lucircle.h"

#include <QPainter>

namespace {
constexpr double Pi = 3.141592653589793;
}

LuCircle::LuCircle() : LuShape(ShapeCircle, QStringLiteral("CIRCLE"))
{
    const QPointF c = defaultCenter;
    // The starting radius is half of defaultSize, with the rim point to the right of the centre.
    points << c << QPointF(c.x() + defaultSize * 0.5, c.y());
}

int LuCircle::handleAt(const QPointF &p) const
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    // Only the rim point resizes the circle, so a hit returns 1 and a miss returns -1.
    return pointDistance(p, points.at(1)) < metrics.handleSize + metrics.handleMargin ? 1 : -1;
}

bool LuCircle::contains(const QPointF &p) const
{
    const double r = pointDistance(points.at(0), points.at(1));
    // Anywhere inside the disc counts as a hit, not only on the outline, with the margin added to
    // the radius.
    return pointDistance(p, points.at(0)) < r + LuCanvasMetrics::instance().handleMargin;
}

void LuCircle::draw(QPainter *painter)
{
    painter->drawEllipse(boundingRect());
}

QRectF LuCircle::boundingRect() const
{
    const QPointF &c = points.at(0);
    const double r = pointDistance(c, points.at(1));
    // For centre (100,50) and radius 20, the box is (80,30) with size 40 by 40.
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

QRectF LuCircle::inkRect() const
{
    const double r = penReach();
    return boundingRect().adjusted(-r, -r, r, r);
}

QPointF LuCircle::labelAnchor() const
{
    const QPointF &c = points.at(0);
    // The label sits at the top of the circle.
    return QPointF(c.x(), c.y() - pointDistance(c, points.at(1)));
}

QStringList LuCircle::measurements() const
{
    const double r = pointDistance(points.at(0), points.at(1));
    // For r 10: diameter 20, perimeter about 62.83 (2π times r) and area about 314.16.
    return {measureText(MeasureDiameter, 2 * r),
            measureText(MeasurePerimeter, r * 6.283185307179586),
            measureText(MeasureArea, r * Pi * r)};
}
