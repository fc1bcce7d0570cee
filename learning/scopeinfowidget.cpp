/*
 * Lays out a fixed-width panel with a centred title label above a justified, word-wrapped
 * paragraph label, and paints the decoration behind them. paintEvent draws a dashed rounded frame
 * and, at the top, an orange slanted banner that the title row sits on. The layout's zero top
 * margin puts the title at y 0, where the banner starts.
 */
#include "scopeinfowidget.h"

#include "lufonttable.h"
#include "uiscale.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ScopeInfoWidget::ScopeInfoWidget(QWidget *parent) : QWidget(parent)
{
    const LuFontTable &fonts = LuFontTable::instance();
    setFixedWidth(WRT(540));

    titleLabel = new QLabel(this);
    titleLabel->setFixedHeight(WRT(60));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet("color:white");
    titleLabel->setFont(fonts.font(FontLilitaOneRegular, TextSize24, 0));

    textLabel = new QLabel(this);
    textLabel->setWordWrap(true);
    textLabel->setAlignment(Qt::AlignJustify);
    textLabel->setFont(fonts.font(FontQuicksandSemiBold, TextSize18, 2));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(textLabel);
    layout->setSpacing(WRT(30));
    // With no top margin the title row starts at y 0, on the banner. The side and bottom margins
    // keep the paragraph inside the dashed frame.
    layout->setContentsMargins(WRT(30), 0, WRT(30), WRT(30));
}

void ScopeInfoWidget::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    const double s = uiScale;
    // At scale 1 the banner is 300 by 60, and the frame's top edge lies at y 30.
    const double bannerWidth = 300 * s;
    const double bannerHeight = 60 * s;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The frame starts half way down the banner, so the banner seems to hang on it.
    QPen framePen;
    framePen.setWidthF(2.0);
    // Qt measures dash lengths in pen widths, so with the 2-pixel pen at scale 1 each dash and
    // each gap is 12 pixels.
    framePen.setDashPattern({6 * s, 6 * s, 6 * s, 6 * s});
    painter.setPen(framePen);
    painter.setBrush(Qt::NoBrush);
    // The 1-pixel inset keeps the 2-pixel pen from being clipped at the widget's edge.
    painter.drawRoundedRect(QRectF(1, bannerHeight / 2 + 1, w - 2, h - bannerHeight / 2 - 2),
                            30 * s, 20 * s, Qt::AbsoluteSize);

    const QColor orange(249, 173, 46);
    painter.setPen(orange);
    painter.setBrush(orange);
    const int c = w / 2;
    QPainterPath banner;
    // The top edge is shifted 10 to the right and the bottom edge 10 to the left, so the banner
    // leans. For example, w 540 at scale 1 gives c 270, a top edge from 130 to 430 and a bottom
    // edge from 110 to 410.
    banner.moveTo(c - bannerWidth / 2 + 10, 0);
    banner.lineTo(c + bannerWidth / 2 + 10, 0);
    banner.lineTo(c + bannerWidth / 2 - 10, bannerHeight);
    banner.lineTo(c - bannerWidth / 2 - 10, bannerHeight);
    banner.closeSubpath();
    painter.drawPath(banner);
}
