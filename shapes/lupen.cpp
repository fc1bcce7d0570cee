#include "lupen.h"

#include "lustringtable.h"

#include <QPainter>
#include <QPolygonF>

LuPen::LuPen() : LuShape(ShapePen, LuStringTable::instance().text("id_mb_pen")) {}

LuPen::~LuPen() = default;

void LuPen::addPoint(const QPointF &p)
{
    points.append(p);
}

QRectF LuPen::repaintRectFrom(int index) const
{
    if (selected || index < 0 || index >= points.size())
        return repaintRect();
    const double reach = penReach() + antialiasingEdge();
    return QPolygonF(points.mid(index).toVector())
        .boundingRect()
        .adjusted(-reach, -reach, reach, reach);
}

int LuPen::handleAt(const QPointF &p) const
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    const double reach = metrics.handleSize + metrics.handleMargin;
    const QRectF box = path.boundingRect();
    const std::pair<int, QPointF> corners[] = {{0, box.topLeft()},
                                               {1, QPointF(box.right(), box.top())},
                                               {3, QPointF(box.left(), box.bottom())},
                                               {2, QPointF(box.right(), box.bottom())}};
    for (const auto &corner : corners) {
        if (pointDistance(corner.second, p) < reach)
            return corner.first;
    }
    return -1;
}

bool LuPen::contains(const QPointF &p) const
{
    const double m = LuCanvasMetrics::instance().handleMargin;
    const QRectF box = path.boundingRect();
    return QRectF(box.x() - m, box.y() - m, box.width() + 2 * m, box.height() + 2 * m).contains(p);
}

void LuPen::moveHandle(int index, const QPointF &pos)
{
    if (index < 0 || index > 3)
        return;
    const QRectF box = path.boundingRect();
    const double x = box.x();
    const double y = box.y();
    const double w = box.width();
    const double h = box.height();
    const double right = x + w;
    const double bottom = y + h;

    // The corner that stays, and whether the dragged one lies left of or above it.
    const bool fromLeft = index == 0 || index == 3;
    const bool fromTop = index == 0 || index == 1;
    const double fixedX = fromLeft ? right : x;
    const double fixedY = fromTop ? bottom : y;

    // A stroke along one line has no extent across it: that axis keeps its samples and has nothing
    // to cross, while the other one still stretches. Dividing by the missing extent would turn
    // every sample into NaN.
    const bool stretchX = w > 0;
    const bool stretchY = h > 0;
    if (!stretchX && !stretchY)
        return;
    if (stretchX && (fromLeft ? !(pos.x() < fixedX) : !(pos.x() > fixedX)))
        return;
    if (stretchY && (fromTop ? !(pos.y() < fixedY) : !(pos.y() > fixedY)))
        return;
    const double sx = stretchX ? (pos.x() - fixedX) / (fromLeft ? -w : w) : 1.0;
    const double sy = stretchY ? (pos.y() - fixedY) / (fromTop ? -h : h) : 1.0;
    for (QPointF &p : points)
        p = QPointF(fixedX + (p.x() - fixedX) * sx, fixedY + (p.y() - fixedY) * sy);
    // Pointer moves can arrive faster than paints. The next step of the drag must stretch the box
    // as it is now, not as last drawn, or every step would scale the stroke once more and the
    // corner would run away from the pointer.
    rebuildPath();
}

void LuPen::rebuildPath()
{
    if (points.isEmpty())
        return;
    QPainterPath next;
    next.moveTo(points.at(0));
    for (int i = 1; i < points.size(); ++i) {
        next.lineTo(points.at(i));
        next.moveTo(points.at(i));
    }
    path = next;
}

void LuPen::draw(QPainter *painter)
{
    if (points.isEmpty())
        return;
    rebuildPath();
    painter->drawPath(path);
}

void LuPen::drawHandles(QPainter *painter)
{
    if (points.isEmpty())
        return;
    const QRectF box = path.boundingRect();
    drawHandleCircles(painter, {box.topLeft(), QPointF(box.right(), box.top()),
                                QPointF(box.left(), box.bottom()), box.bottomRight()});
}

QRectF LuPen::boundingRect() const
{
    return path.boundingRect();
}
