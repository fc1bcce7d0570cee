/*
 * Checks how lines, arrows and circles are created, hit, grabbed, drawn and measured, mostly
 * across several zooms. Data functions give offsets in screen pixels, and each test divides them
 * by the zoom it passed to fitPicture, so one expectation holds in picture coordinates at every
 * zoom. Arrow heads are checked both as computed corners and as painted pixels. Circles are
 * checked through their pair of points, the centre first and a rim point second.
 */
#include "luarrow.h"
#include "lucircle.h"
#include "luline.h"
#include "shapetesthelpers.h"

#include <QtTest>

class TestLineShapes : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts from a 400 by 300 picture at zoom 1, and tests that need another zoom call
    // fitPicture again with the row's value.
    void init() { fitPicture(400, 300, 1.0); }

    void newLineSpansHundredScreenPixels_data();
    void newLineSpansHundredScreenPixels();
    void lineHit_data();
    void lineHit();
    void arrowHead_data();
    void arrowHead();
    void arrowDrawsOpenHead();
    void circleHit_data();
    void circleHit();
    void circleHandleIsRimOnly();
    void circleOfRadiusZero();
    void circleOutlineNotFilled();
    void measurements();
};

void TestLineShapes::newLineSpansHundredScreenPixels_data()
{
    addZoomRows();
}

void TestLineShapes::newLineSpansHundredScreenPixels()
{
    QFETCH(double, zoom);
    fitPicture(400, 300, zoom);
    LuLine line;
    LuArrow arrow;
    LuCircle circle;
    // Half of 100 screen pixels in picture units: at zoom 2 this is 25, so a new line runs from
    // (175, 150) to (225, 150) about the picture's middle.
    const double half = 50.0 / zoom;
    // Line and arrow share the same default points, width and colour, so both are checked in one
    // loop through their common base.
    for (LuShape *shape : {static_cast<LuShape *>(&line), static_cast<LuShape *>(&arrow)}) {
        QCOMPARE(shape->points,
                 QList<QPointF>({QPointF(200 - half, 150), QPointF(200 + half, 150)}));
        QCOMPARE(shape->lineWidth, 2);
        QCOMPARE(shape->color, QColor(Qt::red));
    }
    QCOMPARE(line.kind, ShapeLine);
    QCOMPARE(arrow.kind, ShapeArrow);
    QCOMPARE(circle.kind, ShapeCircle);
    // A circle keeps its centre first and a rim point second, so a new circle's radius is also 50
    // screen pixels.
    QCOMPARE(circle.points, QList<QPointF>({QPointF(200, 150), QPointF(200 + half, 150)}));
}

void TestLineShapes::lineHit_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("screenOffset"); // from the end point, in screen pixels
    QTest::addColumn<bool>("expected");

    // Each zoom repeats the same rows. The row names put half the hit margin at 1.5 screen pixels
    // past the end, and the rows accept points 5 screen pixels to the side but not 15.
    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        QTest::newRow(z + " on the line") << zoom << QPointF(0, 100) << QPointF(-30, 0) << true;
        QTest::newRow(z + " past the end within half the margin")
            << zoom << QPointF(0, 100) << QPointF(1.4, 0) << true;
        QTest::newRow(z + " past the end by half the margin")
            << zoom << QPointF(0, 100) << QPointF(1.5, 0) << false;
        QTest::newRow(z + " just beside the line")
            << zoom << QPointF(0, 100) << QPointF(-30, 5) << true;
        QTest::newRow(z + " beside the line")
            << zoom << QPointF(0, 100) << QPointF(-30, 15) << false;
        // Start equal to end gives a zero-length line, which is still hit within the margin around
        // that single point.
        QTest::newRow(z + " zero length, within half the margin")
            << zoom << QPointF(100, 100) << QPointF(0, 1.4) << true;
        QTest::newRow(z + " zero length, at half the margin")
            << zoom << QPointF(100, 100) << QPointF(0, 1.5) << false;
    }
}

