/*
 * Tests the camera driver wrapper against simulated cameras described in a text file that
 * SimCameras writes and activates before each test. Each test writes device lines, calls
 * LuCameraDriver::enumDevices through the enumerate helper into a fixed array of
 * LYRACAM_MAX_DEVICES records, and checks the records, the ids and names read back from them, or
 * the entry points called directly on an opened handle. Some tests go on to open a LuCamera on a
 * listed record and check the parameters it reads and sets and the settings group it writes. The
 * settings store is cleared in init so no group left by one test is seen by the next.
 */
#include "lucamera.h"
#include "lucameradriver.h"
#include "simcameras.h"

#include <QLibrary>
#include <QSettings>
#include <QtTest>

#include <climits>
#include <cstring>

class TestCameraDriver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void resolvesEveryEntryPoint();
    void demoListsOneSupportedMicroscope();
    void noSimulationListsNothing();
    void fileIsReadAtEveryEnumeration();
    void reportedCountIsBounded_data();
    void reportedCountIsBounded();
    void textsFillingTheirFieldsStayInside();
    void simulationStreamsNoPictureBeyondTheLimit();
    void simulatedParametersInSteps();

private:
    // Every test enumerates through the one driver instance, and each call rereads whatever the
    // simulation file holds at that moment, as fileIsReadAtEveryEnumeration checks.
    static int enumerate(LyracamDevice *devices)
    {
        return LuCameraDriver::instance().enumDevices(devices);
    }

    // Holds the simulation file and its activation; initTestCase fails the whole run if it could
    // not be set up.
    SimCameras m_sim;
};

void TestCameraDriver::initTestCase()
{
    QVERIFY(m_sim.isValid());
}

void TestCameraDriver::init()
{
    // Reactivated and the settings cleared before every test, so the childGroups check in
    // textsFillingTheirFieldsStayInside sees only the group its own camera wrote.
    m_sim.activate();
    QSettings("Corvantis", "Veltrano").clear();
}

void TestCameraDriver::resolvesEveryEntryPoint()
{
    const LuCameraDriver &d = LuCameraDriver::instance();
    QVERIFY(d.library);
    QVERIFY(d.library->isLoaded());
    // The library must be the one beside the test executable, not one found elsewhere on the
    // search path.
    QCOMPARE(QFileInfo(d.library->fileName()).absolutePath(),
             QCoreApplication::applicationDirPath());
    // Nineteen entry points; any single null one fails the test.
    const void *points[] = {
        reinterpret_cast<const void *>(d.Lyracam_set_Filter),
        reinterpret_cast<const void *>(d.Lyracam_get_Option),
        reinterpret_cast<const void *>(d.Lyracam_set_Option),
        reinterpret_cast<const void *>(d.Lyracam_Enum),
        reinterpret_cast<const void *>(d.Lyracam_Open),
        reinterpret_cast<const void *>(d.Lyracam_Close),
        reinterpret_cast<const void *>(d.Lyracam_get_Resolutions),
        reinterpret_cast<const void *>(d.Lyracam_set_eSize),
        reinterpret_cast<const void *>(d.Lyracam_get_eSize),
        reinterpret_cast<const void *>(d.Lyracam_set_Size),
        reinterpret_cast<const void *>(d.Lyracam_get_Size),
        reinterpret_cast<const void *>(d.Lyracam_Start_StreamPushMode),
        reinterpret_cast<const void *>(d.Lyracam_Start_StreamPullMode),
        reinterpret_cast<const void *>(d.Lyracam_Stop_Stream),
        reinterpret_cast<const void *>(d.Lyracam_PullImage),
        reinterpret_cast<const void *>(d.Lyracam_Snap),
        reinterpret_cast<const void *>(d.Lyracam_range_Param),
        reinterpret_cast<const void *>(d.Lyracam_get_Param),
        reinterpret_cast<const void *>(d.Lyracam_set_Param),
    };
    for (const void *point : points)
        QVERIFY(point);
    // instance() must hand back the same object on every call.
    QCOMPARE(&LuCameraDriver::instance(), &d);
}

