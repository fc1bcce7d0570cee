/*
 * Checks the overlay shapes: SVG stickers, picture borders, the selection frame and pasted
 * pictures. Helpers in the anonymous namespace build corner lists in handle order and solid
 * images. Other helpers paint a sticker at a given zoom and device pixel ratio, count ink left
 * outside a box, and find the largest colour gap between two images. Stickers are compared with
 * their SVG drawn straight into the same square, so whatever the sticker keeps between paints has
 * to match a fresh render. Borders are checked for their pattern table, ring hit area and painted
 * width, and pasted pictures for natural size, kept proportions and orientation.
 */
#include "luborder.h"
#include "luimagerect.h"
#include "luselection.h"
#include "lustamp.h"
#include "shapetesthelpers.h"
#include "uiscale.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

#include <cmath>

namespace {

QString fixture(const char *name)
{
    // The macro is joined to "/" by string literal concatenation, so it has to expand to a string
    // literal.
    return QStringLiteral(VELTRANO_TEST_DATA "/") + QLatin1String(name);
}

QList<QPointF> squareFrom(const QPointF &topLeft, double side)
{
    // The corners go top-left, top-right, bottom-right, bottom-left, the order that handle indices
    // 0 to 3 follow in these tests. A negative side gives an inside-out square.
    return {topLeft, topLeft + QPointF(side, 0), topLeft + QPointF(side, side),
            topLeft + QPointF(0, side)};
}

QImage solidImage(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The sticker as the canvas paints it at `zoom` over white on a device of the given pixel ratio,
// or, with `direct`, its SVG rendered straight into the same place.
QImage stickerAtZoom(LuStamp *stamp, double zoom, bool direct = false, qreal ratio = 1)
{
    // The image covers the 400 by 300 picture at the given zoom and pixel ratio: at zoom 0.5 and
    // ratio 1.5 it is 300 by 225 device pixels.
    QImage image(qRound(400 * zoom * ratio), qRound(300 * zoom * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter works in device-independent pixels, so the zoom scale alone
    // maps picture coordinates.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(zoom, zoom);
    // The direct path is the reference: the SVG renderer draws into the sticker's bounding box
    // without going through the sticker's own paint.
    if (direct)
        stamp->renderer->render(&painter, stamp->boundingRect());
    else
        stamp->paint(&painter);
    painter.end();
    return image;
}

// The pixels that are not white outside `box` grown by a pixel.
int inkOutside(const QImage &image, const QRect &box)
{
    // One pixel of slack on each side allows for antialiased edges. An empty QRect() becomes the 2
    // by 2 box from (-1, -1), so only pixel (0, 0) is allowed.
    const QRect allowed = box.adjusted(-1, -1, 1, 1);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!allowed.contains(x, y) && !isWhite(image, x, y))
                ++count;
        }
    }
    return count;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // Only red, green and blue are compared; alpha is ignored. b is read at a's
            // coordinates, so both images are expected to be the same size.
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = qMax(largest, qMax(qAbs(qRed(p) - qRed(q)), qMax(qAbs(qGreen(p) - qGreen(q)),
                                                                       qAbs(qBlue(p) - qBlue(q)))));
        }
    }
    return largest;
}

} // namespace

class TestOverlayShapes : public QObject
{
    Q_OBJECT
private slots:
    // Each test starts at zoom 1 on a 400 by 300 picture.
    void init() { fitPicture(400, 300, 1.0); }
    // uiScale is put back to 1 after every test.
    void cleanup() { uiScale = 1.0f; }

