/*
 * Tests LuCamera against the simulated driver: each case plugs a camera by rewriting the device
 * file through SimCameras, builds an LuCamera from the enumerated record, opens and closes it, and
 * checks the driver's call log, the params table and what landed in the settings store. init
 * re-points the driver at the device file, clears the store and starts a fresh log before every
 * case, so each log comparison starts empty. The helpers read and write the store directly, call
 * the event slot by name and keep the newest frame. FifoWatch puts a FIFO in place of a settings
 * file. Some cases fork a child, or swap one driver function pointer and restore it on exit.
 */
#include "lucamera.h"
#include "lucameradriver.h"
#include "simcameras.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A settings object on the same two names as storedValues and storeValue, so the tests see the
// same store the camera writes to.
QSettings store()
{
    return QSettings("Corvantis", "Veltrano");
}

using Values = QMap<QString, qint64>;

// Every key of a camera's group with its number.
Values storedValues(const QString &group)
{
    // A fresh settings object for each call, so every read goes through the store after the camera
    // has closed.
    QSettings settings("Corvantis", "Veltrano");
    settings.beginGroup(group);
    Values values;
    // childKeys lists only the keys directly under the group; toLongLong turns a value that is not
    // a number into 0.
    for (const QString &key : settings.childKeys())
        values.insert(key, settings.value(key).toLongLong());
    return values;
}

void storeValue(const QString &group, const QString &key, qint64 value)
{
    QSettings settings("Corvantis", "Veltrano");
    settings.beginGroup(group);
    // The value reaches the file when the QSettings object is destroyed at the end of this scope,
    // before the camera under test reads the store.
    settings.setValue(key, value);
}

bool callEvent(LuCamera &camera, uint nEvent)
{
    // Invokes the camera's onLyracamEvent slot by name, synchronously on this thread, with the
    // event number and zero for the other two arguments; the result is false when no invokable
    // method matches that signature.
    return QMetaObject::invokeMethod(&camera, "onLyracamEvent", Qt::DirectConnection,
                                     Q_ARG(uint, nEvent), Q_ARG(uint, 0u), Q_ARG(long, 0L));
}

// Keeps a copy of the newest live frame, turned so that its first line is the top of the picture.
class FrameCatcher : public QObject
{
public:
    explicit FrameCatcher(LuCamera *camera)
    {
        // The catcher is the connection's context, so the lambda stops running once the catcher is
        // destroyed, even while the camera lives on.
        connect(camera, &LuCamera::eventImage, this, [this, camera](void *data, int w, int h) {
            // Records whether the signal handed over the camera's own frame buffer rather than a
            // copy; framesArriveWholeAndUpright checks this.
            sameBuffer = data == camera->frameBuffer.get();
            // The QImage only wraps the driver's bytes, with LYRACAM_ROW_BYTES(w) as the stride;
            // mirrored returns a deep copy, so the kept image stays valid after the buffer is
            // refilled.
            image = QImage(static_cast<const uchar *>(data), w, h, LYRACAM_ROW_BYTES(w),
                           QImage::Format_RGB888)
                        .mirrored(false, true);
            ++count;
        });
    }

    // Waits for `frames` more frames; false if they do not come.
    bool waitFrames(int frames)
    {
        // The target is fixed from the count at the call, so frames already caught do not count;
        // qWaitFor keeps the event loop running, which delivers the queued eventImage signals, for
        // up to 20 s.
        const int target = count + frames;
        return QTest::qWaitFor([&] { return count >= target; }, 20000);
    }

    QImage image;
    int count = 0;
    bool sameBuffer = false;
};

// Mean red, green and blue below the marked top row.
QVector<double> meanColor(const QImage &image)
{
    // Sums bytes 0, 1 and 2 of each RGB888 pixel (red, green, blue) from row 1 down; row 0 is
    // skipped because the orientation marker may be drawn there.
    QVector<double> sum(3, 0.0);
    for (int y = 1; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            for (int k = 0; k < 3; ++k)
                sum[k] += line[x * 3 + k];
        }
    }
    for (double &s : sum)
        s /= double(image.width()) * (image.height() - 1);
    return sum;
}

double meanLevel(const QImage &image)
{
    const QVector<double> c = meanColor(image);
    // The plain mean of the three channel means, used to compare overall brightness.
    return (c[0] + c[1] + c[2]) / 3;
}

bool isGrey(const QImage &image)
{
    // True only when every pixel below row 0 has equal red, green and blue, so a single coloured
    // pixel makes it false.
    for (int y = 1; y < image.height(); ++y) {
        const uchar *p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 3) {
            if (p[0] != p[1] || p[1] != p[2])
                return false;
        }
    }
    return true;
}

// A FIFO in place of a file, with a writer waiting on it. Should anyone open it for reading, the
// writer's open returns; it notes that and closes at once, so the reader finds an empty file
// instead of waiting for good. A second name of the FIFO wakes the writer at the end, even when
// the first has been given to another file meanwhile.
class FifoWatch
{
public:
    // Removes a stale second name first so link can succeed, then makes the FIFO and its hard
    // link; if either step fails, made stays false and no writer thread is started.
    explicit FifoWatch(const QString &path)
        : m_path(QFile::encodeName(path)), m_link(m_path + ".watch")
    {
        ::unlink(m_link.constData());
        if (mkfifo(m_path.constData(), 0600) != 0 || ::link(m_path, m_link) != 0)
            return;
        m_made = true;
        // Each open for writing blocks until someone opens the FIFO for reading; the writer closes
        // at once, so that reader sees end of file instead of waiting.
        m_writer = std::thread([this] {
            for (;;) {
                const int fd = ::open(m_link.constData(), O_WRONLY | O_CLOEXEC);
                // Read after open returns, so the wake-up that release causes ends the loop
                // instead of being counted as a reader.
                const bool releasing = m_releasing;
                if (fd >= 0)
                    ::close(fd);
                // An error opening the link also ends the thread, so it never spins on a failing
                // open.
                if (releasing || fd < 0)
                    return;
                // Only reads by the code under test get here, because release sets the flag before
                // it opens.
                ++m_opened;
            }
        });
    }
    // Stops the writer first; the FIFO's path is removed only if it still names the FIFO, so a
    // file the code under test put there is left alone.
    ~FifoWatch()
    {
        release();
        if (isStillThere())
            ::unlink(m_path.constData());
        ::unlink(m_link.constData());
    }