void TestCameraDriver::demoListsOneSupportedMicroscope()
{
    // With the demo setting the driver lists exactly one camera, with these model ids, a non-empty
    // id and a fixed name.
    qputenv("LYRACAM_SIM", "demo");
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    const int count = enumerate(devices);

    QCOMPARE(count, 1);
    QCOMPARE(devices[0].firstModelId, quint16(0x1B17));
    QCOMPARE(devices[0].secondModelId, quint16(0x6689));
    QVERIFY(!LuCameraDriver::deviceId(devices[0]).isEmpty());
    QCOMPARE(LuCameraDriver::deviceName(devices[0]), QString("Demo Microscope"));
}

void TestCameraDriver::noSimulationListsNothing()
{
    // Without the variable the driver lists nothing, even though init activated the simulation.
    qunsetenv("LYRACAM_SIM");
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    QCOMPARE(enumerate(devices), 0);
}

void TestCameraDriver::fileIsReadAtEveryEnumeration()
{
    // Covers a comment line, a blank line, a quoted name with a space, and model ids given as two
    // hex words split at the colon, e.g. 1234:5678 into 0x1234 and 0x5678.
    m_sim.write("# three cameras\n"
                "device id=a name=\"First One\" model=1234:5678\n"
                "device id=b name=Second model=0C45:6366\n"
                "\n"
                "device id=c name=Third model=AA47:210A\n");
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    QCOMPARE(enumerate(devices), 3);
    QCOMPARE(LuCameraDriver::deviceId(devices[0]), QByteArray("a"));
    QCOMPARE(LuCameraDriver::deviceName(devices[0]), QString("First One"));
    QCOMPARE(devices[0].firstModelId, quint16(0x1234));
    QCOMPARE(devices[0].secondModelId, quint16(0x5678));
    QCOMPARE(LuCameraDriver::deviceId(devices[1]), QByteArray("b"));
    QCOMPARE(devices[1].firstModelId, quint16(0x0C45));
    QCOMPARE(LuCameraDriver::deviceId(devices[2]), QByteArray("c"));
    QCOMPARE(devices[2].secondModelId, quint16(0x210A));

    // One line now gives one device at the next enumeration; nothing is kept from the first read.
    m_sim.write("device id=z name=Later\n");
    QCOMPARE(enumerate(devices), 1);
    QCOMPARE(LuCameraDriver::deviceId(devices[0]), QByteArray("z"));

    // With the file gone the count is zero rather than the last list.
    QVERIFY(QFile::remove(m_sim.path()));
    QCOMPARE(enumerate(devices), 0);
}

void TestCameraDriver::reportedCountIsBounded_data()
{
    QTest::addColumn<int>("listed");
    QTest::addColumn<QByteArray>("countLine");
    QTest::addColumn<int>("expected");

    // The expected cap is 16 records: 20 listed lines stop at 16, a claimed 40 or 17 is cut to 16
    // even when fewer lines exist, and a negative count, read as an error, yields 0.
    QTest::newRow("more cameras than records") << 20 << QByteArray() << 16;
    QTest::newRow("driver claims 40") << 3 << QByteArray("enum-count=40") << 16;
    QTest::newRow("driver claims 17") << 17 << QByteArray("enum-count=17") << 16;
    QTest::newRow("driver reports an error") << 2 << QByteArray("enum-count=-3") << 0;
}

void TestCameraDriver::reportedCountIsBounded()
{
    QFETCH(int, listed);
    QFETCH(QByteArray, countLine);
    QFETCH(int, expected);
    // An empty countLine leaves a blank first line, which is skipped like the blank line in
    // fileIsReadAtEveryEnumeration.
    QByteArray text = countLine + "\n";
    for (int i = 0; i < listed; ++i)
        text += "device id=cam" + QByteArray::number(i) + "\n";
    m_sim.write(text);

    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    QCOMPARE(enumerate(devices), expected);
}