    void newStickerIsAScreenSizedSquare_data();
    void newStickerIsAScreenSizedSquare();
    void stickerDrawsItsPicture();
    void brokenStickerStillHandled();
    void stickerLooksAsItsSvg_data();
    void stickerLooksAsItsSvg();
    void stickersOfOneSizeKeepTheirOwnPictures();
    void resizedStickerRedrawsAtItsSize();
    void stickerResize_data();
    void stickerResize();
    void stickerKeepsASize_data();
    void stickerKeepsASize();
    void stickerWithoutSizeDrawsNothing_data();
    void stickerWithoutSizeDrawsNothing();
    void stickerDrawsOnlyInItsSquare_data();
    void stickerDrawsOnlyInItsSquare();
    void borderPatterns_data();
    void borderPatterns();
    void borderRingHit_data();
    void borderRingHit();
    void borderRingWidth_data();
    void borderRingWidth();
    void patternedBorderLeavesGaps();
    void selectionFrame();
    void selectionFrameFollowsZoom();
    void pastedPictureAtNaturalSize();
    void pastedPictureKeepsItsProportions_data();
    void pastedPictureKeepsItsProportions();
    void pastedPictureHit_data();
    void pastedPictureHit();
    void pastedPictureNeverMirrored();
    void nullPastedPicture();
};

void TestOverlayShapes::newStickerIsAScreenSizedSquare_data()
{
    addZoomRows();
}

void TestOverlayShapes::newStickerIsAScreenSizedSquare()
{
    QFETCH(double, zoom);
    fitPicture(400, 300, zoom);
    LuStamp stamp;
    QCOMPARE(stamp.kind, ShapeStamp);
    QVERIFY(!stamp.hasColor && !stamp.hasLineStyle && !stamp.hasLineWidth);
    // Before any file is set, the renderer already exists but holds no valid picture.
    QVERIFY(stamp.renderer && !stamp.renderer->isValid());
    // Half of 100 screen pixels: at zoom 0.5, h is 100, giving a 200-pixel square from (100, 50).
    const double h = 50.0 / zoom;
    QCOMPARE(stamp.points, squareFrom(QPointF(200 - h, 150 - h), 2 * h));
    QCOMPARE(stamp.boundingRect(), QRectF(200 - h, 150 - h, 2 * h, 2 * h));
}

void TestOverlayShapes::stickerDrawsItsPicture()
{
    LuStamp stamp;
    stamp.setSvgFile(fixture("sticker.svg"));
    QCOMPARE(stamp.text, fixture("sticker.svg"));
    QVERIFY(stamp.renderer->isValid());
    stamp.points = squareFrom(QPointF(100, 100), 80);
    const QImage image = paintedPicture(&stamp, 400, 300);
    // The 80-pixel square from (100, 100) is filled blue inside, and two pixels past its right and
    // top edges the image stays white.
    QCOMPARE(image.pixel(140, 140), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(101, 178), qRgb(0, 0, 255));
    QVERIFY(isWhite(image, 182, 140));
    QVERIFY(isWhite(image, 140, 98));
}

void TestOverlayShapes::brokenStickerStillHandled()
{
    LuStamp stamp;
    stamp.setSvgFile(fixture("broken.svg"));
    QVERIFY(!stamp.renderer->isValid());
    stamp.points = squareFrom(QPointF(100, 100), 80);
    stamp.selected = true;
    QImage image = solidImage(400, 300, Qt::black);
    // Painting through the shared painter on black lets the handles and outline be found by their
    // green channel.
    LuShapePainter::instance().paintShapes(&image, {&stamp});
    QVERIFY(qGreen(image.pixel(100, 100)) > 100); // a handle
    QVERIFY(qGreen(image.pixel(180, 180)) > 100);
    QCOMPARE(image.pixel(140, 140), qRgb(0, 0, 0)); // no picture
    int lit = 0;
    // Of the 50 pixels down the left edge between the corner handles, some but not all must be
    // lit. A dashed outline gives that, while a solid or missing one would not.
    for (int y = 115; y < 165; ++y)
        lit += qGreen(image.pixel(100, y)) > 60 ? 1 : 0;
    QVERIFY(lit > 5 && lit < 45); // dashed outline

    // An invalid picture still leaves the square hit-testable and movable.
    QVERIFY(stamp.contains(QPointF(140, 140)));
    stamp.moveBy(QPointF(10, 0));
    QCOMPARE(stamp.points.at(0), QPointF(110, 100));
}

