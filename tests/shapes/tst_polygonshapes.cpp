/*
 * Checks triangle, pentagon and star figures: their default corners about the picture's centre,
 * hit testing, which points act as handles, how dragging a handle resizes the figure about its
 * centre, when a drag is refused, and how they paint. Before each test, init() fits a 400 x 300
 * picture at zoom 1. Several tests refit at another zoom before building a figure, because a new
 * figure's size depends on the fit in force when it is constructed. Data-driven tests pair a _data
 * slot, which fills the rows, with the slot of the same name.
 */
#include "lupentagon.h"
#include "lustar.h"
#include "lutriangle.h"
#include "shapetesthelpers.h"

#include <QtTest>

#include <cmath>

namespace {
// The middle of the 400 x 300 picture that init fits; figures are built about this point.
const QPointF Centre(200, 150);
}

class TestPolygonShapes : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so a refit in one test never carries into the next.
    void init() { fitPicture(400, 300, 1.0); }

    void newFigures_data();
    void newFigures();
    void triangleHit_data();
    void triangleHit();
    void flatTriangle();
    void figureHit_data();
    void figureHit();
    void starHandlesAreOuterPoints_data();
    void starHandlesAreOuterPoints();
    void starGrowsAboutItsCentre_data();
    void starGrowsAboutItsCentre();
    void resizeRefusedAcrossTheCentre_data();
    void resizeRefusedAcrossTheCentre();
    void resizeRefusedPastThePicture_data();
    void resizeRefusedPastThePicture();
    void pentagonFollowsItsCorner();
    void outlinesNotFilled();
    void selectedStarShowsOuterHandles();
    void triangleMeasurements();
};

void TestPolygonShapes::newFigures_data()
{
    addZoomRows();
}

void TestPolygonShapes::newFigures()
{
    QFETCH(double, zoom);
    fitPicture(400, 300, zoom);
    // Default figure height in picture units. It shrinks as zoom grows so the figure keeps one
    // screen size; at zoom 2, s is 50 and the apex sits 25 above Centre.
    const double s = 100.0 / zoom;
    LuTriangle triangle;
    QCOMPARE(triangle.points,
             QList<QPointF>({Centre + QPointF(0, -s / 2), Centre + QPointF(-s / 2, s / 2),
                             Centre + QPointF(s / 2, s / 2)}));
    LuPentagon pentagon;
    QCOMPARE(pentagon.points.size(), 5);
    COMPARE_POINT(pentagon.points.at(0), Centre - QPointF(0, s / 2));
    LuStar star;
    // Twelve points alternate outer and inner, starting from the top outer point.
    QCOMPARE(star.points.size(), 12);
    COMPARE_POINT(star.points.at(0), Centre - QPointF(0, s / 2));
    // Point 6 is the bottom outer point, directly opposite point 0.
    COMPARE_POINT(star.points.at(6), Centre + QPointF(0, s / 2));
    // Point 3 is the left inner point, at half the outer radius: s / 4 against s / 2.
    COMPARE_POINT(star.points.at(3), Centre - QPointF(s / 4, 0));
    QCOMPARE(triangle.kind, ShapeTriangle);
    QCOMPARE(pentagon.kind, ShapePentagon);
    QCOMPARE(star.kind, ShapeStar);
}

void TestPolygonShapes::triangleHit_data()
{
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<bool>("expected");

    // Corners (100, 50), (50, 150), (150, 150).
    QTest::newRow("inside") << QPointF(100, 120) << true;
    // Edges and corners count as inside, while 0.01 below the bottom edge does not, so the test
    // expects no tolerance band around the outline.
    QTest::newRow("on the bottom edge") << QPointF(90, 150) << true;
    QTest::newRow("on a corner") << QPointF(150, 150) << true;
    QTest::newRow("a fraction below the edge") << QPointF(90, 150.01) << false;
    QTest::newRow("outside beside the apex") << QPointF(70, 60) << false;
}

void TestPolygonShapes::triangleHit()
{
    QFETCH(QPointF, p);
    // Each row is checked at every zoom, to show that the polygon test, unlike handle reach, does
    // not depend on zoom.
    for (double zoom : testZooms()) {
        fitPicture(400, 300, zoom); // no margin at any zoom
        LuTriangle triangle;
        triangle.points = {QPointF(100, 50), QPointF(50, 150), QPointF(150, 150)};
        QTEST(triangle.contains(p), "expected");
    }
}

void TestPolygonShapes::flatTriangle()
{
    LuTriangle triangle;
    triangle.points = {QPointF(100, 50), QPointF(50, 150), QPointF(150, 150)};
    // Dragging the apex onto the base leaves a triangle of zero area.
    triangle.moveHandle(0, QPointF(100, 150));
    // Even points on the flat line are not inside.
    QVERIFY(!triangle.contains(QPointF(100, 150)));
    QVERIFY(!triangle.contains(QPointF(120, 150)));
    // (52, 150) is 2 away from corner 1, so the corner can still be picked.
    QCOMPARE(triangle.handleAt(QPointF(52, 150)), 1);
    // Painting the flat triangle must not fail; the image itself is not checked.
    paintedPicture(&triangle, 400, 300);
}

