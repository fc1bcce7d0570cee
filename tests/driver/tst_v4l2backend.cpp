// The video back end of the driver, through its entry points, against a scripted device.

#include "fakev4l2.h"
#include "lyracam.h"
#include "v4l2backend.h"
#include "v4l2frames.h"

#include <QtTest>

#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

using namespace v4l2test;

namespace {

// What the driver's thread reported, and whether it spoke after Lyracam_Close returned.
struct Events
{
    // These are written from the driver's thread while the test thread reads them, so each is
    // atomic.
    std::atomic<int> images{0};
    std::atomic<int> gone{0};
    std::atomic<bool> closed{false};
    // Counts callbacks of any kind that arrive once `closed` is set, i.e. after Lyracam_Close has
    // returned.
    std::atomic<int> late{0};

    // `context` is the Events passed to Lyracam_Start_StreamPullMode; only the event kind is
    // looked at.
    static void callback(unsigned nEvent, unsigned, long, void *context)
    {
        auto *self = static_cast<Events *>(context);
        if (self->closed)
            ++self->late;
        if (nEvent == LYRACAM_EVENT_IMAGE)
            ++self->images;
        else if (nEvent == LYRACAM_EVENT_GONE)
            ++self->gone;
    }
};

// The count is clamped to 0 to LYRACAM_MAX_DEVICES, so a negative return gives an empty list and a
// count past the array is not read beyond it.
std::vector<LyracamDevice> enumerate()
{
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    const int count = Lyracam_Enum(devices);
    return std::vector<LyracamDevice>(devices,
                                      devices + qBound(0, count, int(LYRACAM_MAX_DEVICES)));
}

QByteArray idOf(const LyracamDevice &device)
{
    // strnlen keeps the copy within the field when an id fills it with no terminator.
    return QByteArray(device.id, int(strnlen(device.id, sizeof device.id)));
}

// An opened and streaming camera, closed at the end of the scope if the test has not.
struct Session
{
    // When Lyracam_Open returns null, width and height stay 0 and `started` stays false; the tests
    // check `handle` or `started` first.
    explicit Session(const char *id, bool start = true) : handle(Lyracam_Open(id))
    {
        if (!handle)
            return;
        // Size index 0 is chosen before the size is read; largestSizeIsChosen expects that size to
        // be the largest the device offers.
        Lyracam_set_eSize(handle, 0);
        Lyracam_get_Size(handle, &width, &height);
        // `started` is true only when streaming was asked for and the start returned 0.
        started = start && Lyracam_Start_StreamPullMode(handle, &Events::callback, &events) == 0;
    }
    ~Session() { close(); }
    // Calling close more than once does nothing after the first call, since the handle is nulled;
    // `closed` is set only after Lyracam_Close has returned, so callbacks made while it runs do
    // not count as late.
    void close()
    {
        if (!handle)
            return;
        Lyracam_Close(handle);
        handle = nullptr;
        events.closed = true;
    }
    bool waitImages(int count)
    {
        // qWaitFor keeps the event loop running and polls for up to 20 seconds.
        return QTest::qWaitFor([&] { return events.images >= count; }, 20000);
    }
    // The newest picture, upright; null when the pull failed.
    QImage pull()
    {
        // The buffer has the row length the driver's macro gives for the width read at opening,
        // times the height; the pull reports the actual sides in w and h.
        std::vector<uint8_t> picture(size_t(LYRACAM_ROW_BYTES(width)) * size_t(height), 0);
        int w = 0, h = 0;
        if (Lyracam_PullImage(handle, picture.data(), &w, &h) != 0)
            return QImage();
        // copy() gives the image pixels of its own, because `picture` is freed when the function
        // returns.
        return upright(picture, w, h).copy();
    }

    LyracamHandle handle;
    int width = 0;
    int height = 0;
    bool started = false;
    Events events;
};

// Each colour channel must lie within the tolerance; alpha is not compared.
bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// Both types are test data columns, so QFETCH needs them registered as metatypes.
Q_DECLARE_METATYPE(FakeV4l2::Format)
Q_DECLARE_METATYPE(FakeV4l2::Rounding)

class TestV4l2Backend : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void listsCaptureNodesOfUsbCameras();
    void stableIdsAndNames();
    void namesAreCutOnCharacterBoundaries_data();
    void namesAreCutOnCharacterBoundaries();
    void largestSizeIsChosen_data();
    void largestSizeIsChosen();
    void yuyvFrameConvertedPixelByPixel();
    void rowsAsTheDriverLaysThemOut_data();
    void rowsAsTheDriverLaysThemOut();
    void colourPlanesAsTheDriverLaysThemOut_data();
    void colourPlanesAsTheDriverLaysThemOut();
    void mjpegFrameFromTheToolkitsWriter();
    void damagedFramesAreDropped();
    void mjpegAsCamerasSendIt_data();
    void mjpegAsCamerasSendIt();
    void controlsWithTheirOwnRanges();
    void controlsTakeTheNearestValue_data();
    void controlsTakeTheNearestValue();
    void valueInForceIsTheDevicesOwn();
    void unplugMidStream();
    void queueErrorsDoNotEndTheStream_data();
    void queueErrorsDoNotEndTheStream();
    void unplugSeenByEnumeration();
    void nodeNotOpenableYet_data();
    void nodeNotOpenableYet();
    void interruptedCallsAreRetried();
    void interruptedCloseIsNotRetried();
    void openCloseCyclesWithFramesFlowing();

private:
    void checkClean();
    std::unique_ptr<FakeV4l2> m_fake;
};

// Before each test a fresh fake is installed in the driver, and the list-all option is put back to
// 0, since listsCaptureNodesOfUsbCameras sets it to 1.
void TestV4l2Backend::init()
{
    qunsetenv("LYRACAM_SIM");
    m_fake = std::make_unique<FakeV4l2>();
    QVERIFY(m_fake->isValid());
    Lyracam_Test_SetV4l2System(m_fake.get());
    Lyracam_set_Option(LYRACAM_OPTION_LIST_ALL, 0);
}

// The driver is detached from the fake before the fake is destroyed, so it never keeps a pointer
// to a freed one.
void TestV4l2Backend::cleanup()
{
    Lyracam_Test_SetV4l2System(nullptr);
    m_fake.reset();
}

// Every descriptor closed, every buffer unmapped, nothing released twice.
void TestV4l2Backend::checkClean()
{
    QCOMPARE(m_fake->openDescriptors(), 0);
    QCOMPARE(m_fake->mappedBuffers(), 0);
    QCOMPARE(m_fake->faults(), 0);
}

