/*
 * Checks the text-box shape against a 400 x 300 picture: its defaults, its hit tests on the
 * outline and on the inner area, moving and resizing, and what it paints. Most tests call
 * fitPicture to set the picture size and zoom. init resets this to 400 x 300 at zoom 1 before each
 * test, and cleanup puts uiScale back to 1. Painted results are judged by counting non-white
 * pixels in chosen rectangles with inkedPixels, or by comparing a turned-over box with an upright
 * one pixel for pixel. The font table is loaded once, and must hold 16 families, before any test
 * runs.
 */
#include "lufonttable.h"
#include "lutext.h"
#include "shapetesthelpers.h"
#include "uiscale.h"

#include <QPainter>
#include <QPointer>
#include <QtTest>

namespace {

// Counts the pixels of area that isWhite rejects. Both edges are inclusive, because QRect's right
// and bottom are the last column and row inside it, so a 194 x 20 rectangle counts at most 3880
// pixels.
int inkedPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isWhite(image, x, y) ? 0 : 1;
    return count;
}

// The text box as the canvas paints it at `zoom`: the picture scaled to the screen.
QImage paintedAtZoom(LuText *text, double zoom)
{
    // The image is the 400 x 300 picture multiplied by zoom and truncated to whole pixels, for
    // example 600 x 450 at a zoom of 1.5. Scaling the painter by the same factor lets paint keep
    // working in picture coordinates.
    QImage image = whitePicture(int(400 * zoom), int(300 * zoom));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(zoom, zoom);
    text->paint(&painter);
    // Painting on the image is finished before the image is returned.
    painter.end();
    return image;
}

} // namespace

class TestTextShape : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        LuFontTable::instance().load();
        // If this comparison fails in initTestCase, QtTest runs none of the tests.
        QCOMPARE(LuFontTable::instance().familyCount(), 16);
    }
    // Resetting the picture here keeps a test that changes it, such as newTextBox at 800 x 600 and
    // zoom 2, from affecting the tests after it.
    void init() { fitPicture(400, 300, 1.0); }
    void cleanup() { uiScale = 1.0f; }

    void newTextBox();
    void hitWhileEditing_data();
    void hitWhileEditing();
    void interiorStartsEditing_data();
    void interiorStartsEditing();
    void bodyDoesNotMoveWhileEditing();
    void drawsPlaceholderInTheBoxTop();
    void longTextStaysInsideTheBox();
    void turnedOverBoxShowsTheSameText_data();
    void turnedOverBoxShowsTheSameText();
    void fontSizeFollowsZoom_data();
    void fontSizeFollowsZoom();
    void handlesWithDashedOutline();
};

void TestTextShape::newTextBox()
{
    fitPicture(800, 600, 2.0);
    LuText text;
    QCOMPARE(text.kind, ShapeText);
    QVERIFY(text.hasColor && !text.hasLineStyle && !text.hasLineWidth && text.hasFont);
    QCOMPARE(text.color, QColor(Qt::red));
    QCOMPARE(text.fontFamily, FontQuicksandMedium);
    QCOMPARE(text.fontSize, 12);
    QVERIFY(text.text.isEmpty());
    QVERIFY(!text.editing);
    // A new box is 100 x 50, centred in the 800 x 600 picture: its centre (400, 300) gives left
    // 350 and top 275.
    QCOMPARE(text.boundingRect(), QRectF(350, 275, 100, 50));
    QVERIFY(text.measurements().isEmpty());
    QCOMPARE(text.labelAnchor(), QPointF(0, 0));
}

void TestTextShape::hitWhileEditing_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("editing");

    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        // m is three screen pixels in picture units, for example 1.5 at zoom 2, so each row lies
        // the same distance from the box on screen whatever the zoom.
        const double m = 3.0 / zoom;
        // The rows assume the standard box (100, 100)-(300, 200). Its middle hits while closed,
        // but not while editing, when only the outline band counts.
        QTest::newRow(z + " middle") << zoom << QPointF(200, 150) << true << false;
        QTest::newRow(z + " on the left edge") << zoom << QPointF(100, 150) << true << true;
        // A tenth of m above the top edge: the editing outline test catches it, and the closed box
        // still counts it as inside.
        QTest::newRow(z + " just off the top edge")
            << zoom << QPointF(200, 100 - m / 10) << true << true;
        // Beside the middle of a long edge the outline test is generous; beyond a corner it is not.
        QTest::newRow(z + " beyond a corner") << zoom << QPointF(100 - m, 100 - m) << true << false;
        // Half a picture unit beyond m above the edge: the closed box misses it, but the editing
        // outline test still catches it.
        QTest::newRow(z + " outside") << zoom << QPointF(200, 100 - m - 0.5) << false << true;
        QTest::newRow(z + " far outside") << zoom << QPointF(50, 50) << false << false;
    }
}

