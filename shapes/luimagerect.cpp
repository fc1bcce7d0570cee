#include "luimagerect.h"

#include <QPainter>

#include <cmath>

LuImageRect::LuImageRect(const QImage &image, const QSize &naturalSize)
    : LuShape(ShapeImageRect, QString()), image(image)
{
    hasColor = false;
    hasLineStyle = false;
    hasLineWidth = false;
    hasFont = false;
    if (image.isNull())
        return;
    const QSize size = naturalSize.isEmpty() ? image.size() : naturalSize;
    aspectRatio = double(size.height()) / size.width();
    const QPointF c = defaultCenter;
    const double w = size.width();
    const double h = size.height();
    points << QPointF(c.x() - w * 0.5, c.y() - h * 0.5) << QPointF(c.x() + w * 0.5, c.y() - h * 0.5)
           << QPointF(c.x() + w * 0.5, c.y() + h * 0.5)
           << QPointF(c.x() - w * 0.5, c.y() + h * 0.5);
}

LuImageRect::~LuImageRect() = default;

bool LuImageRect::contains(const QPointF &p) const
{
    if (points.size() != 4)
        return false;
    // Dragged through its opposite corner, the picture is drawn in its normalised box, and that is
    // the box the child grabs; from the corners as they lie, the margin would shrink it instead.
    const QRectF box = cornerBox().normalized();
    return boxContains(box.topLeft(), box.bottomRight(), LuCanvasMetrics::instance().handleMargin,
                       p);
}

void LuImageRect::moveHandle(int index, const QPointF &pos)
{
    if (index < 0 || index > 3 || points.size() < 4)
        return;
    const double k = aspectRatio;
    const QPointF o = points.at((index + 2) % 4);
    const double dx = std::abs(pos.x() - o.x());
    const double dy = std::abs(pos.y() - o.y());
    // dy / dx, but with no division by a zero width: a vertical pull always takes the first rule
    // unless the pointer sits on the opposite corner.
    const bool heightDecides = dx > 0 ? k < dy / dx : dy > 0;
    QPointF corner;
    if (heightDecides)
        corner = QPointF(pos.x(), pos.y() > o.y() ? o.y() + k * dx : o.y() - k * dx);
    else
        corner = QPointF(pos.x() > o.x() ? o.x() + dy / k : o.x() - dy / k, pos.y());

    placeCorner(index, corner);
}

QRectF LuImageRect::inkRect() const
{
    return image.isNull() ? QRectF() : boundingRect().normalized();
}

void LuImageRect::draw(QPainter *painter)
{
    if (image.isNull())
        return;
    painter->drawImage(boundingRect(), image, QRectF(0, 0, image.width(), image.height()));
}
