#include "lutabitem.h"

#include "lufonttable.h"
#include "uiscale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

LuTabItem::LuTabItem(const int &index, const QString &title, QColor colour, QWidget *parent)
    : QLabel(parent), index(index), colour(colour), text(title),
      pen(colour, 12 * uiScale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
{
    setFixedWidth(WRT(225));
}

void LuTabItem::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit clicked(index);
}

void LuTabItem::paintEvent(QPaintEvent *)
{
    const float s = uiScale;
    const qreal w = width();
    const qreal h = height();
    // Built once: the bottom edge lies on the label's border, so the lower half of the thick pen
    // is cut off and the tab stands on the colour bar below it.
    if (shape.isEmpty()) {
        const qreal p = 6 * s;
        shape.moveTo(p, p);
        shape.lineTo(p, h);
        shape.lineTo(w - p, h);
        shape.lineTo(w - 1 - p - 21 * s, p);
        shape.closeSubpath();
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(colour);
    painter.drawPath(shape);

    if (!text.isEmpty()) {
        painter.setPen(Qt::white);
        painter.setFont(LuFontTable::instance().font(FontLilitaOneRegular, TextSize18, 0));
        painter.drawText(QRectF(0, 0, w - WRT(21), h), text, QTextOption(Qt::AlignCenter));
    }
}
