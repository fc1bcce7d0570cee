/*
 * Lays out, places and paints a speech bubble. An arrow position from 1 to 12 maps through sideOf
 * and placeOf to a side and a place along it. setContentSize grows the widget by arrowLength on
 * that side and keeps that side clear in the layout margins. pointTo moves the widget so that the
 * arrow's outer end lands on a point. paintEvent traces one outline from the arrow head round the
 * body's corners. All three read the public arrow members. pointTo also reads the current size, so
 * setContentSize must run first with the final members. Fading animates an opacity effect that is
 * created on the first fade.
 */
#include "lupopoverwidget.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace {

enum Side
{
    NoSide = -1,
    LeftSide = 0,
    TopSide = 1,
    RightSide = 2,
    BottomSide = 3,
};

// For example, 5 gives (5-1)/3 = 1, TopSide, and 12 gives BottomSide. The range check must come
// first: 0 would give -1/3, which is 0 in integer division, and so a wrong LeftSide.
Side sideOf(int position)
{
    if (position < 1 || position > 12)
        return NoSide;
    return Side((position - 1) / 3);
}

// Lengths and places are worked out in 64 bits and then brought within what a widget can take,
// so no member value or point, however absurd, overflows the arithmetic.
int widgetLength(qint64 length)
{
    // A negative length becomes 0.
    return int(qBound<qint64>(0, length, QWIDGETSIZE_MAX));
}

int widgetPlace(qint64 place)
{
    // Places may be negative, since a bubble can sit partly off its parent, so the range is
    // symmetric.
    return int(qBound<qint64>(-QWIDGETSIZE_MAX, place, QWIDGETSIZE_MAX));
}

// 0 near the side's start, 1 in its middle, 2 near its end.
int placeOf(int position)
{
    // This is meaningful only for 1 to 12, and both callers reach it only after sideOf found a
    // side. For example, 8 gives 7 % 3 = 1, the middle of the right side.
    return (position - 1) % 3;
}

bool isVertical(Side side)
{
    return side == LeftSide || side == RightSide;
}

// The body's corners in the order the outline runs round them.
enum Corner
{
    // The values index corners[] and startAngles[] in paintEvent. Going up by one runs
    // counter-clockwise on screen, the same way as arcTo's positive 90-degree sweeps.
    TopLeft = 0,
    BottomLeft = 1,
    BottomRight = 2,
    TopRight = 3,
};

} // namespace

LuPopoverWidget::LuPopoverWidget(bool popup, QWidget *parent)
    : QWidget(parent, popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::FramelessWindowHint),
      popup(popup)
{
    // Only the painted path shows; the rest of the widget's rectangle stays see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through to whatever lies under the bubble.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    // The layout belongs to this widget. setContentSize and setWidget reach it through layout(),
    // so it must exist before either runs.
    new QHBoxLayout(this);
}

void LuPopoverWidget::setContentSize(const QSize &size)
{
    contentSize = size;
    const qint64 contentWidth = size.width();
    const qint64 contentHeight = size.height();
    const qint64 arrowSpan = arrowLength;
    const int margin = WRT(9);
    // The arrow's side keeps the usual 9-unit gap beyond the arrow's span. If uiScale is 1 and
    // arrowLength is 15, that margin is 24.
    const int arrowSideMargin =
        widgetLength(qint64(qBound(0.0, arrowSpan + 9.0 * double(uiScale), 1.0 * QWIDGETSIZE_MAX)));

    const Side side = sideOf(arrowPosition);
    // For example, 200x100 content with the arrow at position 2 (left side) and arrowLength 15
    // gives a 215x100 widget.
    if (side == NoSide)
        setFixedSize(widgetLength(contentWidth), widgetLength(contentHeight));
    else if (isVertical(side))
        setFixedSize(widgetLength(contentWidth + arrowSpan), widgetLength(contentHeight));
    else
        setFixedSize(widgetLength(contentWidth), widgetLength(contentHeight + arrowSpan));

    // The arrow's side keeps the arrow's length clear of content.
    QMargins margins(margin, margin, margin, margin);
    switch (side) {
    case LeftSide:
        margins.setLeft(arrowSideMargin);
        break;
    case TopSide:
        margins.setTop(arrowSideMargin);
        break;
    case RightSide:
        margins.setRight(arrowSideMargin);
        break;
    case BottomSide:
        margins.setBottom(arrowSideMargin);
        break;
    case NoSide:
        break;
    }
    layout()->setContentsMargins(margins);
}

