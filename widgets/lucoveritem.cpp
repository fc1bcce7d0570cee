/*
 * Draws a cover card and animates its size on hover. LuCoverObject paints everything around its
 * own centre, scaled by its "scale" property. setHovered starts a short property animation between
 * the resting and hovered scales, and each step goes through setScale, which repaints. LuCoverItem
 * is a fixed-size view that holds one such card through prepareCardView. It turns the pointer
 * entering and leaving into setHovered calls, and turns a press into coverClicked.
 */
#include "lucoveritem.h"

#include "cardview.h"
#include "lufonttable.h"
#include "uiscale.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTextOption>

namespace {

// Equal to the initial m_scale, so the first hover animation starts from where the card already
// rests.
const double restingScale = 0.92;
const double hoveredScale = 1.0;

const QColor restingOutline(249, 173, 46);
const QColor hoveredOutline(3, 161, 169);
const QColor cardFill(248, 206, 129);
const QColor titleColor(93, 78, 141);

} // namespace

LuCoverObject::LuCoverObject(const QSize &size, const QString &title, const QString &imagePath,
                             QGraphicsItem *parent)
    : QGraphicsObject(parent), itemSize(size),
      font(LuFontTable::instance().font(FontLilitaOneRegular, TextSize24, 0)), title(title),
      image(imagePath)
{
}

void LuCoverObject::setScale(double scale)
{
    // Skips the repaint when an animation step leaves the value unchanged.
    if (scale == m_scale)
        return;
    m_scale = scale;
    update();
}

void LuCoverObject::setHovered(const bool &on)
{
    if (on == hovered)
        return;
    hovered = on;

    // Each change starts from the opposite state's end value; a quick pass runs both animations
    // and the one started last ends last, so its end value stays.
    auto *animation = new QPropertyAnimation(this, "scale", this);
    // The animation is parented to the card, so it is deleted with the card even while it runs.
    animation->setDuration(160);
    animation->setStartValue(on ? restingScale : hoveredScale);
    animation->setEndValue(on ? hoveredScale : restingScale);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QRectF LuCoverObject::boundingRect() const
{
    // The full size, whatever the scale: scales stay between 0.92 and 1.0, and OutQuad does not
    // overshoot.
    return QRectF(0, 0, itemSize.width(), itemSize.height());
}

void LuCoverObject::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const qreal w = itemSize.width();
    const qreal h = itemSize.height();
    const qreal e = 15 * uiScale;
    const int t = WRT(72);

    painter->setRenderHint(QPainter::Antialiasing);
    // Origin moved to the centre before scaling, so shrinking pulls the card evenly towards its
    // middle.
    painter->translate(w * 0.5, h * 0.5);
    painter->scale(m_scale, m_scale);

    painter->setPen(QPen(hovered ? hoveredOutline : restingOutline, 2.0, Qt::SolidLine,
                         Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(cardFill);
    // Inset by one on each side so the outer half of the 2-pixel pen stays inside the bounding
    // rectangle.
    painter->drawRoundedRect(QRectF(-w / 2 + 1, -h / 2 + 1, w - 2, h - 2), e, e);

    if (!image.isNull()) {
        if (imageRect.width() <= 0 || imageRect.height() <= 0) {
            const QRectF box(-w / 2 + e, -h / 2 + e, w - 2 * e, h - t - 2 * e);
            // A card too small to leave room above the title strip shows no picture.
            if (box.width() > 0 && box.height() > 0) {
                // Fits the picture inside the box and keeps its aspect ratio: a box of 200x100 (r
                // = 2) and a picture of 400x400 (a = 1) give a width of 100, so the picture is
                // 100x100 and sits 50 in from the box's left.
                const qreal a = qreal(image.width()) / image.height();
                const qreal r = box.width() / box.height();
                QSizeF fitted = box.size();
                if (r > a)
                    fitted.setWidth(a * box.height());
                else if (a > r)
                    fitted.setHeight(box.width() / a);
                imageRect = QRectF(box.left() + (box.width() - fitted.width()) / 2,
                                   box.top() + (box.height() - fitted.height()) / 2, fitted.width(),
                                   fitted.height());
            }
        }
        if (imageRect.width() > 0 && imageRect.height() > 0)
            painter->drawImage(imageRect, image, QRectF(0, 0, image.width(), image.height()));
    }

    painter->save();
    // Drawn with the outline pen still set, so the separator changes colour with hover as the
    // border does.
    painter->drawLine(QPointF(-w / 2 + e, h / 2 - t), QPointF(w / 2 - e, h / 2 - t));
    painter->restore();

    if (!title.isEmpty()) {
        painter->setPen(titleColor);
        painter->setFont(font);
        if (textRect.width() <= 0 || textRect.height() <= 0)
            textRect = QRectF(-w / 2, h / 2 - t, w, t);
        painter->drawText(textRect, title, QTextOption(Qt::AlignCenter));
    }
}

LuCoverItem::LuCoverItem(const QSize &size, const QString &title, const QString &imagePath,
                         QWidget *parent)
    : QGraphicsView(parent)
{
    setFixedSize(size);
    // The card gets the view's own size, so it fills the view at full scale.
    coverObject = new LuCoverObject(size, title, imagePath);
    prepareCardView(this, coverObject);
}

void LuCoverItem::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Sent on press rather than release; accepting keeps the press from reaching the parent.
    emit coverClicked(index);
}

void LuCoverItem::enterEvent(QEvent *event)
{
    event->accept();
    // Driven by the view's enter and leave events, so the item itself needs no hover events.
    coverObject->setHovered(true);
}

void LuCoverItem::leaveEvent(QEvent *event)
{
    event->accept();
    coverObject->setHovered(false);
}
