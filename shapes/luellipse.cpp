/*
 * Uses the rectangle's handles and draws the ellipse that fits its corner box.
 */
#include "luellipse.h"

#include <QPainter>

LuEllipse::LuEllipse() : LuRect(ShapeEllipse, QStringLiteral("ELLIPSE")) {}

void LuEllipse::draw(QPainter *painter)
{
    painter->drawEllipse(cornerBox());
}