void TestOverlayShapes::stickerLooksAsItsSvg_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<qreal>("ratio");
    // Every zoom is tried at every device pixel ratio, for nine rows.
    for (const double zoom : {0.5, 1.0, 2.0}) {
        for (const qreal ratio : {1.0, 1.5, 2.0})
            QTest::addRow("zoom %g, pixel ratio %g", zoom, ratio) << zoom << ratio;
    }
}

// However the sticker keeps its picture between paints, what shows is its SVG at its size.
void TestOverlayShapes::stickerLooksAsItsSvg()
{
    QFETCH(double, zoom);
    QFETCH(qreal, ratio);
    fitPicture(400, 300, zoom);
    LuStamp stamp;
    stamp.setSvgFile(fixture("face.svg"));
    stamp.points = squareFrom(QPointF(100, 100), 80);
    const QImage expected = stickerAtZoom(&stamp, zoom, true, ratio);
    // Painted twice: the second paint is the one a repaint shows.
    stickerAtZoom(&stamp, zoom, false, ratio);
    const QImage painted = stickerAtZoom(&stamp, zoom, false, ratio);
    // Antialiasing differences of up to 2 per channel are allowed, and the failure message shows
    // the actual gap.
    QVERIFY2(largestDifference(painted, expected) <= 2,
             qPrintable(QString::number(largestDifference(painted, expected))));
    // Picture point (140, 140) in device pixels: at zoom 0.5 and ratio 1.5 it is (105, 105).
    const QPoint centre = QPoint(140, 140) * zoom * ratio;
    QCOMPARE(painted.pixel(centre), qRgb(255, 210, 63));
}

void TestOverlayShapes::stickersOfOneSizeKeepTheirOwnPictures()
{
    LuStamp face;
    face.setSvgFile(fixture("face.svg"));
    face.points = squareFrom(QPointF(20, 20), 80);
    LuStamp square;
    square.setSvgFile(fixture("sticker.svg"));
    square.points = squareFrom(QPointF(200, 20), 80);
    // In two rounds the second paint shows whatever the first kept, and each sticker of the same
    // 80-pixel size must still show its own SVG.
    for (int round = 0; round < 2; ++round) {
        QImage image = whitePicture(400, 300);
        LuShapePainter::instance().paintShapes(&image, {&face, &square});
        // (60, 60) is the face's middle, and (22, 22) lies inside its square's corner but outside
        // the face's circle.
        QCOMPARE(image.pixel(60, 60), qRgb(255, 210, 63));
        QVERIFY(isWhite(image, 22, 22)); // outside the face's circle
        QCOMPARE(image.pixel(202, 22), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(240, 60), qRgb(0, 0, 255));
    }
}

void TestOverlayShapes::resizedStickerRedrawsAtItsSize()
{
    LuStamp stamp;
    stamp.setSvgFile(fixture("sticker.svg"));
    stamp.points = squareFrom(QPointF(100, 100), 80);
    QImage image = paintedPicture(&stamp, 400, 300);
    QCOMPARE(image.pixel(170, 170), qRgb(0, 0, 255));

    // Dragging the bottom-right corner to (140, 140) shrinks the square to 40 pixels from (100,
    // 100), so the old point (170, 170) turns white.
    stamp.moveHandle(2, QPointF(140, 140));
    image = paintedPicture(&stamp, 400, 300);
    QCOMPARE(image.pixel(138, 138), qRgb(0, 0, 255));
    QVERIFY(isWhite(image, 142, 120));
    QVERIFY(isWhite(image, 170, 170));

    // Moved by (100, 50), the 40-pixel square now spans (200, 150) to (240, 190), and it must
    // redraw there.
    stamp.moveBy(QPointF(100, 50));
    image = paintedPicture(&stamp, 400, 300);
    QVERIFY(isWhite(image, 120, 120));
    QCOMPARE(image.pixel(201, 151), qRgb(0, 0, 255));
    QCOMPARE(image.pixel(238, 188), qRgb(0, 0, 255));
    QVERIFY(isWhite(image, 242, 170));
}