void TestV4l2Backend::listsCaptureNodesOfUsbCameras()
{
    FakeV4l2::Device scope = camera(V4L2_PIX_FMT_YUYV, 640, 480);
    scope.vendorId = 0x0C45;
    scope.productId = 0x6366;
    m_fake->plug(scope);
    m_fake->plug(metadataOf(scope, "video1"));
    FakeV4l2::Device builtIn = camera(V4L2_PIX_FMT_YUYV, 320, 240, "video2");
    builtIn.usb = false;
    m_fake->plug(builtIn);

    std::vector<LyracamDevice> found = enumerate();
    // Of the three nodes only the USB capture node is listed: the metadata node and the non-USB
    // camera are left out while the option is 0.
    QCOMPARE(int(found.size()), 1);
    QCOMPARE(found[0].firstModelId, uint16_t(0x0C45));
    QCOMPARE(found[0].secondModelId, uint16_t(0x6366));
    QCOMPARE(QByteArray(found[0].name), QByteArray("Fake Microscope"));
    checkClean();

    // Option 1 lets every capture node in; a metadata node never is.
    Lyracam_set_Option(LYRACAM_OPTION_LIST_ALL, 1);
    int all = 0;
    QCOMPARE(Lyracam_get_Option(LYRACAM_OPTION_LIST_ALL, &all), 0);
    QCOMPARE(all, 1);
    found = enumerate();
    QCOMPARE(int(found.size()), 2);
    // The built-in camera has no USB ids, so it reports model id 0; it is expected second in the
    // list.
    QCOMPARE(found[1].firstModelId, uint16_t(0));
    // A node listed only under the option can be opened too.
    Session session(found[1].id);
    QVERIFY(session.handle);
}

void TestV4l2Backend::stableIdsAndNames()
{
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 64, 48, "video4", "3-1.4"));
    const QByteArray first = idOf(enumerate().at(0));
    // The id does not contain the node name, which is what lets it survive the node number
    // changing.
    QVERIFY(!first.contains("video"));

    // Plugged again into the same port it comes back under another node number, same id.
    m_fake->unplug("video4");
    QCOMPARE(int(enumerate().size()), 0);
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 64, 48, "video7", "3-1.4"));
    QCOMPARE(idOf(enumerate().at(0)), first);

    // Another port, another id; the deepest hub chain still fits the record.
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 64, 48, "video9", "3-1.4.1.2.3.4.4.4.4.4.4.4.4.4.4.4"));
    const std::vector<LyracamDevice> found = enumerate();
    QCOMPARE(int(found.size()), 2);
    QVERIFY(idOf(found[1]) != first);
    // Even with this long port chain the id is checked to stay at 63 bytes or fewer.
    QVERIFY(strnlen(found[1].id, sizeof found[1].id) <= 63);
    Session session(found[1].id);
    QVERIFY(session.handle);
}

void TestV4l2Backend::namesAreCutOnCharacterBoundaries_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("room");
    QTest::addColumn<QByteArray>("expected");
    // 69 is the room the 70-byte name field leaves beside its terminator.
    QTest::newRow("fits") << QByteArray("Scope") << 69 << QByteArray("Scope");
    QTest::newRow("plain cut") << QByteArray("Scope") << 3 << QByteArray("Sco");
    // A room of 3 ends inside the two-byte character, so that character is dropped whole.
    QTest::newRow("before a two-byte character")
        << QByteArray("Gr\xc3\xbcn") << 3 << QByteArray("Gr");
    // "ab" plus a four-byte character needs 6 bytes; with room for 5 only "ab" remains.
    QTest::newRow("before a four-byte character")
        << QByteArray("ab\xf0\x9f\x94\xac") << 5 << QByteArray("ab");
    // The name ends with the first two bytes of a three-byte character: the incomplete sequence is
    // dropped even though it fits.
    QTest::newRow("character cut by the kernel")
        << QByteArray("Lupe \xe2\x80") << 69 << QByteArray("Lupe ");
    // A byte that cannot begin any UTF-8 character becomes '?'.
    QTest::newRow("stray byte") << QByteArray("A\xff"
                                              "B")
                                << 69 << QByteArray("A?B");
}

void TestV4l2Backend::namesAreCutOnCharacterBoundaries()
{
    QFETCH(QByteArray, text);
    QFETCH(int, room);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(
                 lyracam::V4l2Backend::utf8Prefix(text.toStdString(), size_t(room))),
             expected);

    // Through the record: the card name as the device reports it, in the 70-byte field.
    FakeV4l2::Device scope = camera(V4L2_PIX_FMT_YUYV, 64, 48);
    scope.card = text.toStdString();
    m_fake->plug(scope);
    const LyracamDevice device = enumerate().at(0);
    // Decoding and encoding again gives the same bytes only when the name is valid UTF-8, so this
    // checks the record rather than the helper.
    QVERIFY(QString::fromUtf8(device.name).toUtf8() == QByteArray(device.name));
}

void TestV4l2Backend::largestSizeIsChosen_data()
{
    using Format = FakeV4l2::Format;
    QTest::addColumn<QVector<Format>>("formats");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<uint>("fourcc");

    // The sizes are listed out of order; 1280 x 720 has the most pixels.
    Format yuyv{V4L2_PIX_FMT_YUYV, {{640, 480, false}, {1280, 720, false}, {320, 240, false}}};
    QTest::newRow("discrete") << QVector<Format>{yuyv} << QSize(1280, 720)
                              << uint(V4L2_PIX_FMT_YUYV);
    Format stepwise{V4L2_PIX_FMT_YUYV, {{1600, 1200, true}}};
    Format mjpeg720{V4L2_PIX_FMT_MJPEG, {{1280, 720, false}}};
    // The stepwise YUYV range reaches 1600 x 1200, which beats MJPEG's only size, so the format is
    // chosen by size, not by order.
    QTest::newRow("stepwise") << QVector<Format>{mjpeg720, stepwise} << QSize(1600, 1200)
                              << uint(V4L2_PIX_FMT_YUYV);
    // A range reaching beyond the largest side the driver hands on is cut at that side.
    Format huge{V4L2_PIX_FMT_YUYV, {{20000, 64, true}}};
    QTest::newRow("stepwise beyond the limit")
        << QVector<Format>{huge} << QSize(8192, 64) << uint(V4L2_PIX_FMT_YUYV);
    // 9600 is wider than the side limit, so that size is dropped rather than cut.
    Format oversized{V4L2_PIX_FMT_YUYV, {{640, 480, false}, {9600, 64, false}}};
    QTest::newRow("discrete size beyond the limit left out")
        << QVector<Format>{oversized} << QSize(640, 480) << uint(V4L2_PIX_FMT_YUYV);
    // With the sizes not listed, the fake offers only what VIDIOC_S_FMT makes of a request.
    Format unlisted{V4L2_PIX_FMT_YUYV, {{352, 288, false}, {176, 144, false}}};
    unlisted.listsSizes = false;
    QTest::newRow("sizes not listed")
        << QVector<Format>{unlisted} << QSize(352, 288) << uint(V4L2_PIX_FMT_YUYV);
    Format mjpeg{V4L2_PIX_FMT_MJPEG, {{640, 480, false}, {1920, 1080, false}}};
    QTest::newRow("larger in MJPEG")
        << QVector<Format>{yuyv, mjpeg} << QSize(1920, 1080) << uint(V4L2_PIX_FMT_MJPEG);
    Format h264{V4L2_PIX_FMT_H264, {{3840, 2160, false}}};
    // H264 offers the largest size but cannot be read, so YUYV's largest is taken.
    QTest::newRow("unreadable format left out")
        << QVector<Format>{h264, yuyv} << QSize(1280, 720) << uint(V4L2_PIX_FMT_YUYV);

    // No picture has more pixels than the program opens once it is saved: 40 of 1024 x 1024.
    // 8000 x 6000 has 48 megapixels, 6000 x 4000 has 24.
    Format large{V4L2_PIX_FMT_YUYV, {{8000, 6000, false}, {6000, 4000, false}}};
    QTest::newRow("discrete size beyond the picture limit left out")
        << QVector<Format>{large} << QSize(6000, 4000) << uint(V4L2_PIX_FMT_YUYV);
    // 8192 x 5120 is 41,943,040 pixels, exactly 40 x 1024 x 1024, so it is kept.
    Format atLimit{V4L2_PIX_FMT_YUYV, {{6000, 4000, false}, {8192, 5120, false}}};
    QTest::newRow("exactly the picture limit")
        << QVector<Format>{atLimit} << QSize(8192, 5120) << uint(V4L2_PIX_FMT_YUYV);
    Format mjpegLarge{V4L2_PIX_FMT_MJPEG, {{8000, 6000, false}}};
    Format yuyvSmaller{V4L2_PIX_FMT_YUYV, {{6000, 4000, false}}};
    QTest::newRow("format whose only size is beyond the picture limit left out")
        << QVector<Format>{mjpegLarge, yuyvSmaller} << QSize(6000, 4000) << uint(V4L2_PIX_FMT_YUYV);
    // Widths in steps of 8, heights of 2, both from 16: shrunk together to the steps below.
    Format largeRange{V4L2_PIX_FMT_YUYV, {{8000, 6000, true}}};
    // 7472 x 5608 = 41,902,976 pixels, within the 41,943,040 limit; both sides are about 0.935 of
    // 8000 and 6000, taken down to 16 plus a multiple of 8 and 16 plus a multiple of 2.
    QTest::newRow("stepwise shrunk in proportion to the picture limit")
        << QVector<Format>{largeRange} << QSize(7472, 5608) << uint(V4L2_PIX_FMT_YUYV);
    Format largeUnlisted = large;
    largeUnlisted.listsSizes = false;
    QTest::newRow("sizes not listed, the largest beyond the picture limit")
        << QVector<Format>{largeUnlisted} << QSize(6000, 4000) << uint(V4L2_PIX_FMT_YUYV);
}