void TestLineShapes::lineHit()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, start);
    QFETCH(QPointF, screenOffset);
    fitPicture(400, 300, zoom);
    LuLine line;
    line.points = {start, QPointF(100, 100)};
    // At zoom 2 the offset (1.5, 0) becomes 0.75 picture pixels past (100, 100).
    QTEST(line.contains(QPointF(100, 100) + screenOffset / zoom), "expected");
    // With both ends on one spot, a grab 8 screen pixels away is expected to return handle 0, the
    // first of the coincident pair.
    if (start == QPointF(100, 100))
        QCOMPARE(line.handleAt(QPointF(100, 100) + QPointF(8, 0) / zoom), 0);
}

void TestLineShapes::arrowHead_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("tail");
    QTest::addColumn<QPointF>("tip");
    QTest::addColumn<QPointF>("left");  // in screen pixels from the tip
    QTest::addColumn<QPointF>("right"); // in screen pixels from the tip

    // The offsets put each head corner 12 screen pixels back along the shaft and 8 to either side,
    // in coordinates where y grows downward.
    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        QTest::newRow(z + " left to right")
            << zoom << QPointF(0, 100) << QPointF(100, 100) << QPointF(-12, -8) << QPointF(-12, 8);
        QTest::newRow(z + " right to left")
            << zoom << QPointF(200, 100) << QPointF(100, 100) << QPointF(12, 8) << QPointF(12, -8);
        QTest::newRow(z + " bottom to top")
            << zoom << QPointF(100, 200) << QPointF(100, 100) << QPointF(-8, 12) << QPointF(8, 12);
        QTest::newRow(z + " top to bottom")
            << zoom << QPointF(100, 0) << QPointF(100, 100) << QPointF(8, -12) << QPointF(-8, -12);
        // With no direction to follow, coincident points are expected to give the same head as the
        // top-to-bottom row.
        QTest::newRow(z + " coincident points point down")
            << zoom << QPointF(100, 100) << QPointF(100, 100) << QPointF(8, -12)
            << QPointF(-8, -12);
    }
}

void TestLineShapes::arrowHead()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, tail);
    QFETCH(QPointF, tip);
    QFETCH(QPointF, left);
    QFETCH(QPointF, right);
    fitPicture(400, 300, zoom);
    LuArrow arrow;
    // updateHead takes the tip first and the tail second.
    arrow.updateHead(tip, tail);
    COMPARE_POINT(arrow.headLeft, tip + left / zoom);
    COMPARE_POINT(arrow.headRight, tip + right / zoom);
}

void TestLineShapes::arrowDrawsOpenHead()
{
    LuArrow arrow;
    arrow.points = {QPointF(20, 50), QPointF(120, 50)};
    arrow.lineWidth = 2;
    const QImage image = paintedPicture(&arrow, 200, 100);
    // At zoom 1 the left corner is the tip (120, 50) moved back 12 and up 8.
    QCOMPARE(arrow.headLeft, QPointF(108, 42));
    QVERIFY(!isWhite(image, 110, 44)); // on the upper stroke of the head
    QVERIFY(!isWhite(image, 110, 56)); // on the lower one
    QVERIFY(isWhite(image, 110, 46));  // between stroke and shaft: the head is open
    QVERIFY(isWhite(image, 125, 50));  // nothing past the tip
}

void TestLineShapes::circleHit_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("screenOffset"); // from the centre, radius 40 screen pixels
    QTest::addColumn<bool>("expected");

    // The rows accept the filled interior and points up to 2.9 screen pixels past the rim, and
    // reject 3. The point (40, 40) lies about 56.6 from the centre and misses.
    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        QTest::newRow(z + " centre") << zoom << QPointF(0, 0) << true;
        QTest::newRow(z + " inside far from the rim") << zoom << QPointF(10, 10) << true;
        QTest::newRow(z + " on the rim") << zoom << QPointF(0, 40) << true;
        QTest::newRow(z + " within the margin") << zoom << QPointF(-42.9, 0) << true;
        QTest::newRow(z + " at the margin") << zoom << QPointF(-43, 0) << false;
        QTest::newRow(z + " outside") << zoom << QPointF(40, 40) << false;
    }
}