void LuPopoverWidget::pointTo(QPoint point)
{
    point = QPoint(widgetPlace(point.x()), widgetPlace(point.y()));
    // A popup without a parent has no coordinates to map from: the point is already global.
    if (popup && parentWidget())
        point = parentWidget()->mapToGlobal(point);

    const Side side = sideOf(arrowPosition);
    if (side == NoSide) {
        move(point);
        return;
    }

    // This is the size fixed by setContentSize; a resize after pointTo leaves the arrow off the
    // point.
    const qint64 sideLength = isVertical(side) ? height() : width();
    // For example, a height of 200 with arrowOffset 0 gives a near offset of 50. Position 1 puts
    // the arrow at 50, position 2 at 100 and position 3 at 150.
    const qint64 nearOffset = arrowOffset != 0 ? arrowOffset : sideLength / 4;
    const int place = placeOf(arrowPosition);
    const qint64 arrowAt = place == 0   ? nearOffset
                           : place == 1 ? sideLength / 2
                                        : sideLength - nearOffset;

    // Where the point lies in the bubble.
    qint64 anchorX = 0;
    qint64 anchorY = 0;
    // The anchor is where the arrow's outer end sits in the widget: on the widget's edge on the
    // arrow's side, at arrowAt along it. For example, a left arrow at 100 pointing to (500, 300)
    // moves the widget to (500, 200).
    switch (side) {
    case LeftSide:
        anchorY = arrowAt;
        break;
    case TopSide:
        anchorX = arrowAt;
        break;
    case RightSide:
        anchorX = width();
        anchorY = arrowAt;
        break;
    case BottomSide:
        anchorX = arrowAt;
        anchorY = height();
        break;
    case NoSide:
        break;
    }
    move(widgetPlace(point.x() - anchorX), widgetPlace(point.y() - anchorY));
}

void LuPopoverWidget::setWidget(QWidget *widget)
{
    // A null widget leaves the current content as it is.
    if (!widget)
        return;
    widget->setParent(this);
    QLayout *box = layout();
    // Every item is taken out and deleted, so the new widget ends up as the layout's only item.
    while (QLayoutItem *item = box->takeAt(0)) {
        QWidget *old = item->widget();
        delete item;
        // Given again, the current content stays; deleting it would leave the layout a dangling
        // pointer.
        if (old != widget)
            delete old;
    }
    box->addWidget(widget);
}

