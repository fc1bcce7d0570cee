/*
 * A two-point line whose default is defaultSize long and level through defaultCenter. The
 * protected constructor gives other kinds this setup under their own kind and name.
 */
#include "luline.h"

#include "lustringtable.h"

#include <QPainter>

LuLine::LuLine() : LuLine(ShapeLine, LuStringTable::instance().text("id_mb_line")) {}

LuLine::LuLine(int kind, const QString &name) : LuShape(kind, name)
{
    const double s = defaultSize;
    const QPointF c = defaultCenter;
    points << QPointF(c.x() - s * 0.5, c.y()) << QPointF(c.x() + s * 0.5, c.y());
}

bool LuLine::contains(const QPointF &p) const
{
    // A hit means being near the segment between the two points, not anywhere in their box.
    return isNearSegment(points.at(0), points.at(1), p);
}

void LuLine::draw(QPainter *painter)
{
    painter->drawLine(points.at(0), points.at(1));
}

QPointF LuLine::labelAnchor() const
{
    const QPointF &p0 = points.at(0);
    const QPointF &p1 = points.at(1);
    // The label anchors at the midpoint; for example, (0,0) and (10,4) give (5,2).
    return QPointF((p0.x() + p1.x()) * 0.5, (p0.y() + p1.y()) * 0.5);
}

QStringList LuLine::measurements() const
{
    return {measureText(MeasureLength, pointDistance(points.at(0), points.at(1)))};
}
