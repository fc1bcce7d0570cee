// The simulated microscope's picture: the red orientation row only when the device line asks.

#include "simconfig.h"
#include "simscene.h"

#include <QtTest>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Whether the picture's top row (the last one in memory) is pure red.
bool topRowRed(const lyracam::SimDevice &device)
{
    // Each row holds three bytes per pixel, rounded up to a multiple of 4: 64 pixels make 192
    // bytes, already a multiple, while 10 would make 30, rounded to 32.
    const int width = 64, height = 48, rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> picture(size_t(rowBytes) * height, 0);
    lyracam::SimScene scene(width, height, device.orientationMarker);
    // The four adjustments go in the order hue, saturation, brightness, contrast, the order the
    // adjustment test below passes them in.
    scene.render(1.0, {0, 100, 0, 100}, picture.data(), rowBytes);
    // The top row is the last one in memory, so it starts (48 - 1) x 192 = 9024 bytes in.
    const unsigned char *top = picture.data() + size_t(height - 1) * rowBytes;
    for (int x = 0; x < width; ++x) {
        // Every pixel must be exactly 255, 0, 0, so a single other pixel in the row makes the
        // answer false.
        if (top[x * 3] != 255 || top[x * 3 + 1] != 0 || top[x * 3 + 2] != 0)
            return false;
    }
    return true;
}

} // namespace

class TestSimScene : public QObject
{
    Q_OBJECT
private slots:
    void markerOnlyWhenAskedFor_data();
    void markerOnlyWhenAskedFor();
    void demoHasNoMarker();
    void anyAdjustmentRenders_data();
    void anyAdjustmentRenders();
};

void TestSimScene::markerOnlyWhenAskedFor_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("red");
    QTest::newRow("plain") << QByteArray("device id=a size=64x48") << false;
    QTest::newRow("asked for") << QByteArray("device id=a size=64x48 orientation-marker") << true;
}

void TestSimScene::markerOnlyWhenAskedFor()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, red);
    // A single device line is parsed; the flag the parser sets and the picture rendered from it
    // must agree.
    const lyracam::SimConfig config = lyracam::SimConfig::parse(line.toStdString());
    QCOMPARE(int(config.devices.size()), 1);
    QCOMPARE(config.devices[0].orientationMarker, red);
    QCOMPARE(topRowRed(config.devices[0]), red);
}

void TestSimScene::demoHasNoMarker()
{
    // The variable is unset straight after it is read, so it cannot reach a later test in the same
    // process.
    qputenv("LYRACAM_SIM", "demo");
    const lyracam::SimConfig config = lyracam::SimConfig::fromEnvironment();
    qunsetenv("LYRACAM_SIM");
    QCOMPARE(int(config.devices.size()), 1);
    QVERIFY(!topRowRed(config.devices[0]));
}

void TestSimScene::anyAdjustmentRenders_data()
{
    QTest::addColumn<int>("hue");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<bool>("lit");
    // At the extremes the sums must not wrap: the largest values light some byte, and the smallest
    // leave every byte 0.
    QTest::newRow("largest") << INT_MAX << INT_MAX << INT_MAX << INT_MAX << true;
    QTest::newRow("smallest") << INT_MIN << INT_MIN << INT_MIN << INT_MIN << false;
    QTest::newRow("saturation only") << 0 << INT_MAX << 0 << 100 << true;
}

// A simulated camera may be given any 32-bit range for its parameters; the picture takes the
// strongest effect there is rather than numbers that overflow.
void TestSimScene::anyAdjustmentRenders()
{
    QFETCH(int, hue);
    QFETCH(int, saturation);
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(bool, lit);
    const int width = 64, height = 48, rowBytes = (width * 3 + 3) / 4 * 4;
    // The buffer starts all zero, so `lit` says whether rendering wrote any non-zero byte; the
    // marker is off, so only the adjustments decide.
    std::vector<unsigned char> picture(size_t(rowBytes) * height, 0);
    lyracam::SimScene(width, height, false)
        .render(1.0, {hue, saturation, brightness, contrast}, picture.data(), rowBytes);
    QCOMPARE(std::any_of(picture.begin(), picture.end(), [](unsigned char c) { return c != 0; }),
             lit);
}

QTEST_GUILESS_MAIN(TestSimScene)
#include "tst_simscene.moc"
