/*
 * Checks the four box shapes, rectangle, ellipse, rounded rectangle and square, against the shared
 * canvas metrics that hold the picture size and zoom. It covers new shapes sized in screen pixels,
 * hits that reach 3 screen pixels past the outline, corner and edge handle drags, a square that
 * keeps equal sides, painted outlines and measurement labels. The metrics are a singleton that
 * tests change, so init fits a 400×300 picture at zoom 1 before each test. Non-square shapes keep
 * eight points, corners first and then edge middles; the square keeps only its four corners.
 */
#include "luellipse.h"
#include "lurect.h"
#include "luroundrect.h"
#include "lusquare.h"
#include "shapetesthelpers.h"

#include <QtTest>

#include <memory>

namespace {

// The rectangle family's invariant: corners share their edges, middles sit on their edges.
void verifyBoxInvariant(const QList<QPointF> &p)
{
    // Points run top-left, top-right, bottom-right, bottom-left, then the middles of the left,
    // top, right and bottom edges. The checks compare only equal coordinates, so they also hold
    // for an inverted box.
    QCOMPARE(p.size(), 8);
    QCOMPARE(p[0].y(), p[1].y());
    QCOMPARE(p[1].x(), p[2].x());
    QCOMPARE(p[2].y(), p[3].y());
    QCOMPARE(p[3].x(), p[0].x());
    QCOMPARE(p[4], QPointF(p[0].x(), (p[0].y() + p[3].y()) * 0.5));
    QCOMPARE(p[5], QPointF((p[0].x() + p[1].x()) * 0.5, p[0].y()));
    QCOMPARE(p[6], QPointF(p[1].x(), (p[1].y() + p[2].y()) * 0.5));
    QCOMPARE(p[7], QPointF((p[3].x() + p[2].x()) * 0.5, p[2].y()));
}

std::unique_ptr<LuShape> makeBox(int kind)
{
    // Any kind not listed, ShapeRect included, gives a plain rectangle.
    switch (kind) {
    case ShapeSquare:
        return std::make_unique<LuSquare>();
    case ShapeEllipse:
        return std::make_unique<LuEllipse>();
    case ShapeRoundRect:
        return std::make_unique<LuRoundRect>();
    default:
        return std::make_unique<LuRect>();
    }
}

} // namespace

class TestBoxShapes : public QObject
{
    Q_OBJECT
private slots:
    void init() { fitPicture(400, 300, 1.0); }

    void newBoxesInScreenPixels_data();
    void newBoxesInScreenPixels();
    void rectHit_data();
    void rectHit();
    void rectHandles_data();
    void rectHandles();
    void insideOutStaysInsideOut();
    void squareKeepsTheSmallerDistance_data();
    void squareKeepsTheSmallerDistance();
    void squareOnItsOppositeCorner();
    void squareIgnoresUnknownHandles();
    void outlinesNotFilled_data();
    void outlinesNotFilled();
    void roundRectRadiusFollowsZoom();
    void measurements();
};

void TestBoxShapes::newBoxesInScreenPixels_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSizeF>("screenSize");

    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        // New boxes are 200×100 screen pixels, or 100×100 for the square. At zoom 2 that is 100×50
        // picture pixels, centred at (400, 300) in the 800×600 picture.
        QTest::newRow(z + " rect") << int(ShapeRect) << zoom << QSizeF(200, 100);
        QTest::newRow(z + " ellipse") << int(ShapeEllipse) << zoom << QSizeF(200, 100);
        QTest::newRow(z + " round rect") << int(ShapeRoundRect) << zoom << QSizeF(200, 100);
        QTest::newRow(z + " square") << int(ShapeSquare) << zoom << QSizeF(100, 100);
    }
}

void TestBoxShapes::newBoxesInScreenPixels()
{
    QFETCH(int, kind);
    QFETCH(double, zoom);
    QFETCH(QSizeF, screenSize);
    fitPicture(800, 600, zoom);
    const std::unique_ptr<LuShape> shape = makeBox(kind);
    QCOMPARE(shape->kind, kind);
    const QRectF box = shape->boundingRect();
    QCOMPARE(box.size(), screenSize / zoom);
    QCOMPARE(box.center(), QPointF(400, 300));
    // The square is skipped here because it holds only four corner points.
    if (kind != ShapeSquare)
        verifyBoxInvariant(shape->points);
}

void TestBoxShapes::rectHit_data()
{
    // The margin is 3/zoom picture pixels: at zoom 2 the point x 301.5 still hits and 301.51
    // misses. The extra row checks the same limit below the bottom edge.
    addBoxHitRows(QPointF(200, 130), 100, 300);
    for (double zoom : testZooms())
        QTest::newRow(QByteArray::number(zoom) + " below")
            << zoom << QPointF(200, 200 + 3.0 / zoom + 0.01) << false;
}

