/*
 * Holds the machinery every annotation shares. Two process-wide singletons hold the picture size
 * and zoom and flatten shapes onto an image. The base shape works on its list of points: it
 * hit-tests handles, moves points, prepares the pen, lays out the label and computes repaint
 * boxes. paint() builds the pen from the shape's flags and calls the subclass's draw(), then draws
 * handles and label while the shape is selected; repaintRect() mirrors that order by uniting the
 * ink, handle and label boxes. Screen-constant lengths are divided by the current scale at the
 * moment they are used, and free helpers for distance, projection and nearness to a segment close
 * the file.
 */
#include "lushape.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtMath>

#include <cmath>

namespace {

// The smallest box holding the points and the edges it starts from.
QRectF spanOf(const QList<QPointF> &points, double left, double top, double right, double bottom)
{
    // The starting edges take part in the min/max, so they bound the result too; boundingRect
    // passes inverted picture edges so that only the points decide it when they lie inside the
    // picture.
    for (const QPointF &point : points) {
        left = qMin(left, point.x());
        top = qMin(top, point.y());
        right = qMax(right, point.x());
        bottom = qMax(bottom, point.y());
    }
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace

LuCanvasMetrics &LuCanvasMetrics::instance()
{
    // Built on first call and shared by every caller for the rest of the program.
    static LuCanvasMetrics metrics;
    return metrics;
}

void LuCanvasMetrics::setScale(const double &s)
{
    if (!std::isfinite(s) || s <= 0.0)
        return;
    // Example: at zoom 2 the handle radius becomes 3 and the hit margin 1.5 picture pixels, still
    // 6 and 3 on screen.
    scale = s;
    handleSize = 6.0 / s;
    handleMargin = 3.0 / s;
}

LuShapePainter &LuShapePainter::instance()
{
    static LuShapePainter painter;
    return painter;
}

void LuShapePainter::paintShapes(QImage *image, const QList<LuShape *> &shapes) const
{
    // A QPainter cannot begin on a null image, so a null pointer or empty image is left untouched.
    if (!image || image->isNull())
        return;
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (LuShape *shape : shapes) {
        // Null entries in the list are skipped rather than dereferenced.
        if (shape)
            shape->paint(&painter);
    }
    painter.end();
}

LuShape::LuShape(const int &kind, const QString &name) : kind(kind), name(name)
{
    // Fixed at construction from the metrics of that moment. Example: an 801x600 picture at scale
    // 2 gives a size of 50 and, by integer division, a centre of (400, 300).
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    defaultSize = 100.0 / metrics.scale;
    defaultCenter = QPointF(metrics.imageWidth / 2, metrics.imageHeight / 2);
}

LuShape::~LuShape() = default;

int LuShape::handleAt(const QPointF &p) const
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    // A point is grabbed within the handle radius plus the margin. When handles overlap the
    // earliest point in the list wins, and -1 means none.
    const double reach = metrics.handleSize + metrics.handleMargin;
    for (int i = 0; i < points.size(); ++i) {
        if (pointDistance(points.at(i), p) < reach)
            return i;
    }
    return -1;
}

bool LuShape::contains(const QPointF &) const
{
    // A kind that does not override this can never be hit by its area.
    return false;
}

bool LuShape::labelContains(const QPointF &p) const
{
    return labelVisible && labelRect.contains(p);
}

void LuShape::moveHandle(int index, const QPointF &pos)
{
    // An out-of-range index is ignored instead of growing or breaking the list.
    if (index >= 0 && index < points.size())
        points[index] = pos;
}

void LuShape::moveBy(const QPointF &delta)
{
    for (QPointF &point : points)
        point += delta;
}

void LuShape::moveLabel(const QPointF &delta)
{
    labelOffset += delta;
}

void LuShape::draw(QPainter *) {}

void LuShape::drawHandles(QPainter *painter)
{
    drawHandleCircles(painter, points);
}

void LuShape::drawLabel(QPainter *painter)
{
    const QStringList lines = measurements();
    // With no measurements nothing is drawn and labelRect keeps its previous value.
    if (lines.isEmpty())
        return;

    const LabelLayout layout = labelLayout(lines);
    // Stored so that labelContains tests the box as it was last drawn.
    labelRect = layout.box;

    painter->save();
    painter->setPen(Qt::transparent);
    painter->setBrush(QColor(255, 255, 255, 160));
    painter->drawRoundedRect(labelRect, 5, 5, Qt::AbsoluteSize);
    painter->restore();

    painter->save();
    painter->setFont(layout.font);
    for (int i = 0; i < lines.size(); ++i)
        painter->drawText(layout.lineRects.at(i), Qt::AlignCenter, lines.at(i));
    painter->restore();
}

LuShape::LabelLayout LuShape::labelLayout(const QStringList &lines) const
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    LabelLayout layout;
    // About 11 screen pixels, never below 1: at scale 20, int(0.55) is 0 and qMax raises it to 1.
    layout.font.setPixelSize(qMax(1, int(11.0 / metrics.scale)));
    const QFontMetricsF fontMetrics(layout.font);
    const double lineHeight = 1.2 * fontMetrics.height();

