#include "giantpicture.h"
#include "luimagewidget.h"

#include <QScreen>
#include <QtTest>

#include <cmath>

#include <vector>

namespace {

// A live frame as the camera delivers it: RGB rows padded to a multiple of 4 bytes, the first row
// in memory being the bottom of the picture. The buffer ends right after the last row's pixels,
// so a copy that reads the last row's padding runs off the end of the allocation.
struct Frame
{
    int width;
    int height;
    std::vector<uchar> bytes;

    static int stride(int width) { return (width * 3 + 3) / 4 * 4; }

    // Pixel (x, memoryRow) gets a colour made from both, padding bytes a colour that never shows.
    Frame(int width, int height) : width(width), height(height)
    {
        bytes.assign(size_t(stride(width)) * (height - 1) + size_t(width) * 3, 0xEE);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                setPixel(x, row, colourAt(x, row));
    }

    static QColor colourAt(int x, int memoryRow) { return QColor(10 + 20 * x, 30 * memoryRow, 77); }

    void setPixel(int x, int memoryRow, const QColor &colour)
    {
        uchar *p = bytes.data() + size_t(memoryRow) * stride(width) + size_t(x) * 3;
        p[0] = uchar(colour.red());
        p[1] = uchar(colour.green());
        p[2] = uchar(colour.blue());
    }

    void fillRow(int memoryRow, const QColor &colour)
    {
        for (int x = 0; x < width; ++x)
            setPixel(x, memoryRow, colour);
    }

    void deliver(LuImageWidget &view) { view.setFrame(bytes.data(), width, height); }
};

// Counts the fits a subclass sees and what the base fit had computed by then.
class CountingView : public LuImageWidget
{
public:
    int fits = 0;
    int paints = 0;
    QSize seenFitSize;

    void fitImage() override
    {
        LuImageWidget::fitImage();
        ++fits;
        seenFitSize = fitSize;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        LuImageWidget::paintEvent(event);
    }
};

// Collects what the toolkit asks a widget to paint.
class PaintedRegion : public QObject
{
public:
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;
    int events = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++events;
        }
        return false;
    }
};

// A page with a patterned background, a live view on it and a transparent canvas over the view.
struct LivePage
{
    QWidget page;
    LuImageWidget *view;
    QWidget *canvas;

    LivePage(const QRect &viewGeometry)
    {
        page.resize(viewGeometry.right() + 20, viewGeometry.bottom() + 20);
        page.setAutoFillBackground(true);
        QPalette palette;
        palette.setBrush(QPalette::Window, QBrush(Qt::darkCyan, Qt::Dense4Pattern));
        page.setPalette(palette);
        view = new LuImageWidget(&page);
        view->setGeometry(viewGeometry);
        canvas = new QWidget(view);
        canvas->setGeometry(view->rect());
    }
};

// The window's pixels as its buffer holds them, in the format of a grab.
QImage onScreen(QWidget &window)
{
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage grabbed(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// An opaque page whose pixels all differ from their neighbours, so that any pixel of the page
// shown in another's place shows.
void giveOpaqueTexture(LivePage &live, quint32 seed)
{
    QImage texture(17, 13, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < texture.height(); ++y)
        for (int x = 0; x < texture.width(); ++x)
            texture.setPixel(x, y, 0xFF000000u | random.bounded(0x1000000u));
    QPalette palette;
    palette.setBrush(QPalette::Window, QBrush(texture));
    live.page.setPalette(palette);
}

// Shows a live page and lets frames arrive, each painted before the next.
void showAndStream(LivePage &live, Frame &bytes, int frames)
{
    bytes.deliver(*live.view);
    live.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live.page));
    for (int i = 0; i < frames; ++i) {
        QCoreApplication::processEvents();
        PaintedRegion canvas(live.canvas);
        bytes.fillRow(i % bytes.height, QColor(40 * i, 200, 90));
        bytes.deliver(*live.view);
        QTRY_VERIFY(canvas.events > 0);
    }
    QCoreApplication::processEvents();
}

} // namespace

