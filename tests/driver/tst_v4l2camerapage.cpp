// The program against a scripted video device: the driver library it loads is pointed at the
// stand-in through its test entry point, and the device watcher at the stand-in's device folder.

#include "backend.h"
#include "fakev4l2.h"
#include "lucamera.h"
#include "lucameradriver.h"
#include "lucamerawidget.h"
#include "luctrlpanel.h"
#include "ludevicewatcher.h"
#include "ludisplaywidget.h"
#include "lufonttable.h"
#include "lumimagewidget.h"
#include "lupicturereader.h"
#include "lustringtable.h"
#include "mainwindow.h"
#include "v4l2frames.h"

#include <QApplication>
#include <QLibrary>
#include <QLineEdit>
#include <QSettings>
#include <QSlider>
#include <QtTest>

#include <filesystem>

using namespace v4l2test;

namespace {

const int kWidth = 320;
const int kHeight = 240;

// A supported microscope sending the four-quadrant test picture as MJPEG, over and over.
FakeV4l2::Device microscope(const std::string &node, const std::string &port)
{
    FakeV4l2::Device device = camera(V4L2_PIX_FMT_MJPEG, kWidth, kHeight, node, port);
    device.vendorId = 0x0C45;
    device.productId = 0x6366;
    device.card = "USB Microscope";
    return device;
}

QStringList driverLog()
{
    QLibrary *library = LuCameraDriver::instance().library;
    auto read =
        reinterpret_cast<decltype(&Lyracam_Test_ReadLog)>(library->resolve("Lyracam_Test_ReadLog"));
    QByteArray text(read(nullptr, 0), '\0');
    text.truncate(qMin(text.size(), read(text.data(), text.size())));
    return QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
}

void beginLog()
{
    reinterpret_cast<decltype(&Lyracam_Test_BeginLog)>(
        LuCameraDriver::instance().library->resolve("Lyracam_Test_BeginLog"))();
}

const QImage &shown(const LuCameraWidget &page)
{
    return page.display->imageView->image;
}

// Where the view draws the picture: aspect-fitted and centred.
QRect pictureRect(const QWidget *view, QSize picture)
{
    const QSize fitted = picture.scaled(view->size(), Qt::KeepAspectRatio);
    return QRect(
        QPoint((view->width() - fitted.width()) / 2, (view->height() - fitted.height()) / 2),
        fitted);
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The four quadrants of the test picture are where they belong in `shot`, within `rect`.
bool showsQuadrants(const QImage &shot, const QRect &rect)
{
    const QImage expected = quadrants(4, 4);
    for (int qy = 0; qy < 2; ++qy) {
        for (int qx = 0; qx < 2; ++qx) {
            const QPoint p(rect.left() + rect.width() * (1 + 2 * qx) / 4,
                           rect.top() + rect.height() * (1 + 2 * qy) / 4);
            if (!near(shot.pixel(p), expected.pixel(qx * 2, qy * 2), 40))
                return false;
        }
    }
    return true;
}

// A microscope whose brightness runs over 100 steps of `step` from `minimum`; above the last step
// the range goes on by half a step.
FakeV4l2::Device steppedMicroscope(int minimum, int step, int defaultValue)
{
    FakeV4l2::Device scope = microscope("video0", "1-2");
    for (FakeV4l2::Control &c : scope.controls) {
        if (c.cid == V4L2_CID_BRIGHTNESS) {
            c.minimum = minimum;
            c.maximum = minimum + 100 * step + step / 2;
            c.defaultValue = defaultValue;
            c.step = step;
        }
    }
    return scope;
}

// Moves `slider` one way, as the child does: a key, a notch of the wheel, or a click on the groove
// beside the handle.
void moveSlider(QSlider *slider, const QString &way)
{
    if (way.startsWith("wheel")) {
        const QPoint at = slider->rect().center();
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(),
                          QPoint(0, way.endsWith("up") ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
    } else if (way.startsWith("groove")) {
        const int x = way.endsWith("right") ? slider->width() * 19 / 20 : slider->width() / 20;
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
    } else {
        const QMap<QString, Qt::Key> keys = {
            {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left},     {"Up", Qt::Key_Up},
            {"Down", Qt::Key_Down},   {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}};
        QTest::keyClick(slider, keys.value(way));
    }
}

qint64 storedBrightness()
{
    return QSettings("Corvantis", "Veltrano").value("USB Microscope/Brightness", -999).toLongLong();
}

} // namespace

class TestV4l2CameraPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noCameraShowsNoPicture();
    void plugAndUnplugReachThePage();
    void nodeThatOpensOnlyOnceItsPermissionsAreSet();
    void theProgramShowsTheCamerasFrames();
    void steppedControlShowsValueInForce_data();
    void steppedControlShowsValueInForce();
    void steppedSliderMovesByItsStep_data();
    void steppedSliderMovesByItsStep();
    void valueInForceFromOpening_data();
    void valueInForceFromOpening();
    void pictureLimitIsTheReaders();

private:
    std::unique_ptr<FakeV4l2> m_fake;
    decltype(&Lyracam_Test_SetV4l2System) m_setSystem = nullptr;
};

void TestV4l2CameraPage::initTestCase()
{
    qunsetenv("LYRACAM_SIM");
    QVERIFY(LuCameraDriver::instance().library->isLoaded());
    m_setSystem = reinterpret_cast<decltype(&Lyracam_Test_SetV4l2System)>(
        LuCameraDriver::instance().library->resolve("Lyracam_Test_SetV4l2System"));
    QVERIFY(m_setSystem);
    LuStringTable::instance().load();
    LuFontTable::instance().load();
}

void TestV4l2CameraPage::init()
{
    m_fake = std::make_unique<FakeV4l2>();
    QVERIFY(m_fake->isValid());
    m_setSystem(m_fake.get());
    LuDeviceWatcher::setDeviceFolder(QString::fromStdString(m_fake->deviceRoot()));
    beginLog();
}

void TestV4l2CameraPage::cleanup()
{
    m_setSystem(nullptr);
    LuDeviceWatcher::setDeviceFolder("/dev");
    m_fake.reset();
}

void TestV4l2CameraPage::noCameraShowsNoPicture()
{
    LuCameraWidget page;
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.camera);
    QCOMPARE(page.deviceCount, 0);
    QVERIFY(shown(page).isNull());
}