void TestV4l2Backend::largestSizeIsChosen()
{
    QFETCH(QVector<FakeV4l2::Format>, formats);
    QFETCH(QSize, size);
    QFETCH(uint, fourcc);
    FakeV4l2::Device scope = camera(V4L2_PIX_FMT_YUYV, 64, 48);
    scope.formats.assign(formats.begin(), formats.end());
    m_fake->plug(scope);

    // The size is settled at opening; the buffers of a stream near the picture limit would cost
    // hundreds of megabytes.
    const bool stream = qint64(size.width()) * size.height() <= 1920 * 1080;
    Session session(enumerate().at(0).id, stream);
    QVERIFY(session.handle);
    QCOMPARE(session.started, stream);
    QCOMPARE(QSize(session.width, session.height), size);
    // The format the fake holds after the driver's VIDIOC_S_FMT is checked, not just what the
    // driver reports.
    QCOMPARE(m_fake->format("video0").pixelformat, fourcc);
    QCOMPARE(QSize(int(m_fake->format("video0").width), int(m_fake->format("video0").height)),
             size);
    if (!stream)
        return;
    // While the stream runs the size stays.
    QVERIFY(Lyracam_set_eSize(session.handle, 0) != 0);
    int w = 0, h = 0;
    QCOMPARE(Lyracam_get_Size(session.handle, &w, &h), 0);
    QCOMPARE(QSize(w, h), size);
}

void TestV4l2Backend::yuyvFrameConvertedPixelByPixel()
{
    // 10 pixels make 30 bytes a row, padded to 32: padding and row order both show.
    const int width = 10, height = 6;
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, width, height));
    // Greys convert exactly, so each pixel carries its own position.
    auto level = [](int x, int y) { return uint8_t(20 + 10 * x + 3 * y); };
    m_fake->queueFrames("video0", {yuyvFrame(width, height, [&](int x, int y) {
                            return YuyvPixel{level(x, y), 128, 128};
                        })});
    Session session(enumerate().at(0).id);
    QVERIFY(session.started);
    QVERIFY(session.waitImages(1));
    const QImage grey = session.pull();
    QCOMPARE(grey.size(), QSize(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = level(x, y);
            // Exact equality: any shift in row or column order, or padding read as a pixel, shows
            // up here.
            QVERIFY2(grey.pixel(x, y) == qRgb(v, v, v), qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
    }

    // Colours land in red, green, blue order: two pixel pairs red, the rest blue (BT.601).
    m_fake->queueFrames("video0", {yuyvFrame(width, height, [&](int x, int) {
                            // Pixels 0 to 3 make the first two YUYV pairs; the tolerance of 40
                            // below allows for the conversion's rounding.
                            return x < 4 ? YuyvPixel{81, 90, 240} : YuyvPixel{41, 240, 110};
                        })});
    QVERIFY(session.waitImages(2));
    const QImage colour = session.pull();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb expected = x < 4 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
            QVERIFY2(near(colour.pixel(x, y), expected, 40),
                     qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
    }
}

void TestV4l2Backend::rowsAsTheDriverLaysThemOut_data()
{
    QTest::addColumn<uint>("fourcc");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<uint>("rowPadding");
    QTest::addColumn<uint>("sizeSlack");
    QTest::addColumn<QSize>("picture");

    // 12 bytes of padding are added to each 20-byte YUYV row of 10 pixels.
    QTest::newRow("YUYV, rows padded")
        << uint(V4L2_PIX_FMT_YUYV) << QSize(10, 6) << 12u << 0u << QSize(10, 6);
    // Two pixels share a colour, so a last odd column is left out.
    QTest::newRow("YUYV, odd width")
        << uint(V4L2_PIX_FMT_YUYV) << QSize(11, 6) << 0u << 0u << QSize(10, 6);
    QTest::newRow("UYVY, odd width, rows padded")
        << uint(V4L2_PIX_FMT_UYVY) << QSize(11, 5) << 10u << 0u << QSize(10, 5);
    QTest::newRow("NV12, rows padded")
        << uint(V4L2_PIX_FMT_NV12) << QSize(10, 6) << 6u << 0u << QSize(10, 6);
    QTest::newRow("YUV420, rows padded")
        << uint(V4L2_PIX_FMT_YUV420) << QSize(12, 6) << 4u << 0u << QSize(12, 6);
    // In 4:2:0 each colour sample covers two columns and two rows, so 11 x 7 shrinks to 10 x 6.
    QTest::newRow("YVU420, odd sides")
        << uint(V4L2_PIX_FMT_YVU420) << QSize(11, 7) << 0u << 0u << QSize(10, 6);
    QTest::newRow("grey, rows padded")
        << uint(V4L2_PIX_FMT_GREY) << QSize(10, 5) << 6u << 0u << QSize(10, 5);
    // Grey has no shared colour samples, so odd sides stay as they are.
    QTest::newRow("grey, odd sides")
        << uint(V4L2_PIX_FMT_GREY) << QSize(11, 5) << 0u << 0u << QSize(11, 5);
    QTest::newRow("RGB24, rows padded")
        << uint(V4L2_PIX_FMT_RGB24) << QSize(10, 5) << 2u << 0u << QSize(10, 5);
    QTest::newRow("BGR24, rows padded")
        << uint(V4L2_PIX_FMT_BGR24) << QSize(9, 4) << 5u << 0u << QSize(9, 4);
    // The frames are as long as their rows; the image size only bounds them.
    QTest::newRow("YUYV, image size rounded up")
        << uint(V4L2_PIX_FMT_YUYV) << QSize(10, 6) << 0u << 4096u << QSize(10, 6);
}

void TestV4l2Backend::rowsAsTheDriverLaysThemOut()
{
    QFETCH(uint, fourcc);
    QFETCH(QSize, size);
    QFETCH(uint, rowPadding);
    QFETCH(uint, sizeSlack);
    QFETCH(QSize, picture);
    FakeV4l2::Device scope = camera(fourcc, unsigned(size.width()), unsigned(size.height()));
    scope.formats[0].rowPadding = rowPadding;
    scope.formats[0].sizeSlack = sizeSlack;
    m_fake->plug(scope);
    // The layout comes from the fake after plugging, so bytesperline already includes the padding.
    const v4l2_pix_format pix = m_fake->format("video0");
    auto level = [](int x, int y) { return uint8_t(16 + 9 * x + 13 * y); };
    m_fake->queueFrames("video0", {greyFrame(pix, level, pix.sizeimage - sizeSlack)});

    Session session(enumerate().at(0).id);
    QVERIFY(session.started);
    // The size the session reports is already the trimmed one, before any frame arrives.
    QCOMPARE(QSize(session.width, session.height), picture);
    QVERIFY(session.waitImages(1));
    const QImage shown = session.pull();
    QCOMPARE(shown.size(), picture);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int v = level(x, y);
            QVERIFY2(shown.pixel(x, y) == qRgb(v, v, v),
                     qPrintable(QString("%1,%2: %3").arg(x).arg(y).arg(shown.pixel(x, y), 0, 16)));
        }
    }
}