void TestLineShapes::circleHit()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, screenOffset);
    fitPicture(400, 300, zoom);
    LuCircle circle;
    const QPointF c(150, 150);
    // The rim point 40 screen pixels right of the centre sets the radius; at zoom 2 that is 20
    // picture pixels.
    circle.points = {c, c + QPointF(40, 0) / zoom};
    QTEST(circle.contains(c + screenOffset / zoom), "expected");
    // The bounding box is the square around the circle: at zoom 2 it starts at (130, 130) with
    // side 40.
    QCOMPARE(circle.boundingRect(), QRectF(c - QPointF(40, 40) / zoom, QSizeF(80, 80) / zoom));
}

void TestLineShapes::circleHandleIsRimOnly()
{
    LuCircle circle;
    circle.points = {QPointF(100, 100), QPointF(150, 100)};
    // At zoom 1 only the rim point is a handle. The centre gives -1, a point 2 pixels off the rim
    // point gives 1, and one 9 pixels off gives -1.
    QCOMPARE(circle.handleAt(QPointF(100, 100)), -1);
    QCOMPARE(circle.handleAt(QPointF(152, 100)), 1);
    QCOMPARE(circle.handleAt(QPointF(159, 100)), -1);
}

void TestLineShapes::circleOfRadiusZero()
{
    LuCircle circle;
    circle.points = {QPointF(100, 100), QPointF(150, 100)};
    // Dragging the rim point onto the centre leaves a circle of radius zero.
    circle.moveHandle(1, QPointF(100, 100));
    // With no radius the hit area is just the margin around the centre: 2.9 pixels away is
    // accepted and 3 is rejected.
    QVERIFY(circle.contains(QPointF(102.9, 100)));
    QVERIFY(!circle.contains(QPointF(103, 100)));
    // The rim point now lies on the centre, so a grab there finds handle 1.
    QCOMPARE(circle.handleAt(QPointF(100, 100)), 1);
    // Painting a zero-radius circle carries no pixel check; the call only has to return.
    paintedPicture(&circle, 200, 200);
}

void TestLineShapes::circleOutlineNotFilled()
{
    LuCircle circle;
    circle.points = {QPointF(100, 100), QPointF(140, 100)};
    circle.lineWidth = 4;
    const QImage image = paintedPicture(&circle, 200, 200);
    // Radius 40 with a 4-pixel stroke: the centre stays white, the rim pixels on the right and at
    // the top are pure red, and 5 pixels beyond the rim is white.
    QVERIFY(isWhite(image, 100, 100));
    QCOMPARE(image.pixel(140, 100), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(100, 60), qRgb(255, 0, 0));
    QVERIFY(isWhite(image, 145, 100));
}

void TestLineShapes::measurements()
{
    LuLine line;
    line.points = {QPointF(0, 0), QPointF(30, 40)};
    QCOMPARE(line.measurements(), QStringList{QStringLiteral("Length 50 px")});
    QCOMPARE(line.labelAnchor(), QPointF(15, 20));
    LuCircle circle;
    circle.points = {QPointF(0, 0), QPointF(10, 0)};
    // Radius 10 gives diameter 20, perimeter 2π·10 ≈ 62.8 shown as 63, and area π·100 ≈ 314.2
    // shown as 314.
    QCOMPARE(circle.measurements(),
             QStringList({"Diameter 20 px", "Perimeter 63 px", "Area 314 px"}));
    // The circle's label anchor is the top of the circle, which is its centre moved up by the
    // radius.
    QCOMPARE(circle.labelAnchor(), QPointF(0, -10));
}

QTEST_MAIN(TestLineShapes)
#include "tst_lineshapes.moc"
