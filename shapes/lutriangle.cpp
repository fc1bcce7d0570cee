/*
 * A triangle kept as three free points: hits are found by barycentric coordinates over two edges
 * from point 0, drawing fills the closed polygon, the label sits on point 0, and the measurements
 * give the perimeter and the area.
 */
#include "lutriangle.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>

LuTriangle::LuTriangle() : LuShape(ShapeTriangle, QStringLiteral("TRIANGLE"))
{
    // The default points put the apex h above the centre and the base corners h below it and h to
    // each side; for example, with h 50 around (0, 0) the points are (0, -50), (-50, 50) and (50,
    // 50).
    const double h = defaultSize * 0.5;
    const QPointF c = defaultCenter;
    points << QPointF(c.x(), c.y() - h) << QPointF(c.x() - h, c.y() + h)
           << QPointF(c.x() + h, c.y() + h);
}

bool LuTriangle::contains(const QPointF &p) const
{
    const QPointF &p0 = points.at(0);
    const QPointF a = points.at(2) - p0;
    const QPointF b = points.at(1) - p0;
    const QPointF q = p - p0;
    const double aa = QPointF::dotProduct(a, a);
    const double ab = QPointF::dotProduct(a, b);
    const double aq = QPointF::dotProduct(a, q);
    const double bb = QPointF::dotProduct(b, b);
    const double bq = QPointF::dotProduct(b, q);
    // A flat triangle has no inside; the comparisons below would see infinities or NaN.
    const double denominator = bb * aa - ab * ab;
    if (denominator == 0.0)
        return false;
    const double inv = 1.0 / denominator;
    // Cramer's rule solves q = u·a + v·b; the point is inside when both weights are at least 0 and
    // their sum is at most 1, so a point on an edge counts as a hit.
    const double u = (bb * aq - bq * ab) * inv;
    const double v = (aa * bq - ab * aq) * inv;
    return u >= 0 && u <= 1 && v >= 0 && v <= 1 && u + v <= 1;
}

void LuTriangle::draw(QPainter *painter)
{
    const QPolygonF polygon(QVector<QPointF>{points.at(0), points.at(1), points.at(2)});
    painter->drawPolygon(polygon, Qt::OddEvenFill);
}

QPointF LuTriangle::labelAnchor() const
{
    return points.at(0);
}

QStringList LuTriangle::measurements() const
{
    const QPointF &p0 = points.at(0);
    const QPointF &p1 = points.at(1);
    const QPointF &p2 = points.at(2);
    const double perimeter = pointDistance(p0, p2) + pointDistance(p0, p1) + pointDistance(p1, p2);
    // This is half the absolute cross product of two edges from p0, so the order of the points
    // does not matter; for example, (0,0), (0,2), (2,0) gives |0·0 − 2·2| · 0.5 = 2.
    const double area =
        std::abs((p2.y() - p0.y()) * (p1.x() - p0.x()) - (p1.y() - p0.y()) * (p2.x() - p0.x())) *
        0.5;
    return {measureText(MeasurePerimeter, perimeter), measureText(MeasureArea, area)};
}