void TestCameraDriver::textsFillingTheirFieldsStayInside()
{
    // A 64-byte id plus extra text: the id field ends with no terminating zero, yet deviceId must
    // return exactly those 64 bytes, so reading is bounded by the field size.
    const QByteArray id(64, 'i');
    // 69 ASCII letters, then a two-byte UTF-8 character, then tail, so the name overflows its
    // field mid-character.
    const QString name = QString(69, QChar('n')) + QString::fromUtf8("\xc3\xa9") + "tail";
    m_sim.write("device id=" + id + "extra name=\"" + name.toUtf8() + "\" size=32x24 fps=50\n");
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    QCOMPARE(enumerate(devices), 1);
    QVERIFY(std::memchr(devices[0].id, 0, sizeof devices[0].id) == nullptr);
    QVERIFY(std::memchr(devices[0].name, 0, sizeof devices[0].name) == nullptr);
    QCOMPARE(LuCameraDriver::deviceId(devices[0]), id);
    // The name field ends inside a two-byte character.
    const QString shortName = LuCameraDriver::deviceName(devices[0]);
    // The partial character must not drag the tail in; only the 69 letters are sure to survive.
    QVERIFY(shortName.startsWith(QString(69, QChar('n'))));
    QVERIFY(!shortName.contains("tail"));

    // The full-length id still opens the camera, and the name read within its field is the group.
    LuCamera camera(devices[0]);
    // 0 is a successful open here; the no-driver test expects 1.
    QCOMPARE(camera.open(), 0);
    camera.close();
    QSettings settings("Corvantis", "Veltrano");
    QCOMPARE(settings.childGroups(), QStringList({shortName}));
}

// 48 megapixels, more than the program opens once the picture is saved: the simulated camera
// refuses to stream it, as a real one is never asked for it.
void TestCameraDriver::simulationStreamsNoPictureBeyondTheLimit()
{
    const LuCameraDriver &d = LuCameraDriver::instance();
    m_sim.write("device id=big size=8000x6000\n");
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    QCOMPARE(enumerate(devices), 1);
    LyracamHandle handle = d.Lyracam_Open(devices[0].id);
    QVERIFY(handle);
    // The guard closes the handle even when the check below fails and returns early from the test.
    const auto close = qScopeGuard([&] { d.Lyracam_Close(handle); });
    const LyracamEventCallback ignore = [](unsigned, unsigned, long, void *) {};
    // 8000 × 6000 is 48,000,000 pixels; a nonzero return from starting the stream is the refusal.
    QVERIFY(d.Lyracam_Start_StreamPullMode(handle, ignore, nullptr) != 0);
}

// A simulated camera given ranges of its own, as a camera whose controls move in steps: each value
// set takes the nearest value of the range, a maximum off the steps included; a faulty range line
// leaves the parameter as it was.
void TestCameraDriver::simulatedParametersInSteps()
{
    const LuCameraDriver &d = LuCameraDriver::instance();
    // Contrast 1:255:16:129 gives steps 1, 17, …, 241 plus the off-step maximum 255; hue spans the
    // whole int range; saturation steps by 7; brightness 9:1 has its minimum above its maximum and
    // is the faulty line.
    m_sim.write("device id=st range-contrast=1:255:16:129 range-hue=-2147483648:2147483647:1:0 "
                "range-saturation=0:100:7:50 range-brightness=9:1:1:5\n");
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    QCOMPARE(enumerate(devices), 1);
    LuCamera camera(devices[0]);
    QCOMPARE(camera.open(), 0);
    const LuCameraParam &hue = camera.params[LuParamHue];
    // The full int range must come through unchanged, with no overflow at either end.
    QCOMPARE(QVector<int>({hue.minimum, hue.maximum}), QVector<int>({INT_MIN, INT_MAX}));
    const LuCameraParam &bright = camera.params[LuParamBrightness];
    // The faulty brightness range is ignored, leaving -100 to 100 with default 0.
    QCOMPARE(QVector<int>({bright.minimum, bright.maximum, bright.defaultValue}),
             QVector<int>({-100, 100, 0}));
    // Opened at the step nearest to the default.
    QCOMPARE(camera.params[LuParamSaturation].value, 49);

    // Reads the value the driver holds, not the one LuCamera caches, so each check sees what was
    // really set.
    const auto inForce = [&](int id) {
        int value = 0;
        d.Lyracam_get_Param(camera.handle, id, &value);
        return value;
    };
    // 250 is 9 above step 241 and 5 below the maximum 255, so 255 wins; 247 is 6 from 241 and 8
    // from 255, so 241 wins.
    camera.onContrastChanged(250);
    QCOMPARE(inForce(LYRACAM_PARAM_CONTRAST), 255);
    camera.onContrastChanged(247);
    QCOMPARE(inForce(LYRACAM_PARAM_CONTRAST), 241);
    // INT_MIN with step 1 must come back unchanged, so the rounding does not overflow at the
    // bottom of the range.
    camera.onHueChanged(INT_MIN);
    QCOMPARE(inForce(LYRACAM_PARAM_HUE), INT_MIN);
    camera.close();
}

QTEST_MAIN(TestCameraDriver)
#include "tst_cameradriver.moc"