void TestV4l2CameraPage::plugAndUnplugReachThePage()
{
    LuCameraWidget page;
    QVERIFY(!page.camera);

    const FakeV4l2::Device scope = microscope("video0", "1-2");
    m_fake->plug(scope);
    m_fake->plug(metadataOf(scope, "video1"));
    m_fake->setEndless("video0", jpegFrame(quadrants(kWidth, kHeight)));
    QTRY_VERIFY_WITH_TIMEOUT(page.camera, 20000);
    QCOMPARE(page.deviceCount, 1);
    QCOMPARE(LuCameraDriver::deviceName(page.camera->device), QString("USB Microscope"));
    QTRY_COMPARE_WITH_TIMEOUT(shown(page).size(), QSize(kWidth, kHeight), 20000);
    QVERIFY(showsQuadrants(shown(page).convertToFormat(QImage::Format_RGB32), shown(page).rect()));

    m_fake->unplug("video1");
    m_fake->unplug("video0");
    QTRY_VERIFY_WITH_TIMEOUT(!page.camera, 20000);
    QCOMPARE(page.deviceCount, 0);
    QCOMPARE(m_fake->openDescriptors(), 0);
    QCOMPARE(m_fake->mappedBuffers(), 0);

    // Plugged in again, somewhere else: found again.
    m_fake->plug(microscope("video2", "1-3"));
    m_fake->setEndless("video2", jpegFrame(quadrants(kWidth, kHeight)));
    QTRY_VERIFY_WITH_TIMEOUT(page.camera, 20000);
}