class TestImageWidget : public QObject
{
    Q_OBJECT
private slots:
    void fit_data();
    void fit();
    void frameRowsBottomUp();
    void framePaddedRows_data();
    void framePaddedRows();
    void frameCopiedInPlace();
    void cameraSizedFrames();
    void frameOfAnotherSize();
    void frameAfterPictureOfAnotherFormat();
    void emptyFrameIgnored();
    void nullPicture();
    void unreadableFileClearsTheView();
    void giantFileLeftUnread();
    void resizeRefitsThroughOverride();
    void paintsIntoFittedRectangle();
    void liveFramePaintsLikeStillPicture_data();
    void liveFramePaintsLikeStillPicture();
    void liveFrameRepaintsOnlyThePicture_data();
    void liveFrameRepaintsOnlyThePicture();
    void liveViewWithoutPicture();
    void streamLeavesThePageAlone_data();
    void streamLeavesThePageAlone();
    void streamEdgesFollowThePage_data();
    void streamEdgesFollowThePage();
};

void TestImageWidget::fit_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QSize>("fitSize");

    QTest::newRow("wider picture")
        << QSize(1000, 500) << QSize(800, 600) << 0.8 << QPointF(0, 100) << QSize(800, 400);
    QTest::newRow("taller picture")
        << QSize(500, 1000) << QSize(800, 600) << 0.6 << QPointF(250, 0) << QSize(300, 600);
    QTest::newRow("equal ratios") << QSize(600, 300) << QSize(1000, 500) << 1000.0 / 600
                                  << QPointF(0, 0) << QSize(1000, 500);
    QTest::newRow("wider view") << QSize(300, 100) << QSize(1000, 300) << 3.0 << QPointF(50, 0)
                                << QSize(900, 300);
    QTest::newRow("fraction truncated") << QSize(3, 1) << QSize(100, 100) << 100.0 / 3
                                        << QPointF(0, (100 - 100.0 / 3) * 0.5) << QSize(100, 33);
}

void TestImageWidget::fit()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, view);
    QFETCH(double, scale);
    QFETCH(QPointF, offset);
    QFETCH(QSize, fitSize);

    LuImageWidget widget;
    widget.resize(view);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.setImage(image);

    QCOMPARE(widget.scale, scale);
    QCOMPARE(widget.offset, offset);
    QCOMPARE(widget.fitSize, fitSize);
}

void TestImageWidget::frameRowsBottomUp()
{
    Frame frame(4, 3);
    frame.fillRow(0, Qt::red);
    frame.fillRow(1, Qt::green);
    frame.fillRow(2, Qt::blue);

    LuImageWidget view;
    frame.deliver(view);

    QCOMPARE(view.image.size(), QSize(4, 3));
    for (int x = 0; x < 4; ++x) {
        QCOMPARE(view.image.pixelColor(x, 0), QColor(Qt::blue));
        QCOMPARE(view.image.pixelColor(x, 1), QColor(Qt::green));
        QCOMPARE(view.image.pixelColor(x, 2), QColor(Qt::red));
    }
}

void TestImageWidget::framePaddedRows_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("1 wide, 3 bytes padded to 4") << 1 << 3;
    QTest::newRow("2 wide, 6 to 8") << 2 << 4;
    QTest::newRow("3 wide, 9 to 12") << 3 << 2;
    QTest::newRow("4 wide, no padding") << 4 << 3;
    QTest::newRow("6 wide, 18 to 20") << 6 << 5;
    QTest::newRow("7 wide, 21 to 24") << 7 << 1;
}