void TestPolygonShapes::figureHit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<bool>("expected");

    // Radius 50 about the picture's centre.
    QTest::newRow("pentagon centre") << int(ShapePentagon) << Centre << true;
    // With radius 50 the top corner lies at y = 100, so y = 102 is just inside and y = 99.9 just
    // outside.
    QTest::newRow("pentagon near its top") << int(ShapePentagon) << QPointF(200, 102) << true;
    QTest::newRow("pentagon just above its top")
        << int(ShapePentagon) << QPointF(200, 99.9) << false;
    QTest::newRow("pentagon outside a lower corner")
        << int(ShapePentagon) << QPointF(165, 195) << false;
    QTest::newRow("star centre") << int(ShapeStar) << Centre << true;
    QTest::newRow("star inside its top point") << int(ShapeStar) << QPointF(200, 105) << true;
    // This point lies in the notch between two outer points.
    QTest::newRow("star between two points") << int(ShapeStar) << QPointF(230, 110) << false;
    // The left inner point lies at (175, 150), so x = 172 is 3 beyond it.
    QTest::newRow("star beyond an inner point") << int(ShapeStar) << QPointF(172, 150) << false;
}

void TestPolygonShapes::figureHit()
{
    QFETCH(int, kind);
    QFETCH(QPointF, p);
    LuPentagon pentagon;
    LuStar star;
    // Both figures are built for every row, and the row's kind picks which one is tested.
    LuShape *shape = kind == ShapePentagon ? static_cast<LuShape *>(&pentagon) : &star;
    QTEST(shape->contains(p), "expected");
}

void TestPolygonShapes::starHandlesAreOuterPoints_data()
{
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("expected");
    for (int i = 0; i < 12; ++i)
        QTest::newRow(QByteArray::number(i)) << i << (i % 2 == 0 ? i : -1);
}

void TestPolygonShapes::starHandlesAreOuterPoints()
{
    QFETCH(int, point);
    // At zoom 0.1 the radius is 500 picture units, so an inner point is far beyond handle reach of
    // any outer point.
    fitPicture(4000, 3000, 0.1); // a star large enough that no inner point is near an outer one
    LuStar star;
    QTEST(star.handleAt(star.points.at(point)), "expected");
}

void TestPolygonShapes::starGrowsAboutItsCentre_data()
{
    addZoomRows();
}

void TestPolygonShapes::starGrowsAboutItsCentre()
{
    QFETCH(double, zoom);
    fitPicture(400, 300, zoom);
    LuStar star;
    const double radius = 50.0 / zoom;
    // The top point is dragged 3 right and 10 up. The expectations show that only the 10 units
    // along its ray count.
    star.moveHandle(0, star.points.at(0) + QPointF(3, -10));
    // The top point moves up by exactly 10, and its sideways offset is dropped.
    COMPARE_POINT(star.points.at(0), Centre - QPointF(0, radius + 10));
    // The bottom point moves 10 down, so the star grows about its centre rather than stretching
    // toward the drag.
    COMPARE_POINT(star.points.at(6), Centre + QPointF(0, radius + 10));
    // The inner point keeps half the new outer radius. At zoom 1 the radius goes from 50 to 60,
    // and point 3 moves from x = 175 to x = 170.
    COMPARE_POINT(star.points.at(3), Centre - QPointF((radius + 10) / 2, 0));
    QCOMPARE(star.points.size(), 12);
}

void TestPolygonShapes::resizeRefusedAcrossTheCentre_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("pos");

    // Each row drags a handle onto or past the far side of the centre, and the test expects the
    // points to stay unchanged.
    QTest::newRow("pentagon top below the centre") << int(ShapePentagon) << 0 << QPointF(200, 170);
    // (250, 150) is level with the centre, so the top handle would have no height above it.
    QTest::newRow("pentagon top onto the centre's level")
        << int(ShapePentagon) << 0 << QPointF(250, 150);
    QTest::newRow("pentagon lower left to upper right")
        << int(ShapePentagon) << 2 << QPointF(230, 120);
    // Points run counter-clockwise from the top: 1 upper left, 2 lower left, 4 upper right.
    QTest::newRow("pentagon upper right to lower left")
        << int(ShapePentagon) << 4 << QPointF(170, 180);
    QTest::newRow("star top below the centre") << int(ShapeStar) << 0 << QPointF(200, 170);
    QTest::newRow("star bottom above the centre") << int(ShapeStar) << 6 << QPointF(200, 140);
    QTest::newRow("star lower right to upper left") << int(ShapeStar) << 8 << QPointF(180, 140);
}

