/*
 * Keeps one painter path per part, built by addPart, and under mouse tracking finds the part
 * beneath the pointer. A move maps the widget position to picture coordinates through offset and
 * scale and signals only on change. paintEvent fills the hovered part's path half-transparent
 * under the same mapping.
 */
#include "luscopegraphwidget.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// A control point at exactly (0, 0), of either sign, counts as no control point at all.
bool isPending(const QPointF &point)
{
    return point.x() != 0.0 || point.y() != 0.0;
}

} // namespace

LuScopeGraphWidget::LuScopeGraphWidget(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
}

void LuScopeGraphWidget::addPart(int partId, const QList<LuScopePathPoint> &points)
{
    if (points.isEmpty())
        return;

    QPainterPath path;
    // A point with negative x ends the shape, and the next point starts a new one. For plain
    // points (0,0), (10,0), (-1,0), (5,5) that is moveTo(0,0), lineTo(10,0), then moveTo(5,5).
    // Control points fill c1 then c2, and the next plain point draws a cubic through both.
    bool newSubpath = true;
    QPointF c1;
    QPointF c2;
    for (const LuScopePathPoint &p : points) {
        const QPointF point(double(p.x), double(p.y));
        if (newSubpath) {
            path.moveTo(point);
            newSubpath = false;
        } else if (point.x() < 0) {
            newSubpath = true;
        } else if (p.control != 0) {
            if (!isPending(c1))
                c1 = point;
            else if (!isPending(c2))
                c2 = point;
        } else if (isPending(c1) && isPending(c2)) {
            path.cubicTo(c1, c2, point);
            c1 = QPointF();
            c2 = QPointF();
        } else {
            path.lineTo(point);
        }
    }
    // A second call for the same part replaces its path.
    partPaths.insert(partId, path);
}

void LuScopeGraphWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->localPos().toPoint();
    const QPointF picturePoint((pos.x() - offset.x()) / scale, (pos.y() - offset.y()) / scale);

    int part = ScopePartNone;
    for (auto it = partPaths.cbegin(); it != partPaths.cend(); ++it) {
        if (it.value().contains(picturePoint)) {
            part = it.key();
            break;
        }
    }
    // Leaving every part sends ScopePartNone once.
    if (part != hoveredPart) {
        hoveredPart = part;
        emit scopePartSelected(static_cast<eScopePart>(part));
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void LuScopeGraphWidget::paintEvent(QPaintEvent *)
{
    if (hoveredPart == ScopePartNone)
        return;
    const QPainterPath path = partPaths.value(hoveredPart);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(offset);
    painter.scale(scale, scale);
    QColor colour(3, 161, 169);
    colour.setAlphaF(0.5);
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawPath(path);
}