void TestOverlayShapes::stickerResize_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QList<QPointF>>("expected");

    // The new side follows the smaller of the pointer's distances from the opposite corner.
    // Bottom-right to (140, 110) is 40 across and 10 down, giving side 10. Top-left to (130, 120)
    // is 50 and 60 from (180, 180), giving side 50.
    const QList<QPointF> unchanged = squareFrom(QPointF(100, 100), 80);
    QTest::newRow("bottom-right to (+40, +10)")
        << 2 << QPointF(140, 110) << squareFrom(QPointF(100, 100), 10);
    // Reaching or passing the opposite corner in either axis leaves the square unchanged, as do
    // indices outside 0 to 3.
    QTest::newRow("bottom-right above the top-left") << 2 << QPointF(150, 90) << unchanged;
    QTest::newRow("bottom-right left of the top-left") << 2 << QPointF(90, 150) << unchanged;
    QTest::newRow("bottom-right onto the top-left's x") << 2 << QPointF(100, 150) << unchanged;
    QTest::newRow("top-left past the bottom-right") << 0 << QPointF(190, 120) << unchanged;
    QTest::newRow("top-left inward") << 0 << QPointF(130, 120) << squareFrom(QPointF(130, 130), 50);
    QTest::newRow("top-right past the bottom") << 1 << QPointF(150, 185) << unchanged;
    QTest::newRow("bottom-left past the right") << 3 << QPointF(185, 150) << unchanged;
    QTest::newRow("index 4") << 4 << QPointF(0, 0) << unchanged;
    QTest::newRow("index -1") << -1 << QPointF(0, 0) << unchanged;
}

void TestOverlayShapes::stickerResize()
{
    QFETCH(int, index);
    QFETCH(QPointF, pos);
    LuStamp stamp;
    stamp.points = squareFrom(QPointF(100, 100), 80);
    stamp.moveHandle(index, pos);
    QTEST(stamp.points, "expected");
}

void TestOverlayShapes::stickerKeepsASize_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("direction");
    // Each corner dragged to a hair from the opposite one: one step of a double toward it. Where
    // the x step is twice the y step (136 and 236 against 105.5 and 205.5), the square's rule
    // puts the corner half an x step away, which rounds onto the opposite corner's x.
    QTest::newRow("top-left") << 0 << QPointF(-1, -1);
    QTest::newRow("top-right") << 1 << QPointF(1, -1);
    QTest::newRow("bottom-right") << 2 << QPointF(1, 1);
    QTest::newRow("bottom-left") << 3 << QPointF(-1, 1);
}

void TestOverlayShapes::stickerKeepsASize()
{
    QFETCH(int, index);
    QFETCH(QPointF, direction);
    LuStamp stamp;
    stamp.setSvgFile(fixture("sticker.svg"));
    stamp.points = squareFrom(QPointF(136, 105.5), 100);
    // The opposite corner is two places on around the list: index 2 for 0, and 0 for 2.
    const QPointF opposite = stamp.points.at((index + 2) % 4);
    // std::nextafter moves each coordinate one representable double from the opposite corner
    // toward the dragged one.
    stamp.moveHandle(index, QPointF(std::nextafter(opposite.x(), opposite.x() + direction.x()),
                                    std::nextafter(opposite.y(), opposite.y() + direction.y())));
    const QRectF box = stamp.boundingRect();
    // The square must keep a positive size however close the drag comes.
    QVERIFY2(box.width() > 0 && box.height() > 0,
             qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
    // QRect(136, 105, 101, 101) covers the original square, from 136 to 236 and from 105.5 to
    // 205.5, in whole pixels, so nothing may be painted beyond it.
    QCOMPARE(inkOutside(paintedPicture(&stamp, 400, 300), QRect(136, 105, 101, 101)), 0);
}

void TestOverlayShapes::stickerWithoutSizeDrawsNothing_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    const QPointF p(120, 80);
    // Each row has no area: all corners on one point, zero width, zero height, or the negative
    // side from squareFrom.
    QTest::newRow("a point") << QList<QPointF>{p, p, p, p};
    QTest::newRow("no width") << QList<QPointF>{p, p, p + QPointF(0, 50), p + QPointF(0, 50)};
    QTest::newRow("no height") << QList<QPointF>{p, p + QPointF(50, 0), p + QPointF(50, 0), p};
    QTest::newRow("inside out") << squareFrom(p, -40);
}