void TestPolygonShapes::resizeRefusedAcrossTheCentre()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(QPointF, pos);
    LuPentagon pentagon;
    LuStar star;
    LuShape *shape = kind == ShapePentagon ? static_cast<LuShape *>(&pentagon) : &star;
    const QList<QPointF> before = shape->points;
    shape->moveHandle(index, pos);
    QCOMPARE(shape->points, before);
}

void TestPolygonShapes::resizeRefusedPastThePicture_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("fits");     // the largest pull that still fits (touching an edge)
    QTest::addColumn<QPointF>("tooLarge"); // a little further

    // Centre (200, 150) of a 400 x 300 picture: the top edge is 150 away.
    QTest::newRow("pentagon top") << int(ShapePentagon) << 0 << QPointF(200, 0)
                                  << QPointF(200, -0.5);
    QTest::newRow("star top") << int(ShapeStar) << 0 << QPointF(200, 0) << QPointF(200, -0.5);
    QTest::newRow("star bottom") << int(ShapeStar) << 6 << QPointF(200, 300) << QPointF(200, 300.5);
}

void TestPolygonShapes::resizeRefusedPastThePicture()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(QPointF, fits);
    QFETCH(QPointF, tooLarge);
    LuPentagon pentagon;
    LuStar star;
    LuShape *shape = kind == ShapePentagon ? static_cast<LuShape *>(&pentagon) : &star;

    // A drag too far from the default figure is refused outright; point 0 stays at radius 50, at y
    // = 100.
    shape->moveHandle(index, tooLarge);
    COMPARE_POINT(shape->points.at(0), Centre - QPointF(0, 50));
    // A drag that exactly touches the picture's edge is accepted.
    shape->moveHandle(index, fits);
    COMPARE_POINT(shape->points.at(index), fits);
    shape->moveHandle(index, tooLarge);
    // A later drag past the edge leaves the last accepted size, without clamping to the edge.
    COMPARE_POINT(shape->points.at(index), fits);
    // Back to a size that fits: the figure follows again.
    const QPointF smaller = Centre + (fits - Centre) * 0.5;
    // For the star's top, this is (200, 75), halfway between the centre and the top edge.
    shape->moveHandle(index, smaller);
    COMPARE_POINT(shape->points.at(index), smaller);
}

void TestPolygonShapes::pentagonFollowsItsCorner()
{
    LuPentagon pentagon;
    const QPointF corner = pentagon.points.at(1);
    // Pull the upper-left corner outward along its own ray, to twice the radius.
    pentagon.moveHandle(1, Centre + (corner - Centre) * 2);
    COMPARE_POINT(pentagon.points.at(1), Centre + (corner - Centre) * 2);
    // The pentagon scales evenly, so the top point also doubles its distance from the centre, from
    // 50 to 100.
    COMPARE_POINT(pentagon.points.at(0), Centre - QPointF(0, 100));
}

void TestPolygonShapes::outlinesNotFilled()
{
    LuTriangle triangle;
    LuPentagon pentagon;
    LuStar star;
    for (LuShape *shape : {static_cast<LuShape *>(&triangle), static_cast<LuShape *>(&pentagon),
                           static_cast<LuShape *>(&star)}) {
        // A 4-pixel line makes sure the pixel one below point 0 lies in the ink.
        shape->lineWidth = 4;
        const QImage image = paintedPicture(shape, 400, 300);
        // The centre pixel stays white, so the figures are drawn as outlines only.
        QVERIFY(isWhite(image, 200, 150));
        // The outline is drawn in the default red.
        QCOMPARE(image.pixel(shape->points.at(0).toPoint() + QPoint(0, 1)), qRgb(255, 0, 0));
    }
}

void TestPolygonShapes::selectedStarShowsOuterHandles()
{
    fitPicture(400, 300, 0.5); // radius 100, handles of 12 picture pixels
    LuStar star;
    star.lineWidth = 6;
    star.selected = true;
    const QImage image = paintedPicture(&star, 400, 300);
    for (int i = 0; i < 12; ++i) {
        // Outer (even) points carry a handle mark that lifts the green channel above 100. Inner
        // points show the plain red line, with green below 50.
        const QRgb pixel = image.pixel(star.points.at(i).toPoint());
        QVERIFY2(i % 2 == 0 ? qGreen(pixel) > 100 : qGreen(pixel) < 50,
                 qPrintable(QString::number(i)));
    }
}

void TestPolygonShapes::triangleMeasurements()
{
    LuTriangle triangle;
    // This is a 30-40-50 right triangle: perimeter 30 + 40 + 50 = 120, and area 30 * 40 / 2 = 600.
    triangle.points = {QPointF(0, 0), QPointF(0, 30), QPointF(40, 30)};
    QCOMPARE(triangle.measurements(), QStringList({"Perimeter 120 px", "Area 600 px"}));
    // (0, 0) is both the first corner and the top-left of the triangle's bounds.
    QCOMPARE(triangle.labelAnchor(), QPointF(0, 0));
}

QTEST_MAIN(TestPolygonShapes)
#include "tst_polygonshapes.moc"