void TestV4l2Backend::colourPlanesAsTheDriverLaysThemOut_data()
{
    QTest::addColumn<uint>("fourcc");
    QTest::addColumn<uint>("rowPadding");
    QTest::newRow("NV12") << uint(V4L2_PIX_FMT_NV12) << 0u;
    QTest::newRow("NV12, rows padded") << uint(V4L2_PIX_FMT_NV12) << 12u;
    QTest::newRow("YUV420, rows padded") << uint(V4L2_PIX_FMT_YUV420) << 8u;
    QTest::newRow("YVU420, rows padded") << uint(V4L2_PIX_FMT_YVU420) << 4u;
}

void TestV4l2Backend::colourPlanesAsTheDriverLaysThemOut()
{
    // Left half red, right half blue (BT.601), in 4:2:0 planes: the colour rows follow the
    // brightness rows at the device's row length.
    QFETCH(uint, fourcc);
    QFETCH(uint, rowPadding);
    const unsigned width = 12, height = 6;
    FakeV4l2::Device scope = camera(fourcc, width, height);
    scope.formats[0].rowPadding = rowPadding;
    m_fake->plug(scope);
    const v4l2_pix_format pix = m_fake->format("video0");
    // The stride includes the padding, and the colour rows below use the same row length.
    const size_t stride = pix.bytesperline;
    FakeV4l2::Frame frame;
    // Padding and unwritten bytes are 0xEE rather than 0, so a converter that read them as pixels
    // would show a wrong colour.
    frame.bytes.assign(pix.sizeimage, 0xEE);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x)
            frame.bytes[y * stride + x] = x < width / 2 ? 81 : 41;
    }
    // The colour data begins straight after `height` brightness rows of `stride` bytes.
    uint8_t *chroma = frame.bytes.data() + stride * height;
    for (unsigned y = 0; y < height / 2; ++y) {
        for (unsigned x = 0; x < width / 2; ++x) {
            // Colour column x covers pixels 2x and 2x + 1, so x < 3 covers pixels 0 to 5, the left
            // half of 12.
            const bool left = x < width / 4;
            const uint8_t u = left ? 90 : 240, v = left ? 240 : 110;
            if (fourcc == V4L2_PIX_FMT_NV12) {
                // NV12 has one colour plane of interleaved U and V pairs, with rows as long as the
                // brightness rows but half as many of them.
                chroma[y * stride + 2 * x] = u;
                chroma[y * stride + 2 * x + 1] = v;
            } else {
                // The planar formats use rows half the stride long, height / 2 rows per plane: a
                // stride of 20 gives rows of 10 and planes of 30 bytes; YUV420 puts U first and
                // YVU420 puts V first.
                const size_t half = stride / 2, plane = half * (height / 2);
                const bool uFirst = fourcc == V4L2_PIX_FMT_YUV420;
                chroma[(uFirst ? 0 : plane) + y * half + x] = u;
                chroma[(uFirst ? plane : 0) + y * half + x] = v;
            }
        }
    }
    m_fake->queueFrames("video0", {frame});

    Session session(enumerate().at(0).id);
    QVERIFY(session.started);
    QVERIFY(session.waitImages(1));
    const QImage shown = session.pull();
    QCOMPARE(shown.size(), QSize(int(width), int(height)));
    for (int y = 0; y < int(height); ++y) {
        for (int x = 0; x < int(width); ++x) {
            const QRgb expected = x < int(width) / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
            QVERIFY2(near(shown.pixel(x, y), expected, 40),
                     qPrintable(QString("%1,%2: %3").arg(x).arg(y).arg(shown.pixel(x, y), 0, 16)));
        }
    }
}

