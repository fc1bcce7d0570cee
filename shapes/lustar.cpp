/*
 * Builds the six-pointed star as twelve points that alternate outer and inner, starting at the top
 * and running anticlockwise on screen. Only the even, outer points are handles. Dragging one
 * projects the pointer onto the line from the centre through that point, which gives the new outer
 * radius. The star is then rebuilt about its unchanged centre if it still fits in the picture.
 */
#include "lustar.h"

#include <cmath>

namespace {

constexpr double A60 = 1.0471975511965976;

// Outer radius R, inner radius half of it.
QList<QPointF> star(const QPointF &center, double R)
{
    const double cx = center.x();
    const double cy = center.y();
    const double r = R * 0.5;
    const double sn = std::sin(A60);
    const double cs = std::cos(A60);
    return {
        QPointF(cx, cy - R), QPointF(cx - r * cs, cy - r * sn), QPointF(cx - R * sn, cy - R * cs),
        QPointF(cx - r, cy), QPointF(cx - R * sn, cy + R * cs), QPointF(cx - r * cs, cy + r * sn),
        QPointF(cx, cy + R), QPointF(cx + r * cs, cy + r * sn), QPointF(cx + R * sn, cy + R * cs),
        QPointF(cx + r, cy), QPointF(cx + R * sn, cy - R * cs), QPointF(cx + r * cs, cy - r * sn)};
}

} // namespace

LuStar::LuStar() : LuRegularFigure(ShapeStar, QStringLiteral("STAR"), star) {}

int LuStar::handleAt(const QPointF &p) const
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    const double reach = metrics.handleSize + metrics.handleMargin;
    // Steps by two, so only outer points are grabbed, and the returned index is used directly by
    // moveHandle.
    for (int i = 0; i < points.size(); i += 2) {
        if (pointDistance(points.at(i), p) < reach)
            return i;
    }
    return -1;
}

void LuStar::moveHandle(int index, const QPointF &pos)
{
    if (points.size() != 12 || index < 0 || index >= 12)
        return;
    const double cx = points.at(0).x();
    // Points 0 and 6 are the top and bottom tips on one vertical line, so the centre lies halfway
    // between them. Example: (100,50) and (100,150) give (100,100).
    const double cy = (points.at(0).y() + points.at(6).y()) * 0.5;
    const QPointF center(cx, cy);
    // Which side of the centre each outer point lies on; inner points are never handed over by
    // the hit test and pass unchecked.
    static const int sides[12][2] = {{0, -1}, {0, 0}, {-1, -1}, {0, 0}, {-1, 1}, {0, 0},
                                     {0, 1},  {0, 0}, {1, 1},   {0, 0}, {1, -1}, {0, 0}};
    const double R = draggedRadius(center, points.at(index), pos, sides[index][0], sides[index][1]);
    const double sn = std::sin(A60);
    // The star reaches R above and below the centre but only R * sin 60 to each side; at R 100
    // that is about 86.6. A negative R, from a pointer past the centre, is rejected.
    if (R < 0 || !fitsInPicture(cy - R, cx - R * sn, cy + R, cx + R * sn))
        return;
    rebuild(center, R);
}

void LuStar::drawHandles(QPainter *painter)
{
    QList<QPointF> outer;
    for (int i = 0; i < points.size(); i += 2)
        outer << points.at(i);
    drawHandleCircles(painter, outer);
}
