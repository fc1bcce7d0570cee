/*
 * Builds one slide guide page. The constructor lays out a centred column holding the title, a
 * horizontal row for the steps and a rounded tip box kept at the bottom. setSteps fills that row
 * with up to four columns, each holding a numbered picture and a bubble in the step's colour, with
 * the picture alternating above and below its bubble. paintEvent then reads the pictures' laid-out
 * geometry and draws dotted elbow connectors with arrow heads between neighbouring pictures. items
 * is the state they share: setSteps fills it and paintEvent reads it.
 */
#include "luslidecontentwidget.h"

#include "lufonttable.h"
#include "lupopoverwidget.h"
#include "luslideitem.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {

// Indexed by step number minus one.
const QRgb stepColors[LuSlideContentWidget::maxSteps] = {
    qRgb(93, 78, 141),
    qRgb(249, 173, 46),
    qRgb(5, 168, 87),
    qRgb(47, 170, 219),
};

// Arrow on the top edge, centred, or on the bottom edge, centred.
constexpr int arrowOnTop = 5;
constexpr int arrowOnBottom = 11;

} // namespace

QColor LuSlideContentWidget::stepColor(int number)
{
    // Out-of-range numbers give an invalid colour instead of reading past the table; for example,
    // stepColor(0) and stepColor(5) both return QColor().
    if (number < 1 || number > maxSteps)
        return QColor();
    return QColor(stepColors[number - 1]);
}

LuSlideContentWidget::LuSlideContentWidget(QWidget *parent) : QWidget(parent)
{
    const LuFontTable &fonts = LuFontTable::instance();

    titleLabel = new QLabel(this);
    titleLabel->setFixedHeight(WRT(90));
    titleLabel->setFont(fonts.font(FontLilitaOneRegular, TextSize30, 0));
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    stepsLayout = new QHBoxLayout;
    stepsLayout->setSpacing(WRT(80));

    auto *tipBox = new QWidget(this);
    tipBox->setFixedWidth(WRT(1080));
    tipBox->setObjectName(QStringLiteral("tipWidget"));
    // The object-name selector limits the background, border and rounding to the box itself, so
    // the tip label inside does not pick them up. The corner radius scales with uiScale.
    tipBox->setStyleSheet(QStringLiteral("#tipWidget{background-color:%1;border:2px solid "
                                         "black;border-radius:%2px;}")
                              .arg(QStringLiteral("rgb(248, 206, 129)"))
                              .arg(15 * uiScale));

    tipLabel = new QLabel(tipBox);
    tipLabel->setFont(fonts.font(FontQuicksandMedium, TextSize18, 0));
    tipLabel->setWordWrap(true);
    tipLabel->setAlignment(Qt::AlignCenter);
    auto *tipLayout = new QVBoxLayout(tipBox);
    tipLayout->setContentsMargins(WRT(30), WRT(15), WRT(30), WRT(15));
    tipLayout->addWidget(tipLabel);

    auto *column = new QVBoxLayout;
    column->addStretch(1);
    column->addWidget(titleLabel, 0, Qt::AlignLeft);
    column->addLayout(stepsLayout);
    column->addStretch(1);
    // The stretches above the title and between the steps and the tip box push the box down onto
    // the bottom margin.
    column->addWidget(tipBox, 2, Qt::AlignHCenter | Qt::AlignBottom);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, WRT(60));

    auto *layout = new QHBoxLayout(this);
    layout->addStretch(1);
    layout->addLayout(column);
    layout->addStretch(1);
    layout->setContentsMargins(0, 0, 0, 0);
}

