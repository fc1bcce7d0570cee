/*
 * Checks behaviour shared through the LuShape base: canvas metrics that follow zoom, construction
 * defaults, handle picking and moving, the bounding box, measurement text, the free helpers
 * projectOntoLine and isNearSegment, pen choice, dash styles, and handle painting. LuCanvasMetrics
 * is a single instance holding the scale and handle sizes. Shapes read it when they are built and
 * when they pick handles, so tests fit the picture before making a shape. The last test builds
 * every kind through makeWideShape at each zoom and requires that all ink lies inside the shape's
 * repaintRect, because the canvas repaints only that box.
 */
#include "luarrow.h"
#include "luborder.h"
#include "lucircle.h"
#include "luellipse.h"
#include "luimagerect.h"
#include "luline.h"
#include "lupen.h"
#include "lupentagon.h"
#include "lurect.h"
#include "luroundrect.h"
#include "luselection.h"
#include "lushape.h"
#include "lusquare.h"
#include "lustamp.h"
#include "lustar.h"
#include "lutext.h"
#include "lutriangle.h"
#include "shapetesthelpers.h"

#include <QPainter>
#include <QtTest>

#include <limits>
#include <memory>
#include <type_traits>

static_assert(!std::is_copy_constructible_v<LuShape> && !std::is_copy_assignable_v<LuShape>,
              "shapes own their geometry and renderers; copies would share or lose them");

// The kind codes the canvas and the picture page compare; every other test names them.
static_assert(ShapeLine == 0 && ShapeArrow == 1 && ShapeCircle == 2 && ShapeSquare == 3 &&
                  ShapeRect == 4 && ShapeTriangle == 5 && ShapePentagon == 6 && ShapeStar == 7 &&
                  ShapeEllipse == 8 && ShapeRoundRect == 9 && ShapeText == 10 && ShapePen == 11 &&
                  ShapeStamp == 12 && ShapeBorder == 13 && ShapeSelection == 14 &&
                  ShapeImageRect == 15 && ShapeKindCount == 16,
              "kind codes");

namespace {

// A shape of every kind, laid out about (200, 150) with a wide pen, so that its ink, its handles
// and anything it draws beyond its points can be checked against its repaint box.
std::unique_ptr<LuShape> makeWideShape(int kind)
{
    // Every kind code gets its own branch, except ShapeImageRect, which falls to the default
    // branch along with any other value.
    std::unique_ptr<LuShape> shape;
    switch (kind) {
    case ShapeLine:
        shape = std::make_unique<LuLine>();
        break;
    case ShapeArrow:
        shape = std::make_unique<LuArrow>();
        break;
    case ShapeCircle:
        shape = std::make_unique<LuCircle>();
        break;
    case ShapeSquare:
        shape = std::make_unique<LuSquare>();
        break;
    case ShapeRect:
        shape = std::make_unique<LuRect>();
        break;
    case ShapeTriangle:
        shape = std::make_unique<LuTriangle>();
        break;
    case ShapePentagon:
        shape = std::make_unique<LuPentagon>();
        break;
    case ShapeStar:
        shape = std::make_unique<LuStar>();
        break;
    case ShapeEllipse:
        shape = std::make_unique<LuEllipse>();
        break;
    case ShapeRoundRect:
        shape = std::make_unique<LuRoundRect>();
        break;
    case ShapeText: {
        auto text = std::make_unique<LuText>();
        // A large font in a low box, which cuts the line.
        text->fontSize = 30;
        text->text = QStringLiteral("Wing of a fly");
        // The box is 30 divided by the metrics scale tall, which makes it 30 screen pixels at any
        // zoom; the scale follows the zoom, as metricsFollowZoom shows.
        text->points = boxHandles(QRectF(80, 140, 240, 30 / LuCanvasMetrics::instance().scale));
        shape = std::move(text);
        break;
    }
    case ShapePen: {
        auto pen = std::make_unique<LuPen>();
        for (int i = 0; i < 12; ++i)
            pen->addPoint(QPointF(170 + 6 * i, 150 + (i % 2 ? 18 : -18)));
        shape = std::move(pen);
        break;
    }
    case ShapeStamp: {
        auto stamp = std::make_unique<LuStamp>();
        stamp->setSvgFile(QStringLiteral(VELTRANO_TEST_DATA "/face.svg"));
        shape = std::move(stamp);
        break;
    }
    case ShapeBorder: {
        auto border = std::make_unique<LuBorder>();
        border->setBorderIndex(1);
        shape = std::move(border);
        break;
    }
    case ShapeSelection:
        shape = std::make_unique<LuSelection>();
        break;
    default: {
        // A 60 x 40 solid green image for the image-rectangle kind.
        QImage picture(60, 40, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        shape = std::make_unique<LuImageRect>(picture);
        break;
    }
    }
    // A 9-unit pen pushes the stroke well past the points, so a repaint box built only from the
    // points would fail.
    shape->lineWidth = 9;
    // Points off the whole-pixel grid, and an arrow pointing left whose head spreads beyond the
    // box of its two points.
    if (kind != ShapeText && kind != ShapePen)
        shape->moveBy(QPointF(0.3, 0.6));
    if (kind == ShapeArrow)
        shape->points = {QPointF(240.5, 150.25), QPointF(160.75, 148.5)};
    return shape;
}

} // namespace

class TestShapeBase : public QObject
{
    Q_OBJECT
private slots:
    // Loads the font table once, before any test function runs.
    void initTestCase() { LuFontTable::instance().load(); }
    // Each test starts from a 200 x 100 picture at zoom 1.
    void init() { fitPicture(200, 100, 1.0); }