void TestV4l2Backend::mjpegFrameFromTheToolkitsWriter()
{
    const int width = 64, height = 48;
    m_fake->plug(camera(V4L2_PIX_FMT_MJPEG, width, height));
    const QImage source = quadrants(width, height);
    m_fake->queueFrames("video0", {jpegFrame(source)});
    Session session(enumerate().at(0).id);
    QVERIFY(session.started);
    QVERIFY(session.waitImages(1));
    const QImage picture = session.pull();
    QCOMPARE(picture.size(), source.size());
    // These are the centres of the four 32 x 24 quadrants; 24 levels of tolerance allow for JPEG's
    // loss.
    for (const QPoint &p : {QPoint(16, 12), QPoint(48, 12), QPoint(16, 36), QPoint(48, 36)})
        QVERIFY2(near(picture.pixel(p), source.pixel(p), 24),
                 qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
}

void TestV4l2Backend::damagedFramesAreDropped()
{
    const int width = 64, height = 48;
    m_fake->plug(camera(V4L2_PIX_FMT_MJPEG, width, height));
    QImage red(width, height, QImage::Format_RGB888);
    red.fill(Qt::red);
    QImage blue = red;
    blue.fill(Qt::blue);
    const FakeV4l2::Frame good = jpegFrame(red);
    FakeV4l2::Frame cut = jpegFrame(quadrants(width, height));
    // Half of a JPEG, then 2000 bytes that are no JPEG at all, then a whole one marked as an error
    // by the driver.
    cut.bytes.resize(cut.bytes.size() / 2);
    FakeV4l2::Frame garbage;
    garbage.bytes.assign(2000, 0x5A);
    FakeV4l2::Frame flagged = jpegFrame(quadrants(width, height));
    flagged.flags = V4L2_BUF_FLAG_ERROR;
    m_fake->queueFrames("video0", {good, cut, garbage, flagged, jpegFrame(blue)});

    Session session(enumerate().at(0).id);
    QVERIFY(session.started);
    // All five frames must be handed out before the images are counted.
    QVERIFY(QTest::qWaitFor([&] { return m_fake->framesHandedOut("video0") == 5; }, 20000));
    QVERIFY(session.waitImages(2));
    // The blue frame was the last one handed out, so every damaged one before it has been
    // looked at: only the two whole frames came through.
    QTRY_VERIFY_WITH_TIMEOUT(near(session.pull().pixel(10, 10), qRgb(0, 0, 255), 24), 20000);
    // Exactly two images: the red one and the blue one, none of the three damaged frames.
    QCOMPARE(session.events.images.load(), 2);

    // A YUYV frame shorter than the format says is damaged too.
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 8, 4, "video2", "1-3"));
    FakeV4l2::Frame whole = yuyvFrame(8, 4, [](int, int) { return YuyvPixel{200, 128, 128}; });
    FakeV4l2::Frame shortFrame = whole;
    // 16 bytes are one row of 8 YUYV pixels at 2 bytes each.
    shortFrame.bytes.resize(whole.bytes.size() - 16);
    FakeV4l2::Frame dark = yuyvFrame(8, 4, [](int, int) { return YuyvPixel{30, 128, 128}; });
    m_fake->queueFrames("video2", {whole, shortFrame, dark});
    Session yuyv(idOf(enumerate().at(1)).constData());
    QVERIFY(yuyv.started);
    QVERIFY(QTest::qWaitFor([&] { return m_fake->framesHandedOut("video2") == 3; }, 20000));
    QTRY_VERIFY_WITH_TIMEOUT(yuyv.pull().pixel(0, 0) == qRgb(30, 30, 30), 20000);
    // The short frame is dropped: only the light and the dark frames come through.
    QCOMPARE(yuyv.events.images.load(), 2);
}

void TestV4l2Backend::mjpegAsCamerasSendIt_data()
{
    QTest::addColumn<bool>("tables"); // false: the Huffman tables are left out, as in MJPEG
    QTest::addColumn<QByteArray>("tail");
    // Bytes of the JPEG kept, all when negative; -2 also puts two stray bytes after its first
    // header segment.
    QTest::addColumn<int>("keep");
    QTest::addColumn<bool>("shown");
    // 8 bytes repeated 40 times: 320 bytes left behind by an earlier frame.
    const QByteArray stale = QByteArray("\x12\x00\xff\xd8\x55\xff\x00\x7e", 8).repeated(40);
    QTest::newRow("whole") << true << QByteArray() << -1 << true;
    QTest::newRow("without Huffman tables") << false << QByteArray() << -1 << true;
    QTest::newRow("zeros after the end") << true << QByteArray(300, '\0') << -1 << true;
    QTest::newRow("stale bytes after the end") << true << stale << -1 << true;
    QTest::newRow("without tables, stale bytes after the end") << false << stale << -1 << true;
    // Cut to 400 bytes and padded after: the frame is not whole, so it must not be shown.
    QTest::newRow("cut, then zeros") << true << QByteArray(300, '\0') << 400 << false;
    QTest::newRow("cut, then stale bytes") << true << stale << 400 << false;
    QTest::newRow("stray bytes between header segments") << true << QByteArray() << -2 << true;
    // An end marker within the header, before any picture data, ends nothing.
    QTest::newRow("cut in the header, then an end marker")
        << true << QByteArray("\xff\xd9", 2) << 30 << false;
}

// The JPEG without its Huffman table segments.
static QByteArray withoutHuffmanTables(const QByteArray &jpeg)
{
    // The 2-byte start marker is kept; each segment after it is a 0xFF marker byte and a
    // big-endian length that counts its own two bytes.
    QByteArray out = jpeg.left(2);
    int i = 2;
    // The walk stops when fewer than 4 bytes remain or no marker byte follows; whatever is left is
    // copied unchanged.
    while (i + 4 <= jpeg.size() && uchar(jpeg[i]) == 0xFF) {
        const uchar marker = uchar(jpeg[i + 1]);
        const int length = uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]);
        // 0xDA begins the scan data, after which no header segment follows.
        if (marker == 0xDA)
            break;
        // 0xC4 segments are the Huffman tables; every other segment is copied whole.
        if (marker != 0xC4)
            out += jpeg.mid(i, 2 + length);
        i += 2 + length;
    }
    return out + jpeg.mid(i);
}

void TestV4l2Backend::mjpegAsCamerasSendIt()
{
    QFETCH(bool, tables);
    QFETCH(QByteArray, tail);
    QFETCH(int, keep);
    QFETCH(bool, shown);
    const int width = 64, height = 48;
    m_fake->plug(camera(V4L2_PIX_FMT_MJPEG, width, height));
    QImage red(width, height, QImage::Format_RGB888);
    red.fill(Qt::red);
    QImage blue = red;
    blue.fill(Qt::blue);
    FakeV4l2::Frame frame = jpegFrame(red);
    if (!tables) {
        const QByteArray jpeg(reinterpret_cast<const char *>(frame.bytes.data()),
                              int(frame.bytes.size()));
        const QByteArray bare = withoutHuffmanTables(jpeg);
        // The check makes sure the JPEG writer emitted tables at all and that every one was
        // removed.
        QVERIFY(bare.size() < jpeg.size() && !bare.contains("\xff\xc4"));
        frame.bytes.assign(bare.begin(), bare.end());
    }
    // Negative values (-1 and -2) keep every byte.
    if (keep >= 0)
        frame.bytes.resize(size_t(keep));
    // The first segment starts at byte 2 with its length at bytes 4 and 5, and that length counts
    // those two bytes, so it ends at 4 + length: a length of 16 puts the junk at byte 20.
    if (keep == -2) // two bytes of junk after the first segment
        frame.bytes.insert(frame.bytes.begin() + 4 + (frame.bytes[4] << 8 | frame.bytes[5]),
                           {0x00, 0x3C});
    frame.bytes.insert(frame.bytes.end(), tail.begin(), tail.end());
    // The blue frame comes last, so once it is shown, the frame under test has been looked at.
    m_fake->queueFrames("video0", {frame, jpegFrame(blue)});

    Session session(enumerate().at(0).id);
    QVERIFY(session.started);
    QVERIFY(QTest::qWaitFor([&] { return m_fake->framesHandedOut("video0") == 2; }, 20000));
    QTRY_VERIFY_WITH_TIMEOUT(near(session.pull().pixel(10, 10), qRgb(0, 0, 255), 24), 20000);
    // A shown frame makes two images; a dropped one leaves only the blue.
    QCOMPARE(session.events.images.load(), shown ? 2 : 1);
}