    bool made() const { return m_made; }
    // Nothing was put in the FIFO's place.
    bool isStillThere() const
    {
        struct stat fifo, link;
        // lstat does not follow a link, so a symlink or a new file at the path gives a different
        // inode or device and the result is false.
        return ::lstat(m_path.constData(), &fifo) == 0 && ::lstat(m_link.constData(), &link) == 0 &&
               fifo.st_ino == link.st_ino && fifo.st_dev == link.st_dev;
    }
    // How often it was opened for reading; the writer stops here.
    int timesOpened()
    {
        // Joining the writer first makes the count final, because no open after this call can be
        // counted.
        release();
        return m_opened;
    }

private:
    void release()
    {
        // Not joinable when the constructor failed or release already ran, so later calls, and the
        // one in the destructor, do nothing.
        if (!m_writer.joinable())
            return;
        // Set before the wake-up open, so the writer sees it as soon as its own open returns.
        m_releasing = true;
        // A non-blocking read open succeeds at once and lets the blocked writer's open complete;
        // the descriptor stays open until the join, so the writer's open has a reader to meet.
        const int fd = ::open(m_link.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
    }

    QByteArray m_path;
    QByteArray m_link;
    bool m_made = false;
    // Both flags are shared with the writer thread, hence atomic.
    std::atomic<bool> m_releasing{false};
    std::atomic<int> m_opened{0};
    std::thread m_writer;
};

} // namespace

class TestCamera : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void onlyOfferedParametersTravel();
    void firstUseStoresDefaults();
    void storedValueKeepsLow32Bits_data();
    void storedValueKeepsLow32Bits();
    void valueSlotsFollowAvailability();
    void hostileStoredValues_data();
    void hostileStoredValues();
    void settingsFileIsAFolder();
    void settingsFileIsAFifo_data();
    void settingsFileIsAFifo();
    void settingsFileLinksToNothing_data();
    void settingsFileLinksToNothing();
    void settingsLockIsNoFile_data();
    void settingsLockIsNoFile();
    void settingsFileTooLarge_data();
    void settingsFileTooLarge();
    void faultyRanges_data();
    void faultyRanges();

    void failedOpening_data();
    void failedOpening();
    void failedStreamClosesOnceAndStoresNothing();
    void closingTwiceIsHarmless();

    void otherEventsPullNothing_data();
    void otherEventsPullNothing();
    void faultyPullPassesNothing_data();
    void faultyPullPassesNothing();
    void framesArriveWholeAndUpright_data();
    void framesArriveWholeAndUpright();
    void adjustmentsShowInThePicture();

    void unpluggedCameraClosesCleanly();
    void deletingAnOpenCameraStopsTheDriver();
    void noCallbackAfterClose();

private:
    // One simulated driver for the whole run: its temporary folder and device file live as long as
    // the test object.
    SimCameras m_sim;
};

void TestCamera::initTestCase()
{
    // Every case needs the temporary folder and the loaded driver library.
    QVERIFY(m_sim.isValid());
    QVERIFY(LuCameraDriver::instance().library->isLoaded());
}

void TestCamera::init()
{
    // Points LYRACAM_SIM at this run's device file again before each case.
    m_sim.activate();
    // Clearing the store means each case starts with no remembered values; several cases check
    // that nothing at all was written.
    store().clear();
    SimCameras::beginLog();
}

void TestCamera::onlyOfferedParametersTravel()
{
    // The device offers only hue and contrast.
    const LyracamDevice device =
        m_sim.plug("device id=hc name=\"Two Knob Scope\" params=hue,contrast fps=50");
    // Saturation and brightness are stored although the camera does not offer them; the close at
    // the end must leave them as they are.
    storeValue("Two Knob Scope", "Hue", 25);
    storeValue("Two Knob Scope", "Saturation", 9);
    storeValue("Two Knob Scope", "Brightness", 11);
    // The log restarts after plugging, so the comparison below holds only what open asked of the
    // driver.
    SimCameras::beginLog();

    LuCamera camera(device);
    QCOMPARE(camera.open(), 0);
    QVERIFY(camera.handle);
    // Each value sent is read back, so what the camera works with is known from the start.
    const QStringList opening = {
        "Open hc",        "set_eSize 0",     "get_Size",       "Start_StreamPullMode",
        "range_Param 13", "range_Param 15",  "range_Param 16", "range_Param 17",
        "set_Param 1 1",  "set_Param 13 25", "get_Param 13",   "set_Param 17 100",
        "get_Param 17"};
    // After opening, sizing and starting the stream, all four ranges are asked (driver ids 13, 15,
    // 16 and 17 for hue, saturation, brightness and contrast) and parameter 1 is set; then only
    // the offered hue and contrast are set and read back, contrast with its default 100 because
    // nothing was stored for it.
    QCOMPARE(SimCameras::requests(), opening);

    // Every entry but hue and contrast, up to 33, must stay all zero and unavailable.
    for (int entry = 0; entry < 33; ++entry) {
        const LuCameraParam &p = camera.params[size_t(entry)];
        if (entry == LuParamHue || entry == LuParamContrast)
            continue;
        QVERIFY2(!p.available && !p.minimum && !p.maximum && !p.defaultValue && !p.value,
                 qPrintable(QString::number(entry)));
    }
    const LuCameraParam hue = camera.params[LuParamHue];
    QVERIFY(hue.available);
    QCOMPARE(hue.minimum, -180);
    QCOMPARE(hue.maximum, 180);
    QCOMPARE(hue.defaultValue, 0);
    QCOMPARE(hue.value, 25);
    QVERIFY(camera.params[LuParamContrast].available);
    QCOMPARE(camera.params[LuParamContrast].value, 100);

    camera.close();
    // Close sends Close and the driver reports Closed, with nothing in between.
    QCOMPARE(SimCameras::requests().mid(opening.size()), QStringList({"Close", "Closed"}));
    // Only the offered values are written; saturation 9 and brightness 11 remain from before.
    QCOMPARE(storedValues("Two Knob Scope"),
             Values({{"Brightness", 11}, {"Contrast", 100}, {"Hue", 25}, {"Saturation", 9}}));
}

