#include "luellipse.h"

#include <QPainter>

LuEllipse::LuEllipse()
{
    kind = ShapeEllipse;
    name = QStringLiteral("ELLIPSE");
}

void LuEllipse::draw(QPainter *painter)
{
    painter->drawEllipse(cornerBox());
}
