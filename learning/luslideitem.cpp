/*
 * Paints one step picture. It clips to a rounded rectangle, draws the SVG stretched over the whole
 * widget and strokes a frame in the step's colour. It then fills a square badge at the top right
 * and writes the step number in white inside it.
 */
#include "luslideitem.h"

#include "lufonttable.h"
#include "uiscale.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextOption>

LuSlideItem::LuSlideItem(QWidget *parent) : QWidget(parent) {}

void LuSlideItem::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const qreal s = uiScale;
    const qreal radius = 15 * s;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    // The clip keeps the drawing's corners and the badge inside the rounded outline.
    painter.setClipPath(outline);

    if (renderer)
        renderer->render(&painter, QRectF(0, 0, w, h));

    painter.setPen(QPen(color, 2));
    painter.setBrush(Qt::NoBrush);
    // The frame is inset by one pixel so the outer half of the 2-pixel pen is not cut off by the
    // clip.
    painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), radius, radius);

    // The clip still holds, so the badge's outer corner follows the frame's rounding.
    const float badgeLeft = float(w) - 40 * uiScale;
    const QRectF badge(badgeLeft, 0, 40 * s, 40 * s);
    painter.fillRect(badge, color);
    painter.setPen(Qt::white);
    painter.setFont(LuFontTable::instance().font(FontQuicksandBold, TextSize24, 0));
    painter.drawText(badge, QString::number(number), QTextOption(Qt::AlignCenter));
}
