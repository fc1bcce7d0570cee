#include "luroundrect.h"

#include <QPainter>

LuRoundRect::LuRoundRect()
{
    kind = ShapeRoundRect;
    name = QStringLiteral("ROUNDRECT");
}

void LuRoundRect::draw(QPainter *painter)
{
    const double radius = int((painter->pen().width() + 10) / LuCanvasMetrics::instance().scale);
    painter->drawRoundedRect(boundingRect(), radius, radius, Qt::AbsoluteSize);
}