void TestBoxShapes::rectHit()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, p);
    fitPicture(400, 300, zoom);
    // All four kinds share the box's hit area. The ellipse centred at (200, 150) reaches only x ≈
    // 291.6 at y 130, yet the margin row at x 300+3/zoom still hits.
    for (int kind : {ShapeRect, ShapeSquare, ShapeEllipse, ShapeRoundRect}) {
        const std::unique_ptr<LuShape> shape = makeBox(kind);
        if (kind == ShapeSquare)
            shape->points = {QPointF(100, 100), QPointF(300, 100), QPointF(300, 200),
                             QPointF(100, 200)};
        else
            shape->points = standardBox();
        QTEST(shape->contains(p), "expected");
    }
}

void TestBoxShapes::rectHandles_data()
{
    // Corners move both coordinates, while edge middles move only the coordinate across their
    // edge. Indexes outside 0 to 7 leave the box unchanged.
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QPointF>("bottomRight");

    QTest::newRow("top-left") << 0 << QPointF(50, 80) << QPointF(50, 80) << QPointF(300, 200);
    QTest::newRow("top-right") << 1 << QPointF(350, 80) << QPointF(100, 80) << QPointF(350, 200);
    QTest::newRow("bottom-right") << 2 << QPointF(320, 250) << QPointF(100, 100)
                                  << QPointF(320, 250);
    QTest::newRow("bottom-left") << 3 << QPointF(60, 260) << QPointF(60, 100) << QPointF(300, 260);
    QTest::newRow("left edge ignores y")
        << 4 << QPointF(40, 5) << QPointF(40, 100) << QPointF(300, 200);
    QTest::newRow("top edge ignores x")
        << 5 << QPointF(390, 60) << QPointF(100, 60) << QPointF(300, 200);
    QTest::newRow("right edge ignores y")
        << 6 << QPointF(360, 290) << QPointF(100, 100) << QPointF(360, 200);
    QTest::newRow("bottom edge ignores x")
        << 7 << QPointF(0, 240) << QPointF(100, 100) << QPointF(300, 240);
    QTest::newRow("unknown index") << 8 << QPointF(0, 0) << QPointF(100, 100) << QPointF(300, 200);
    QTest::newRow("negative index")
        << -1 << QPointF(0, 0) << QPointF(100, 100) << QPointF(300, 200);
}

void TestBoxShapes::rectHandles()
{
    QFETCH(int, index);
    QFETCH(QPointF, pos);
    // The square is left out because its drags keep the sides equal and follow other rules.
    for (int kind : {ShapeRect, ShapeEllipse, ShapeRoundRect}) {
        const std::unique_ptr<LuShape> shape = makeBox(kind);
        shape->points = standardBox();
        shape->moveHandle(index, pos);
        QTEST(shape->points.at(0), "topLeft");
        QTEST(shape->points.at(2), "bottomRight");
        verifyBoxInvariant(shape->points);
    }
}

void TestBoxShapes::insideOutStaysInsideOut()
{
    LuRect rect;
    rect.points = standardBox();
    // Dragging the top-left corner past the bottom-right corner keeps the point order, so point 0
    // holds the larger coordinates.
    rect.moveHandle(0, QPointF(350, 250));
    verifyBoxInvariant(rect.points);
    QCOMPARE(rect.points.at(0), QPointF(350, 250));
    QCOMPARE(rect.points.at(2), QPointF(300, 200));
    // The true box keeps it inside the picture while it moves.
    QCOMPARE(rect.boundingRect(), QRectF(300, 200, 50, 50));
    // Inverted in both axes: the hit area is the box inset by the margin.
    QVERIFY(rect.contains(QPointF(325, 225)));
    QVERIFY(rect.contains(QPointF(303, 203)));
    QVERIFY(!rect.contains(QPointF(302, 225)));
    QVERIFY(!rect.contains(QPointF(325, 248)));

    // A later drag of the same corner acts on the inverted box as before.
    rect.moveHandle(0, QPointF(360, 260));
    QCOMPARE(rect.points.at(0), QPointF(360, 260));
    verifyBoxInvariant(rect.points);
}

void TestBoxShapes::squareKeepsTheSmallerDistance_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("offset"); // of the pointer from the opposite corner
    QTest::addColumn<QPointF>("corner"); // of the new corner from the opposite corner

    // The offset is taken from the fixed opposite corner, and both sides take the smaller absolute
    // offset with their own signs: (10, -40) gives (10, -10), and (-70, 15) gives (-15, 15).
    QTest::newRow("right and below, width decides") << 2 << QPointF(40, 10) << QPointF(10, 10);
    QTest::newRow("right and above, height decides") << 2 << QPointF(10, -40) << QPointF(10, -10);
    QTest::newRow("top-left corner pulled out") << 0 << QPointF(-30, -50) << QPointF(-30, -30);
    QTest::newRow("top-right corner") << 1 << QPointF(25, -60) << QPointF(25, -25);
    QTest::newRow("bottom-left corner") << 3 << QPointF(-70, 15) << QPointF(-15, 15);
}

