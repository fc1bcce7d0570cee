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
    return int(qBound<qint64>(0, length, QWIDGETSIZE_MAX));
}

int widgetPlace(qint64 place)
{
    return int(qBound<qint64>(-QWIDGETSIZE_MAX, place, QWIDGETSIZE_MAX));
}

// 0 near the side's start, 1 in its middle, 2 near its end.
int placeOf(int position)
{
    return (position - 1) % 3;
}

bool isVertical(Side side)
{
    return side == LeftSide || side == RightSide;
}

// The body's corners in the order the outline runs round them.
enum Corner
{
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
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    new QHBoxLayout(this);
}

void LuPopoverWidget::setContentSize(const QSize &size)
{
    contentSize = size;
    const qint64 w = size.width();
    const qint64 h = size.height();
    const qint64 l = arrowLength;
    const int m = WRT(9);
    const int n =
        widgetLength(qint64(qBound(0.0, l + 9.0 * double(uiScale), 1.0 * QWIDGETSIZE_MAX)));

    const Side side = sideOf(arrowPosition);
    if (side == NoSide)
        setFixedSize(widgetLength(w), widgetLength(h));
    else if (isVertical(side))
        setFixedSize(widgetLength(w + l), widgetLength(h));
    else
        setFixedSize(widgetLength(w), widgetLength(h + l));

    // The arrow's side keeps the arrow's length clear of content.
    QMargins margins(m, m, m, m);
    switch (side) {
    case LeftSide:
        margins.setLeft(n);
        break;
    case TopSide:
        margins.setTop(n);
        break;
    case RightSide:
        margins.setRight(n);
        break;
    case BottomSide:
        margins.setBottom(n);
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

    const qint64 along = isVertical(side) ? height() : width();
    const qint64 q = arrowOffset != 0 ? arrowOffset : along / 4;
    const int place = placeOf(arrowPosition);
    const qint64 t = place == 0 ? q : place == 1 ? along / 2 : along - q;

    // Where the point lies in the bubble.
    qint64 anchorX = 0;
    qint64 anchorY = 0;
    switch (side) {
    case LeftSide:
        anchorY = t;
        break;
    case TopSide:
        anchorX = t;
        break;
    case RightSide:
        anchorX = width();
        anchorY = t;
        break;
    case BottomSide:
        anchorX = t;
        anchorY = height();
        break;
    case NoSide:
        break;
    }
    move(widgetPlace(point.x() - anchorX), widgetPlace(point.y() - anchorY));
}

void LuPopoverWidget::setWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->setParent(this);
    QLayout *box = layout();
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
    if (!opacityEffect) {
        opacityEffect = new QGraphicsOpacityEffect(this);
        opacityEffect->setOpacity(0);
        setGraphicsEffect(opacityEffect);
    }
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

    const qreal w = width();
    const qreal h = height();
    const Side side = sideOf(arrowPosition);
    if (side == NoSide) {
        painter.drawRoundedRect(QRectF(0, 0, w, h), 10, 10);
        return;
    }

    const qreal l = arrowLength;
    const qreal a = arrowHeadLength;
    const qreal half = arrowHalfWidth;
    const qreal r = 9 * uiScale;
    const qreal e = 6 * uiScale;

    const qreal along = isVertical(side) ? h : w;
    const qreal q = arrowOffset != 0 ? arrowOffset : along * 0.25;
    const int place = placeOf(arrowPosition);
    const qreal t = place == 0 ? q : place == 1 ? along * 0.5 : along - q;

    if (arrowLength != arrowHeadLength) {
        QRectF dot;
        QLineF stem;
        switch (side) {
        case LeftSide:
            dot = QRectF(1, t - e / 2, e, e);
            stem = QLineF(1, t, l, t);
            break;
        case TopSide:
            dot = QRectF(t - e / 2, 1, e, e);
            stem = QLineF(t, 1, t, l);
            break;
        case RightSide:
            dot = QRectF(w - e - 2, t - e / 2, e, e);
            stem = QLineF(w - 1, t, w - l, t);
            break;
        case BottomSide:
            dot = QRectF(t - e / 2, h - e - 2, e, e);
            stem = QLineF(t, h - 1, t, h - l);
            break;
        case NoSide:
            break;
        }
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
    switch (side) {
    case LeftSide:
        body = QRectF(QPointF(l, 1), QPointF(w - 1, h - 1));
        firstBase = QPointF(l, t - half);
        tip = QPointF(l - a + 1, t);
        secondBase = QPointF(l, t + half);
        firstCorner = BottomLeft;
        break;
    case TopSide:
        body = QRectF(QPointF(1, l), QPointF(w - 1, h - 1));
        firstBase = QPointF(t + half, l);
        tip = QPointF(t, l - a + 1);
        secondBase = QPointF(t - half, l);
        firstCorner = TopLeft;
        break;
    case RightSide:
        body = QRectF(QPointF(1, 1), QPointF(w - l, h - 1));
        firstBase = QPointF(w - l, t + half);
        tip = QPointF(w - l + a - 1, t);
        secondBase = QPointF(w - l, t - half);
        firstCorner = TopRight;
        break;
    case BottomSide:
        body = QRectF(QPointF(1, 1), QPointF(w - 1, h - l));
        firstBase = QPointF(t - half, h - l);
        tip = QPointF(t, h - l + a - 1);
        secondBase = QPointF(t + half, h - l);
        firstCorner = BottomRight;
        break;
    case NoSide:
        break;
    }

    const qreal d = 2 * r;
    const QRectF corners[4] = {
        QRectF(body.left(), body.top(), d, d),
        QRectF(body.left(), body.bottom() - d, d, d),
        QRectF(body.right() - d, body.bottom() - d, d, d),
        QRectF(body.right() - d, body.top(), d, d),
    };
    const qreal startAngles[4] = {90, 180, 270, 0};

    QPainterPath path(firstBase);
    path.lineTo(tip);
    path.lineTo(secondBase);
    for (int k = 0; k < 4; ++k) {
        const int c = (firstCorner + k) % 4;
        path.arcTo(corners[c], startAngles[c], 90);
    }
    path.closeSubpath();
    painter.drawPath(path);
}
