#include "luroundrect.h"

#include <QPainter>

LuRoundRect::LuRoundRect() : LuRect(ShapeRoundRect, QStringLiteral("ROUNDRECT")) {}

// Drawn in the box of all points, which starts from the picture's size; see LuShape::boundingRect.
QRectF LuRoundRect::inkRect() const
{
    const double r = penReach();
    return boundingRect().normalized().adjusted(-r, -r, r, r);
}

void LuRoundRect::draw(QPainter *painter)
{
    const double radius = int((painter->pen().width() + 10) / LuCanvasMetrics::instance().scale);
    painter->drawRoundedRect(boundingRect(), radius, radius, Qt::AbsoluteSize);
}
