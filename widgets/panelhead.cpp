/*
 * Builds the ribbon as a centred white title on red above a strip of cornerSize pixels, which the
 * layout's bottom margin leaves free, and paints a dark triangle into that strip under each end.
 */
#include "panelhead.h"

#include "lufonttable.h"
#include "uiscale.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

PanelHead::PanelHead(QWidget *parent) : QWidget(parent)
{
    cornerSize = WRT(15);
    setFixedHeight(WRT(45));

    titleLabel = new QLabel(this);
    // The label takes the whole height less the corner strip, so the triangles never paint under
    // it.
    titleLabel->setFixedHeight(WRT(45) - cornerSize);
    titleLabel->setStyleSheet(
        QStringLiteral("background-color:%1;color:white").arg(QStringLiteral("rgb(239, 32, 41)")));
    titleLabel->setFont(LuFontTable::instance().font(FontLilitaOneRegular, TextSize18, 0));
    titleLabel->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->setContentsMargins(0, 0, 0, cornerSize);
}

void PanelHead::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const int c = cornerSize;

    QPainterPath path;
    // The left triangle joins (0, h − c), (c, h − c) and (c, h), with its right angle just under
    // the label; the right one mirrors it.
    path.moveTo(0, h - c);
    path.lineTo(c, h - c);
    path.lineTo(c, h);
    path.closeSubpath();
    path.moveTo(w, h - c);
    path.lineTo(w - c, h - c);
    path.lineTo(w - c, h);
    path.closeSubpath();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QBrush(Qt::darkRed));
}