void TestOverlayShapes::stickerWithoutSizeDrawsNothing()
{
    QFETCH(QList<QPointF>, points);
    LuStamp stamp;
    stamp.setSvgFile(fixture("sticker.svg"));
    stamp.points = points;
    // With an empty box only pixel (0, 0) is allowed, so ink anywhere else fails the row.
    QCOMPARE(inkOutside(paintedPicture(&stamp, 400, 300), QRect()), 0);
}

void TestOverlayShapes::stickerDrawsOnlyInItsSquare_data()
{
    QTest::addColumn<QRectF>("square");
    QTest::addColumn<double>("turn");
    // A picture whose drawing reaches beyond its frame, on a square kept as a picture of its own,
    // on a turned painter and on a square too large to keep: both drawn straight from the SVG.
    QTest::newRow("kept") << QRectF(100, 100, 80, 80) << 0.0;
    QTest::newRow("turned") << QRectF(100, 100, 80, 80) << 90.0;
    QTest::newRow("too large to keep") << QRectF(150, 150, 2100, 2100) << 0.0;
}

void TestOverlayShapes::stickerDrawsOnlyInItsSquare()
{
    QFETCH(QRectF, square);
    QFETCH(double, turn);
    LuStamp stamp;
    stamp.setSvgFile(fixture("overhang.svg"));
    QVERIFY(stamp.renderer->isValid());
    stamp.points = squareFrom(square.topLeft(), square.width());
    // The image reaches 150 pixels past the square, so any overhang beyond it would show.
    QImage image = whitePicture(int(square.right()) + 150, int(square.bottom()) + 150);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A quarter turn about the square's middle leaves it where it was.
    painter.translate(square.center());
    painter.rotate(turn);
    painter.translate(-square.center());
    stamp.paint(&painter);
    painter.end();
    // The middle shows the picture's red, and inkOutside then requires nothing beyond the square's
    // pixel box.
    QCOMPARE(image.pixel(square.center().toPoint()), qRgb(255, 0, 0));
    QCOMPARE(inkOutside(image, square.toAlignedRect()), 0);
}

void TestOverlayShapes::borderPatterns_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("brushStyle");

    // The entries are brush style values for border indices 0 to 9. Index 7's entry is the value
    // of Qt::BDiagPattern, which the two out-of-range rows expect.
    const int styles[] = {0, 1, 3, 4, 5, 6, 7, 12, 13, 14};
    for (int i = 0; i < 10; ++i)
        QTest::newRow(QByteArray::number(i)) << i << styles[i];
    QTest::newRow("10 keeps the last pattern") << 10 << int(Qt::BDiagPattern);
    QTest::newRow("-1 keeps the last pattern") << -1 << int(Qt::BDiagPattern);
}

void TestOverlayShapes::borderPatterns()
{
    QFETCH(int, index);
    LuBorder border;
    QCOMPARE(border.kind, ShapeBorder);
    QCOMPARE(border.lineWidth, 6);
    QCOMPARE(border.borderIndex, 0);
    QCOMPARE(border.brushStyle, 0);
    QVERIFY(border.points.isEmpty());
    QVERIFY(border.hasColor && !border.hasLineStyle && border.hasLineWidth);
    // Index 7 is set first, so the out-of-range rows show that its brush style is kept while
    // borderIndex still takes the new value.
    border.setBorderIndex(7);
    border.setBorderIndex(index);
    QCOMPARE(border.borderIndex, index);
    QTEST(border.brushStyle, "brushStyle");
}

