// The simulated microscope's picture: the red orientation row only when the device line asks.

#include "simconfig.h"
#include "simscene.h"

#include <QtTest>

#include <vector>

namespace {

// Whether the picture's top row (the last one in memory) is pure red.
bool topRowRed(const lyracam::SimDevice &device)
{
    const int width = 64, height = 48, rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> picture(size_t(rowBytes) * height, 0);
    lyracam::SimScene scene(width, height, device.orientationMarker);
    scene.render(1.0, {0, 100, 0, 100}, picture.data(), rowBytes);
    const unsigned char *top = picture.data() + size_t(height - 1) * rowBytes;
    for (int x = 0; x < width; ++x) {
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
    const lyracam::SimConfig config = lyracam::SimConfig::parse(line.toStdString());
    QCOMPARE(int(config.devices.size()), 1);
    QCOMPARE(config.devices[0].orientationMarker, red);
    QCOMPARE(topRowRed(config.devices[0]), red);
}

void TestSimScene::demoHasNoMarker()
{
    qputenv("LYRACAM_SIM", "demo");
    const lyracam::SimConfig config = lyracam::SimConfig::fromEnvironment();
    qunsetenv("LYRACAM_SIM");
    QCOMPARE(int(config.devices.size()), 1);
    QVERIFY(!topRowRed(config.devices[0]));
}

QTEST_GUILESS_MAIN(TestSimScene)
#include "tst_simscene.moc"
