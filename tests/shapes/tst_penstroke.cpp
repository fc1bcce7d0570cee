/*
 * Checks freehand pen strokes: their defaults, the box taken from the drawn path, corner
 * stretching that scales every sample, handle order, hit testing and painting. Tests draw once
 * after adding samples and before asking for the box or handles. Stretch rows start from samples
 * spanning (10, 10) to (110, 60). They check that a drag onto or across the opposite edge is
 * refused and that no coordinate turns NaN or infinite.
 */
#include "lupen.h"
#include "shapetesthelpers.h"

#include <QPainter>
#include <QtTest>

#include <cmath>

namespace {

// The box, handles and resizing read the path of the last draw.
void drawOnce(LuPen &pen)
{
    // The image is only a scratch target: what matters is the path the draw leaves on the pen. The
    // painter ends when it goes out of scope.
    QImage image = whitePicture(400, 300);
    QPainter painter(&image);
    pen.draw(&painter);
}

bool allFinite(const QList<QPointF> &points)
{
    // Any NaN or infinite coordinate fails the check.
    for (const QPointF &p : points)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    return true;
}

} // namespace

class TestPenStroke : public QObject
{
    Q_OBJECT
private slots:
    void init() { fitPicture(400, 300, 1.0); }

    void newStroke();
    void boxOfTheLastDraw();
    void stretch_data();
    void stretch();
    void stretchStepsBeforeDraw();
    void handleOrder();
    void hitAnywhereInTheBox_data();
    void hitAnywhereInTheBox();
    void flatStrokeStretchesAlongItsLine_data();
    void flatStrokeStretchesAlongItsLine();
    void singleSample();
    void drawsEverySegment();
};

void TestPenStroke::newStroke()
{
    LuPen pen;
    QCOMPARE(pen.kind, ShapePen);
    QVERIFY(pen.points.isEmpty());
    QVERIFY(pen.path.isEmpty());
    QCOMPARE(pen.color, QColor(Qt::red));
    QCOMPARE(pen.lineStyle, 0);
    QCOMPARE(pen.lineWidth, 2);
    QVERIFY(pen.hasColor && pen.hasLineStyle && pen.hasLineWidth && !pen.hasFont);
    pen.selected = true;
    // Painting an empty selected stroke must draw no handles and leave the path empty.
    paintedPicture(&pen, 100, 100); // no points: no handles, no path
    QVERIFY(pen.path.isEmpty());
}

void TestPenStroke::boxOfTheLastDraw()
{
    LuPen pen;
    pen.addPoint(QPointF(10, 10));
    pen.addPoint(QPointF(110, 60));
    // A repeated sample is still stored, giving three points.
    pen.addPoint(QPointF(110, 60));
    QCOMPARE(pen.points.size(), 3);
    // Before any draw the box is empty.
    QCOMPARE(pen.boundingRect(), QRectF());
    drawOnce(pen);
    QCOMPARE(pen.boundingRect(), QRectF(10, 10, 100, 50));
    // Moving shifts the samples at once, but the box stays at the last drawn path until the next
    // draw.
    pen.moveBy(QPointF(5, 5));
    QCOMPARE(pen.points.at(0), QPointF(15, 15));
    QCOMPARE(pen.boundingRect(), QRectF(10, 10, 100, 50));
    drawOnce(pen);
    QCOMPARE(pen.boundingRect(), QRectF(15, 15, 100, 50));
}