void TestCamera::firstUseStoresDefaults()
{
    LuCamera camera(m_sim.plug("device id=new name=\"Fresh Scope\" fps=50"));
    QCOMPARE(camera.open(), 0);
    // With no stored group, each value in force is the driver's default.
    QCOMPARE(camera.params[LuParamHue].value, 0);
    QCOMPARE(camera.params[LuParamSaturation].value, 100);
    QCOMPARE(camera.params[LuParamBrightness].value, 0);
    QCOMPARE(camera.params[LuParamContrast].value, 100);
    // Nothing is written while the camera is open; the defaults go into the store only on close.
    QVERIFY(storedValues("Fresh Scope").isEmpty());

    camera.close();
    QCOMPARE(storedValues("Fresh Scope"),
             Values({{"Brightness", 0}, {"Contrast", 100}, {"Hue", 0}, {"Saturation", 100}}));
}

void TestCamera::storedValueKeepsLow32Bits_data()
{
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("inForce");

    // Only the low 32 bits are sent: 2^32 + 5 becomes 5, and -2^32 - 7 becomes -7.
    QTest::newRow("2^32 + 5") << (Q_INT64_C(1) << 32) + 5 << 5 << 5;
    QTest::newRow("-2^32 - 7") << -(Q_INT64_C(1) << 32) - 7 << -7 << -7;
    // Outside the driver's range (-180 to 180): given as it is, the driver clamps, and the value it
    // works with is the camera's from then on.
    QTest::newRow("2^31") << (Q_INT64_C(1) << 31) << int(INT_MIN) << -180;
    QTest::newRow("-1") << Q_INT64_C(-1) << -1 << -1;
    // 500 is sent as it is and clamped to the top of the range, 180.
    QTest::newRow("500") << Q_INT64_C(500) << 500 << 180;
}

void TestCamera::storedValueKeepsLow32Bits()
{
    QFETCH(qint64, stored);
    QFETCH(int, value);
    QFETCH(int, inForce);
    const LyracamDevice device = m_sim.plug("device id=big name=Wide fps=50");
    // Stored before the log restarts, so the log holds only what open did.
    storeValue("Wide", "Hue", stored);
    SimCameras::beginLog();

    LuCamera camera(device);
    QCOMPARE(camera.open(), 0);
    // Driver id 13 is hue.
    QVERIFY(SimCameras::calls("set_Param").contains(QString("set_Param 13 %1").arg(value)));
    QCOMPARE(camera.params[LuParamHue].value, inForce);
    camera.close();
    // Close writes back the value the driver is using, which replaces the stored out-of-range
    // number.
    QCOMPARE(storedValues("Wide").value("Hue"), qint64(inForce));
}

void TestCamera::valueSlotsFollowAvailability()
{
    LuCamera camera(m_sim.plug("device id=hc name=Knobs params=hue,contrast fps=50"));
    // Before open the slot changes nothing, not even the cached value.
    camera.onHueChanged(5);
    QCOMPARE(camera.params[LuParamHue].value, 0);

    QCOMPARE(camera.open(), 0);
    SimCameras::beginLog();
    camera.onHueChanged(40);
    camera.onSaturationChanged(70);
    camera.onBrightChanged(3);
    camera.onContrastChanged(150);
    // Only the offered parameters reach the driver; the saturation and brightness slots send
    // nothing.
    QCOMPARE(SimCameras::calls("set_Param"), QStringList({"set_Param 13 40", "set_Param 17 150"}));
    QCOMPARE(camera.params[LuParamHue].value, 40);
    // Values that are not offered stay at 0 in the table.
    QCOMPARE(camera.params[LuParamSaturation].value, 0);
    QCOMPARE(camera.params[LuParamBrightness].value, 0);

    camera.close();
    // The store was cleared by init, so only the two offered values are written.
    QCOMPARE(storedValues("Knobs"), Values({{"Contrast", 150}, {"Hue", 40}}));

    SimCameras::beginLog();
    // After close, the slot neither calls the driver nor changes the cached value.
    camera.onContrastChanged(10);
    QVERIFY(SimCameras::log().isEmpty());
    QCOMPARE(camera.params[LuParamContrast].value, 150);
}

void TestCamera::hostileStoredValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("inForce");

    // Saturation and contrast: 0 to 200, default 100; hue: -180 to 180, default 0.
    QTest::newRow("words") << "Saturation" << QVariant("lots") << 100 << 100;
    QTest::newRow("NaN text") << "Contrast" << QVariant("nan") << 100 << 100;
    QTest::newRow("infinity text") << "Contrast" << QVariant("inf") << 100 << 100;
    QTest::newRow("empty") << "Saturation" << QVariant("") << 100 << 100;
    QTest::newRow("beyond 64 bits")
        << "Contrast" << QVariant("99999999999999999999999") << 100 << 100;
    QTest::newRow("list") << "Saturation" << QVariant(QStringList{"1", "2"}) << 100 << 100;
    QTest::newRow("real number text") << "Contrast" << QVariant("12.5") << 100 << 100;
    // Whole numbers outside the range are given as they are; the driver clamps.
    QTest::newRow("negative") << "Saturation" << QVariant("-50") << -50 << 0;
    QTest::newRow("above the range") << "Contrast" << QVariant("100000") << 100000 << 200;
    QTest::newRow("lowest 32-bit number")
        << "Hue" << QVariant("-2147483648") << int(INT_MIN) << -180;
    // Spaces around a whole number are accepted, and 25 is sent.
    QTest::newRow("spaces") << "Hue" << QVariant(" 25 ") << 25 << 25;
    // Real numbers of a type the store keeps with their type.
    QTest::newRow("real NaN") << "Contrast" << QVariant(std::numeric_limits<float>::quiet_NaN())
                              << 100 << 100;
    QTest::newRow("real infinity")
        << "Saturation" << QVariant(std::numeric_limits<float>::infinity()) << 100 << 100;
    QTest::newRow("huge real") << "Saturation" << QVariant(-1e30f) << 100 << 100;
    // A stored real within range is rounded, 12.75 to 13.
    QTest::newRow("real in range") << "Saturation" << QVariant(12.75f) << 13 << 13;
}

