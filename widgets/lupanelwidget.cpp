/*
 * Stacks the added panels in a vertical layout that spans the full width, then paints behind them
 * a filled rounded box inset by `margin` on the left and right, so the panels reach past both of
 * its sides.
 */
#include "lupanelwidget.h"

#include "lupanel.h"
#include "uiscale.h"

#include <QPainter>
#include <QVBoxLayout>

LuPanelWidget::LuPanelWidget(QWidget *parent) : QWidget(parent)
{
    margin = WRT(15);
    columnLayout = new QVBoxLayout(this);
    columnLayout->setSpacing(WRT(15));
    columnLayout->setContentsMargins(0, margin, 0, margin);
}

void LuPanelWidget::addPanel(LuPanel *panel, int stretch, Qt::Alignment alignment)
{
    columnLayout->addWidget(panel, stretch, alignment);
}

void LuPanelWidget::paintEvent(QPaintEvent *)
{
    const qreal w = width();
    const qreal h = height();
    const qreal m = margin;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(249, 173, 46));
    pen.setWidthF(2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(QColor(248, 206, 129));
    // The 1-pixel inset keeps the 2-pixel pen inside the widget. For example, a width of 300 and a
    // margin of 15 give a box from x = 16 to x = 284.
    painter.drawRoundedRect(QRectF(m + 1, 1, w - 2 * m - 2, h - 2), 10, 10);
}
