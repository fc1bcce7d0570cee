#include "lurect.h"

#include <QPainter>

#include <cmath>

LuRect::LuRect() : LuRect(ShapeRect, QStringLiteral("RECT")) {}

LuRect::LuRect(int kind, const QString &name) : LuShape(kind, name)
{
    const double s = defaultSize;
    const QPointF c = defaultCenter;
    points << QPointF(c.x() - s, c.y() - s * 0.5) << QPointF(c.x() + s, c.y() - s * 0.5)
           << QPointF(c.x() + s, c.y() + s * 0.5) << QPointF(c.x() - s, c.y() + s * 0.5)
           << QPointF(c.x() - s, c.y()) << QPointF(c.x(), c.y() - s * 0.5)
           << QPointF(c.x() + s, c.y()) << QPointF(c.x(), c.y() + s * 0.5);
}

bool LuRect::contains(const QPointF &p) const
{
    return boxContains(points.at(0), points.at(2), LuCanvasMetrics::instance().handleMargin, p);
}

void LuRect::moveHandle(int index, const QPointF &pos)
{
    if (points.size() < 8)
        return;
    const auto mid = [](double a, double b) { return (a + b) * 0.5; };
    QList<QPointF> &p = points;
    const double x = pos.x();
    const double y = pos.y();
    switch (index) {
    case 0: {
        const double p3y = p[3].y(), p1x = p[1].x();
        p[0] = pos;
        p[1].setY(y);
        p[3].setX(x);
        p[4] = QPointF(x, mid(p3y, y));
        p[5] = QPointF(mid(p1x, x), y);
        p[6].setY(mid(p3y, y));
        p[7].setX(mid(p1x, x));
        break;
    }
    case 1: {
        const double p2y = p[2].y(), p0x = p[0].x();
        p[1] = pos;
        p[2].setX(x);
        p[0].setY(y);
        p[5] = QPointF(mid(p0x, x), y);
        p[6] = QPointF(x, mid(p2y, y));
        p[7].setX(mid(p0x, x));
        p[4].setY(mid(p2y, y));
        break;
    }
    case 2: {
        const double p1y = p[1].y(), p3x = p[3].x();
        p[2] = pos;
        p[3].setY(y);
        p[1].setX(x);
        p[6] = QPointF(x, mid(p1y, y));
        p[7] = QPointF(mid(p3x, x), y);
        p[4].setY(mid(p1y, y));
        p[5].setX(mid(p3x, x));
        break;
    }
    case 3: {
        const double p0y = p[0].y(), p2x = p[2].x();
        p[3] = pos;
        p[0].setX(x);
        p[2].setY(y);
        p[7] = QPointF(mid(p2x, x), y);
        p[4] = QPointF(x, mid(p0y, y));
        p[5].setX(mid(p2x, x));
        p[6].setY(mid(p0y, y));
        break;
    }
    case 4:
        p[0].setX(x);
        p[3].setX(x);
        p[4].setX(x);
        p[5].setX(mid(x, p[6].x()));
        p[7].setX(mid(x, p[6].x()));
        break;
    case 5:
        p[0].setY(y);
        p[1].setY(y);
        p[5].setY(y);
        p[4].setY(mid(p[7].y(), y));
        p[6].setY(mid(p[7].y(), y));
        break;
    case 6:
        p[1].setX(x);
        p[2].setX(x);
        p[6].setX(x);
        p[5].setX(mid(p[4].x(), x));
        p[7].setX(mid(p[4].x(), x));
        break;
    case 7:
        p[2].setY(y);
        p[3].setY(y);
        p[7].setY(y);
        p[4].setY(mid(p[5].y(), y));
        p[6].setY(mid(p[5].y(), y));
        break;
    default:
        break;
    }
}

void LuRect::draw(QPainter *painter)
{
    const QRectF box = cornerBox();
    painter->drawRects(&box, 1);
}

QPointF LuRect::labelAnchor() const
{
    return points.at(5);
}

QStringList LuRect::measurements() const
{
    const double w = std::abs(points.at(4).x() - points.at(6).x());
    const double h = std::abs(points.at(5).y() - points.at(7).y());
    return {measureText(MeasureWidth, w), measureText(MeasureHeight, h),
            measureText(MeasurePerimeter, (h + w) * 2), measureText(MeasureArea, h * w)};
}