void TestCamera::hostileStoredValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, value);
    QFETCH(int, inForce);
    const LyracamDevice device = m_sim.plug("device id=hs name=Hostile fps=50");
    // Written as a raw QVariant, so a float keeps its type in the store instead of becoming text.
    store().setValue("Hostile/" + key, stored);
    const LuCameraParamEntry entries[] = {LuParamHue, LuParamSaturation, LuParamBrightness,
                                          LuParamContrast};
    const QStringList keys = {"Hue", "Saturation", "Brightness", "Contrast"};
    const int driverIds[] = {13, 15, 16, 17};
    SimCameras::beginLog();

    LuCamera camera(device);
    QCOMPARE(camera.open(), 0);
    // The key picks the matching table entry and driver id, for example Contrast gives index 3 and
    // id 17.
    const int index = keys.indexOf(key);
    QVERIFY(index >= 0);
    const LuCameraParam &param = camera.params[size_t(entries[index])];
    QVERIFY(SimCameras::calls("set_Param")
                .contains(QString("set_Param %1 %2").arg(driverIds[index]).arg(value)));
    QCOMPARE(param.value, inForce);

    camera.close();
    // What close writes back is the value in force, not the stored entry.
    QCOMPARE(storedValues("Hostile").value(key), qint64(inForce));
}

void TestCamera::settingsFileIsAFolder()
{
    const LyracamDevice device = m_sim.plug("device id=fo name=Folder fps=50");
    // The path of the store's own file, which is replaced by a folder of that name.
    const QString path = store().fileName();
    QFile::remove(path);
    QVERIFY(QDir().mkpath(path));

    LuCamera camera(device);
    // Opening still succeeds; the store reads as empty, so saturation is the default 100.
    QCOMPARE(camera.open(), 0);
    QCOMPARE(camera.params[LuParamSaturation].value, 100);
    camera.onSaturationChanged(70);
    camera.close();
    // Close does not replace the folder; it is removed afterwards so later cases have a store
    // again.
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QDir(path).removeRecursively());
}

void TestCamera::settingsFileIsAFifo_data()
{
    QTest::addColumn<QString>("path");
    const QFileInfo file(store().fileName());
    // One row for the program's own file, one for the file beside its folder carrying the folder's
    // name plus .conf.
    QTest::newRow("the program's file") << file.absoluteFilePath();
    QTest::newRow("the organization's file") << file.absolutePath() + ".conf";
}

// Once the camera page opens, the settings store is read: a FIFO in place of one of its files
// would hold the program for good. The store reads as empty, and the FIFO stays.
void TestCamera::settingsFileIsAFifo()
{
    QFETCH(QString, path);
    const LyracamDevice device = m_sim.plug("device id=pf name=Piped fps=50");
    // The folder may not exist yet in a cleared store.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile::remove(path);
    // The FIFO stands in place of the settings file for the rest of the case.
    FifoWatch fifo(path);
    QVERIFY(fifo.made());

    LuCamera camera(device);
    QCOMPARE(camera.open(), 0);
    QCOMPARE(camera.params[LuParamSaturation].value, 100);
    camera.onSaturationChanged(70);
    camera.close();
    // Nothing opened the FIFO for reading: the store never tried to read it.
    QCOMPARE(fifo.timesOpened(), 0);
    // The FIFO was not replaced by a regular file on close.
    QVERIFY(fifo.isStillThere());
}

void TestCamera::settingsFileLinksToNothing_data()
{
    QTest::addColumn<QString>("path");
    const QFileInfo file(store().fileName());
    QTest::newRow("the program's file") << file.absoluteFilePath();
    QTest::newRow("the organization's file") << file.absolutePath() + ".conf";
}

// A settings file kept elsewhere behind a link, where nothing is yet, is read as empty and then
// written where the link points; the values are there for the next run, and the link stays.
void TestCamera::settingsFileLinksToNothing()
{
    QFETCH(QString, path);
    const LyracamDevice device = m_sim.plug("device id=dl name=Dangling fps=50");
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile::remove(path);
    // The link's target sits beside it and is removed first, so the link leads nowhere.
    const QString target = QFileInfo(path).absolutePath() + "/kept-elsewhere.conf";
    QFile::remove(target);
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), name.constData()), 0);
    // Removes the link and whatever was written through it, even when a check fails early.
    auto removeLink = qScopeGuard([&] {
        ::unlink(name.constData());
        QFile::remove(target);
    });

    {
        LuCamera camera(device);
        QCOMPARE(camera.open(), 0);
        camera.onSaturationChanged(70);
        camera.close();
    }
    // The value was written to the file behind the link.
    QCOMPARE(storedValues("Dangling").value("Saturation"), qint64(70));
    LuCamera camera(device);
    QCOMPARE(camera.open(), 0);
    // A second camera reads back what the first one stored.
    QCOMPARE(camera.params[LuParamSaturation].value, 70);
    camera.close();
    // Close wrote through the link without replacing it with a regular file.
    QVERIFY(QFileInfo(path).isSymLink());
}

void TestCamera::settingsLockIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("beside");
    // Each row names what stands at the lock's path; beside, when given, names what stands at the
    // lock's removal lock.
    QTest::newRow("a FIFO") << "fifo" << QString();
    QTest::newRow("a folder") << "folder" << QString();
    QTest::newRow("a link that leads nowhere") << "link" << QString();
    // A lock whose holder is gone is removed under a lock of its own, opened as the first one is.
    QTest::newRow("a FIFO where a lock left behind is removed") << "left"
                                                                << "fifo";
}

