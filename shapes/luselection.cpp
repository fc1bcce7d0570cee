/*
 * Draws the select-mode region as a frame whose width stays the same on screen at every zoom. A
 * white solid pass goes under a black dashed pass. The region has no colour, line style or line
 * width of its own.
 */
#include "luselection.h"

#include "lustringtable.h"
#include "uiscale.h"

#include <QPainter>

LuSelection::LuSelection() : LuRect(ShapeSelection, LuStringTable::instance().text("id_mb_select"))
{
    hasColor = false;
    hasLineStyle = false;
    hasLineWidth = false;
}

double LuSelection::frameWidth()
{
    // Example: a uiScale of 2 at zoom 0.5 gives 2 * 1.5 / 0.5 = 6 picture pixels.
    return double(uiScale) * 1.5 / LuCanvasMetrics::instance().scale;
}

QRectF LuSelection::inkRect() const
{
    // Truncated like the pen width draw() sets, so the reach matches the frame actually inked.
    const double r = int(frameWidth()) * 0.5;
    return cornerBox().normalized().adjusted(-r, -r, r, r);
}

void LuSelection::draw(QPainter *painter)
{
    const double w = frameWidth();
    const QRectF box = cornerBox();

    QPen pen = painter->pen();
    pen.setWidth(int(w));
    pen.setColor(Qt::white);
    painter->setPen(pen);
    // The white solid pass shows through the gaps of the black dashes drawn next.
    painter->drawRects(&box, 1);

    pen.setColor(Qt::black);
    pen.setStyle(Qt::DashLine);
    pen.setDashPattern({w, w, w, w});
    painter->setPen(pen);
    painter->drawRects(&box, 1);
}

QPointF LuSelection::labelAnchor() const
{
    return LuShape::labelAnchor();
}

QStringList LuSelection::measurements() const
{
    return LuShape::measurements();
}
