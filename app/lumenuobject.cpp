/*
 * Paints a menu card centred in its bounds and scaled by its scale property: a grey offset shadow,
 * the coloured rounded card, a white inner frame, the title at the frame's top-left and an SVG
 * icon at its bottom-right. setHovered animates that property between 0.92 and 1.0 over 160 ms,
 * and each step through setScale asks for a repaint. The title and icon boxes are worked out on
 * the first paint and kept.
 */
#include "lumenuobject.h"

#include "lufonttable.h"
#include "uiscale.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSvgRenderer>
#include <QTextOption>

#include <algorithm>

namespace {

// Equals the default of m_scale, so a card starts at its resting size.
const double restingScale = 0.92;
const double hoveredScale = 1.0;

} // namespace

LuMenuObject::LuMenuObject(int width, int height, const QString &title, const QString &iconPath,
                           const QColor &colour, QGraphicsItem *parent)
    : QGraphicsObject(parent), width(width), height(height), title(title),
      renderer(new QSvgRenderer(iconPath, this)), colour(colour),
      font(LuFontTable::instance().font(FontLilitaOneRegular, TextSize24, 0))
{
}

void LuMenuObject::setScale(double scale)
{
    m_scale = scale;
    update();
}

void LuMenuObject::setHovered(bool hovered)
{
    // Every call starts from its fixed start value; an earlier animation still running ends first,
    // so the last one decides where the card rests.
    auto *animation = new QPropertyAnimation(this, "scale", this);
    animation->setDuration(160);
    animation->setStartValue(hovered ? restingScale : hoveredScale);
    animation->setEndValue(hovered ? hoveredScale : restingScale);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QRectF LuMenuObject::boundingRect() const
{
    return QRectF(0, 0, width, height);
}

void LuMenuObject::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const float s = uiScale;
    painter->setRenderHint(QPainter::Antialiasing);
    // Moving the origin to the centre before scaling makes the card shrink and grow around its
    // centre.
    painter->translate(width / 2.0, height / 2.0);
    painter->scale(m_scale, m_scale);

    const qreal margin = 9 * s;
    const qreal radius = 15 * s;
    // For a 360 by 360 item at a scale of 1 the margin is 9, and the card runs from -171 to 171 in
    // each direction.
    const QRectF card(-(width - 2 * margin) / 2, -(height - 2 * margin) / 2, width - 2 * margin,
                      height - 2 * margin);

    const QColor shadow(194, 194, 194);
    painter->setPen(shadow);
    painter->setBrush(shadow);
    // Shifted by the margin, the shadow runs from -162 to 180, just reaching the bounds'
    // bottom-right edge at full scale.
    painter->drawRoundedRect(card.translated(margin, margin), radius, radius);

    painter->setPen(colour);
    painter->setBrush(colour);
    painter->drawRoundedRect(card, radius, radius);

    const qreal inset = 30 * s;
    const QRectF frame = card.adjusted(inset, inset, -inset, -inset);
    painter->setPen(QPen(Qt::white, 3));
    painter->drawRoundedRect(frame, radius, radius);

    painter->setFont(font);
    if (titleBox.isNull()) {
        const QFontMetricsF metrics(font);
        // Width is the smaller of 85% of the frame and 1.5 times the title's advance: in a
        // 282-wide frame, a title 100 wide gives a box 150 wide.
        titleBox = QRectF(frame.left(), frame.top(),
                          std::min(0.85 * frame.width(), 1.5 * metrics.horizontalAdvance(title)),
                          3 * metrics.height());
    }
    painter->save();
    // The box shares the frame's top and left edges and is drawn in the card's colour with a wider
    // pen, so it covers the white frame there; restore brings back the white pen for the title.
    painter->setPen(QPen(colour, 4));
    painter->drawRect(titleBox);
    painter->restore();
    painter->drawText(frame, title, QTextOption(Qt::AlignLeft | Qt::AlignTop));

    if (iconBox.isNull()) {
        const qreal side = 90 * s;
        const qreal gap = 6 * s;
        // A 90 by 90 icon sits 6 inside the frame's bottom-right corner, both scaled by uiScale.
        iconBox = QRectF(frame.right() - gap - side, frame.bottom() - gap - side, side, side);
    }
    renderer->render(painter, iconBox);
}