// Leaving the camera page writes the settings under the store's lock file, which the store opens
// to read (a FIFO holds it there) or tries to remove until it can (a folder never goes). With
// either in the lock's place the store is left alone for the run: it reads as empty and is not
// written. The camera runs in a child process, so that a store that hangs fails the test instead
// of holding it.
void TestCamera::settingsLockIsNoFile()
{
    // Saturation 150 is stored first; it must still be there at the end, which shows the store was
    // not written.
    QFETCH(QString, kind);
    QFETCH(QString, beside);
    storeValue("Locked", "Saturation", 150);
    // The lock file sits beside the store's file, with .lock added to its name.
    const QString lock = store().fileName() + ".lock";
    const QByteArray lockName = QFile::encodeName(lock);
    const QByteArray removalLockName = lockName + ".rmlock";
    // Each name may be a file, a FIFO, a link or a folder, so both unlink and rmdir are tried; the
    // one that does not fit just fails.
    auto removeLock = qScopeGuard([&] {
        for (const QByteArray &name : {lockName, removalLockName}) {
            ::unlink(name.constData());
            ::rmdir(name.constData());
        }
    });
    // Creates the given kind of thing at the given name and reports success.
    const auto make = [](const QString &kind, const QByteArray &name) {
        if (kind == "fifo")
            return mkfifo(name.constData(), 0600) == 0;
        if (kind == "folder")
            return QDir().mkpath(QFile::decodeName(name));
        if (kind == "link")
            return ::symlink("/nonexistent/veltrano-lock", name.constData()) == 0;
        // A lock of a run that has ended: no process has this number.
        QFile file(QFile::decodeName(name));
        // Three lines: a process number, a program name and this machine's host name.
        return file.open(QIODevice::WriteOnly) &&
               file.write("2147483646\nveltrano\n" + QSysInfo::machineHostName().toUtf8() + "\n") >
                   0;
    };
    QVERIFY(make(kind, lockName));
    // Only the left row also puts a FIFO at the removal lock.
    if (!beside.isEmpty())
        QVERIFY(make(beside, removalLockName));
    const LyracamDevice device = m_sim.plug("device id=lk name=Locked fps=50");

#if defined(__SANITIZE_THREAD__)
    // The camera starts its frame thread in the child, which the thread sanitizer does not allow
    // after a fork; the address build runs this case.
    QSKIP("no threads in a forked child under the thread sanitizer");
#endif
    // The camera runs in a child so a hang on the lock can be killed instead of stalling the test
    // process.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        LuCamera camera(device);
        const bool remembersNothing =
            camera.open() == 0 && camera.params[LuParamSaturation].value == 100;
        camera.onSaturationChanged(70);
        camera.close();
        // _exit leaves out atexit handlers and static destructors in the child, so it ends without
        // running the parent's cleanup.
        _exit(remembersNothing ? 0 : 1);
    }
    int status = 0;
    // Polls without blocking, for up to 20 s, while the event loop keeps running.
    const bool ended =
        QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000);
    // On a timeout the child is killed and reaped, so no zombie is left.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    QVERIFY2(ended, "closing the camera hangs on the settings lock");
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(storedValues("Locked").value("Saturation"), qint64(150));
    struct stat info;
    // lstat inspects the lock itself and does not follow a link.
    QCOMPARE(::lstat(lockName.constData(), &info), 0);
    const mode_t type = info.st_mode & S_IFMT;
    // Whatever stood at the lock is still of the same type; for the left row the old lock file
    // remains a regular file.
    QCOMPARE(type, kind == "fifo"     ? S_IFIFO
                   : kind == "folder" ? S_IFDIR
                   : kind == "link"   ? S_IFLNK
                                      : S_IFREG);
}

void TestCamera::settingsFileTooLarge_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("hue");

    // At the limit the file is read and hue is 25; one byte more and it reads as absent, so hue is
    // the default 0.
    QTest::newRow("at the limit") << LuCamera::maxSettingsBytes << 25;
    QTest::newRow("beyond the limit") << LuCamera::maxSettingsBytes + 1 << 0;
}

// A settings file far larger than the program writes would take its whole size in memory and
// more; beyond the limit it reads as absent and stays as it is.
void TestCamera::settingsFileTooLarge()
{
    QFETCH(qint64, size);
    QFETCH(int, hue);
    const LyracamDevice device = m_sim.plug("device id=lf name=Large fps=50");
    const QString path = store().fileName();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // A real group and key at the start of the file.
    const QByteArray head = "[Large]\nHue=25\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(head), qint64(head.size()));
        QVERIFY(file.resize(size)); // the rest a hole of zero bytes
    }

    LuCamera camera(device);
    QCOMPARE(camera.open(), 0);
    QCOMPARE(camera.params[LuParamHue].value, hue);
    camera.onHueChanged(40);
    camera.close();
    // Beyond the limit, close did not write: the size and the first bytes are as they were.
    if (size > LuCamera::maxSettingsBytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), size);
        QCOMPARE(file.read(head.size()), head);
    } else {
        // At the limit the file is read and written normally, so the new hue 40 is stored.
        QCOMPARE(storedValues("Large").value("Hue"), qint64(40));
    }
    // Removes the oversized file so later cases find an ordinary store.
    QFile::remove(path);
}

namespace {

// Ranges a faulty driver might report: hue, saturation, brightness, contrast as minimum, maximum
// and default, handed out in place of the simulation's own.
struct FaultyRanges
{
    // The driver's own range function, kept so the guard in faultyRanges can put it back.
    static int (*real)(LyracamHandle, int, int *, int *, int *);
    // Twelve numbers: minimum, maximum and default for hue, saturation, brightness and contrast in
    // that order.
    static QVector<int> table;