void TestBoxShapes::squareKeepsTheSmallerDistance()
{
    QFETCH(int, index);
    QFETCH(QPointF, offset);
    QFETCH(QPointF, corner);
    LuSquare square;
    square.points = {QPointF(100, 100), QPointF(200, 100), QPointF(200, 200), QPointF(100, 200)};
    // The opposite corner is (index + 2) % 4, which pairs 0 with 2 and 1 with 3; it must not move.
    const QPointF opposite = square.points.at((index + 2) % 4);
    square.moveHandle(index, opposite + offset);

    const QPointF &c = square.points.at(index);
    QCOMPARE(c - opposite, corner);
    QCOMPARE(square.points.at((index + 2) % 4), opposite);
    const QList<QPointF> &p = square.points;
    QCOMPARE(p[0].y(), p[1].y());
    QCOMPARE(p[1].x(), p[2].x());
    QCOMPARE(p[2].y(), p[3].y());
    QCOMPARE(p[3].x(), p[0].x());
    QCOMPARE(square.boundingRect().width(), square.boundingRect().height());
}

void TestBoxShapes::squareOnItsOppositeCorner()
{
    LuSquare square;
    square.points = {QPointF(100, 100), QPointF(200, 100), QPointF(200, 200), QPointF(100, 200)};
    // Dragging corner 2 onto corner 0 collapses all four points into one, and handleAt then
    // reports the first index, 0.
    square.moveHandle(2, QPointF(100, 100));
    QCOMPARE(square.points, QList<QPointF>({QPointF(100, 100), QPointF(100, 100), QPointF(100, 100),
                                            QPointF(100, 100)}));
    QCOMPARE(square.handleAt(QPointF(100, 100)), 0);
}

void TestBoxShapes::squareIgnoresUnknownHandles()
{
    LuSquare square;
    const QList<QPointF> before = square.points;
    // The square only has corner handles 0 to 3, so -1, 4 and 7 leave the default points as they
    // were.
    for (int index : {-1, 4, 7})
        square.moveHandle(index, QPointF(10, 10));
    QCOMPARE(square.points, before);
}

void TestBoxShapes::outlinesNotFilled_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("onOutline");
    // (200, 100) is the middle of the top edge for every kind; the square is 200×200 so its top
    // edge is also at y 100.
    QTest::newRow("rect") << int(ShapeRect) << QPoint(200, 100);
    QTest::newRow("ellipse") << int(ShapeEllipse) << QPoint(200, 100);
    QTest::newRow("round rect") << int(ShapeRoundRect) << QPoint(200, 100);
    QTest::newRow("square") << int(ShapeSquare) << QPoint(200, 100);
}

void TestBoxShapes::outlinesNotFilled()
{
    QFETCH(int, kind);
    QFETCH(QPoint, onOutline);
    const std::unique_ptr<LuShape> shape = makeBox(kind);
    if (kind == ShapeSquare)
        shape->points = {QPointF(100, 100), QPointF(300, 100), QPointF(300, 300),
                         QPointF(100, 300)};
    else
        shape->points = standardBox();
    shape->color = Qt::blue;
    shape->lineWidth = 4;
    const QImage image = paintedPicture(shape.get(), 400, 400);
    QCOMPARE(image.pixel(onOutline), qRgb(0, 0, 255));
    // The centre stays white because shapes are not filled, and (200, 95), 5 pixels above the top
    // edge, is beyond the 4-pixel line.
    QVERIFY(isWhite(image, 200, 150));
    QVERIFY(isWhite(image, 200, 95));
}

void TestBoxShapes::roundRectRadiusFollowsZoom()
{
    // With line width 2 the radius is 12 screen pixels: 12 picture pixels at zoom 1, 6 at zoom 2.
    // Four pixels below the top-left corner the outline is still curving inward at radius 12, and
    // already straight at radius 6.
    LuRoundRect shape;
    shape.points = standardBox();
    shape.color = Qt::black;
    fitPicture(400, 300, 1.0);
    QVERIFY(isWhite(paintedPicture(&shape, 400, 300), 100, 104));
    fitPicture(400, 300, 2.0);
    QVERIFY(!isWhite(paintedPicture(&shape, 400, 300), 100, 104));
}

void TestBoxShapes::measurements()
{
    LuRect rect;
    rect.points = standardBox();
    // Perimeter 2×(200+100)=600 and area 200×100=20000; the label anchors at the middle of the top
    // edge.
    QCOMPARE(rect.measurements(),
             QStringList({"Width 200 px", "Height 100 px", "Perimeter 600 px", "Area 20000 px"}));
    QCOMPARE(rect.labelAnchor(), QPointF(200, 100));
    LuSquare square;
    square.points = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)};
    // The square gives no height line, and its anchor (5, 0) is the middle of its top edge.
    QCOMPARE(square.measurements(), QStringList({"Width 10 px", "Perimeter 40 px", "Area 100 px"}));
    QCOMPARE(square.labelAnchor(), QPointF(5, 0));
}

QTEST_MAIN(TestBoxShapes)
#include "tst_boxshapes.moc"