void TestV4l2CameraPage::nodeThatOpensOnlyOnceItsPermissionsAreSet()
{
    LuCameraWidget page;
    m_fake->plug(microscope("video0", "1-2"));
    m_fake->setOpenError("video0", EACCES);
    m_fake->setEndless("video0", jpegFrame(quadrants(kWidth, kHeight)));
    // The page tried, and failed cleanly.
    QTRY_VERIFY_WITH_TIMEOUT(driverLog().contains("Open usb-1-2:1.0"), 20000);
    QVERIFY(!page.camera);
    QCOMPARE(m_fake->openDescriptors(), 0);

    // Granting access changes the node's attributes; that is a device change too.
    m_fake->setOpenError("video0", 0);
    std::filesystem::permissions(m_fake->deviceRoot() + "/video0",
                                 std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    QTRY_VERIFY_WITH_TIMEOUT(page.camera, 20000);
}

void TestV4l2CameraPage::theProgramShowsTheCamerasFrames()
{
    m_fake->plug(microscope("video0", "1-2"));
    m_fake->setEndless("video0", jpegFrame(quadrants(kWidth, kHeight)));

    MainWindow window(2.0f / 3.0f);
    window.setFixedSize(1280, 720);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.onGetStarted();
    window.onMenuItemSelected(PageCamera);
    LuCameraWidget *page = window.findChild<LuCameraWidget *>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->camera, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shown(*page).size(), QSize(kWidth, kHeight), 20000);

    // What the window shows: the camera's picture in the page's picture view.
    const QWidget *view = page->display->imageView;
    QTRY_VERIFY_WITH_TIMEOUT(showsQuadrants(window.grab().toImage(),
                                            pictureRect(view, QSize(kWidth, kHeight))
                                                .translated(view->mapTo(&window, QPoint(0, 0)))),
                             20000);
}

void TestV4l2CameraPage::steppedControlShowsValueInForce_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("bySlider");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("inForce");

    QTest::newRow("typed") << 0 << 2000 << 100 << false << 1301 << 1300;
    QTest::newRow("slid") << 0 << 2000 << 100 << true << 1301 << 1300;
    QTest::newRow("negative minimum") << -2050 << 2050 << 100 << false << 1301 << 1350;
    QTest::newRow("value at the maximum") << 0 << 1350 << 100 << true << 1350 << 1300;
    QTest::newRow("step 1") << -180 << 180 << 1 << false << 101 << 101;
}

// The hue of a camera that moves it in steps of 100: the panel shows the hue the camera works
// with, and that is the one remembered.
void TestV4l2CameraPage::steppedControlShowsValueInForce()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(bool, bySlider);
    QFETCH(int, set);
    QFETCH(int, inForce);

    QSettings("Corvantis", "Veltrano").clear();
    FakeV4l2::Device scope = microscope("video0", "1-2");
    for (FakeV4l2::Control &c : scope.controls) {
        if (c.cid == V4L2_CID_HUE) {
            c.minimum = minimum;
            c.maximum = maximum;
            c.defaultValue = minimum;
            c.step = step;
        }
    }
    m_fake->plug(scope);
    m_fake->setEndless("video0", jpegFrame(quadrants(kWidth, kHeight)));

    LuCameraWidget page;
    QVERIFY(page.camera);
    auto *panel = qobject_cast<LuCtrlPanel *>(page.display->ctrlPanel);
    QVERIFY(panel && panel->hueSlider->isEnabled());
    QCOMPARE(panel->hueSlider->minimum(), minimum);
    QCOMPARE(panel->hueSlider->maximum(), maximum);
    if (bySlider) {
        panel->hueSlider->setValue(set);
    } else {
        panel->hueEdit->selectAll();
        QTest::keyClicks(panel->hueEdit, QString::number(set));
        QTest::keyClick(panel->hueEdit, Qt::Key_Return);
    }

    QCOMPARE(m_fake->controlValue("video0", V4L2_CID_HUE), inForce);
    QCOMPARE(panel->hueEdit->text(), QString::number(inForce));
    QCOMPARE(panel->hueSlider->value(), inForce);
    QCOMPARE(page.camera->params[LuParamHue].value, inForce);
    page.closeCamera();
    QCOMPARE(QSettings("Corvantis", "Veltrano").value("USB Microscope/Hue").toLongLong(),
             qint64(inForce));
}

void TestV4l2CameraPage::steppedSliderMovesByItsStep_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("direction");

    const QList<QPair<QString, int>> ways = {
        {"Right", 1},        {"Left", -1},       {"Up", 1},       {"Down", -1},
        {"PageUp", 1},       {"PageDown", -1},   {"wheel up", 1}, {"wheel down", -1},
        {"groove right", 1}, {"groove left", -1}};
    for (int step : {1, 2, 3, 8}) {
        for (const auto &way : ways)
            QTest::addRow("step %d, %s", step, qPrintable(way.first))
                << step << way.first << way.second;
    }
}