void TestOverlayShapes::borderRingHit_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<bool>("expected");

    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        // The ring is 6 screen pixels, or 6 / zoom picture pixels: at zoom 2, x is 3, so 2.5 lies
        // in the ring and 3.5 does not.
        const double x = 6.0 / zoom;
        QTest::newRow(z + " on the left edge") << zoom << QPointF(0.5, 150) << true;
        QTest::newRow(z + " inside the ring") << zoom << QPointF(x - 0.5, 150) << true;
        QTest::newRow(z + " inside the ring at the bottom")
            << zoom << QPointF(200, 300 - x + 0.5) << true;
        QTest::newRow(z + " just inside the ring") << zoom << QPointF(x + 0.5, 150) << false;
        QTest::newRow(z + " middle") << zoom << QPointF(200, 150) << false;
    }
}

void TestOverlayShapes::borderRingHit()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, p);
    fitPicture(400, 300, zoom);
    LuBorder border;
    // The border holds no points, so its ring lies along the picture's own edges.
    QTEST(border.contains(p), "expected"); // no pattern chosen: hit all the same
    border.setBorderIndex(3);
    QTEST(border.contains(p), "expected");
    // The border has no handles, and moving it leaves its empty point list empty.
    QCOMPARE(border.handleAt(QPointF(0, 0)), -1);
    border.moveBy(QPointF(5, 5));
    QVERIFY(border.points.isEmpty());
}

void TestOverlayShapes::borderRingWidth_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("ring"); // in picture pixels
    // A ring of 6 screen pixels is 6 / zoom picture pixels: 12 at zoom 0.5 and 3 at zoom 2.
    QTest::newRow("0.5") << 0.5 << 12;
    QTest::newRow("1") << 1.0 << 6;
    QTest::newRow("2") << 2.0 << 3;
}

void TestOverlayShapes::borderRingWidth()
{
    QFETCH(double, zoom);
    QFETCH(int, ring);
    fitPicture(200, 100, zoom);
    LuBorder border;
    border.color = Qt::blue;
    QCOMPARE(paintedPicture(&border, 200, 100), whitePicture(200, 100)); // index 0 draws nothing

    border.setBorderIndex(1);
    const QImage image = paintedPicture(&border, 200, 100);
    // Each of the four edges is solid blue for `ring` pixels inward from the picture edge. The
    // next pixel in is white, as is the middle.
    for (int i = 0; i < ring; ++i) {
        QCOMPARE(image.pixel(i, 50), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(199 - i, 50), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(100, i), qRgb(0, 0, 255));
        QCOMPARE(image.pixel(100, 99 - i), qRgb(0, 0, 255));
    }
    QVERIFY(isWhite(image, ring, 50));
    QVERIFY(isWhite(image, 100, ring));
    QVERIFY(isWhite(image, 199 - ring, 50));
    QVERIFY(isWhite(image, 100, 50));
}

void TestOverlayShapes::patternedBorderLeavesGaps()
{
    LuBorder border;
    border.color = Qt::blue;
    border.lineWidth = 20;
    // Index 7 is patterned, so the 20-pixel left ring mixes blue and white.
    border.setBorderIndex(7);
    const QImage image = paintedPicture(&border, 200, 100);
    int blue = 0;
    int white = 0;
    // The sampled strip is 20 by 40, or 800 pixels. More than 50 of each colour shows a pattern
    // rather than a solid fill or nothing.
    for (int y = 30; y < 70; ++y)
        for (int x = 0; x < 20; ++x)
            (image.pixel(x, y) == qRgb(0, 0, 255) ? blue : white)++;
    QVERIFY(blue > 50);
    QVERIFY(white > 50);
    // The column just inside the left ring stays white between the top and bottom rings.
    for (int y = 21; y < 79; ++y)
        QVERIFY(isWhite(image, 20, y));
}