void TestImageWidget::framePaddedRows()
{
    QFETCH(int, width);
    QFETCH(int, height);

    Frame frame(width, height);
    LuImageWidget view;
    frame.deliver(view);

    QCOMPARE(view.image.size(), QSize(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            QCOMPARE(view.image.pixelColor(x, y), Frame::colourAt(x, height - 1 - y));
}

void TestImageWidget::frameCopiedInPlace()
{
    CountingView view;
    view.resize(400, 300);
    Frame first(8, 6);
    first.deliver(view);
    QCOMPARE(view.fits, 1);
    const uchar *pixels = view.image.constBits();

    Frame second(8, 6);
    second.fillRow(5, Qt::yellow);
    second.deliver(view);

    QCOMPARE(view.fits, 1);
    QCOMPARE(view.image.constBits(), pixels);
    QCOMPARE(view.image.pixelColor(3, 0), QColor(Qt::yellow));
}

// Pictures of camera frames get memory of their own: from frame to frame they are written in
// place, a copy taken of one keeps its pixels, and copies outlive the view.
void TestImageWidget::cameraSizedFrames()
{
    Frame frame(1280, 960);
    frame.fillRow(959, Qt::yellow);
    QImage kept;
    {
        LuImageWidget view;
        frame.fillRow(0, Qt::red);
        frame.deliver(view);
        QCOMPARE(view.image.format(), QImage::Format_RGB888);
        QCOMPARE(view.image.bytesPerLine(), Frame::stride(1280));
        const uchar *pixels = view.image.constBits();
        frame.fillRow(0, Qt::green);
        frame.deliver(view);
        QCOMPARE(view.image.constBits(), pixels);
        QCOMPARE(view.image.pixelColor(7, 959), QColor(Qt::green));
        QCOMPARE(view.image.pixelColor(1279, 0), QColor(Qt::yellow));

        kept = view.image;
        frame.fillRow(0, Qt::blue);
        frame.deliver(view);
        QCOMPARE(view.image.pixelColor(7, 959), QColor(Qt::blue));
        QCOMPARE(kept.pixelColor(7, 959), QColor(Qt::green));
        kept = view.image;
    }
    QCOMPARE(kept.pixelColor(7, 959), QColor(Qt::blue));
    QCOMPARE(kept.pixelColor(1279, 0), QColor(Qt::yellow));
}

void TestImageWidget::frameOfAnotherSize()
{
    CountingView view;
    view.resize(600, 600);
    Frame(4, 4).deliver(view);
    QCOMPARE(view.seenFitSize, QSize(600, 600));

    Frame wide(6, 3);
    wide.fillRow(2, Qt::blue);
    wide.deliver(view);

    QCOMPARE(view.image.size(), QSize(6, 3));
    QCOMPARE(view.fits, 2);
    QCOMPARE(view.seenFitSize, QSize(600, 300));
    QCOMPARE(view.offset, QPointF(0, 150));
    QCOMPARE(view.image.pixelColor(5, 0), QColor(Qt::blue));
    QCOMPARE(view.image.pixelColor(5, 2), Frame::colourAt(5, 0));

    Frame small(2, 2);
    small.deliver(view);
    QCOMPARE(view.image.size(), QSize(2, 2));
    QCOMPARE(view.image.pixelColor(1, 1), Frame::colourAt(1, 0));
}

void TestImageWidget::frameAfterPictureOfAnotherFormat()
{
    LuImageWidget view;
    QImage still(5, 2, QImage::Format_ARGB32);
    still.fill(Qt::white);
    view.setImage(still);

    Frame frame(5, 2);
    frame.deliver(view);

    QCOMPARE(view.image.format(), QImage::Format_RGB888);
    QCOMPARE(view.image.pixelColor(4, 0), Frame::colourAt(4, 1));
    QCOMPARE(view.image.pixelColor(0, 1), Frame::colourAt(0, 0));
}

void TestImageWidget::emptyFrameIgnored()
{
    LuImageWidget view;
    uchar byte = 0;
    view.setFrame(&byte, 4, 0);
    view.setFrame(&byte, 0, 4);
    view.setFrame(nullptr, 4, 4);
    QVERIFY(view.image.isNull());
    QCOMPARE(view.fitSize, QSize(-1, -1));
}

void TestImageWidget::nullPicture()
{
    CountingView view;
    view.resize(300, 200);
    view.setImage(QImage());
    view.loadImage(QStringLiteral("/no/such/picture.png"));
    view.resize(500, 400);
    QVERIFY(view.image.isNull());
    QCOMPARE(view.fits, 0);
    QCOMPARE(view.fitSize, QSize(-1, -1));
    view.grab();
}

// The picture shown before must not stay on screen under, say, the name of the next sample.
void TestImageWidget::unreadableFileClearsTheView()
{
    CountingView view;
    view.resize(200, 200);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    view.setImage(red);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.paints > 0);

    const int before = view.paints;
    view.loadImage(QStringLiteral("/no/such/picture.png"));
    QTRY_VERIFY(view.paints > before);
    QVERIFY(view.grab().toImage().pixelColor(100, 100) != QColor(Qt::red));
}

// A 48 KB file that unpacks to 400 megapixels must not be decoded just because it lies in a
// picture folder.
void TestImageWidget::giantFileLeftUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("giant.png"));
    QVERIFY(writeGiantPng(path));
    CountingView view;
    view.resize(200, 200);
    view.loadImage(path);
    QVERIFY(view.image.isNull());
}