void TestV4l2Backend::controlsWithTheirOwnRanges()
{
    FakeV4l2::Device scope = camera(V4L2_PIX_FMT_YUYV, 64, 48);
    // Saturation is reported but disabled, and the device has no contrast control.
    scope.controls = {control(V4L2_CID_HUE, -180, 180, 10),
                      control(V4L2_CID_SATURATION, 0, 200, 64, V4L2_CTRL_FLAG_DISABLED),
                      control(V4L2_CID_BRIGHTNESS, -64, 64, -3)}; // no contrast at all
    m_fake->plug(scope);
    Session session(enumerate().at(0).id);
    QVERIFY(session.handle);

    int minimum = 0, maximum = 0, defaultValue = 0;
    QCOMPARE(
        Lyracam_range_Param(session.handle, LYRACAM_PARAM_HUE, &minimum, &maximum, &defaultValue),
        0);
    QCOMPARE(QVector<int>({minimum, maximum, defaultValue}), QVector<int>({-180, 180, 10}));
    QCOMPARE(Lyracam_range_Param(session.handle, LYRACAM_PARAM_BRIGHTNESS, &minimum, &maximum,
                                 &defaultValue),
             0);
    QCOMPARE(QVector<int>({minimum, maximum, defaultValue}), QVector<int>({-64, 64, -3}));
    // A disabled control has no range to offer, just as an absent one has none.
    QVERIFY(Lyracam_range_Param(session.handle, LYRACAM_PARAM_SATURATION, &minimum, &maximum,
                                &defaultValue) != 0);
    QVERIFY(Lyracam_range_Param(session.handle, LYRACAM_PARAM_CONTRAST, &minimum, &maximum,
                                &defaultValue) != 0);

    QCOMPARE(Lyracam_set_Param(session.handle, LYRACAM_PARAM_MODE, 1), 0);
    QCOMPARE(Lyracam_set_Param(session.handle, LYRACAM_PARAM_HUE, 45), 0);
    QCOMPARE(m_fake->controlValue("video0", V4L2_CID_HUE), 45);
    // Out-of-range values are clamped and the set still succeeds: 999 becomes 180, and -1000
    // becomes -64 below.
    QCOMPARE(Lyracam_set_Param(session.handle, LYRACAM_PARAM_HUE, 999), 0);
    QCOMPARE(m_fake->controlValue("video0", V4L2_CID_HUE), 180);
    QCOMPARE(Lyracam_set_Param(session.handle, LYRACAM_PARAM_BRIGHTNESS, -1000), 0);
    QCOMPARE(m_fake->controlValue("video0", V4L2_CID_BRIGHTNESS), -64);
    // Setting a disabled control fails and leaves its default of 64 in place.
    QVERIFY(Lyracam_set_Param(session.handle, LYRACAM_PARAM_SATURATION, 100) != 0);
    QCOMPARE(m_fake->controlValue("video0", V4L2_CID_SATURATION), 64);
    QVERIFY(Lyracam_set_Param(session.handle, LYRACAM_PARAM_CONTRAST, 5) != 0);
}

void TestV4l2Backend::controlsTakeTheNearestValue_data()
{
    using Rounding = FakeV4l2::Rounding;
    QTest::addColumn<Rounding>("rounding");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<QVector<int>>("before"); // set first
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("inForce");

    // A device that refuses values off its steps gets the step the kernel's core would make.
    const Rounding refuse = Rounding::Refuse;
    // Steps lie at multiples of 100 from 0; 1301 is 1 above 1300.
    QTest::newRow("nearest step below")
        << refuse << 0 << 2000 << 100 << QVector<int>() << 1301 << 1300;
    // 1350 lies exactly half way between 1300 and 1400 and goes up.
    QTest::newRow("half a step goes up")
        << refuse << 0 << 2000 << 100 << QVector<int>() << 1350 << 1400;
    // Steps lie at -2050 + 100k: 1250 and 1350; 1301 is 51 above 1250, more than half a step, so
    // 1350.
    QTest::newRow("steps counted from a negative minimum")
        << refuse << -2050 << 2050 << 100 << QVector<int>() << 1301 << 1350;
    // -1301 is 49 above -1350, less than half a step, so it rounds down to -1350.
    QTest::newRow("negative value")
        << refuse << -2050 << 2050 << 100 << QVector<int>() << -1301 << -1350;
    QTest::newRow("near the maximum")
        << refuse << 0 << 2000 << 100 << QVector<int>() << 1960 << 2000;
    // Steps reach 1300 and the next would be 1400; the maximum 1350 is off the steps and the
    // device refuses it, so 1300.
    QTest::newRow("maximum off the steps, refused")
        << refuse << 0 << 1350 << 100 << QVector<int>() << 1350 << 1300;
    QTest::newRow("above the range")
        << refuse << 0 << 2000 << 100 << QVector<int>() << 99999 << 2000;
    QTest::newRow("below the range")
        << refuse << -2050 << 2050 << 100 << QVector<int>() << -99999 << -2050;
    // Steps are -1000, -700, -400 and -100; -500 is 100 from -400 and 200 from -700.
    QTest::newRow("negative maximum")
        << refuse << -1000 << -100 << 300 << QVector<int>() << -500 << -400;
    QTest::newRow("step 1") << refuse << -180 << 180 << 1 << QVector<int>() << 101 << 101;
    // Steps of 2 from INT_MIN are the even numbers, and INT_MAX is odd, so the last step is
    // INT_MAX - 1; finding it must not overflow.
    QTest::newRow("the whole 32-bit range, refused")
        << refuse << int(INT_MIN) << int(INT_MAX) << 2 << QVector<int>() << int(INT_MAX)
        << int(INT_MAX) - 1;

    // Asked again, or asked for a value that rounds to the one in force, a control stays where it
    // is: only the program knows whether the child asked for a move.
    QTest::newRow("the same value twice")
        << refuse << 0 << 100 << 7 << QVector<int>{50} << 50 << 49;
    QTest::newRow("one up rounds back")
        << refuse << 0 << 2000 << 100 << QVector<int>{1300} << 1301 << 1300;
    QTest::newRow("one down rounds back")
        << refuse << 0 << 2000 << 100 << QVector<int>{1300} << 1299 << 1300;
    // 1720 is 20 above 1700, so it moves to the step below.
    QTest::newRow("far up") << refuse << 0 << 2000 << 100 << QVector<int>{1300} << 1720 << 1700;

    // A device that rounds itself has the last word, the UVC driver taking a maximum off the
    // steps and the kernel's core not.
    const Rounding uvc = Rounding::Uvc;
    const Rounding core = Rounding::Core;
    // Steps are 1 + 16k, the last below 255 being 241; the UVC driver takes 255 itself.
    QTest::newRow("uvc: maximum off the steps")
        << uvc << 1 << 255 << 16 << QVector<int>() << 255 << 255;
    // 250 is 9 above 241, more than half of 16, so the next step, 257, is clamped to 255.
    QTest::newRow("uvc: nearest is the maximum")
        << uvc << 1 << 255 << 16 << QVector<int>() << 250 << 255;
    // 248 is 7 above 241, less than half a step, so 241.
    QTest::newRow("uvc: nearest is the last step")
        << uvc << 1 << 255 << 16 << QVector<int>() << 248 << 241;
    QTest::newRow("uvc: below the range") << uvc << 1 << 255 << 16 << QVector<int>{241} << -5 << 1;
    QTest::newRow("uvc: the whole 32-bit range") << uvc << int(INT_MIN) << int(INT_MAX) << 2
                                                 << QVector<int>() << int(INT_MAX) << int(INT_MAX);
    // The core takes 255 as the maximum and then down to a whole number of steps, which is 241.
    QTest::newRow("core: maximum off the steps")
        << core << 1 << 255 << 16 << QVector<int>() << 255 << 241;
    // -13 lies between the steps -15 and -10 (steps of 5 from -100) and is nearest -15.
    QTest::newRow("core: negative range")
        << core << -100 << 100 << 5 << QVector<int>() << -13 << -15;
}

