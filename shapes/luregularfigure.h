#pragma once

#include "lushape.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>

// The closed outline: from the last point through every point in order.
inline QPainterPath closedPolygonPath(const QList<QPointF> &points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.last());
    for (const QPointF &p : points)
        path.lineTo(p);
    return path;
}

// The radius a corner dragged to `pos` asks for: the distance from the centre to the foot of the
// perpendicular from the pointer on the line through centre and corner. -1 when that foot does not
// lie strictly on the corner's side of the centre; xSide and ySide say which side that is (-1 left
// or above, 1 right or below, 0 not checked).
inline double draggedRadius(const QPointF &centre, const QPointF &corner, const QPointF &pos,
                            int xSide, int ySide)
{
    const QPointF f = projectOntoLine(pos, centre, corner);
    const bool xOk = xSide == 0 || (xSide < 0 ? f.x() < centre.x() : f.x() > centre.x());
    const bool yOk = ySide == 0 || (ySide < 0 ? f.y() < centre.y() : f.y() > centre.y());
    return xOk && yOk ? pointDistance(f, centre) : -1.0;
}

// Touching an edge of the picture is allowed.
inline bool fitsInPicture(double top, double left, double bottom, double right)
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    return top >= 0 && left >= 0 && bottom <= metrics.imageHeight && right <= metrics.imageWidth;
}

// What the pentagon and the star share: an upright regular figure, hit and drawn as the closed
// outline through its points, that keeps its form by being rebuilt about its centre whenever it
// is resized. Its centre and radius are not stored: each figure works them out from its points.
class LuRegularFigure : public LuShape
{
public:
    bool contains(const QPointF &p) const override;
    void draw(QPainter *painter) override;

    // Replaces the points by the figure of radius `radius` about `center`.
    void rebuild(const QPointF &center, double radius);

protected:
    // The figure's points for a radius about a centre, in the figure's own order.
    using Outline = QList<QPointF> (*)(const QPointF &center, double radius);

    // A new figure stands about the default centre, its radius half the default size.
    LuRegularFigure(int kind, const QString &name, Outline outline);

private:
    Outline outline;
};
