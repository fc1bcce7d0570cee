/*
 * Paints a frame around the whole picture as a ring: the image rectangle minus a rectangle inset
 * by the line width converted to picture pixels. The same ring is the hit area. borderIndex picks
 * the brush pattern from a table of Qt brush styles, and index 0 draws nothing and reports an
 * empty ink box.
 */
#include "luborder.h"

#include "lustringtable.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The frame along the picture's edges, `width` screen pixels wide.
QPainterPath ringPath(int lineWidth)
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    // Screen pixels become picture pixels. With lineWidth 6 and scale 2, x is 3, which is 6 on
    // screen.
    const double x = lineWidth / metrics.scale;
    QPainterPath outer;
    outer.addRect(QRectF(0, 0, metrics.imageWidth, metrics.imageHeight));
    QPainterPath inner;
    inner.addRect(QRectF(x, x, metrics.imageWidth - 2 * x, metrics.imageHeight - 2 * x));
    return outer.subtracted(inner);
}

} // namespace

LuBorder::LuBorder() : LuShape(ShapeBorder, LuStringTable::instance().text("id_mb_border"))
{
    hasLineStyle = false;
    lineWidth = 6;
}

LuBorder::~LuBorder() = default;

int LuBorder::handleAt(const QPointF &) const
{
    // The border has no handles to grab.
    return -1;
}

bool LuBorder::contains(const QPointF &p) const
{
    return ringPath(lineWidth).contains(p);
}

void LuBorder::draw(QPainter *painter)
{
    // Nothing is painted for index 0, yet contains still hits the ring.
    if (borderIndex == 0)
        return;
    painter->fillPath(ringPath(lineWidth), QBrush(color, Qt::BrushStyle(brushStyle)));
}

QRectF LuBorder::inkRect() const
{
    if (borderIndex == 0)
        return QRectF();
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    // The ring lies along the image's edges, so its ink box is the whole image.
    return QRectF(0, 0, metrics.imageWidth, metrics.imageHeight);
}

void LuBorder::setBorderIndex(const int &index)
{
    // Table position equals the border index: 0 is no brush, 1 solid, and the rest are patterns.
    static const int styles[] = {Qt::NoBrush,         Qt::SolidPattern,  Qt::Dense2Pattern,
                                 Qt::Dense3Pattern,   Qt::Dense4Pattern, Qt::Dense5Pattern,
                                 Qt::Dense6Pattern,   Qt::BDiagPattern,  Qt::FDiagPattern,
                                 Qt::DiagCrossPattern};
    borderIndex = index;
    // An index outside 0 to 9 is still stored, but brushStyle keeps its previous value.
    if (index >= 0 && index < 10)
        brushStyle = styles[index];
}