void TestPenStroke::stretch_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QPointF>("first"); // where (10, 10) goes
    QTest::addColumn<QPointF>("last");  // where (110, 60) goes

    QTest::newRow("bottom-right doubles")
        << 2 << QPointF(210, 110) << QPointF(10, 10) << QPointF(210, 110);
    // Top-left to (60, 35) halves both sizes, so the first sample lands on the pointer and the
    // last one stays.
    QTest::newRow("top-left") << 0 << QPointF(60, 35) << QPointF(60, 35) << QPointF(110, 60);
    // Top-right to (60, 0) keeps the bottom-left (10, 60) fixed: the first sample keeps x 10 and
    // moves to y 0, and the last keeps y 60 and moves to x 60.
    QTest::newRow("top-right") << 1 << QPointF(60, 0) << QPointF(10, 0) << QPointF(60, 60);
    QTest::newRow("bottom-left") << 3 << QPointF(0, 35) << QPointF(0, 10) << QPointF(110, 35);
    // A corner that reaches or crosses the opposite edge is refused, as is an index outside 0 to
    // 3.
    QTest::newRow("top-left refused at the right edge")
        << 0 << QPointF(110, 5) << QPointF(10, 10) << QPointF(110, 60);
    QTest::newRow("top-left refused across the bottom")
        << 0 << QPointF(50, 70) << QPointF(10, 10) << QPointF(110, 60);
    QTest::newRow("top-right refused across the left")
        << 1 << QPointF(5, 5) << QPointF(10, 10) << QPointF(110, 60);
    QTest::newRow("bottom-right refused at the top")
        << 2 << QPointF(200, 10) << QPointF(10, 10) << QPointF(110, 60);
    QTest::newRow("bottom-left refused across the right")
        << 3 << QPointF(120, 80) << QPointF(10, 10) << QPointF(110, 60);
    QTest::newRow("unknown index") << 4 << QPointF(200, 200) << QPointF(10, 10) << QPointF(110, 60);
}

void TestPenStroke::stretch()
{
    QFETCH(int, index);
    QFETCH(QPointF, pos);
    LuPen pen;
    pen.addPoint(QPointF(10, 10));
    pen.addPoint(QPointF(60, 40));
    pen.addPoint(QPointF(110, 60));
    drawOnce(pen);
    pen.moveHandle(index, pos);
    QTEST(pen.points.at(0), "first");
    QTEST(pen.points.at(2), "last");
    QVERIFY(allFinite(pen.points));
}

// Pointer moves can come faster than paints: each step of a corner drag starts from where the one
// before left the stroke, so the corner stays on the pointer.
void TestPenStroke::stretchStepsBeforeDraw()
{
    LuPen pen;
    pen.addPoint(QPointF(10, 10));
    pen.addPoint(QPointF(60, 40));
    pen.addPoint(QPointF(110, 60));
    drawOnce(pen);
    // There is no draw between moves, so each step must start from the box the previous one left.
    for (const QPointF &pos : {QPointF(210, 110), QPointF(160, 85), QPointF(60, 35)})
        pen.moveHandle(2, pos);
    QCOMPARE(pen.points.at(0), QPointF(10, 10));
    QCOMPARE(pen.points.at(2), QPointF(60, 35));
    // After the last step, the box and handle 2 already follow the pointer without a draw.
    QCOMPARE(pen.boundingRect(), QRectF(10, 10, 50, 25));
    QCOMPARE(pen.handleAt(QPointF(60, 35)), 2);
}

void TestPenStroke::handleOrder()
{
    for (double zoom : testZooms()) {
        fitPicture(400, 300, zoom);
        LuPen pen;
        pen.addPoint(QPointF(100, 100));
        pen.addPoint(QPointF(200, 150));
        drawOnce(pen);
        // Handles reach 9 screen pixels: 0.9 of that distance is grabbed and the full reach is
        // not.
        const double reach = 9.0 / zoom;
        // Handles go top-left, top-right, bottom-right, bottom-left around the box from (100, 100)
        // to (200, 150), and its middle is no handle.
        QCOMPARE(pen.handleAt(QPointF(100, 100 + reach * 0.9)), 0);
        QCOMPARE(pen.handleAt(QPointF(200, 100 + reach * 0.9)), 1);
        QCOMPARE(pen.handleAt(QPointF(200, 150 - reach * 0.9)), 2);
        QCOMPARE(pen.handleAt(QPointF(100, 150)), 3);
        QCOMPARE(pen.handleAt(QPointF(100, 100 + reach)), -1);
        QCOMPARE(pen.handleAt(QPointF(150, 125)), -1);
    }

    // A flat stroke: the bottom corners lie on the top ones, which come first.
    LuPen flat;
    flat.addPoint(QPointF(10, 50));
    flat.addPoint(QPointF(30, 50));
    drawOnce(flat);
    QCOMPARE(flat.handleAt(QPointF(10, 50)), 0);
    QCOMPARE(flat.handleAt(QPointF(30, 50)), 1);
}

