/*
 * Checks the window size, UI scale, window position and scaled lengths that the geometry helpers
 * derive from screen extents, using table-driven Qt tests. Each data row gives either a list of
 * screens with a title bar height, or an available rectangle with a window size, together with the
 * expected result. The length test sets the global uiScale for one WRT call and restores it
 * afterwards.
 */
#include "uiscale.h"
#include "windowgeometry.h"

#include <QtTest>

Q_DECLARE_METATYPE(QVector<ScreenExtent>)

class TestWindowGeometry : public QObject
{
    Q_OBJECT
private slots:
    void sizeAndScale_data();
    void sizeAndScale();
    void position_data();
    void position();
    void scaledLengths_data();
    void scaledLengths();
};

// Builds one screen from its full size followed by its available size, in that order.
static ScreenExtent screen(int w, int h, int aw, int ah)
{
    return {QSize(w, h), QSize(aw, ah)};
}

void TestWindowGeometry::sizeAndScale_data()
{
    QTest::addColumn<QVector<ScreenExtent>>("screens");
    QTest::addColumn<int>("titleBar");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<float>("scale");

    // With no screen at all, the expected result is an empty size at scale 1.
    QTest::newRow("no screen") << QVector<ScreenExtent>{} << 30 << QSize(0, 0) << 1.0f;
    // The narrower screen decides: 1280 wide gives 1280 × 9 / 16 = 720 high and a scale of 1280 /
    // 1920 = 2/3.
    QTest::newRow("one small screen decides")
        << QVector<ScreenExtent>{screen(1920, 1080, 1920, 1040), screen(1280, 1024, 1280, 984)}
        << 30 << QSize(1280, 720) << 2.0f / 3.0f;
    // An area under 1080 high is expected to give 1280 x 720 at 2/3, even though it is 3000 wide
    // and has no title bar.
    QTest::newRow("too low") << QVector<ScreenExtent>{screen(3000, 1000, 3000, 1000)} << 0
                             << QSize(1280, 720) << 2.0f / 3.0f;
    // 1400 available minus the 30 of the title bar leaves 1370; 1370 × 16 / 9 = 2435.6 is kept as
    // 2435, and the scale is 1370 / 1080.
    QTest::newRow("wide area keeps the height")
        << QVector<ScreenExtent>{screen(2560, 1440, 2560, 1400)} << 30 << QSize(2435, 1370)
        << float(1370 / 1080.0);
    // The full 1920 x 1080 counts as large enough, but the size comes from the 1040 available:
    // 1010 after the title bar, 1010 × 16 / 9 = 1795.6 kept as 1795, and the scale is 1010 / 1080
    // = 0.9351852.
    QTest::newRow("full size picks the branch, available size the result")
        << QVector<ScreenExtent>{screen(1920, 1080, 1920, 1040)} << 30 << QSize(1795, 1010)
        << 0.9351852f;
    // An available 1920 x 1160 is taller than 16:9, so the width holds at 1920 and the height
    // becomes 1920 × 9 / 16 = 1080, at scale 1.
    QTest::newRow("tall area keeps the width")
        << QVector<ScreenExtent>{screen(1920, 1200, 1920, 1160)} << 30 << QSize(1920, 1080) << 1.0f;
    QTest::newRow("exactly 1920 x 1080 is large enough")
        << QVector<ScreenExtent>{screen(1920, 1080, 1920, 1080)} << 0 << QSize(1920, 1080) << 1.0f;
    // Equal widths: the first screen's available width counts; the height comes from the other.
    QTest::newRow("first of equal widths wins")
        << QVector<ScreenExtent>{screen(2560, 1600, 2300, 1560), screen(2560, 1440, 2500, 1400)}
        << 0 << QSize(2300, 1293) << float(2300 / 1920.0);
}

void TestWindowGeometry::sizeAndScale()
{
    QFETCH(QVector<ScreenExtent>, screens);
    QFETCH(int, titleBar);
    QFETCH(QSize, size);
    QFETCH(float, scale);

    const WindowGeometry g = windowGeometryFor(screens, titleBar);
    QCOMPARE(g.size, size);
    QCOMPARE(g.scale, scale);
}

void TestWindowGeometry::position_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("expected");

    // (1920 − 1795) / 2 = 62.5 is kept as 62, and y is the top of the area.
    QTest::newRow("centred, top of area")
        << QRect(0, 40, 1920, 1040) << QSize(1795, 1010) << QPoint(62, 40);
    QTest::newRow("area offset") << QRect(1920, 0, 2560, 1400) << QSize(2435, 1370)
                                 << QPoint(1920 + 62, 0);
    // (1280 − 1283) / 2 = −1.5 becomes −1, so x is 100 − 1 = 99.
    QTest::newRow("wider than the area rounds toward zero")
        << QRect(100, 0, 1280, 1024) << QSize(1283, 720) << QPoint(99, 0);
}

void TestWindowGeometry::position()
{
    QFETCH(QRect, available);
    QFETCH(QSize, window);
    QFETCH(QPoint, expected);
    QCOMPARE(windowPositionFor(available, window), expected);
}

void TestWindowGeometry::scaledLengths_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected");

    QTest::newRow("1.0 keeps 225") << 1.0f << 225 << 225;
    QTest::newRow("2/3 of 225") << 2.0f / 3.0f << 225 << 150;
    // 80 × 2/3 = 53.3 is expected as 53.
    QTest::newRow("2/3 of 80") << 2.0f / 3.0f << 80 << 53;
    QTest::newRow("2/3 of 15") << 2.0f / 3.0f << 15 << 10;
    QTest::newRow("2/3 of 6") << 2.0f / 3.0f << 6 << 4;
}

void TestWindowGeometry::scaledLengths()
{
    QFETCH(float, scale);
    QFETCH(int, length);
    QFETCH(int, expected);
    QCOMPARE(uiScale, 1.0f); // nothing has stored a scale yet
    uiScale = scale;
    const int scaled = WRT(length);
    // The scale is restored before comparing because a failing QCOMPARE returns at once; otherwise
    // the scale would stay set and the check at the start of the next row would fail.
    uiScale = 1.0f;
    QCOMPARE(scaled, expected);
}

QTEST_GUILESS_MAIN(TestWindowGeometry)
#include "tst_windowgeometry.moc"