void TestImageWidget::resizeRefitsThroughOverride()
{
    CountingView view;
    view.resize(200, 100);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::gray);
    view.setImage(image);
    QCOMPARE(view.seenFitSize, QSize(100, 100));

    view.resize(400, 300);
    QCoreApplication::sendPostedEvents();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.seenFitSize, QSize(300, 300));
    QCOMPARE(view.offset, QPointF(50, 0));
}

void TestImageWidget::paintsIntoFittedRectangle()
{
    LuImageWidget view;
    view.resize(200, 200);
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(1, 0, Qt::blue);
    view.setImage(image);

    const QImage shot = view.grab().toImage();
    QCOMPARE(shot.pixelColor(50, 100), QColor(Qt::red));
    QCOMPARE(shot.pixelColor(150, 100), QColor(Qt::blue));
    QVERIFY(shot.pixelColor(100, 20) != QColor(Qt::red));
    QVERIFY(shot.pixelColor(100, 180) != QColor(Qt::blue));
}

void TestImageWidget::liveFramePaintsLikeStillPicture_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("view");
    QTest::newRow("whole offsets") << QSize(8, 6) << QSize(400, 400);
    QTest::newRow("fractional offset") << QSize(3, 1) << QSize(100, 100);
    QTest::newRow("fractional both ways") << QSize(7, 3) << QSize(101, 77);
    QTest::newRow("shrunk") << QSize(64, 48) << QSize(45, 31);
}

// Frames are drawn through their own path; on screen they must look exactly like the same picture
// set as a still one, edges included.
void TestImageWidget::liveFramePaintsLikeStillPicture()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, view);
    Frame bytes(frame.width(), frame.height());

    LivePage live(QRect(QPoint(10, 10), view));
    bytes.deliver(*live.view);
    LivePage still(QRect(QPoint(10, 10), view));
    still.view->setImage(live.view->image.copy());

    QCOMPARE(live.page.grab().toImage(), still.page.grab().toImage());
    QCOMPARE(live.view->grab().toImage(), still.view->grab().toImage());
}

void TestImageWidget::liveFrameRepaintsOnlyThePicture_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("view");
    QTest::newRow("whole offsets") << QSize(40, 30) << QSize(300, 300);
    QTest::newRow("fractional offset") << QSize(30, 10) << QSize(100, 100);
}

// A new frame leaves the page beneath the picture alone, and repaints nothing outside the fitted
// picture; what lies over the picture is painted again.
void TestImageWidget::liveFrameRepaintsOnlyThePicture()
{
    QFETCH(QSize, frame);
    QFETCH(QSize, view);
    LivePage live(QRect(QPoint(10, 10), view));
    Frame bytes(frame.width(), frame.height());
    bytes.deliver(*live.view);
    live.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live.page));
    QCoreApplication::processEvents();

    PaintedRegion page(&live.page);
    PaintedRegion canvas(live.canvas);
    bytes.fillRow(0, Qt::yellow);
    bytes.deliver(*live.view);
    QTRY_VERIFY(canvas.events > 0);
    QCoreApplication::processEvents();

    const QRectF fitted(live.view->offset, QSizeF(live.view->fitSize));
    const QRect outer = fitted.toAlignedRect();
    QVERIFY(QRegion(outer).contains(canvas.painted.boundingRect()));
    // Beneath the picture the page paints at most the pixels that the picture covers only in part.
    const QRect inner(
        QPoint(int(std::ceil(fitted.left())), int(std::ceil(fitted.top()))),
        QPoint(int(std::floor(fitted.right())) - 1, int(std::floor(fitted.bottom())) - 1));
    const QRegion edges = QRegion(outer).subtracted(inner).translated(live.view->pos());
    QCOMPARE(page.painted.subtracted(edges), QRegion());
    if (fitted == QRectF(outer))
        QCOMPARE(page.events, 0);

    // And the screen shows the new frame.
    const QImage shot = live.page.grab().toImage();
    const QPoint bottom = live.view->pos() + outer.bottomLeft() + QPoint(outer.width() / 2, -1);
    QCOMPARE(shot.pixelColor(bottom), QColor(Qt::yellow));
}

