#include "lutext.h"

#include "lufonttable.h"
#include "lustringtable.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

// The colour, font family and font size are the shape's defaults; only the flags differ.
LuText::LuText() : LuRect(ShapeText, LuStringTable::instance().text("id_mb_text"))
{
    hasLineStyle = false;
    hasLineWidth = false;
    hasFont = true;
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
        LuRect::moveBy(delta);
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

// The text is cut to its box: drawText clips what does not fit, a line taller than the box too.
QRectF LuText::inkRect() const
{
    return cornerBox().normalized().united(insetBox().normalized());
}

void LuText::drawHandles(QPainter *painter)
{
    drawHandlesWithOutline(painter);
}

QRectF LuText::insetBox() const
{
    // A box dragged inside out keeps its corners where the child left them, but its text and the
    // area that starts editing lie in the box as it shows: taken from the corners as they lie,
    // the width would be negative and the margin would grow the box instead of insetting it.
    const double m = LuCanvasMetrics::instance().handleMargin;
    return cornerBox().normalized().adjusted(m, m, -m, -m);
}

QPointF LuText::labelAnchor() const
{
    return LuShape::labelAnchor();
}

QStringList LuText::measurements() const
{
    return LuShape::measurements();
}