void LuSlideContentWidget::setSteps(const QList<LuPictureEntry> &steps)
{
    const LuFontTable &fonts = LuFontTable::instance();
    // Matching stretches before and after the step columns centre them in the row.
    stepsLayout->addStretch(1);
    const int count = qMin(steps.size(), int(maxSteps));
    for (int i = 0; i < count; ++i) {
        const QColor colour = stepColor(i + 1);
        // Steps 1 and 3 (even i) put the picture above the bubble and steps 2 and 4 put it below,
        // which gives the zigzag. The bubble's arrow sits on the edge that faces its picture.
        const bool pictureAbove = i % 2 == 0;

        auto *item = new LuSlideItem(this);
        item->number = i + 1;
        item->color = colour;
        // The renderer is parented to the item, so it is deleted together with the picture.
        item->renderer = new QSvgRenderer(steps.at(i).first, item);
        item->setFixedSize(WRT(260), WRT(325));
        // Appended in step order, so paintEvent can join item k to item k + 1.
        items.append(item);

        auto *bubble = new LuPopoverWidget(false, this);
        bubble->arrowPosition = pictureAbove ? arrowOnTop : arrowOnBottom;
        bubble->arrowHalfWidth = WRT(12);
        bubble->arrowHeadLength = WRT(12);
        bubble->arrowLength = WRT(12);
        bubble->borderColor = colour;
        // Border and fill share the step colour, so the bubble reads as one solid shape behind the
        // white text.
        bubble->fillColor = colour;
        bubble->setContentSize(QSize(WRT(260), WRT(150)));
        auto *text = new QLabel(bubble);
        text->setStyleSheet(QStringLiteral("color:white"));
        text->setFont(fonts.font(FontQuicksandBold, TextSize16, 1));
        text->setAlignment(Qt::AlignJustify);
        text->setWordWrap(true);
        text->setText(steps.at(i).second);
        bubble->setWidget(text);

        auto *stepColumn = new QVBoxLayout;
        stepColumn->setSpacing(WRT(20));
        stepColumn->setContentsMargins(0, 0, 0, 0);
        if (pictureAbove) {
            stepColumn->addWidget(item);
            stepColumn->addWidget(bubble);
        } else {
            stepColumn->addWidget(bubble);
            stepColumn->addWidget(item);
        }
        stepsLayout->addLayout(stepColumn);
    }
    stepsLayout->addStretch(1);
}

void LuSlideContentWidget::drawArrowHead(QPainter *painter, const QPointF &tip, const bool &up)
{
    // A positive h puts the base below the tip, so the head points up; a negative h points it
    // down. At uiScale 1, the base lies 9 px from the tip and is 12 px wide.
    const int h = int((up ? 9.0f : -9.0f) * uiScale);
    const int w = int(6.0f * uiScale);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip.x() - w, tip.y() + h);
    head.lineTo(tip.x() + w, tip.y() + h);
    head.closeSubpath();
    painter->fillPath(head, Qt::black);
}

void LuSlideContentWidget::paintEvent(QPaintEvent *)
{
    // With fewer than two pictures there is nothing to connect.
    if (items.size() < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Elbows turning at the middle of each gap, with a head halfway along the vertical part that
    // follows the zigzag: down into a low picture, up into a high one.
    QPainterPath connectors;
    for (int k = 0; k + 1 < items.size(); ++k) {
        const QRect from = items.at(k)->geometry();
        const QRect to = items.at(k + 1)->geometry();
        // Each picture's geometry is relative to this widget, its parent, so the points need no
        // mapping. A connector starts at the middle of one picture's right edge and ends at the
        // middle of the next picture's left edge.
        const QPointF start(from.right(), (from.top() + from.bottom()) / 2);
        const QPointF end(to.left(), (to.top() + to.bottom()) / 2);
        // For example, start (300,100) and end (400,500) give middle (350,300). The path runs
        // right to x 350, down to y 500, then right to x 400, and the head sits at (350,300),
        // halfway down the vertical part.
        const QPointF middle = (start + end) / 2;
        connectors.moveTo(start);
        connectors.lineTo(middle.x(), start.y());
        connectors.lineTo(middle.x(), end.y());
        connectors.lineTo(end);
        drawArrowHead(&painter, middle, k % 2 == 1);
    }
    // The heads were filled inside the loop, before this stroke, so the dotted line is drawn over
    // them.
    painter.setPen(QPen(Qt::black, 2, Qt::DotLine, Qt::SquareCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(connectors);
}