// Every way of moving the brightness slider moves the camera by at least one of its steps in the
// direction asked, though the slider itself moves by 1, 3 or 10; the slider, the number field and
// the remembered value follow the brightness in force.
void TestV4l2CameraPage::steppedSliderMovesByItsStep()
{
    QFETCH(int, step);
    QFETCH(QString, way);
    QFETCH(int, direction);

    QSettings("Corvantis", "Veltrano").clear();
    const int minimum = -7;
    m_fake->plug(steppedMicroscope(minimum, step, minimum + 50 * step));
    m_fake->setEndless("video0", jpegFrame(quadrants(kWidth, kHeight)));

    LuCameraWidget page;
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.camera);
    auto *panel = qobject_cast<LuCtrlPanel *>(page.display->ctrlPanel);
    QVERIFY(panel && panel->brightSlider->isVisible());
    QSlider *slider = panel->brightSlider;
    long asked = 0;
    connect(panel, &LuCtrlPanel::brightValueChanged, this, [&](long value) { asked = value; });

    int inForce = m_fake->controlValue("video0", V4L2_CID_BRIGHTNESS);
    for (int i = 0; i < 3; ++i) {
        const int before = inForce;
        moveSlider(slider, way);
        inForce = m_fake->controlValue("video0", V4L2_CID_BRIGHTNESS);
        const QString at = QString("move %1 from %2, asked %3, in force %4")
                               .arg(i + 1)
                               .arg(before)
                               .arg(asked)
                               .arg(inForce);
        QVERIFY2((asked - before) * direction > 0, qPrintable(at));
        QVERIFY2((inForce - before) * direction >= step, qPrintable(at));
        QVERIFY2(qAbs(inForce - asked) < step, qPrintable(at));
        QVERIFY2((inForce - minimum) % step == 0, qPrintable(at));
        QCOMPARE(slider->value(), inForce);
        QCOMPARE(panel->brightEdit->text(), QString::number(inForce));
        QCOMPARE(page.camera->params[LuParamBrightness].value, inForce);
    }
    page.closeCamera();
    QCOMPARE(storedBrightness(), qint64(inForce));
}

void TestV4l2CameraPage::valueInForceFromOpening_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("defaultValue");
    QTest::addColumn<int>("stored"); // -999: nothing stored
    QTest::addColumn<int>("inForce");

    QTest::newRow("remembered off the steps") << 0 << 8 << 13 << 16;
    QTest::newRow("remembered off the steps of an odd minimum") << -7 << 1 << 13 << 17;
    QTest::newRow("remembered below the range") << -7 << 1 << -100 << -7;
    QTest::newRow("driver default off its steps") << 0 << 13 << -999 << 16;
    QTest::newRow("remembered on a step") << -7 << 1 << 9 << 9;
}

// Brightness moves in steps of 8. What the camera works with from the moment it opens is what the
// panel shows and what is remembered when the page is left.
void TestV4l2CameraPage::valueInForceFromOpening()
{
    QFETCH(int, minimum);
    QFETCH(int, defaultValue);
    QFETCH(int, stored);
    QFETCH(int, inForce);

    QSettings("Corvantis", "Veltrano").clear();
    if (stored != -999)
        QSettings("Corvantis", "Veltrano").setValue("USB Microscope/Brightness", stored);
    m_fake->plug(steppedMicroscope(minimum, 8, defaultValue));
    m_fake->setEndless("video0", jpegFrame(quadrants(kWidth, kHeight)));

    {
        LuCameraWidget page;
        QVERIFY(page.camera);
        auto *panel = qobject_cast<LuCtrlPanel *>(page.display->ctrlPanel);
        QVERIFY(panel);
        QCOMPARE(m_fake->controlValue("video0", V4L2_CID_BRIGHTNESS), inForce);
        QCOMPARE(page.camera->params[LuParamBrightness].value, inForce);
        QCOMPARE(panel->brightSlider->value(), inForce);
        QCOMPARE(panel->brightEdit->text(), QString::number(inForce));
    }
    QCOMPARE(storedBrightness(), qint64(inForce));
}

// The driver cannot link the program's picture reader, so it keeps its own limit; a live picture
// above the reader's could be saved but not opened again.
void TestV4l2CameraPage::pictureLimitIsTheReaders()
{
    QCOMPARE(lyracam::kMaxPicturePixels, LuPictureReader::maxPicturePixels);
}

QTEST_MAIN(TestV4l2CameraPage)
#include "tst_v4l2camerapage.moc"