    // Maps driver ids 13, 15, 16 and 17 to rows 0 to 3; id 16, for example, reads table[6],
    // table[7] and table[8]. Any other id returns -1 and leaves the outputs untouched.
    static int range(LyracamHandle, int id, int *minimum, int *maximum, int *defaultValue)
    {
        const int ids[] = {13, 15, 16, 17};
        for (int i = 0; i < 4; ++i) {
            if (ids[i] == id) {
                *minimum = table[i * 3];
                *maximum = table[i * 3 + 1];
                *defaultValue = table[i * 3 + 2];
                return 0;
            }
        }
        return -1;
    }
};
int (*FaultyRanges::real)(LyracamHandle, int, int *, int *, int *) = nullptr;
QVector<int> FaultyRanges::table;

} // namespace

void TestCamera::faultyRanges_data()
{
    QTest::addColumn<QVector<int>>("ranges");
    // Hue, saturation, brightness, contrast after opening: available, minimum, maximum, default,
    // value in force; the stored hue is 25 and the rest are missing. The simulation itself takes
    // hue from -180 to 180 and the others from 0 or -100 to 200 or 100.
    QTest::addColumn<QVector<int>>("expected");

    // Hue with minimum 180 above maximum -180 is marked unavailable and left all zero; the three
    // sound ranges come through with their defaults in force.
    QTest::newRow("minimum above maximum")
        << QVector<int>{180, -180, 0, 0, 200, 100, -100, 100, 0, 0, 200, 100}
        << QVector<int>{0, 0,    0,   0, 0, 1, 0, 200, 100, 100,
                        1, -100, 100, 0, 0, 1, 0, 200, 100, 100};
    // Defaults outside the reported range are kept as reported and sent; the value in force is
    // what the simulation makes of them with its own ranges: saturation 300 becomes 200,
    // brightness -101 becomes -100, and contrast 5 is accepted.
    QTest::newRow("default outside the range")
        << QVector<int>{-180, 180, 0, 0, 200, 300, -100, 100, -101, 10, 200, 5}
        << QVector<int>{1, -180, 180, 0,    25,   1, 0,  200, 300, 200,
                        1, -100, 100, -101, -100, 1, 10, 200, 5,   5};
    // A range of the single value 30 still counts; the stored hue 25 is sent and the simulation
    // accepts it.
    QTest::newRow("a single value")
        << QVector<int>{30, 30, 30, 0, 200, 100, -100, 100, 0, 0, 200, 100}
        << QVector<int>{1, 30,   30,  30, 25, 1, 0, 200, 100, 100,
                        1, -100, 100, 0,  0,  1, 0, 200, 100, 100};
}

void TestCamera::faultyRanges()
{
    QFETCH(QVector<int>, ranges);
    QFETCH(QVector<int>, expected);
    const LyracamDevice device = m_sim.plug("device id=fr name=Ranges fps=50");
    storeValue("Ranges", "Hue", 25);

    LuCameraDriver &driver = LuCameraDriver::instance();
    // Only the range lookup is replaced; every other driver call stays real.
    FaultyRanges::real = driver.Lyracam_range_Param;
    FaultyRanges::table = ranges;
    driver.Lyracam_range_Param = &FaultyRanges::range;
    // Puts the real function back even when a QCOMPARE below returns early.
    const auto restore = qScopeGuard([&] { driver.Lyracam_range_Param = FaultyRanges::real; });

    LuCamera camera(device);
    QCOMPARE(camera.open(), 0);
    const LuCameraParamEntry entries[] = {LuParamHue, LuParamSaturation, LuParamBrightness,
                                          LuParamContrast};
    for (int i = 0; i < 4; ++i) {
        const LuCameraParam &p = camera.params[size_t(entries[i])];
        const QVector<int> got = {int(p.available), p.minimum, p.maximum, p.defaultValue, p.value};
        // Each parameter takes five numbers of the expected list, starting at i * 5.
        QCOMPARE(got, expected.mid(i * 5, 5));
    }
    camera.close();
    // Close writes all four keys, including the stored hue.
    QCOMPARE(storedValues("Ranges").keys(),
             QStringList({"Brightness", "Contrast", "Hue", "Saturation"}));
    // A parameter left out keeps what was stored for it.
    QCOMPARE(storedValues("Ranges").value("Hue"), qint64(expected[0] ? expected[4] : 25));
}

void TestCamera::failedOpening_data()
{
    QTest::addColumn<QByteArray>("switches");
    // How many Close calls the failed open makes: none when the device never opened, one when it
    // opened but its size was refused.
    QTest::addColumn<int>("closes");

    QTest::newRow("device does not open") << QByteArray("open-fails") << 0;
    QTest::newRow("zero width") << QByteArray("size=0x480") << 1;
    QTest::newRow("zero height") << QByteArray("size=640x0") << 1;
    QTest::newRow("negative width") << QByteArray("size=-640x480") << 1;
    QTest::newRow("negative height") << QByteArray("size=640x-480") << 1;
    // 48 megapixels: more than the program opens again once the picture is saved.
    QTest::newRow("beyond the picture limit") << QByteArray("size=8000x6000") << 1;
    QTest::newRow("beyond memory") << QByteArray("size=100000x100000") << 1;
    // The product of the two sides does not fit in an int.
    QTest::newRow("int overflow") << QByteArray("size=2147483647x2147483647") << 1;
}

void TestCamera::failedOpening()
{
    QFETCH(QByteArray, switches);
    QFETCH(int, closes);
    LuCamera camera(m_sim.plug("device id=bad name=Broken " + switches));
    SimCameras::beginLog();

    // Open returns 1 on failure and leaves no handle and no frame buffer.
    QCOMPARE(camera.open(), 1);
    QVERIFY(!camera.handle);
    QVERIFY(!camera.frameBuffer);
    // The stream is never started and no range is asked for.
    QVERIFY(SimCameras::calls("Start_StreamPullMode").isEmpty());
    QVERIFY(SimCameras::calls("range_Param").isEmpty());
    QCOMPARE(SimCameras::calls("Close").size(), closes);

    camera.close();
    // The later close adds no second Close.
    QCOMPARE(SimCameras::calls("Close").size(), closes);
    // A failed open writes nothing to the store.
    QVERIFY(store().allKeys().isEmpty());
}