void TestTextShape::hitWhileEditing()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, p);
    fitPicture(400, 300, zoom);
    LuText text;
    text.points = standardBox();
    // The same point is tested twice on one box, first closed and then editing, so each row checks
    // both answers.
    QTEST(text.contains(p), "closed");
    text.editing = true;
    QTEST(text.contains(p), "editing");
}

void TestTextShape::interiorStartsEditing_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<bool>("expected");

    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        const double m = 3.0 / zoom;
        QTest::newRow(z + " middle") << zoom << QPointF(200, 150) << true;
        // The inner area begins m in from each edge. At zoom 2, x = 101.5 starts editing and x =
        // 100.75 does not.
        QTest::newRow(z + " at the inset") << zoom << QPointF(100 + m, 150) << true;
        QTest::newRow(z + " in the edge strip") << zoom << QPointF(100 + m / 2, 150) << false;
        QTest::newRow(z + " at the right inset") << zoom << QPointF(300 - m, 150) << true;
        QTest::newRow(z + " in the right edge strip") << zoom << QPointF(300 - m / 2, 150) << false;
        QTest::newRow(z + " on the outline") << zoom << QPointF(200, 100) << false;
        QTest::newRow(z + " outside") << zoom << QPointF(300 + m / 2, 150) << false;
    }
}

// Only the inner area starts editing, whichever way round the corners lie: a press near the
// outline keeps selecting and moving the box.
void TestTextShape::interiorStartsEditing()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, p);
    fitPicture(400, 300, zoom);
    LuText text;
    text.points = standardBox();
    QTEST(text.interiorContains(p), "expected");

    LuText turned;
    // The rectangle runs from (300, 200) back to (100, 100), and point 0 keeps that corner. Each
    // data row must give the same answer as for the upright box.
    turned.points = boxHandles(QRectF(QPointF(300, 200), QPointF(100, 100)));
    QCOMPARE(turned.points.at(0), QPointF(300, 200));
    QTEST(turned.interiorContains(p), "expected");

    text.editing = true;
    // Once the box is editing, no row starts editing again.
    QVERIFY(!text.interiorContains(p));
}

void TestTextShape::bodyDoesNotMoveWhileEditing()
{
    LuText text;
    text.points = standardBox();
    text.editing = true;
    // While editing, moveBy leaves every point unchanged.
    text.moveBy(QPointF(10, 10));
    QCOMPARE(text.points, standardBox());
    text.editing = false;
    text.moveBy(QPointF(10, 10));
    QCOMPARE(text.points.at(0), QPointF(110, 110));
    // Its handles still resize it as a rectangle.
    text.moveHandle(6, QPointF(400, 0));
    // Handle 6 changes only the x of point 2. The y of 0 in the drag is ignored, so the bottom
    // stays at 110 + 100 = 210.
    QCOMPARE(text.points.at(2), QPointF(400, 210));
}

void TestTextShape::drawsPlaceholderInTheBoxTop()
{
    LuText text;
    text.points = standardBox();
    QImage image = paintedPicture(&text, 400, 300);
    // Rows 103 to 122 just inside the box's top edge must hold placeholder ink.
    const QRect top(103, 103, 194, 20);
    QVERIFY(inkedPixels(image, top) > 20);
    QCOMPARE(inkedPixels(image, QRect(103, 150, 194, 47)), 0); // no vertical centring
    // Looks for a pure red pixel, the default colour, in the top strip. Both loops stop at the
    // first one found.
    bool red = false;
    for (int x = 103; x < 297 && !red; ++x)
        for (int y = 103; y < 123 && !red; ++y)
            red = image.pixel(x, y) == qRgb(255, 0, 0);
    QVERIFY(red);
    // Nothing but the placeholder: the stored text stays empty.
    QVERIFY(text.text.isEmpty());

    text.editing = true;
    image = paintedPicture(&text, 400, 300);
    // While editing, the box paints nothing into the picture, not even its outline: all 400 x 300
    // pixels stay white.
    QCOMPARE(inkedPixels(image, QRect(0, 0, 400, 300)), 0);
}

void TestTextShape::longTextStaysInsideTheBox()
{
    LuText text;
    text.points = standardBox();
    text.fontSize = 20;
    // Sixty W characters at size 20 are far wider than the box's 200 units. Any line that ran past
    // the box would ink the strip to its right (x 298 to 399) or to its left (x 0 to 101).
    text.text = QString(60, QLatin1Char('W'));
    const QImage image = paintedPicture(&text, 400, 300);
    QVERIFY(inkedPixels(image, QRect(103, 103, 194, 30)) > 100);
    QCOMPARE(inkedPixels(image, QRect(298, 100, 102, 40)), 0);
    QCOMPARE(inkedPixels(image, QRect(0, 100, 102, 40)), 0);
}