void TestOverlayShapes::selectionFrame()
{
    fitPicture(400, 300, 2.0);
    LuSelection region;
    QCOMPARE(region.kind, ShapeSelection);
    QVERIFY(!region.hasColor && !region.hasLineStyle && !region.hasLineWidth);
    // At zoom 2 a new selection is 100 by 50 picture pixels about the picture's middle (200, 150),
    // which is 200 by 100 screen pixels.
    QCOMPARE(region.boundingRect(), QRectF(150, 125, 100, 50));
    QVERIFY(region.measurements().isEmpty());
    QCOMPARE(region.labelAnchor(), QPointF(0, 0));
    // Dragging the bottom-right handle to (300, 200) puts the point at index 7 midway along the
    // new bottom edge, at x (150 + 300) / 2 = 225.
    region.moveHandle(2, QPointF(300, 200));
    QCOMPARE(region.points.at(7), QPointF(225, 200));

    fitPicture(400, 300, 1.0);
    region.points = standardBox();
    const QImage image = paintedPicture(&region, 400, 300);
    // Black dashes over a white frame: on a white picture, dark and white alternate along it.
    int dark = 0;
    int light = 0;
    // Sampling 60 pixels along y 100 must find both dark and light runs.
    for (int x = 120; x < 180; ++x)
        (qGreen(image.pixel(x, 100)) < 128 ? dark : light)++;
    QVERIFY(dark > 10);
    QVERIFY(light > 10);
    // The frame's inside is not filled.
    QVERIFY(isWhite(image, 200, 150));
    QVERIFY(isWhite(image, 200, 103));
}

void TestOverlayShapes::selectionFrameFollowsZoom()
{
    // At zoom 0.25 the frame is 1.5 screen pixels, that is 6 picture pixels, wide.
    fitPicture(1600, 1200, 0.25);
    LuSelection region;
    region.points = boxHandles(QRectF(100, 100, 600, 400));
    // A mid-grey background makes both the black dashes and the white gaps differ from it.
    QImage image = solidImage(800, 600, QColor(128, 128, 128));
    LuShapePainter::instance().paintShapes(&image, {&region});
    // Rows 98 to 101 must be changed by the frame, while rows 95 and 104, just outside it, keep
    // the grey.
    for (int y = 98; y <= 101; ++y)
        QVERIFY2(qGreen(image.pixel(300, y)) != 128, qPrintable(QString::number(y)));
    QCOMPARE(image.pixel(300, 104), qRgb(128, 128, 128));
    QCOMPARE(image.pixel(300, 95), qRgb(128, 128, 128));
}

void TestOverlayShapes::pastedPictureAtNaturalSize()
{
    fitPicture(1000, 800, 0.5);
    LuImageRect pasted(solidImage(300, 150, Qt::green));
    QCOMPARE(pasted.kind, ShapeImageRect);
    QVERIFY(pasted.name.isEmpty());
    QVERIFY(!pasted.hasColor && !pasted.hasLineStyle && !pasted.hasLineWidth && !pasted.hasFont);
    // aspectRatio is height over width: 150 / 300.
    QCOMPARE(pasted.aspectRatio, 0.5);
    // The picture keeps its own pixel size in picture coordinates, centred on the middle (500,
    // 400) at zoom 0.5: 300 by 150 from (350, 325).
    QCOMPARE(pasted.points, QList<QPointF>({QPointF(350, 325), QPointF(650, 325), QPointF(650, 475),
                                            QPointF(350, 475)}));

    // Larger than the picture: centred, reaching past its edges.
    LuImageRect large(solidImage(1200, 1000, Qt::green));
    // Centred on (500, 400), a 1200 by 1000 picture starts at (-100, -100).
    QCOMPARE(large.boundingRect(), QRectF(-100, -100, 1200, 1000));
}

void TestOverlayShapes::pastedPictureKeepsItsProportions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QPointF>("pos");
    QTest::addColumn<QRectF>("box");

    // With the opposite corner fixed, the box takes the smaller 2:1 fit to the pointer.
    // Bottom-right to (950, 500) from (350, 325) allows 600 by 175, so the height is 175 and the
    // width 350. Bottom-right to (500, 500) allows 150 by 175, so the width is 150 and the height
    // 75.
    QTest::newRow("pointer's height decides")
        << 2 << QPointF(950, 500) << QRectF(350, 325, 350, 175);
    QTest::newRow("pointer's width decides") << 2 << QPointF(500, 500) << QRectF(350, 325, 150, 75);
    // Top-left to (450, 450) against the fixed (650, 475) allows 200 by 25, giving 50 by 25 from
    // (600, 450).
    QTest::newRow("top-left inward") << 0 << QPointF(450, 450) << QRectF(600, 450, 50, 25);
    // Dragging the top-right corner to x 350, the fixed bottom-left's own x, leaves no width, so
    // the box collapses to the point (350, 475).
    QTest::newRow("straight below the opposite corner")
        << 1 << QPointF(350, 600) << QRectF(350, 475, 0, 0);
    QTest::newRow("index 4 ignored") << 4 << QPointF(0, 0) << QRectF(350, 325, 300, 150);
}

