/*
 * Keeps a regular figure as the points its outline function gives for a centre and radius, then
 * hits and draws the closed path through those points.
 */
#include "luregularfigure.h"

#include <QPainter>

LuRegularFigure::LuRegularFigure(int kind, const QString &name, Outline outline)
    : LuShape(kind, name), outline(outline)
{
    rebuild(defaultCenter, defaultSize * 0.5);
}

void LuRegularFigure::rebuild(const QPointF &center, double radius)
{
    points = outline(center, radius);
}

bool LuRegularFigure::contains(const QPointF &p) const
{
    return closedPolygonPath(points).contains(p);
}

void LuRegularFigure::draw(QPainter *painter)
{
    painter->drawPath(closedPolygonPath(points));
}