// A corner dragged past the opposite one turns the box over; its corners stay where they were
// dragged, and the box shows its text as the same box drawn the right way round does.
void TestTextShape::turnedOverBoxShowsTheSameText_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QRectF>("start");
    QTest::addColumn<int>("corner");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QString>("content");

    // Each drag leaves the box (140, 120)-(260, 180), turned over along one axis or both.
    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        for (const QString &content : {QString(), QStringLiteral("Bee wing")}) {
            const QByteArray c = content.isEmpty() ? " placeholder" : " text";
            // Point 0 goes from (40, 60) to (260, 180) while the opposite corner stays at (140,
            // 120), so the box is turned over along both axes.
            QTest::newRow(z + c + " top-left past the bottom-right")
                << zoom << QRectF(QPointF(40, 60), QPointF(140, 120)) << 0 << QPointF(260, 180)
                << content;
            // The top-right corner goes from x 300 to x 140, past the left side at 260, so the box
            // is turned over along x only.
            QTest::newRow(z + c + " top-right past the left")
                << zoom << QRectF(QPointF(260, 100), QPointF(300, 180)) << 1 << QPointF(140, 120)
                << content;
            // The bottom-left corner goes from y 250 to y 120, past the top at 180, so the box is
            // turned over along y only.
            QTest::newRow(z + c + " bottom-left past the top")
                << zoom << QRectF(QPointF(100, 180), QPointF(260, 250)) << 3 << QPointF(140, 120)
                << content;
        }
    }
}

void TestTextShape::turnedOverBoxShowsTheSameText()
{
    QFETCH(double, zoom);
    QFETCH(QRectF, start);
    QFETCH(int, corner);
    QFETCH(QPointF, to);
    QFETCH(QString, content);
    fitPicture(400, 300, zoom);
    const QRectF shown(QPointF(140, 120), QPointF(260, 180));

    LuText turned;
    turned.text = content;
    turned.points = boxHandles(start);
    turned.moveHandle(corner, to);
    QCOMPARE(turned.boundingRect(), shown);
    const QPointF p0 = turned.points.at(0);
    const QPointF p2 = turned.points.at(2);
    // At least one coordinate of point 0 lies beyond point 2. This shows the points really stayed
    // turned over, while boundingRect still gives the upright rectangle.
    QVERIFY(p0.x() > p2.x() || p0.y() > p2.y());

    LuText upright;
    upright.text = content;
    upright.points = boxHandles(shown);

    const QImage expected = paintedAtZoom(&upright, zoom);
    // The upright picture must hold some ink, so two blank images cannot pass the comparison.
    QVERIFY(inkedPixels(expected, expected.rect()) > 20);
    QCOMPARE(paintedAtZoom(&turned, zoom), expected);
    // The saved picture too.
    QCOMPARE(paintedPicture(&turned, 400, 300), paintedPicture(&upright, 400, 300));
}

void TestTextShape::fontSizeFollowsZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("pixelSize");

    // The expected pixel size is the default 12 divided by the zoom and truncated: 12 / 5 = 2.4
    // gives 2, and 12 / 100 = 0.12 gives 1.
    QTest::newRow("1") << 1.0 << 12;
    QTest::newRow("0.5") << 0.5 << 24;
    QTest::newRow("2") << 2.0 << 6;
    QTest::newRow("4") << 4.0 << 3;
    QTest::newRow("5 truncates") << 5.0 << 2;
    // The truncated size would be 0, which the toolkit answers with its own default size.
    QTest::newRow("20 never below one pixel") << 20.0 << 1;
    QTest::newRow("100") << 100.0 << 1;
}

void TestTextShape::fontSizeFollowsZoom()
{
    QFETCH(double, zoom);
    fitPicture(400, 300, zoom);
    LuText text;
    text.points = standardBox();
    QImage image = whitePicture(400, 300);
    QPainter painter(&image);
    text.draw(&painter);
    // Reads back the font that draw left on the painter.
    QTEST(painter.font().pixelSize(), "pixelSize");
}

void TestTextShape::handlesWithDashedOutline()
{
    LuText text;
    text.points = standardBox();
    text.selected = true;
    QImage image(400, 300, QImage::Format_ARGB32);
    // The black background makes the green handles and the outline stand out.
    image.fill(Qt::black);
    LuShapePainter::instance().paintShapes(&image, {&text});
    // (100, 100) is a corner of the standard box and (200, 200) the middle of its bottom edge;
    // each must show a handle.
    QVERIFY(qGreen(image.pixel(100, 100)) > 100); // a handle disc
    QVERIFY(qGreen(image.pixel(200, 200)) > 100);
    int lit = 0;
    int dark = 0;
    // Along 60 pixels of the top edge, both lit and dark pixels must exceed 5. A solid outline, or
    // none at all, fails one of the two counts.
    for (int x = 120; x < 180; ++x)
        (qGreen(image.pixel(x, 100)) > 60 ? lit : dark)++;
    QVERIFY(lit > 5);
    QVERIFY(dark > 5);
}

QTEST_MAIN(TestTextShape)
#include "tst_textshape.moc"