void TestOverlayShapes::pastedPictureKeepsItsProportions()
{
    QFETCH(int, index);
    QFETCH(QPointF, pos);
    fitPicture(1000, 800, 1.0);
    LuImageRect pasted(solidImage(300, 150, Qt::green));
    pasted.moveHandle(index, pos);
    const QRectF box = pasted.boundingRect();
    QTEST(box, "box");
    // Valid drags keep the width twice the height; the zero-size row also passes, since 0 equals
    // 0.
    if (index >= 0 && index < 4)
        QCOMPARE(box.height() * 2, box.width());
}

void TestOverlayShapes::pastedPictureHit_data()
{
    addBoxHitRows(QPointF(500, 400), 350, 650);
}

// Dragged through its opposite corner, the picture shows in its true box, and that box, grown by
// the margin, is where it is grabbed, as for an upright one.
void TestOverlayShapes::pastedPictureHit()
{
    QFETCH(double, zoom);
    QFETCH(QPointF, p);
    fitPicture(1000, 800, zoom);
    LuImageRect pasted(solidImage(300, 150, Qt::green));
    pasted.points = {QPointF(350, 325), QPointF(650, 325), QPointF(650, 475), QPointF(350, 475)};
    QTEST(pasted.contains(p), "expected");

    LuImageRect turned(solidImage(300, 150, Qt::green));
    // These are the same four corners listed from the opposite one, as after a drag through the
    // opposite corner.
    turned.points = {QPointF(650, 475), QPointF(350, 475), QPointF(350, 325), QPointF(650, 325)};
    QTEST(turned.contains(p), "expected");
}

void TestOverlayShapes::pastedPictureNeverMirrored()
{
    QImage source = solidImage(20, 10, Qt::green);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            source.setPixel(x, y, qRgb(255, 0, 0)); // left half red
    fitPicture(100, 100, 1.0);
    LuImageRect pasted(source);
    // At zoom 1 on a 100 by 100 picture, a 20 by 10 picture sits centred at (40, 45).
    QCOMPARE(pasted.boundingRect(), QRectF(40, 45, 20, 10));
    // Drag the top-left corner through the bottom-right one.
    pasted.moveHandle(0, QPointF(100, 75));
    // The fixed corner (60, 55) and the pointer give a 40 by 20 box, still 2:1.
    QCOMPARE(pasted.boundingRect(), QRectF(60, 55, 40, 20));
    const QImage image = paintedPicture(&pasted, 100, 100);
    // The red half stays on the left and the green half on the right, so the crossing drag does
    // not mirror the picture.
    QCOMPARE(image.pixel(65, 65), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(95, 65), qRgb(0, 255, 0));
}

void TestOverlayShapes::nullPastedPicture()
{
    LuImageRect pasted{QImage()};
    // A null image falls back to an aspect ratio of 1 and gets no corners, so it is never hit,
    // cannot be resized and paints nothing.
    QCOMPARE(pasted.aspectRatio, 1.0);
    QVERIFY(pasted.points.isEmpty());
    QVERIFY(!pasted.contains(QPointF(200, 150)));
    pasted.moveHandle(0, QPointF(10, 10));
    QVERIFY(pasted.points.isEmpty());
    QCOMPARE(paintedPicture(&pasted, 50, 50), whitePicture(50, 50));
}

QTEST_MAIN(TestOverlayShapes)
#include "tst_overlayshapes.moc"