void TestCamera::failedStreamClosesOnceAndStoresNothing()
{
    LuCamera camera(m_sim.plug("device id=ns name=Stuck stream-fails"));
    SimCameras::beginLog();

    QCOMPARE(camera.open(), 1);
    // Here the handle stays set after the failed open, and close is what releases it.
    QVERIFY(camera.handle);
    QVERIFY(SimCameras::calls("range_Param").isEmpty());
    camera.close();
    camera.close();
    QVERIFY(!camera.handle);
    QVERIFY(!camera.frameBuffer);
    // Of the two closes, only the first reaches the driver.
    QCOMPARE(SimCameras::calls("Close"), QStringList({"Close"}));
    QVERIFY(store().allKeys().isEmpty());
}

void TestCamera::closingTwiceIsHarmless()
{
    LuCamera camera(m_sim.plug("device id=twice name=Twice fps=50"));
    SimCameras::beginLog();
    // Closing a camera that was never opened makes no driver call.
    camera.close();
    QVERIFY(SimCameras::log().isEmpty());

    QCOMPARE(camera.open(), 0);
    camera.close();
    camera.close();
    QCOMPARE(SimCameras::calls("Close"), QStringList({"Close"}));
    QVERIFY(!camera.handle);
    QVERIFY(!camera.frameBuffer);
    // After close an image event still reaches the slot but pulls nothing.
    QVERIFY(callEvent(camera, LYRACAM_EVENT_IMAGE));
    QVERIFY(SimCameras::calls("PullImage").isEmpty());
}

void TestCamera::otherEventsPullNothing_data()
{
    QTest::addColumn<uint>("nEvent");
    // Event numbers other than LYRACAM_EVENT_IMAGE.
    QTest::newRow("0") << 0u;
    QTest::newRow("2") << 2u;
    QTest::newRow("7") << 7u;
}

void TestCamera::otherEventsPullNothing()
{
    QFETCH(uint, nEvent);
    LuCamera camera(m_sim.plug("device id=ev name=Events size=64x48 fps=50"));
    QCOMPARE(camera.open(), 0);
    FrameCatcher frames(&camera);
    // Streaming is running once the first frame arrives.
    QVERIFY(frames.waitFrames(1));

    // Called directly, with no event loop running, so only these calls can pull.
    QSignalSpy images(&camera, &LuCamera::eventImage);
    // The pull count before the direct call, as a baseline.
    const int pulls = SimCameras::calls("PullImage").size();
    QVERIFY(callEvent(camera, nEvent));
    QCOMPARE(SimCameras::calls("PullImage").size(), pulls);
    QCOMPARE(images.count(), 0);

    QVERIFY(callEvent(camera, LYRACAM_EVENT_IMAGE));
    // An image event pulls exactly once and emits one frame.
    QCOMPARE(SimCameras::calls("PullImage").size(), pulls + 1);
    QCOMPARE(images.count(), 1);
    camera.close();
}

void TestCamera::faultyPullPassesNothing_data()
{
    QTest::addColumn<QByteArray>("switches");
    // A pull that fails, or one that returns a size other than the opened 64 x 48.
    QTest::newRow("pull fails") << QByteArray("pull-fails");
    QTest::newRow("smaller size") << QByteArray("pull-size=32x24");
    QTest::newRow("larger size") << QByteArray("pull-size=1280x960");
    QTest::newRow("other width") << QByteArray("pull-size=63x48");
    QTest::newRow("zero size") << QByteArray("pull-size=0x0");
}

void TestCamera::faultyPullPassesNothing()
{
    QFETCH(QByteArray, switches);
    LuCamera camera(m_sim.plug("device id=fp name=Faulty size=64x48 fps=100 " + switches));
    QSignalSpy images(&camera, &LuCamera::eventImage);
    QCOMPARE(camera.open(), 0);
    SimCameras::beginLog();
    // Three or more pulls show the camera kept asking and rejected every result.
    QTRY_VERIFY_WITH_TIMEOUT(SimCameras::calls("PullImage").size() >= 3, 20000);
    camera.close();
    QCOMPARE(images.count(), 0);
}

void TestCamera::framesArriveWholeAndUpright_data()
{
    QTest::addColumn<int>("width");
    // Widths either side of 640, and the narrowest of 1, exercise different row lengths through
    // LYRACAM_ROW_BYTES.
    QTest::newRow("638") << 638;
    QTest::newRow("640") << 640;
    QTest::newRow("641") << 641;
    QTest::newRow("1") << 1;
}