// A control that moves in steps takes the value nearest to the one asked, as the device rounds it
// or, where it refuses values off its steps, as the driver does; the driver reports that one as the
// value in force.
void TestV4l2Backend::controlsTakeTheNearestValue()
{
    QFETCH(FakeV4l2::Rounding, rounding);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(QVector<int>, before);
    QFETCH(int, set);
    QFETCH(int, inForce);

    FakeV4l2::Device scope = camera(V4L2_PIX_FMT_YUYV, 64, 48);
    // The default is the minimum, so the value in force before any set is known.
    scope.controls = {control(V4L2_CID_HUE, minimum, maximum, minimum)};
    scope.controls[0].step = step;
    scope.controls[0].rounding = rounding;
    m_fake->plug(scope);
    Session session(enumerate().at(0).id);
    QVERIFY(session.handle);

    for (int value : before)
        QCOMPARE(Lyracam_set_Param(session.handle, LYRACAM_PARAM_HUE, value), 0);
    QCOMPARE(Lyracam_set_Param(session.handle, LYRACAM_PARAM_HUE, set), 0);
    QCOMPARE(m_fake->controlValue("video0", V4L2_CID_HUE), inForce);
    int value = 0;
    QCOMPARE(Lyracam_get_Param(session.handle, LYRACAM_PARAM_HUE, &value), 0);
    QCOMPARE(value, inForce);
    // Each value set is read back from the device once, and that answer serves.
    QCOMPARE(m_fake->controlReads("video0"), before.size() + 1);
    // The device never holds a value outside its range.
    for (int taken : m_fake->controlSets("video0", V4L2_CID_HUE))
        QVERIFY2(taken >= minimum && taken <= maximum, qPrintable(QString::number(taken)));
    QVERIFY(Lyracam_get_Param(session.handle, LYRACAM_PARAM_CONTRAST, &value) != 0);
}

// A driver that hands back the value as asked from the set, while the device took another: the
// value the device works with is the one in force.
void TestV4l2Backend::valueInForceIsTheDevicesOwn()
{
    FakeV4l2::Device scope = camera(V4L2_PIX_FMT_YUYV, 64, 48);
    // Steps of 16 from 1 give 129 and 145; 136 is 7 above 129, so the device takes 129 while the
    // driver echoes 136.
    scope.controls = {control(V4L2_CID_CONTRAST, 1, 255, 129)};
    scope.controls[0].step = 16;
    scope.controls[0].rounding = FakeV4l2::Rounding::Uvc;
    scope.controls[0].echoesAsked = true;
    m_fake->plug(scope);
    Session session(enumerate().at(0).id);
    QVERIFY(session.handle);

    QCOMPARE(Lyracam_set_Param(session.handle, LYRACAM_PARAM_CONTRAST, 136), 0);
    int value = 0;
    QCOMPARE(Lyracam_get_Param(session.handle, LYRACAM_PARAM_CONTRAST, &value), 0);
    // 129, not 136: the value in force comes from the device, not from what the set handed back.
    QCOMPARE(value, 129);
    QCOMPARE(m_fake->controlValue("video0", V4L2_CID_CONTRAST), 129);
}

void TestV4l2Backend::unplugMidStream()
{
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 64, 48));
    // An endless frame keeps the stream running until the unplug.
    m_fake->setEndless("video0", yuyvFrame(64, 48, [](int x, int) {
                           return YuyvPixel{uint8_t(x * 3), 128, 128};
                       }));
    Session session(enumerate().at(0).id);
    QVERIFY(session.started);
    QVERIFY(session.waitImages(3));

    m_fake->unplug("video0");
    QVERIFY(QTest::qWaitFor([&] { return session.events.gone == 1; }, 20000));
    // No picture from now on, and nothing waits on the dead device.
    const int images = session.events.images;
    QVERIFY(session.pull().isNull());
    // Setting a parameter and changing the size both fail on the unplugged device rather than
    // waiting on it.
    QVERIFY(Lyracam_set_Param(session.handle, LYRACAM_PARAM_HUE, 3) != 0);
    QVERIFY(Lyracam_set_eSize(session.handle, 0) != 0);
    QCOMPARE(session.events.images.load(), images);
    session.close();
    // Nothing is reported after Lyracam_Close has returned.
    QCOMPARE(session.events.late.load(), 0);
    // `gone` is reported once, neither repeated nor reported again by closing.
    QCOMPARE(session.events.gone.load(), 1);
    checkClean();
}

void TestV4l2Backend::queueErrorsDoNotEndTheStream_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("times");
    QTest::newRow("transfer error") << EIO << 1;
    // Three failed frames in a row show that the stream keeps recovering after a restart.
    QTest::newRow("transfer error again after the restart") << EIO << 3;
    QTest::newRow("broken pipe") << EPIPE << 1;
    QTest::newRow("no longer streaming") << EINVAL << 1;
    // EAGAIN once the error is reported: there is nothing to take, yet that still must not end the
    // stream.
    QTest::newRow("error reported, nothing to take") << EAGAIN << 1;
}

