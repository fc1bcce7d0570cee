/*
 * Keeps a rectangle as eight points: the four corners, then the four edge middles. moveHandle
 * rewrites all eight from the edges the handle drags, so corners and middles always agree. Hit
 * testing and drawing use corners 0 and 2, and the measurements use the middles.
 */
#include "lurect.h"

#include <QPainter>

#include <cmath>

LuRect::LuRect() : LuRect(ShapeRect, QStringLiteral("RECT")) {}

LuRect::LuRect(int kind, const QString &name) : LuShape(kind, name)
{
    const double s = defaultSize;
    const QPointF c = defaultCenter;
    // With s 10 at the origin, the corners are (-10,-5) to (10,5): 20 wide and 10 tall.
    points << QPointF(c.x() - s, c.y() - s * 0.5) << QPointF(c.x() + s, c.y() - s * 0.5)
           << QPointF(c.x() + s, c.y() + s * 0.5) << QPointF(c.x() - s, c.y() + s * 0.5)
           << QPointF(c.x() - s, c.y()) << QPointF(c.x(), c.y() - s * 0.5)
           << QPointF(c.x() + s, c.y()) << QPointF(c.x(), c.y() + s * 0.5);
}

bool LuRect::contains(const QPointF &p) const
{
    // Hit testing uses opposite corners 0 and 2, widened by the handle margin.
    return boxContains(points.at(0), points.at(2), LuCanvasMetrics::instance().handleMargin, p);
}

void LuRect::moveHandle(int index, const QPointF &pos)
{
    // Bit flags let a single corner handle drag two edges at once.
    enum Edge
    {
        Left = 1,
        Top = 2,
        Right = 4,
        Bottom = 8
    };
    // The edges each handle drags, in handle order: a corner two, an edge's middle its own.
    static const int dragged[8] = {Left | Top, Top | Right, Right | Bottom, Bottom | Left,
                                   Left,       Top,         Right,          Bottom};
    // Unknown handles or a shape with fewer than eight points are ignored.
    if (points.size() < 8 || index < 0 || index >= 8)
        return;
    const int edges = dragged[index];
    // An edge the handle does not drag keeps its value from corner 0 or 2. Dragging handle 6 only
    // sets right to pos.x, and pos.y is ignored.
    const double left = edges & Left ? pos.x() : points[0].x();
    const double top = edges & Top ? pos.y() : points[0].y();
    const double right = edges & Right ? pos.x() : points[2].x();
    const double bottom = edges & Bottom ? pos.y() : points[2].y();
    // A middle moves only with its own axis's edges, so dragging one edge leaves the other axis's
    // middles exactly where they were.
    const double midX = edges & (Left | Right) ? (left + right) * 0.5 : points[5].x();
    const double midY = edges & (Top | Bottom) ? (top + bottom) * 0.5 : points[4].y();
    // Nothing is reordered, so an edge dragged past its opposite edge leaves left greater than
    // right.
    points[0] = QPointF(left, top);
    points[1] = QPointF(right, top);
    points[2] = QPointF(right, bottom);
    points[3] = QPointF(left, bottom);
    points[4] = QPointF(left, midY);
    points[5] = QPointF(midX, top);
    points[6] = QPointF(right, midY);
    points[7] = QPointF(midX, bottom);
}

void LuRect::draw(QPainter *painter)
{
    const QRectF box = cornerBox();
    painter->drawRects(&box, 1);
}

QPointF LuRect::labelAnchor() const
{
    // The label anchors at the middle of the top edge.
    return points.at(5);
}

QStringList LuRect::measurements() const
{
    // Width and height come from the middles, and abs keeps them positive for a box dragged inside
    // out. For w 20 and h 10 the perimeter is 60 and the area 200.
    const double w = std::abs(points.at(4).x() - points.at(6).x());
    const double h = std::abs(points.at(5).y() - points.at(7).y());
    return {measureText(MeasureWidth, w), measureText(MeasureHeight, h),
            measureText(MeasurePerimeter, (h + w) * 2), measureText(MeasureArea, h * w)};
}