void LuPopoverWidget::fade(bool show)
{
    // The effect starts at opacity 0, so the widget is transparent until the first animation frame
    // writes a value. Before any fade, the widget paints with no effect at all.
    if (!opacityEffect) {
        opacityEffect = new QGraphicsOpacityEffect(this);
        opacityEffect->setOpacity(0);
        setGraphicsEffect(opacityEffect);
    }
    // The animation drives the opacity property declared in the header, that is setOpacity. It
    // frees itself when it stops.
    auto *animation = new QPropertyAnimation(this, "opacity", this);
    animation->setDuration(fadeDuration);
    animation->setStartValue(show ? 0.0 : 1.0);
    animation->setEndValue(show ? 1.0 : 0.0);
    animation->setEasingCurve(QEasingCurve::OutQuart);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

double LuPopoverWidget::opacity() const
{
    return opacityEffect ? opacityEffect->opacity() : 1.0;
}

void LuPopoverWidget::setOpacity(double opacity)
{
    if (opacityEffect)
        opacityEffect->setOpacity(opacity);
}

void LuPopoverWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen(borderColor, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(fillColor);

    const qreal widgetWidth = width();
    const qreal widgetHeight = height();
    const Side side = sideOf(arrowPosition);
    // With no arrow, the rounded box fills the whole widget.
    if (side == NoSide) {
        painter.drawRoundedRect(QRectF(0, 0, widgetWidth, widgetHeight), 10, 10);
        return;
    }

    // The body stands arrowSpan in from the widget's edge on the arrow's side; the pen's width
    // keeps it 1 pixel in on the others.
    const qreal arrowSpan = arrowLength;
    const qreal headLength = arrowHeadLength;
    const qreal headHalfWidth = arrowHalfWidth;
    const qreal cornerRadius = 9 * uiScale;
    const qreal dotSize = 6 * uiScale;

    const qreal sideLength = isVertical(side) ? widgetHeight : widgetWidth;
    // This is the same rule as in pointTo, in floating point, so the drawn arrow lines up with the
    // anchor pointTo used.
    const qreal nearOffset = arrowOffset != 0 ? arrowOffset : sideLength * 0.25;
    const int place = placeOf(arrowPosition);
    // How far along its side the arrow's middle lies.
    const qreal arrowAt = place == 0   ? nearOffset
                          : place == 1 ? sideLength * 0.5
                                       : sideLength - nearOffset;

    // When the lengths differ, a dot sits at the widget's edge and a 1-pixel dashed stem runs from
    // it to the body's edge at arrowSpan. Together they bridge the gap between the head's tip and
    // the point.
    if (arrowLength != arrowHeadLength) {
        QRectF dot;
        QLineF stem;
        switch (side) {
        case LeftSide:
            dot = QRectF(1, arrowAt - dotSize / 2, dotSize, dotSize);
            stem = QLineF(1, arrowAt, arrowSpan, arrowAt);
            break;
        case TopSide:
            dot = QRectF(arrowAt - dotSize / 2, 1, dotSize, dotSize);
            stem = QLineF(arrowAt, 1, arrowAt, arrowSpan);
            break;
        case RightSide:
            dot = QRectF(widgetWidth - dotSize - 2, arrowAt - dotSize / 2, dotSize, dotSize);
            stem = QLineF(widgetWidth - 1, arrowAt, widgetWidth - arrowSpan, arrowAt);
            break;
        case BottomSide:
            dot = QRectF(arrowAt - dotSize / 2, widgetHeight - dotSize - 2, dotSize, dotSize);
            stem = QLineF(arrowAt, widgetHeight - 1, arrowAt, widgetHeight - arrowSpan);
            break;
        case NoSide:
            break;
        }
        // Saving and restoring keeps the 2-pixel pen and the fill brush for the body drawn
        // afterwards.
        painter.save();
        painter.setBrush(borderColor);
        painter.drawEllipse(dot);
        QPen dashed = pen;
        dashed.setWidthF(1);
        dashed.setStyle(Qt::DashLine);
        painter.setPen(dashed);
        painter.drawLine(stem);
        painter.restore();
    }

    QRectF body;
    QPointF firstBase;
    QPointF tip;
    QPointF secondBase;
    Corner firstCorner = TopLeft;
    // The head's base points lie on the body's edge on either side of arrowAt, and the tip lies
    // outside it. The outline passes from the first base to the second, and firstCorner is the
    // corner that direction leads to. For example, on the left with arrowSpan 15, headLength 15,
    // half-width 15 and arrowAt 100, the points are (15, 85), (1, 100) and (15, 115), running down
    // toward BottomLeft.
    switch (side) {
    case LeftSide:
        body = QRectF(QPointF(arrowSpan, 1), QPointF(widgetWidth - 1, widgetHeight - 1));
        firstBase = QPointF(arrowSpan, arrowAt - headHalfWidth);
        tip = QPointF(arrowSpan - headLength + 1, arrowAt);
        secondBase = QPointF(arrowSpan, arrowAt + headHalfWidth);
        firstCorner = BottomLeft;
        break;
    case TopSide:
        body = QRectF(QPointF(1, arrowSpan), QPointF(widgetWidth - 1, widgetHeight - 1));
        firstBase = QPointF(arrowAt + headHalfWidth, arrowSpan);
        tip = QPointF(arrowAt, arrowSpan - headLength + 1);
        secondBase = QPointF(arrowAt - headHalfWidth, arrowSpan);
        firstCorner = TopLeft;
        break;
    case RightSide:
        body = QRectF(QPointF(1, 1), QPointF(widgetWidth - arrowSpan, widgetHeight - 1));
        firstBase = QPointF(widgetWidth - arrowSpan, arrowAt + headHalfWidth);
        tip = QPointF(widgetWidth - arrowSpan + headLength - 1, arrowAt);
        secondBase = QPointF(widgetWidth - arrowSpan, arrowAt - headHalfWidth);
        firstCorner = TopRight;
        break;
    case BottomSide:
        body = QRectF(QPointF(1, 1), QPointF(widgetWidth - 1, widgetHeight - arrowSpan));
        firstBase = QPointF(arrowAt - headHalfWidth, widgetHeight - arrowSpan);
        tip = QPointF(arrowAt, widgetHeight - arrowSpan + headLength - 1);
        secondBase = QPointF(arrowAt + headHalfWidth, widgetHeight - arrowSpan);
        firstCorner = BottomRight;
        break;
    case NoSide:
        break;
    }

    const qreal cornerSize = 2 * cornerRadius;
    // Each square has a side of twice the corner radius and fits into one corner of the body, in
    // Corner order.
    const QRectF corners[4] = {
        QRectF(body.left(), body.top(), cornerSize, cornerSize),
        QRectF(body.left(), body.bottom() - cornerSize, cornerSize, cornerSize),
        QRectF(body.right() - cornerSize, body.bottom() - cornerSize, cornerSize, cornerSize),
        QRectF(body.right() - cornerSize, body.top(), cornerSize, cornerSize),
    };
    // Qt measures angles counter-clockwise from three o'clock. For example, the top-left arc
    // starts at 90 (the top) and sweeps to 180 (the left). Each arcTo first draws a straight line
    // from the current point to the arc's start, which gives the body's straight edges.
    const qreal startAngles[4] = {90, 180, 270, 0};

    // From the arrow's head round the four corners, starting with the one the outline meets first.
    QPainterPath path(firstBase);
    path.lineTo(tip);
    path.lineTo(secondBase);
    for (int i = 0; i < 4; ++i) {
        // On the left side, this visits corners 1, 2, 3 and then 0.
        const int corner = (firstCorner + i) % 4;
        path.arcTo(corners[corner], startAngles[corner], 90);
    }
    // Closing the subpath draws the last edge back to the first base point.
    path.closeSubpath();
    painter.drawPath(path);
}