    const QPointF anchor = labelAnchor() + labelOffset;
    const int n = lines.size();
    const int w = int(100.0 / metrics.scale);
    // The box is 100 screen pixels wide, centred on the anchor, n lines tall, and ends
    // handleMargin above it. Example: anchor (200, 300), scale 1, two lines of height 15 give
    // (150, 267, 100, 30).
    layout.box =
        QRectF(int(anchor.x() - w / 2), int(anchor.y() - n * lineHeight - metrics.handleMargin), w,
               int(n * lineHeight));
    for (int i = 0; i < n; ++i) {
        const double tw = fontMetrics.horizontalAdvance(lines.at(i));
        // Each line is 1.2 times its text width, centred on the anchor; line i counts from the
        // top, so the last line also ends handleMargin above the anchor.
        layout.lineRects << QRectF(anchor.x() - (1.2 * tw) / 2,
                                   anchor.y() - metrics.handleMargin - (n - i) * lineHeight,
                                   1.2 * tw, lineHeight);
    }
    return layout;
}

QRectF LuShape::boundingRect() const
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    // Example: points (10, 20) and (50, 80) in an 800x600 picture give (10, 20, 40, 60). With no
    // points the result is (800, 600, -800, -600).
    return spanOf(points, metrics.imageWidth, metrics.imageHeight, 0, 0);
}

QPointF LuShape::labelAnchor() const
{
    return QPointF(0, 0);
}

QStringList LuShape::measurements() const
{
    return QStringList();
}

void LuShape::paint(QPainter *painter)
{
    painter->save();
    QPen pen;
    // A flag that is off leaves the default QPen value in place: black, solid, width 1.
    if (hasColor)
        pen.setColor(color);
    if (hasLineStyle) {
        switch (lineStyle) {
        case LineDashed:
            pen.setStyle(Qt::DashLine);
            break;
        case LineDotted:
            pen.setStyle(Qt::DotLine);
            break;
        default:
            break;
        }
    }
    if (hasLineWidth)
        pen.setWidth(lineWidth);
    // These are the caps and joins that the default inkRect's half-pen growth relies on; other
    // caps or joins would ink past it.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    draw(painter);
    // Restored before the handles, so the handles and label do not inherit the shape's pen.
    painter->restore();

    if (selected) {
        drawHandles(painter);
        if (labelVisible)
            drawLabel(painter);
    }
}

QRectF LuShape::repaintRect() const
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    QRectF area = inkRect();
    if (selected && !points.isEmpty()) {
        const double h = metrics.handleSize;
        // A handle is a circle of radius handleSize around its point, so the box of the points
        // grows by that radius.
        area = area.united(pointsBox().adjusted(-h, -h, h, h));
        if (labelVisible) {
            const QStringList lines = measurements();
            if (!lines.isEmpty()) {
                // The same layout drawLabel uses, so the repaint covers both the box and the wider
                // line rectangles.
                const LabelLayout layout = labelLayout(lines);
                area = area.united(layout.box);
                for (const QRectF &line : layout.lineRects)
                    area = area.united(line);
            }
        }
    }
    // A null area comes back unchanged instead of being grown into a small box at the origin.
    if (area.isNull())
        return area;
    const double edge = antialiasingEdge();
    // Normalised first, so an inside-out box grows outward rather than shrinking.
    return area.normalized().adjusted(-edge, -edge, edge, edge);
}

double LuShape::antialiasingEdge()
{
    // Two screen pixels, expressed in picture pixels.
    return 2.0 / LuCanvasMetrics::instance().scale;
}

QRectF LuShape::inkRect() const
{
    const double r = penReach();
    return pointsBox().adjusted(-r, -r, r, r);
}

QRectF LuShape::pointsBox() const
{
    if (points.isEmpty())
        return QRectF();
    const QPointF first = points.first();
    // Starting from the first point gives the true extent, unlike boundingRect, which starts from
    // the picture's edges.
    return spanOf(points, first.x(), first.y(), first.x(), first.y());
}