    void metricsFollowZoom_data();
    void metricsFollowZoom();
    void defaultsFromMetrics();
    void fieldsDefinedFromConstruction();
    void handleAtReach_data();
    void handleAtReach();
    void handleAtPrefersLowerIndex();
    void moveHandleIgnoresOutOfRange();
    void boundingRectStartsFromPicture();
    void measureText_data();
    void measureText();
    void projectOntoLine_data();
    void projectOntoLine();
    void nearSegment_data();
    void nearSegment();
    void penFromFlags_data();
    void penFromFlags();
    void dashedAndUnknownStyles();
    void selectedShapeCarriesHandles_data();
    void selectedShapeCarriesHandles();
    void labelNeverShown();
    void repaintRectCoversThePaint_data();
    void repaintRectCoversThePaint();
};

void TestShapeBase::metricsFollowZoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("handleSize");
    QTest::addColumn<double>("handleMargin");

    // Handle size and margin are 6 and 3 screen pixels, divided by the zoom to give picture units.
    QTest::newRow("half") << 0.5 << 0.5 << 12.0 << 6.0;
    QTest::newRow("one") << 1.0 << 1.0 << 6.0 << 3.0;
    QTest::newRow("two") << 2.0 << 2.0 << 3.0 << 1.5;
    // Every screen-constant length is divided by the zoom: these would make them infinite or NaN.
    QTest::newRow("zero ignored") << 0.0 << 2.0 << 3.0 << 1.5;
    QTest::newRow("negative ignored") << -1.0 << 2.0 << 3.0 << 1.5;
    QTest::newRow("nan ignored") << std::numeric_limits<double>::quiet_NaN() << 2.0 << 3.0 << 1.5;
    QTest::newRow("infinity ignored")
        << std::numeric_limits<double>::infinity() << 2.0 << 3.0 << 1.5;
}

void TestShapeBase::metricsFollowZoom()
{
    QFETCH(double, zoom);
    LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    // Setting 2.0 first makes a rejected zoom visible: the metrics must still show 2.0, not a
    // reset to 1.
    metrics.setScale(2.0);
    metrics.setScale(zoom);
    QFETCH(double, scale);
    QFETCH(double, handleSize);
    QFETCH(double, handleMargin);
    QCOMPARE(metrics.scale, scale);
    QCOMPARE(metrics.handleSize, handleSize);
    QCOMPARE(metrics.handleMargin, handleMargin);
}

void TestShapeBase::defaultsFromMetrics()
{
    fitPicture(801, 601, 0.5);
    LuShape shape(ShapeLine, QStringLiteral("x"));
    // At zoom 0.5 the expected default size is 200 picture units, which is 100 screen pixels.
    QCOMPARE(shape.defaultSize, 200.0);
    // For an 801 x 601 picture the expected centre is (400, 300), not (400.5, 300.5).
    QCOMPARE(shape.defaultCenter, QPointF(400, 300));

    // Taken once: a later fit does not move a shape's defaults.
    fitPicture(100, 100, 2.0);
    QCOMPARE(shape.defaultSize, 200.0);
}