void TestCamera::framesArriveWholeAndUpright()
{
    QFETCH(int, width);
    const int height = 120;
    // orientation-marker has the simulation paint the top row of the picture red.
    LuCamera camera(
        m_sim.plug(QString("device id=w name=Frames size=%1x%2 fps=100 orientation-marker")
                       .arg(width)
                       .arg(height)
                       .toUtf8()));
    QCOMPARE(camera.open(), 0);
    QCOMPARE(camera.frameWidth, width);
    QCOMPARE(camera.frameHeight, height);
    FrameCatcher frames(&camera);
    // Two frames, so the kept image comes from a running stream.
    QVERIFY(frames.waitFrames(2));
    camera.close();

    // The signal passed the camera's own buffer.
    QVERIFY(frames.sameBuffer);
    const QImage &image = frames.image;
    QCOMPARE(image.size(), QSize(width, height));
    // After the flip in FrameCatcher, row 0 is red only if the frame came in upright.
    for (int x = 0; x < width; ++x)
        QCOMPARE(image.pixel(x, 0), qRgb(255, 0, 0));
    for (int y = 1; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Every other pixel must be neither the marker's red nor black.
            const QRgb p = image.pixel(x, y);
            // The buffer starts zeroed, so a row the driver did not fill shows as black.
            QVERIFY2(p != qRgb(255, 0, 0) && p != qRgb(0, 0, 0),
                     qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
    }
}

void TestCamera::adjustmentsShowInThePicture()
{
    LuCamera camera(m_sim.plug("device id=adj name=Adjust size=160x120 fps=100"));
    QCOMPARE(camera.open(), 0);
    FrameCatcher frames(&camera);
    QVERIFY(frames.waitFrames(2));
    const QImage plain = frames.image;
    const QVector<double> plainColor = meanColor(plain);
    // The plain picture has colour, which the saturation check below relies on.
    QVERIFY(!isGrey(plain));
    // The stained cells are pink: more red than green.
    QVERIFY(plainColor[0] > plainColor[1] + 20);

    camera.onSaturationChanged(0);
    // Frames already in flight carry the old setting, so the check repeats until a newer frame is
    // grey.
    QTRY_VERIFY_WITH_TIMEOUT(frames.waitFrames(1) && isGrey(frames.image), 20000);
    camera.onSaturationChanged(100);

    // Turning the hue by 180 makes the pink turn green, with green at least 20 above red.
    camera.onHueChanged(180);
    QTRY_VERIFY_WITH_TIMEOUT(frames.waitFrames(1) &&
                                 meanColor(frames.image)[1] > meanColor(frames.image)[0] + 20,
                             20000);
    camera.onHueChanged(0);

    camera.onBrightChanged(100);
    QTRY_VERIFY_WITH_TIMEOUT(
        frames.waitFrames(1) && meanLevel(frames.image) > meanLevel(plain) + 20, 20000);
    camera.onBrightChanged(-100);
    QTRY_VERIFY_WITH_TIMEOUT(
        frames.waitFrames(1) && meanLevel(frames.image) < meanLevel(plain) - 60, 20000);
    camera.onBrightChanged(0);

    // No contrast leaves one flat grey, darkened only towards the rim by the lens.
    camera.onContrastChanged(0);
    QTRY_VERIFY_WITH_TIMEOUT(
        frames.waitFrames(1) &&
            [&] {
                // A 40 x 30 patch in the middle of the 160 x 120 frame, columns 60 to 99 and rows
                // 45 to 74, away from the darker rim.
                const QImage middle = frames.image.copy(60, 45, 40, 30);
                for (int y = 0; y < middle.height(); ++y) {
                    for (int x = 0; x < middle.width(); ++x) {
                        if (middle.pixel(x, y) != qRgb(128, 128, 128))
                            return false;
                    }
                }
                return true;
            }(),
        20000);
    camera.close();
}

void TestCamera::unpluggedCameraClosesCleanly()
{
    LuCamera camera(m_sim.plug("device id=gone name=Unplugged size=64x48 fps=100"));
    QCOMPARE(camera.open(), 0);
    FrameCatcher frames(&camera);
    QVERIFY(frames.waitFrames(1));

    // An empty device file unplugs the camera, and enumeration then finds none.
    m_sim.write("");
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    QCOMPARE(LuCameraDriver::instance().enumDevices(devices), 0);
    // Waits until the driver's thread has sent event 2.
    QTRY_VERIFY_WITH_TIMEOUT(SimCameras::log().contains("event 2"), 20000);
    const int seen = frames.count;
    // Delivers whatever was queued; no more frames arrive after the unplug.
    QCoreApplication::processEvents();
    QCOMPARE(frames.count, seen);

    camera.close();
    const QStringList lines = SimCameras::log();
    // Close still ends with the driver's Closed, after exactly one Close.
    QCOMPARE(lines.last(), QString("Closed"));
    QCOMPARE(lines.count("Close"), 1);
    // The values are stored even though the camera was gone.
    QVERIFY(store().childGroups().contains("Unplugged"));
}

void TestCamera::deletingAnOpenCameraStopsTheDriver()
{
    auto camera =
        std::make_unique<LuCamera>(m_sim.plug("device id=del name=Deleted size=64x48 fps=500"));
    QCOMPARE(camera->open(), 0);
    {
        // The catcher is destroyed before the camera, so its connection ends first.
        FrameCatcher frames(camera.get());
        QVERIFY(frames.waitFrames(2));
    }
    // Destroying an open camera closes the driver, which then reports Closed.
    camera.reset();
    QCoreApplication::processEvents();
    QCOMPARE(SimCameras::log().last(), QString("Closed"));
    // Deleting without close stores nothing.
    QVERIFY(store().allKeys().isEmpty());
}

void TestCamera::noCallbackAfterClose()
{
    const LyracamDevice device = m_sim.plug("device id=cycle name=Cycles size=64x48 fps=500");
    std::atomic<int> late{0};
    std::atomic<int> callbacks{0};
    SimCameras::beginLog();

    // 200 open and close cycles at 500 frames a second give the driver's thread many chances to
    // call back late.
    for (int cycle = 0; cycle < 200; ++cycle) {
        auto camera = std::make_unique<LuCamera>(device);
        // Shared, so the flag outlives each camera for any callback still running.
        auto closed = std::make_shared<std::atomic<bool>>(false);
        // Without a context object the lambda runs on the driver's thread, at callback time.
        connect(camera.get(), &LuCamera::lyracamEvent, [closed, &late, &callbacks] {
            ++callbacks;
            if (closed->load())
                ++late;
        });
        int frames = 0;
        connect(camera.get(), &LuCamera::eventImage, [&frames] { ++frames; });
        QCOMPARE(camera->open(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(frames > 0, 20000);
        camera->close();
        // Set only after close has returned; any callback after this counts as late.
        closed->store(true);
        // Queued frame signals are delivered before the camera is destroyed.
        QCoreApplication::processEvents();
        camera.reset();
    }
    QCoreApplication::processEvents();
    QCOMPARE(late.load(), 0);
    // At least one callback came in each cycle.
    QVERIFY(callbacks.load() >= 200);

    // The driver's own record: after "Closed" nothing is sent until the next camera opens.
    const QStringList lines = SimCameras::log();
    // Each of the 200 cycles was closed once.
    QCOMPARE(lines.count("Closed"), 200);
    // Walks the log: an event line is allowed only between an Open and the next Closed.
    bool open = false;
    for (const QString &line : lines) {
        if (line.startsWith("Open "))
            open = true;
        else if (line == "Closed")
            open = false;
        else if (line.startsWith("event "))
            QVERIFY2(open, "event after Lyracam_Close returned");
    }
}

// Creates the application object, which the event loops, timers and widgets in these tests need,
// then runs every private slot.
QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