// A live view emptied by a null picture shows nothing of the last frame.
void TestImageWidget::liveViewWithoutPicture()
{
    LivePage live(QRect(10, 10, 200, 150));
    Frame bytes(8, 6);
    bytes.fillRow(3, Qt::red);
    bytes.deliver(*live.view);
    const QImage before = live.view->grab().toImage();
    QCOMPARE(before.pixelColor(100, 75 - 10), QColor(Qt::red));

    live.view->setImage(QImage());
    LivePage empty(QRect(10, 10, 200, 150));
    QCOMPARE(live.page.grab().toImage(), empty.page.grab().toImage());

    // Frames bring it back.
    bytes.deliver(*live.view);
    QCOMPARE(live.view->grab().toImage(), before);
}

void TestImageWidget::streamLeavesThePageAlone_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("view");
    QTest::newRow("fractional sides") << QSize(40, 30) << QRect(10, 10, 101, 60);
    QTest::newRow("fractional top and bottom") << QSize(40, 30) << QRect(13, 9, 80, 77);
    QTest::newRow("shrunk, fractional sides") << QSize(64, 48) << QRect(10, 10, 45, 31);
    QTest::newRow("camera frame, fractional sides") << QSize(1280, 960) << QRect(3, 7, 987, 739);
    QTest::newRow("tall frame, fractional sides") << QSize(31, 97) << QRect(5, 5, 120, 77);
    QTest::newRow("wide frame, fractional top and bottom") << QSize(97, 31) << QRect(9, 4, 77, 120);
    QTest::newRow("whole offsets") << QSize(40, 30) << QRect(10, 10, 400, 300);
}

// Once frames stream, a frame repaints only the picture: the page beneath it, edges included, is
// not painted again, while the window shows the picture over the page exactly as a still picture.
void TestImageWidget::streamLeavesThePageAlone()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, view);
    LivePage live(view);
    giveOpaqueTexture(live, 1);
    Frame bytes(frame.width(), frame.height());
    showAndStream(live, bytes, 3);

    PaintedRegion page(&live.page);
    PaintedRegion canvas(live.canvas);
    bytes.fillRow(frame.height() - 1, Qt::yellow);
    bytes.deliver(*live.view);
    QTRY_VERIFY(canvas.events > 0);
    QCoreApplication::processEvents();
    QCOMPARE(page.events, 0);

    LivePage still(view);
    giveOpaqueTexture(still, 1);
    still.view->setImage(live.view->image.copy());
    QCOMPARE(onScreen(live.page), grabbed(still.page));
    QCOMPARE(grabbed(live.page), grabbed(still.page));
}

void TestImageWidget::streamEdgesFollowThePage_data()
{
    QTest::addColumn<bool>("recolour");
    QTest::addColumn<QPoint>("move");
    QTest::newRow("page recoloured") << true << QPoint();
    QTest::newRow("view moved on the page") << false << QPoint(3, 1);
    QTest::newRow("both") << true << QPoint(-1, 2);
}

// The edges of a streaming picture blend with the page: when the page beneath changes, or the
// view moves over it, the edges show the new page, with no frame needed to bring it.
void TestImageWidget::streamEdgesFollowThePage()
{
    QFETCH(bool, recolour);
    QFETCH(QPoint, move);
    const QRect view(10, 10, 101, 77);
    LivePage live(view);
    giveOpaqueTexture(live, 1);
    Frame bytes(7, 3);
    showAndStream(live, bytes, 3);

    LivePage still(view);
    giveOpaqueTexture(still, recolour ? 2 : 1);
    still.view->move(still.view->pos() + move);
    if (recolour)
        giveOpaqueTexture(live, 2);
    live.view->move(live.view->pos() + move);
    still.view->setImage(live.view->image.copy());
    QTRY_COMPARE(onScreen(live.page), grabbed(still.page));

    // And frames go on over the new page.
    bytes.fillRow(0, Qt::cyan);
    bytes.deliver(*live.view);
    still.view->setImage(live.view->image.copy());
    QTRY_COMPARE(onScreen(live.page), grabbed(still.page));
}

QTEST_MAIN(TestImageWidget)
#include "tst_imagewidget.moc"