void TestShapeBase::fieldsDefinedFromConstruction()
{
    LuShape shape(ShapeLine, QStringLiteral("line"));
    QCOMPARE(shape.kind, ShapeLine);
    QCOMPARE(shape.name, QStringLiteral("line"));
    QVERIFY(!shape.selected);
    QVERIFY(shape.hasColor && shape.hasLineStyle && shape.hasLineWidth && !shape.hasFont);
    QCOMPARE(shape.color, QColor(Qt::red));
    QCOMPARE(shape.lineStyle, 0);
    QCOMPARE(shape.lineWidth, 2);
    QCOMPARE(shape.fontFamily, FontQuicksandMedium);
    QCOMPARE(shape.fontSize, 12);
    QVERIFY(!shape.labelVisible);
    QVERIFY(shape.points.isEmpty() && shape.pointsBackup.isEmpty() && shape.text.isEmpty());
    QCOMPARE(shape.labelRect, QRectF(0, 0, 0, 0));

    // A default style, unlike a default shape, has no valid colour.
    const LuShapeStyle style;
    QVERIFY(!style.color.isValid());
    QCOMPARE(style.lineStyle, 0);
    QCOMPARE(style.lineWidth, 2);
    QCOMPARE(style.fontFamily, FontQuicksandMedium);
    QCOMPARE(style.fontSize, 12);
    QVERIFY(style.stampPath.isEmpty());
}

void TestShapeBase::handleAtReach_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("screenDistance");
    QTest::addColumn<int>("expected");

    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        // Handle reach is 9 screen pixels at every zoom, and the bound is exclusive: 8.99 hits and
        // 9.0 misses.
        QTest::newRow(z + " on the point") << zoom << 0.0 << 0;
        QTest::newRow(z + " just inside") << zoom << 8.99 << 0;
        QTest::newRow(z + " exactly at the reach") << zoom << 9.0 << -1;
        QTest::newRow(z + " outside") << zoom << 12.0 << -1;
    }
}

void TestShapeBase::handleAtReach()
{
    QFETCH(double, zoom);
    QFETCH(double, screenDistance);
    fitPicture(1000, 1000, zoom);
    LuShape shape(ShapeLine, QString());
    shape.points << QPointF(100, 100);
    // Converts the screen distance to picture units for the current zoom.
    const double d = screenDistance / zoom;
    QTEST(shape.handleAt(QPointF(100, 100 + d)), "expected");
}

void TestShapeBase::handleAtPrefersLowerIndex()
{
    LuShape shape(ShapeLine, QString());
    shape.points << QPointF(10, 10) << QPointF(14, 10);
    // (12, 10) is 2 from both points, and the tie goes to the lower index. (20, 10) is 6 from
    // point 1 and 10 from point 0.
    QCOMPARE(shape.handleAt(QPointF(12, 10)), 0);
    QCOMPARE(shape.handleAt(QPointF(20, 10)), 1);
}

void TestShapeBase::moveHandleIgnoresOutOfRange()
{
    LuShape shape(ShapeLine, QString());
    shape.points << QPointF(1, 2) << QPointF(3, 4);
    const QList<QPointF> before = shape.points;
    // -1 and 2, which equals the point count, are both outside the list and must change nothing.
    shape.moveHandle(-1, QPointF(50, 50));
    shape.moveHandle(2, QPointF(50, 50));
    QCOMPARE(shape.points, before);
    shape.moveHandle(1, QPointF(50, 50));
    QCOMPARE(shape.points.at(1), QPointF(50, 50));
}

void TestShapeBase::boundingRectStartsFromPicture()
{
    LuShape shape(ShapeLine, QString());
    // With no points, the box is inverted: left and top sit at the picture's size, and right and
    // bottom sit at 0.
    QCOMPARE(shape.boundingRect(), QRectF(200, 100, -200, -100));

    shape.points = {QPointF(250, 10), QPointF(300, 40)};
    // Each point then widens the box by min and max, so left never exceeds 200 and right never
    // falls below 0. Here left stays 200 even though both points lie further right.
    QCOMPARE(shape.boundingRect().left(), 200.0);
    QCOMPARE(shape.boundingRect().right(), 300.0);

    shape.points = {QPointF(-50, -10), QPointF(-20, -5)};
    QCOMPARE(shape.boundingRect().left(), -50.0);
    // Right and bottom stay at 0 even though every point is negative.
    QCOMPARE(shape.boundingRect().right(), 0.0);
    QCOMPARE(shape.boundingRect().bottom(), 0.0);
}

void TestShapeBase::measureText_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // The rows fit adding 0.5 and then truncating toward zero. For example, 12.5 gives 13, 0.49
    // gives 0, and -0.7 gives int(-0.2), which is 0.
    QTest::newRow("area rounds half up") << 5 << 12.5 << "Area 13 px";
    QTest::newRow("below a half") << 0 << 0.49 << "Length 0 px";
    QTest::newRow("perimeter") << 4 << 99.5 << "Perimeter 100 px";
    QTest::newRow("negative truncates toward zero") << 0 << -0.7 << "Length 0 px";
    // Quantity 9 has no word, so the text starts with a space.
    QTest::newRow("unknown quantity has no word") << 9 << 3.0 << " 3 px";
}