void TestV4l2Backend::queueErrorsDoNotEndTheStream()
{
    // A camera still plugged in whose queue fails: the picture carries on after it.
    QFETCH(int, error);
    QFETCH(int, times);
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 16, 8));
    auto grey = [](uint8_t level) {
        return yuyvFrame(16, 8, [=](int, int) { return YuyvPixel{level, 128, 128}; });
    };
    FakeV4l2::Frame failure;
    failure.queueError = error;
    std::vector<FakeV4l2::Frame> frames{grey(40)};
    // `times` failing frames sit between a dark grey frame and a light one.
    frames.insert(frames.end(), size_t(times), failure);
    frames.push_back(grey(170));
    m_fake->queueFrames("video0", frames);

    Session session(enumerate().at(0).id);
    QVERIFY(session.started);
    QVERIFY(QTest::qWaitFor([&] { return session.events.images >= 2; }, 20000));
    // The light frame after the failures is the one shown.
    QCOMPARE(session.pull().pixel(3, 3), qRgb(170, 170, 170));
    QCOMPARE(session.events.gone.load(), 0);
    // Each failing frame counts as handed out, so the total is times + 2.
    QCOMPARE(m_fake->framesHandedOut("video0"), times + 2);

    // Unplugging still ends it, once.
    m_fake->unplug("video0");
    QVERIFY(QTest::qWaitFor([&] { return session.events.gone == 1; }, 20000));
    session.close();
    QCOMPARE(session.events.gone.load(), 1);
    checkClean();
}

void TestV4l2Backend::unplugSeenByEnumeration()
{
    // The device file goes before the stream notices anything: the enumeration that follows
    // ends the stream at once.
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 64, 48));
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 64, 48, "video2", "1-3"));
    m_fake->setEndless("video0", yuyvFrame(64, 48, [](int, int) {
                           return YuyvPixel{90, 128, 128};
                       }));
    Session session(enumerate().at(0).id);
    QVERIFY(session.waitImages(1));
    // The node can no longer be opened, as after its device file went, though its sysfs entry
    // remains.
    m_fake->setOpenError("video0", ENODEV);
    // The sysfs entry stays but the node cannot be asked what it is: it is no camera now.
    QCOMPARE(int(enumerate().size()), 1);
    QVERIFY(QTest::qWaitFor([&] { return session.events.gone == 1; }, 20000));
    QVERIFY(session.pull().isNull());
    session.close();
    QCOMPARE(session.events.late.load(), 0);
    checkClean();
}

void TestV4l2Backend::nodeNotOpenableYet_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("permissions not yet set") << EACCES;
    QTest::newRow("busy") << EBUSY;
}

void TestV4l2Backend::nodeNotOpenableYet()
{
    QFETCH(int, error);
    const FakeV4l2::Device scope = camera(V4L2_PIX_FMT_YUYV, 64, 48);
    m_fake->plug(scope);
    m_fake->plug(metadataOf(scope, "video1"));
    m_fake->setOpenError("video0", error);
    // The metadata node is refused too, so any attempt to probe it would fail in the same way.
    m_fake->setOpenError("video1", error);

    // Listed (the metadata node is not), so the program tries it, and the opening fails cleanly.
    std::vector<LyracamDevice> found = enumerate();
    QCOMPARE(int(found.size()), 1);
    // The failed open returns null and, as checked next, leaves no descriptor or mapping behind.
    QCOMPARE(Lyracam_Open(found[0].id), nullptr);
    checkClean();

    // Once it can be opened, the next enumeration and opening succeed.
    m_fake->setOpenError("video0", 0);
    m_fake->setOpenError("video1", 0);
    found = enumerate();
    QCOMPARE(int(found.size()), 1);
    m_fake->setEndless("video0", yuyvFrame(64, 48, [](int, int) {
                           return YuyvPixel{90, 128, 128};
                       }));
    Session session(found[0].id);
    QVERIFY(session.started);
    QVERIFY(session.waitImages(1));
}

void TestV4l2Backend::interruptedCallsAreRetried()
{
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 64, 48));
    m_fake->setEndless("video0", yuyvFrame(64, 48, [](int, int) {
                           return YuyvPixel{90, 128, 128};
                       }));
    // These interrupts are used up by the enumeration's probe, which must retry each one.
    m_fake->interrupt(FakeV4l2::Call::Open, 2);
    m_fake->interrupt(FakeV4l2::Call::Ioctl, 3);
    const std::vector<LyracamDevice> found = enumerate();
    QCOMPARE(int(found.size()), 1);
    m_fake->interrupt(FakeV4l2::Call::Open, 1);
    m_fake->interrupt(FakeV4l2::Call::Ioctl, 5);
    // Poll interrupts hit the streaming thread; the stream must carry on through them.
    m_fake->interrupt(FakeV4l2::Call::Poll, 3);
    Session session(found[0].id);
    QVERIFY(session.started);
    QVERIFY(session.waitImages(2));
    QCOMPARE(session.pull().pixel(0, 0), qRgb(90, 90, 90));
    // Every interrupt was used and retried, so the stream neither failed nor reported the device
    // gone.
    QCOMPARE(m_fake->interruptsLeft(), 0);
    QCOMPARE(session.events.gone.load(), 0);
}

// A close() that a signal interrupts has released the descriptor; closing it again would close
// nothing, or a descriptor another thread has just been given.
void TestV4l2Backend::interruptedCloseIsNotRetried()
{
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 64, 48));
    m_fake->setEndless("video0", yuyvFrame(64, 48, [](int, int) {
                           return YuyvPixel{90, 128, 128};
                       }));
    // The probe's close is interrupted: the descriptor must count as released, and closing it
    // again would show as a fault.
    m_fake->interrupt(FakeV4l2::Call::Close, 1);
    const std::vector<LyracamDevice> found = enumerate(); // the probe opens and closes the node
    QCOMPARE(int(found.size()), 1);
    QCOMPARE(m_fake->interruptsLeft(), 0);
    checkClean();

    Session session(found[0].id);
    QVERIFY(session.started);
    QVERIFY(session.waitImages(1));
    // The session's own close is interrupted this time, with the same outcome checked.
    m_fake->interrupt(FakeV4l2::Call::Close, 1);
    session.close();
    QCOMPARE(m_fake->interruptsLeft(), 0);
    checkClean();
}

void TestV4l2Backend::openCloseCyclesWithFramesFlowing()
{
    m_fake->plug(camera(V4L2_PIX_FMT_YUYV, 64, 48));
    m_fake->setEndless("video0", yuyvFrame(64, 48, [](int x, int y) {
                           return YuyvPixel{uint8_t(16 + x + y), 128, 128};
                       }));
    const QByteArray id = idOf(enumerate().at(0));
    int late = 0;
    // 200 cycles, each with frames flowing, to catch a callback arriving after a close or a leak
    // that builds up.
    for (int i = 0; i < 200; ++i) {
        Session session(id.constData());
        QVERIFY(session.started);
        QVERIFY(session.waitImages(1));
        // The level is 16 + x + y, so pixel (0, 0) must be 16.
        QCOMPARE(session.pull().pixel(0, 0), qRgb(16, 16, 16));
        session.close();
        late += session.events.late;
    }
    QCOMPARE(late, 0);
    checkClean();
}

QTEST_GUILESS_MAIN(TestV4l2Backend)
#include "tst_v4l2backend.moc"