void TestPenStroke::hitAnywhereInTheBox_data()
{
    addBoxHitRows(QPointF(100, 15), 10, 110); // far from the ink, which runs from corner to corner
}

void TestPenStroke::hitAnywhereInTheBox()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, p);
    fitPicture(400, 300, zoom);
    LuPen pen;
    pen.addPoint(QPointF(10, 10));
    pen.addPoint(QPointF(110, 60));
    drawOnce(pen);
    QTEST(pen.contains(p), "expected");
}

void TestPenStroke::flatStrokeStretchesAlongItsLine_data()
{
    QTest::addColumn<QList<QPointF>>("samples");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QList<QPointF>>("expected");

    const QList<QPointF> horizontal{QPointF(10, 50), QPointF(60, 50), QPointF(110, 50)};
    const QList<QPointF> vertical{QPointF(40, 10), QPointF(40, 30), QPointF(40, 110)};
    // A horizontal stroke has no height, so only x scales. 10 to 110 becomes 10 to 210, and the
    // middle sample at 60 goes to 110, whatever the pointer's y.
    QTest::newRow("horizontal, bottom-right pulled right and down")
        << horizontal << 2 << QPointF(210, 80)
        << QList<QPointF>{QPointF(10, 50), QPointF(110, 50), QPointF(210, 50)};
    // Moving the top-left to x 60 halves the width about x 110, so the middle sample goes from 60
    // to 85.
    QTest::newRow("horizontal, top-left along the line")
        << horizontal << 0 << QPointF(60, 50)
        << QList<QPointF>{QPointF(60, 50), QPointF(85, 50), QPointF(110, 50)};
    QTest::newRow("horizontal, crossing refused")
        << horizontal << 0 << QPointF(120, 50) << horizontal;
    // A vertical stroke scales only in y: 10 to 110 becomes 10 to 210, so 30 goes to 50.
    QTest::newRow("vertical, bottom-left pulled down")
        << vertical << 3 << QPointF(40, 210)
        << QList<QPointF>{QPointF(40, 10), QPointF(40, 50), QPointF(40, 210)};
    QTest::newRow("vertical, crossing refused") << vertical << 2 << QPointF(40, 5) << vertical;
    // Two samples on one spot leave no extent in either axis, so nothing moves.
    QTest::newRow("a single spot has nothing to stretch")
        << QList<QPointF>{QPointF(5, 5), QPointF(5, 5)} << 2 << QPointF(50, 50)
        << QList<QPointF>{QPointF(5, 5), QPointF(5, 5)};
}

void TestPenStroke::flatStrokeStretchesAlongItsLine()
{
    QFETCH(QList<QPointF>, samples);
    QFETCH(int, index);
    QFETCH(QPointF, pos);
    LuPen pen;
    for (const QPointF &p : samples)
        pen.addPoint(p);
    drawOnce(pen);
    pen.moveHandle(index, pos);
    QVERIFY(allFinite(pen.points));
    QTEST(pen.points, "expected");
}

void TestPenStroke::singleSample()
{
    LuPen pen;
    pen.addPoint(QPointF(50, 50));
    pen.lineWidth = 6;
    const QImage image = paintedPicture(&pen, 100, 100);
    // A single sample paints no dot, even at width 6, and its box is a zero-size rectangle at that
    // point.
    QCOMPARE(image.pixel(50, 50), qRgb(255, 255, 255));
    QCOMPARE(pen.boundingRect(), QRectF(50, 50, 0, 0));
}

void TestPenStroke::drawsEverySegment()
{
    LuPen pen;
    pen.addPoint(QPointF(10, 50));
    pen.addPoint(QPointF(50, 50));
    pen.addPoint(QPointF(50, 90));
    pen.lineWidth = 4;
    pen.color = Qt::blue;
    const QImage image = paintedPicture(&pen, 100, 100);
    // Both segments are blue along their length, and the square between them at (30, 70) stays
    // white.
    QCOMPARE(image.pixel(30, 50), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(50, 70), qRgb(0, 0, 255));
    QVERIFY(isWhite(image, 30, 70));
    // Each segment is its own piece of path with flat caps: no round join fills the outer corner.
    QVERIFY(isWhite(image, 51, 48));
}

QTEST_MAIN(TestPenStroke)
#include "tst_penstroke.moc"