void TestShapeBase::measureText()
{
    QFETCH(int, quantity);
    QFETCH(double, value);
    QTEST(LuShape::measureText(LuMeasureQuantity(quantity), value), "expected");
}

void TestShapeBase::projectOntoLine_data()
{
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<QPointF>("expected");

    QTest::newRow("horizontal") << QPointF(5, 5) << QPointF(0, 0) << QPointF(10, 0)
                                << QPointF(5, 0);
    QTest::newRow("vertical") << QPointF(5, 5) << QPointF(2, 0) << QPointF(2, 9) << QPointF(2, 5);
    // (4, 0) projected onto the line y = x gives (2, 2).
    QTest::newRow("diagonal") << QPointF(4, 0) << QPointF(0, 0) << QPointF(1, 1) << QPointF(2, 2);
    // When a equals b, the expected result keeps a's x and p's y, as if the line ran vertically
    // through a.
    QTest::newRow("a equals b") << QPointF(7, 3) << QPointF(1, 1) << QPointF(1, 1) << QPointF(1, 3);
}

void TestShapeBase::projectOntoLine()
{
    QFETCH(QPointF, p);
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(QPointF, expected);
    COMPARE_POINT(::projectOntoLine(p, a, b), expected);
}

void TestShapeBase::nearSegment_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("screenOffset"); // from the segment's end (100, 50), in screen pixels
    QTest::addColumn<bool>("expected");

    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        QTest::newRow(z + " on the segment") << zoom << QPointF(-40, 0) << true;
        // Past the end, a point counts only when twice its distance is below the 3-screen-pixel
        // margin. 2 * 1.4 = 2.8 is below it, and 2 * 1.5 = 3.0 is not.
        QTest::newRow(z + " beyond the end, 2d below the margin")
            << zoom << QPointF(1.4, 0) << true;
        QTest::newRow(z + " beyond the end, 2d equals the margin")
            << zoom << QPointF(1.5, 0) << false;
        QTest::newRow(z + " far off the middle") << zoom << QPointF(-50, 20) << false;
    }
}

void TestShapeBase::nearSegment()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, screenOffset);
    fitPicture(1000, 1000, zoom);
    const QPointF a(0, 50);
    const QPointF b(100, 50);
    // The screen offset is divided by the zoom so that every row means the same screen distance.
    QTEST(isNearSegment(a, b, b + screenOffset / zoom), "expected");
}

void TestShapeBase::penFromFlags_data()
{
    QTest::addColumn<bool>("hasColor");
    QTest::addColumn<bool>("hasLineWidth");
    QTest::addColumn<QRgb>("centre");
    QTest::addColumn<bool>("wide");

    QTest::newRow("colour and width") << true << true << qRgb(255, 0, 0) << true;
    // Without a colour flag the line is drawn black.
    QTest::newRow("no colour draws black") << false << true << qRgb(0, 0, 0) << true;
    // Without a width flag the line is one pixel wide, whatever lineWidth holds.
    QTest::newRow("no width draws one pixel") << true << false << qRgb(255, 0, 0) << false;
}

void TestShapeBase::penFromFlags()
{
    QFETCH(bool, hasColor);
    QFETCH(bool, hasLineWidth);
    LuLine line;
    line.points = {QPointF(10, 20), QPointF(90, 20)};
    line.lineWidth = 6;
    line.hasColor = hasColor;
    line.hasLineWidth = hasLineWidth;
    const QImage image = paintedPicture(&line, 100, 40);

    QFETCH(bool, wide);
    if (wide)
        QTEST(image.pixel(50, 20), "centre");
    else
        QCOMPARE(qRed(image.pixel(50, 20)), 255); // half covered by a one-pixel line
    // A 6-wide line about y = 20 covers rows 17 to 22, and row 16 stays clear.
    QCOMPARE(!isWhite(image, 50, 17), wide);
    QCOMPARE(!isWhite(image, 50, 22), wide);
    QVERIFY(isWhite(image, 50, 16));
    QVERIFY(isWhite(image, 5, 20)); // flat cap: nothing before the start
}

void TestShapeBase::dashedAndUnknownStyles()
{
    const auto gapsAlongLine = [](int style) {
        LuLine line;
        line.points = {QPointF(10, 20), QPointF(190, 20)};
        line.lineStyle = style;
        const QImage image = paintedPicture(&line, 200, 40);
        int gaps = 0;
        for (int x = 12; x < 188; ++x)
            gaps += isWhite(image, x, 20) ? 1 : 0;
        return gaps;
    };
    // Style 0 is solid, and styles 1 and 2 leave gaps.
    QCOMPARE(gapsAlongLine(0), 0);
    QVERIFY(gapsAlongLine(1) > 0);
    QVERIFY(gapsAlongLine(2) > 0);
    // Style 3 and the unknown style -1 both draw solid.
    QCOMPARE(gapsAlongLine(3), 0);
    QCOMPARE(gapsAlongLine(-1), 0);
}