double LuShape::penReach() const
{
    // A width below 1 counts as 1: width 5 reaches 2.5, width 0 reaches 0.5.
    return (hasLineWidth ? qMax(lineWidth, 1) : 1) * 0.5;
}

void LuShape::backupPoints()
{
    pointsBackup = points;
}

QString LuShape::measureText(LuMeasureQuantity q, double value)
{
    static const char *const words[] = {"Length",   "Width",     "Height",
                                        "Diameter", "Perimeter", "Area"};
    QString result;
    // An out-of-range quantity gives an empty word and leaves only the space and the number.
    // Example: MeasureArea with 1234.6 gives "Area 1235 px".
    if (q >= 0 && q < 6)
        result = QLatin1String(words[q]);
    return result + QLatin1Char(' ') + QString::number(int(value + 0.5)) + QLatin1String(" px");
}

void LuShape::drawHandleCircles(QPainter *painter, const QList<QPointF> &at)
{
    const double h = LuCanvasMetrics::instance().handleSize;
    painter->save();
    // A width-0 pen is cosmetic: one device pixel at any zoom.
    painter->setPen(QPen(QColor(255, 255, 255), 0));
    painter->setBrush(QColor(255, 255, 255, 160));
    for (const QPointF &p : at)
        painter->drawEllipse(QRectF(p.x() - h, p.y() - h, 2 * h, 2 * h));
    painter->restore();
}

void LuShape::drawHandlesWithOutline(QPainter *painter)
{
    // Qualified, so a subclass whose drawHandles calls this function does not recurse into itself.
    LuShape::drawHandles(painter);
    const QRectF box = cornerBox();
    painter->save();
    painter->setPen(QPen(Qt::white, 0, Qt::DashLine));
    painter->drawRects(&box, 1);
    painter->restore();
}

QRectF LuShape::cornerBox() const
{
    // Needs at least three points; indexes 0 and 2 are read without a check.
    const QPointF &p0 = points.at(0);
    const QPointF &p2 = points.at(2);
    return QRectF(p0.x(), p0.y(), p2.x() - p0.x(), p2.y() - p0.y());
}

void LuShape::placeCorner(int index, const QPointF &corner)
{
    // Needs four points in order around the box. Example: with (0,0), (10,0), (10,10), (0,10),
    // moving corner 1 to (12,-2) sets point 0's y to -2 and point 2's x to 12.
    points[index] = corner;
    if (index == 0 || index == 2) {
        points[(index + 3) % 4].setX(corner.x());
        points[(index + 1) % 4].setY(corner.y());
    } else {
        points[(index + 3) % 4].setY(corner.y());
        points[(index + 1) % 4].setX(corner.x());
    }
}

bool LuShape::boxContains(const QPointF &topLeft, const QPointF &bottomRight, double margin,
                          const QPointF &p)
{
    const QRectF box(topLeft.x() - margin, topLeft.y() - margin,
                     (bottomRight.x() - topLeft.x()) + 2 * margin,
                     (bottomRight.y() - topLeft.y()) + 2 * margin);
    return box.contains(p);
}

double pointDistance(const QPointF &a, const QPointF &b)
{
    // std::hypot avoids overflow of the squared differences.
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QPointF projectOntoLine(const QPointF &p, const QPointF &a, const QPointF &b)
{
    // A vertical line has no slope: the foot keeps a's x and takes p's y.
    if (a.x() == b.x())
        return QPointF(a.x(), p.y());
    // Example: a (0,0), b (2,2) give k = 1; p (2,0) gives x = (0 + 2 - 0 + 0) / 2 = 1 and y = 1,
    // so the foot is (1,1).
    const double k = (a.y() - b.y()) / (a.x() - b.x());
    const double x = (p.y() * k + p.x() - a.y() * k + k * k * a.x()) / (k * k + 1);
    const double y = a.y() - a.x() * k + k * x;
    return QPointF(x, y);
}

bool isNearSegment(const QPointF &a, const QPointF &b, const QPointF &p)
{
    // This is the detour through p beyond the segment's length: zero on the segment and growing
    // away from it. Example: a (0,0), b (10,0), p (5,1) gives 10.198 - 10 = 0.198, which is below
    // a margin of 3.
    return pointDistance(p, a) + pointDistance(p, b) - pointDistance(a, b) <
           LuCanvasMetrics::instance().handleMargin;
}
