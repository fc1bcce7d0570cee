#include "lutext.h"

#include "lufonttable.h"
#include "lustringtable.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

LuText::LuText()
{
    kind = ShapeText;
    name = LuStringTable::instance().text("id_mb_text");
    hasColor = true;
    hasLineStyle = false;
    hasLineWidth = false;
    hasFont = true;
    fontFamily = 13;
    fontSize = 12;
}

LuText::~LuText() = default;

bool LuText::contains(const QPointF &p) const
{
    if (!editing)
        return LuRect::contains(p);
    return isNearSegment(points.at(0), points.at(3), p) ||
           isNearSegment(points.at(3), points.at(2), p) ||
           isNearSegment(points.at(2), points.at(1), p) ||
           isNearSegment(points.at(1), points.at(0), p);
}

void LuText::moveBy(const QPointF &delta)
{
    if (!editing)
        LuShape::moveBy(delta);
}

bool LuText::interiorContains(const QPointF &p) const
{
    if (editing)
        return false;
    return insetBox().contains(p);
}

void LuText::draw(QPainter *painter)
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    // At a high zoom the truncated size reaches 0, which the toolkit would answer with its default
    // size: a huge text over a small picture.
    const int size = std::max(1, int(fontSize / metrics.scale));
    QFont font = LuFontTable::instance().pixelFont(fontFamily, size);
    if (font.pixelSize() < 1)
        font.setPixelSize(size);
    painter->setFont(font);
    const QFontMetrics fontMetrics = painter->fontMetrics();

    const QRectF box = insetBox();

    QString content;
    if (!editing)
        content = text.isEmpty() ? QStringLiteral("Click here to edit.") : text;
    const QString elided =
        fontMetrics.elidedText(content, Qt::ElideRight, int(box.width()), Qt::TextShowMnemonic);
    painter->drawText(box, Qt::AlignHCenter, elided);
}

void LuText::drawHandles(QPainter *painter)
{
    drawHandlesWithOutline(painter);
}

QRectF LuText::insetBox() const
{
    const double m = LuCanvasMetrics::instance().handleMargin;
    const QRectF box = cornerBox();
    return QRectF(box.x() + m, box.y() + m, box.width() - 2 * m, box.height() - 2 * m);
}

QPointF LuText::labelAnchor() const
{
    return LuShape::labelAnchor();
}

QStringList LuText::measurements() const
{
    return LuShape::measurements();
}