void TestShapeBase::selectedShapeCarriesHandles_data()
{
    addZoomRows();
}

void TestShapeBase::selectedShapeCarriesHandles()
{
    QFETCH(double, zoom);
    fitPicture(200, 60, zoom);
    LuLine line;
    line.points = {QPointF(40, 30), QPointF(160, 30)};
    line.lineWidth = 4;

    const QImage plain = paintedPicture(&line, 200, 60);
    // Unselected, the pixel 2 in from the end is pure red.
    QCOMPARE(plain.pixel(42, 30), qRgb(255, 0, 0));

    line.selected = true;
    const QImage withHandles = paintedPicture(&line, 200, 60);
    // The half-white disc lightens the line under it, within 6 screen pixels of each end only.
    const int inside = 40 + int(4.0 / zoom);
    QVERIFY(qGreen(withHandles.pixel(inside, 30)) > 100);
    QVERIFY(qGreen(withHandles.pixel(160 - int(4.0 / zoom), 30)) > 100);
    // 8 screen pixels plus one from the end lies outside the handle disc, so the line is pure red
    // there.
    QCOMPARE(withHandles.pixel(40 + int(8.0 / zoom) + 1, 30), qRgb(255, 0, 0));
    QCOMPARE(withHandles.pixel(100, 30), qRgb(255, 0, 0));
}

void TestShapeBase::labelNeverShown()
{
    LuLine line;
    line.selected = true;
    const QImage image = paintedPicture(&line, 200, 100);
    // A line never shows a label: its label box stays empty even when selected, so not even the
    // label's own anchor is inside it.
    QVERIFY(!line.labelContains(line.labelAnchor()));
    QCOMPARE(line.labelRect, QRectF(0, 0, 0, 0));
    QVERIFY(isWhite(image, 100, 40)); // where a label box above the line would be
}

void TestShapeBase::repaintRectCoversThePaint_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("label");

    for (double zoom : testZooms()) {
        // Every kind, from 0 up to ShapeKindCount, is tried both unselected and selected at each
        // zoom.
        for (int kind = 0; kind < ShapeKindCount; ++kind) {
            const QByteArray row = QByteArray::number(zoom) + " kind " + QByteArray::number(kind);
            QTest::newRow(row + " plain") << zoom << kind << false << false;
            QTest::newRow(row + " selected") << zoom << kind << true << false;
        }
        // The measurement label sits above the shape and its lines may be wider than its box.
        for (int kind : {ShapeLine, ShapeCircle, ShapeSquare, ShapeRect, ShapeTriangle}) {
            QTest::newRow(QByteArray::number(zoom) + " kind " + QByteArray::number(kind) +
                          " labelled")
                << zoom << kind << true << true;
        }
    }
}

// The canvas repaints a shape's repaint box before and after each change; anything the shape
// paints outside it would stay on screen as a trace, or never show.
void TestShapeBase::repaintRectCoversThePaint()
{
    QFETCH(double, zoom);
    QFETCH(int, kind);
    QFETCH(bool, selected);
    QFETCH(bool, label);
    fitPicture(400, 300, zoom);
    const std::unique_ptr<LuShape> shape = makeWideShape(kind);
    shape->selected = selected;
    shape->labelVisible = label;

    // The image is sized in screen pixels and starts transparent, so any painted pixel has
    // non-zero alpha.
    QImage image(int(400 * zoom), int(300 * zoom), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // This is the same scale that maps the repaint box below, so the ink and the allowed area
    // share one pixel grid.
    painter.scale(zoom, zoom);
    shape->paint(&painter);
    painter.end();

    const QRect allowed =
        QTransform::fromScale(zoom, zoom).mapRect(shape->repaintRect()).toAlignedRect();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            ++inked;
            if (!allowed.contains(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) painted outside (%3, %4, %5 x %6)")
                                     .arg(x)
                                     .arg(y)
                                     .arg(allowed.x())
                                     .arg(allowed.y())
                                     .arg(allowed.width())
                                     .arg(allowed.height())));
        }
    }
    // Requires some ink, so that a shape which paints nothing cannot pass.
    QVERIFY(inked > 0);
}

QTEST_MAIN(TestShapeBase)
#include "tst_shapebase.moc"
