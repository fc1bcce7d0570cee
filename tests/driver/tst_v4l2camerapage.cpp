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
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QtTest>

#include <climits>
#include <filesystem>
#include <functional>

using namespace v4l2test;

namespace {

// A device whose saturation control is busy for the next `busy` values set.
class BusyFakeV4l2 : public FakeV4l2
{
public:
    int busy = 0;

    int ioctl(int fd, unsigned long request, void *arg) override
    {
        if (request == VIDIOC_S_CTRL && busy > 0 &&
            static_cast<v4l2_control *>(arg)->id == V4L2_CID_SATURATION) {
            --busy;
            errno = EBUSY;
            return -1;
        }
        return FakeV4l2::ioctl(fd, request, arg);
    }
};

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

qint64 storedBrightness()
{
    return QSettings("Corvantis", "Veltrano").value("USB Microscope/Brightness", -999).toLongLong();
}

QStyleOptionSlider sliderOption(const QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->invertedAppearance() != (option.direction == Qt::RightToLeft);
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    return option;
}

QRect sliderPart(const QSlider *slider, QStyle::SubControl part)
{
    const QStyleOptionSlider option = sliderOption(slider);
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, part, slider);
}

// How far along its groove the handle is drawn, from 0 at the left end to 1 at the right.
double handleAlong(const QSlider *slider)
{
    const QRect groove = sliderPart(slider, QStyle::SC_SliderGroove);
    const QRect handle = sliderPart(slider, QStyle::SC_SliderHandle);
    const int span = groove.width() - handle.width();
    return span > 0 ? double(handle.left() - groove.left()) / span : 0.0;
}

// Moves `slider` one way, as the child does: a key, a notch of the wheel, or a click on the groove
// beside the handle.
void moveSlider(QSlider *slider, const QString &way)
{
    if (way.startsWith("wheel")) {
        // "wheel up" turns a notch; "wheel 15 up" as far as a fine-grained wheel reports at once.
        const QStringList words = way.split(' ');
        const int angle = words.size() > 2 ? words.at(1).toInt() : 120;
        const QPoint at = slider->rect().center();
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(),
                          QPoint(0, way.endsWith("up") ? angle : -angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &wheel);
    } else if (way.startsWith("groove")) {
        // Halfway between the handle and the end of the groove.
        const QRect groove = sliderPart(slider, QStyle::SC_SliderGroove);
        const QRect handle = sliderPart(slider, QStyle::SC_SliderHandle);
        const int x = way.endsWith("right") ? (handle.right() + groove.right() + 1) / 2
                                            : (handle.left() + groove.left()) / 2;
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, slider->height() / 2));
    } else {
        const QMap<QString, Qt::Key> keys = {
            {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left},     {"Up", Qt::Key_Up},
            {"Down", Qt::Key_Down},   {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}};
        QTest::keyClick(slider, keys.value(way));
    }
}

// Presses the handle, moves the pointer a pixel at a time that way until `enough` says so (or for
// at most `limit` pixels), and lets go where it is, after `held` when it is given.
void dragHandle(QSlider *slider, int way, int limit, const std::function<bool()> &enough,
                const std::function<void()> &held = {})
{
    QPoint at = sliderPart(slider, QStyle::SC_SliderHandle).center();
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, slider->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    for (int moved = 0; moved < limit && !enough(); ++moved) {
        at.rx() += way;
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    // The child's hand is never quite still: the pointer trembles on the spot before letting go.
    for (int i = 0; i < 4; ++i)
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    if (held)
        held();
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
}

// The value a device with this control is in force at once the driver is asked for `value`: the
// driver keeps it within the range and rounds itself, as the kernel's core does, for a device that
// refuses values off its steps.
int takenFor(const FakeV4l2::Control &control, int value)
{
    value = std::clamp(value, control.minimum, control.maximum);
    int taken = value;
    if (!FakeV4l2::rounded(control, value, &taken)) {
        FakeV4l2::Control core = control;
        core.rounding = FakeV4l2::Rounding::Core;
        FakeV4l2::rounded(core, value, &taken);
    }
    return taken;
}

// The next value after `from` that the device takes, one way; `from` itself at the end.
int nextTaken(const FakeV4l2::Control &control, int from, int way)
{
    int next = from;
    for (qint64 v = control.minimum; v <= control.maximum; v += control.step) {
        for (const qint64 candidate : {v, qint64(control.maximum)}) {
            const int taken = takenFor(control, int(candidate));
            if ((taken - from) * way > 0 && (next == from || (taken - next) * way < 0))
                next = taken;
        }
    }
    return next;
}

qint64 storedSaturation()
{
    return QSettings("Corvantis", "Veltrano").value("USB Microscope/Saturation", -999).toLongLong();
}

} // namespace

Q_DECLARE_METATYPE(FakeV4l2::Rounding)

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
    void controlLandsWhereAsked_data();
    void controlLandsWhereAsked();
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

void TestV4l2CameraPage::controlLandsWhereAsked_data()
{
    using Rounding = FakeV4l2::Rounding;
    // How the device answers beside its rounding: "einval" (refuses with EINVAL rather than
    // ERANGE), "read fails" (VIDIOC_G_CTRL fails), "reads outside" (it answers a value outside the
    // range), "echoes" (VIDIOC_S_CTRL hands back the value asked), "busy, read fails" (it takes no
    // value, and VIDIOC_G_CTRL fails).
    QTest::addColumn<QString>("quirk");
    QTest::addColumn<Rounding>("rounding");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("defaultValue");
    QTest::addColumn<int>("stored"); // -999: nothing stored
    // "Right", "PageUp", "End", "wheel up", "wheel 15 up", "groove right", ... as moveSlider and
    // keys know them; "type N", "default", "reopen", or "drag N" (to the value N, or N pixels for
    // "drag N px"; the pointer may pass N where a pixel stands for more than one value, unless an
    // outcome is given); "hold N Key": a drag to N, then the key while the handle is held;
    // "walk Key": the key over and over up to the end of the range, then the opposite key down to
    // the other end, each time to the value the device takes nearest to where the slider went, or
    // its next one that way; "seq A; B; ...": the actions one after another, a drag among them to
    // the value N.
    QTest::addColumn<QString>("action");
    // In force after each time the action (or each action of a sequence) is taken; a drag's is the
    // value the device makes of the place where it was let go; a hold's after the key and once let
    // go; a walk's at its two ends.
    QTest::addColumn<QVector<int>>("inForce");

    const Rounding core = Rounding::Core;
    const Rounding uvc = Rounding::Uvc;
    const Rounding refuse = Rounding::Refuse;
    const Rounding down = Rounding::Down;
    const Rounding up = Rounding::Up;
    const Rounding any = Rounding::Any;
    const int none = -999;
    const auto row = [](const char *name) -> QTestData & {
        return QTest::newRow(name) << QString();
    };
    const auto quirky = [](const char *name, const char *quirk) -> QTestData & {
        return QTest::newRow(name) << QString(quirk);
    };

    // Steps of 7 up to 100, which is off the steps; the default 50 is off them too.
    row("7, core: default twice") << core << 0 << 100 << 7 << 50 << none << "default"
                                  << QVector<int>{49, 49};
    row("7, uvc: default twice") << uvc << 0 << 100 << 7 << 50 << none << "default"
                                 << QVector<int>{49, 49};
    row("7, core: typed twice") << core << 0 << 100 << 7 << 50 << none << "type 50"
                                << QVector<int>{49, 49};
    row("7, uvc: typed twice") << uvc << 0 << 100 << 7 << 50 << none << "type 50"
                               << QVector<int>{49, 49};
    row("7, core: reopened off the steps")
        << core << 0 << 100 << 7 << 50 << 60 << "reopen" << QVector<int>{63, 63};
    row("7, core: Right") << core << 0 << 100 << 7 << 50 << none << "Right"
                          << QVector<int>{56, 63, 70};
    row("7, uvc: Left") << uvc << 0 << 100 << 7 << 50 << none << "Left" << QVector<int>{42, 35};
    row("7, core: PageUp") << core << 0 << 100 << 7 << 50 << none << "PageUp"
                           << QVector<int>{56, 63};
    row("7, uvc: PageDown") << uvc << 0 << 100 << 7 << 50 << none << "PageDown"
                            << QVector<int>{42, 35};
    row("7, core: End") << core << 0 << 100 << 7 << 50 << none << "End" << QVector<int>{98, 98};
    // 100 is nearer to the step 98 than to 105.
    row("7, uvc: End") << uvc << 0 << 100 << 7 << 50 << none << "End" << QVector<int>{98, 98};
    row("7, uvc: Home") << uvc << 0 << 100 << 7 << 50 << none << "Home" << QVector<int>{0, 0};
    row("7, core: wheel up") << core << 0 << 100 << 7 << 50 << none << "wheel up"
                             << QVector<int>{56, 63};
    row("7, uvc: wheel down") << uvc << 0 << 100 << 7 << 50 << none << "wheel down"
                              << QVector<int>{42, 35};
    row("7, core: groove right") << core << 0 << 100 << 7 << 50 << none << "groove right"
                                 << QVector<int>{56, 63};
    row("7, uvc: groove left") << uvc << 0 << 100 << 7 << 50 << none << "groove left"
                               << QVector<int>{42, 35};
    row("7, core: drag") << core << 0 << 100 << 7 << 50 << none << "drag 40" << QVector<int>{42};
    row("7, uvc: drag") << uvc << 0 << 100 << 7 << 50 << none << "drag 61" << QVector<int>{63};

    // Steps of 16 from 1, up to 255 off the steps: the UVC driver takes 255, the core does not.
    row("16, uvc: End") << uvc << 1 << 255 << 16 << 129 << none << "End" << QVector<int>{255, 255};
    row("16, core: End") << core << 1 << 255 << 16 << 129 << none << "End"
                         << QVector<int>{241, 241};
    row("16, uvc: Right from the last step")
        << uvc << 1 << 255 << 16 << 129 << 241 << "Right" << QVector<int>{255, 255};
    row("16, core: Right from the last step")
        << core << 1 << 255 << 16 << 129 << 241 << "Right" << QVector<int>{241, 241};
    row("16, uvc: typed maximum") << uvc << 1 << 255 << 16 << 129 << none << "type 255"
                                  << QVector<int>{255, 255};
    row("16, core: typed minimum")
        << core << 1 << 255 << 16 << 129 << none << "type 1" << QVector<int>{1, 1};
    row("16, uvc: typed beyond the range")
        << uvc << 1 << 255 << 16 << 129 << none << "type 300" << QVector<int>{129, 129};
    row("16, core: typed below the range")
        << core << 1 << 255 << 16 << 129 << none << "type 0" << QVector<int>{129, 129};
    row("16, uvc: Left from the maximum")
        << uvc << 1 << 255 << 16 << 129 << 255 << "Left" << QVector<int>{241, 225};
    row("16, uvc: reopened at the maximum")
        << uvc << 1 << 255 << 16 << 129 << 255 << "reopen" << QVector<int>{255, 255};
    row("16, core: wheel up") << core << 1 << 255 << 16 << 129 << none << "wheel up"
                              << QVector<int>{145, 161};
    row("16, uvc: drag to the end")
        << uvc << 1 << 255 << 16 << 129 << none << "drag 255" << QVector<int>{255};

    // Steps of 5 about 0.
    row("5, core: Right") << core << -100 << 100 << 5 << 0 << none << "Right"
                          << QVector<int>{5, 10};
    row("5, uvc: PageDown") << uvc << -100 << 100 << 5 << 0 << none << "PageDown"
                            << QVector<int>{-10, -20};
    row("5, core: Home") << core << -100 << 100 << 5 << 0 << none << "Home"
                         << QVector<int>{-100, -100};
    row("5, uvc: typed negative") << uvc << -100 << 100 << 5 << 0 << none << "type -13"
                                  << QVector<int>{-15, -15};

    // Steps of 6 up to 10: larger than half the range.
    row("6, core: Right") << core << 0 << 10 << 6 << 0 << none << "Right" << QVector<int>{6, 6};
    row("6, uvc: Right") << uvc << 0 << 10 << 6 << 0 << none << "Right" << QVector<int>{6, 10};
    row("6, uvc: Left from the maximum")
        << uvc << 0 << 10 << 6 << 0 << 10 << "Left" << QVector<int>{6, 0};
    row("6, core: default off the steps")
        << core << 0 << 10 << 6 << 5 << none << "default" << QVector<int>{6, 6};
    row("6, core: drag") << core << 0 << 10 << 6 << 0 << none << "drag 5" << QVector<int>{6};
    row("6, uvc: drag") << uvc << 0 << 10 << 6 << 0 << none << "drag 9" << QVector<int>{10};
    row("6, core: drag back") << core << 0 << 10 << 6 << 0 << 6 << "drag 2" << QVector<int>{0};

    // Steps of 1.
    row("1, core: Right") << core << -180 << 180 << 1 << 0 << none << "Right" << QVector<int>{1, 2};
    row("1, uvc: wheel up") << uvc << -180 << 180 << 1 << 0 << none << "wheel up"
                            << QVector<int>{3, 6};
    row("1, core: End") << core << -180 << 180 << 1 << 0 << none << "End" << QVector<int>{180, 180};
    row("1, uvc: drag") << uvc << -180 << 180 << 1 << 0 << none << "drag -90" << QVector<int>{};

    // Nothing to choose from.
    row("min == max: Right") << core << 5 << 5 << 1 << 5 << none << "Right" << QVector<int>{5};
    row("min == max: default") << uvc << 5 << 5 << 1 << 5 << none << "default"
                               << QVector<int>{5, 5};

    // As wide a range as the slider holds as it is.
    row("31 bits, uvc: groove right")
        << uvc << 0 << int(INT_MAX) << 1 << 0 << none << "groove right" << QVector<int>{10, 20};
    row("31 bits, core: drag") << core << 0 << int(INT_MAX) << 1 << 0 << none << "drag 60 px"
                               << QVector<int>{};

    // The whole 32 bits: the slider holds every other value.
    const int low = INT_MIN;
    const int high = INT_MAX;
    row("32 bits, core: Right") << core << low << high << 1 << 0 << none << "Right"
                                << QVector<int>{2, 4};
    row("32 bits, uvc: groove right")
        << uvc << low << high << 1 << 0 << none << "groove right" << QVector<int>{20, 40};
    row("32 bits, uvc: groove left")
        << uvc << low << high << 1 << 0 << none << "groove left" << QVector<int>{-20, -40};
    row("32 bits, core: End") << core << low << high << 1 << 0 << none << "End"
                              << QVector<int>{high, high};
    row("32 bits, uvc: Home") << uvc << low << high << 1 << 0 << none << "Home"
                              << QVector<int>{low, low};
    row("32 bits, core: typed") << core << low << high << 1 << 0 << none << "type -2147483644"
                                << QVector<int>{-2147483644, -2147483644};
    row("32 bits, uvc: drag") << uvc << low << high << 1 << 0 << none << "drag 60 px"
                              << QVector<int>{};
    row("32 bits, core: drag left")
        << core << low << high << 1 << 0 << none << "drag -60 px" << QVector<int>{};
    row("32 bits, uvc: Left from the top")
        << uvc << low << high << 1 << 0 << high << "Left" << QVector<int>{high - 3, high - 5};
    row("32 bits, core: Right from the bottom")
        << core << low << high << 1 << 0 << low << "Right" << QVector<int>{low + 2, low + 4};
    // Beside an end, the slider's place is not the end's, so the end is one move away.
    row("32 bits, uvc: Right beside the top")
        << uvc << low << high << 1 << 0 << high - 1 << "Right" << QVector<int>{high, high};
    row("32 bits, core: Home beside the bottom")
        << core << low << high << 1 << 0 << low + 1 << "Home" << QVector<int>{low, low};
    row("32 bits from an even minimum, core: Left beside the bottom")
        << core << -6 << high << 1 << 0 << -5 << "Left" << QVector<int>{-6, -6};
    row("32 bits, uvc: drag from beside the top")
        << uvc << low << high << 1 << 0 << high - 1 << "drag 40 px" << QVector<int>{};
    row("32 bits, uvc: typed minimum")
        << uvc << low << high << 1 << 0 << none << "type -2147483648" << QVector<int>{low, low};
    row("32 bits, uvc: typed maximum")
        << uvc << low << high << 1 << 0 << none << "type 2147483647" << QVector<int>{high, high};
    row("32 bits, core: typed beyond")
        << core << low << high << 1 << 0 << none << "type 2147483648" << QVector<int>{0, 0};
    row("32 bits, core: odd default")
        << core << low << high << 1 << -7 << 12345 << "default" << QVector<int>{-7, -7};
    row("32 bits, uvc: fine wheel")
        << uvc << low << high << 1 << 0 << none << "wheel 40 up" << QVector<int>{2, 4};
    row("32 bits, step beyond half, uvc: Right")
        << uvc << low << high << high << 0 << none << "Right" << QVector<int>{high - 1, high - 1};
    row("32 bits, step beyond half, core: Left")
        << core << low << high << high << 0 << none << "Left" << QVector<int>{low, low};
    row("min == max: drag") << core << 5 << 5 << 1 << 5 << none << "drag 40 px" << QVector<int>{5};

    // A click that sets the handle where it lands points at a place, as a drag does.
    row("7, core: pointed at") << core << 0 << 100 << 7 << 50 << none << "point 51"
                               << QVector<int>{49, 49};
    row("7, uvc: pointed at twice")
        << uvc << 0 << 100 << 7 << 50 << none << "point 60" << QVector<int>{63, 63};

    // Keys while the handle is held move from the value in force, the key's way, wherever the
    // pointer is: 58 is in force as 56, 61 as 63.
    row("7, core: Left while held")
        << core << 0 << 100 << 7 << 50 << none << "hold 58 Left" << QVector<int>{49, 49};
    row("7, core: Right while held")
        << core << 0 << 100 << 7 << 50 << none << "hold 61 Right" << QVector<int>{70, 70};
    row("7, uvc: wheel down while held")
        << uvc << 0 << 100 << 7 << 50 << none << "hold 58 wheel down" << QVector<int>{49, 49};
    row("7, uvc: PageUp while held")
        << uvc << 0 << 100 << 7 << 50 << none << "hold 61 PageUp" << QVector<int>{70, 70};

    // A fine-grained wheel: a step once a turn adds up to one place of the slider.
    row("7, core: fine wheel up") << core << 0 << 100 << 7 << 50 << none << "wheel 40 up"
                                  << QVector<int>{56, 63};
    row("7, uvc: finer wheel down") << uvc << 0 << 100 << 7 << 50 << none << "wheel 15 down"
                                    << QVector<int>{49, 49, 42, 42, 42, 35};

    // Devices that refuse values off their steps, or outside their range, get the driver's own
    // rounding, which does not reach a maximum off the steps.
    row("7, refuse: default twice")
        << refuse << 0 << 100 << 7 << 50 << none << "default" << QVector<int>{49, 49};
    quirky("7, refuse with EINVAL: typed", "einval")
        << refuse << 0 << 100 << 7 << 50 << none << "type 53" << QVector<int>{56, 56};
    quirky("16, refuse with EINVAL: End", "einval")
        << refuse << 1 << 255 << 16 << 129 << none << "End" << QVector<int>{241, 241};
    row("16, refuse: drag to the end")
        << refuse << 1 << 255 << 16 << 129 << none << "drag 255" << QVector<int>{241};
    row("5, refuse: reopened off the steps")
        << refuse << -100 << 100 << 5 << 0 << 12 << "reopen" << QVector<int>{10, 10};

    // A device that cannot say what it took, or says what it cannot have taken: the answer to the
    // set stands.
    quirky("7, uvc, read fails: Right", "read fails")
        << uvc << 0 << 100 << 7 << 50 << none << "Right" << QVector<int>{56, 63};
    // A device that takes nothing and cannot say what it holds keeps the value it had.
    quirky("7, uvc, busy, read fails: Right", "busy, read fails")
        << uvc << 0 << 100 << 7 << 50 << none << "Right" << QVector<int>{50, 50};
    quirky("7, core, busy, read fails: typed", "busy, read fails")
        << core << 0 << 100 << 7 << 49 << none << "type 70" << QVector<int>{49, 49};
    // Busy for one value only: a move it refused leaves it where it was, and the next one takes
    // one value, not the two or more that asking on would have reached.
    quirky("1, uvc, busy once: Right", "busy once")
        << uvc << 0 << 100 << 1 << 50 << none << "seq Right; Right; Right"
        << QVector<int>{50, 51, 52};
    quirky("1, uvc, busy once, read fails: Left", "busy once, read fails")
        << uvc << 0 << 100 << 1 << 50 << none << "seq Left; Left; Left" << QVector<int>{50, 49, 48};
    quirky("7, core, reads outside: default", "reads outside")
        << core << 0 << 100 << 7 << 50 << none << "default" << QVector<int>{49, 49};
    quirky("7, core, reads outside: Left", "reads outside")
        << core << 0 << 100 << 7 << 50 << none << "Left" << QVector<int>{42, 35};
    quirky("16, uvc, reads outside: End", "reads outside")
        << uvc << 1 << 255 << 16 << 129 << none << "End" << QVector<int>{255, 255};
    quirky("16, uvc, reads outside: typed", "reads outside")
        << uvc << 1 << 255 << 16 << 129 << 60 << "type 100" << QVector<int>{97, 97};

    // Devices that round down or up, or take any value whatever step they report: a setting stays
    // where the device puts it, a move goes on to its next value.
    row("7, up: default twice") << up << 0 << 100 << 7 << 50 << none << "default"
                                << QVector<int>{56, 56};
    row("7, down: Right") << down << 0 << 100 << 7 << 50 << none << "Right" << QVector<int>{56, 63};
    row("7, up: Left") << up << 0 << 100 << 7 << 50 << none << "Left" << QVector<int>{49, 42};

    // Actions one after another: "seq A; B; ...", in force after each.
    row("7, core: drag, then keys and the default")
        << core << 0 << 100 << 7 << 50 << none << "seq drag 61; Right; Left; default"
        << QVector<int>{63, 70, 63, 49};
    row("16, uvc: typed, End, wheel, typed")
        << uvc << 1 << 255 << 16 << 129 << none << "seq type 200; End; wheel down; type 255"
        << QVector<int>{193, 255, 241, 255};

    // Walks from one end to the other and back, with steps of every kind.
    struct Walk
    {
        Rounding rounding;
        int minimum, maximum, step;
        const char *key;
        int top, bottom;
    };
    const Walk walks[] = {
        {core, -100, 100, 1, "Right", 100, -100}, {uvc, 0, 255, 2, "Up", 255, 0},
        {refuse, 1, 100, 3, "wheel up", 100, 1},  {uvc, -100, 100, 5, "groove right", 100, -100},
        {core, 0, 100, 6, "PageUp", 96, 0},       {uvc, 0, 100, 7, "Right", 98, 0},
        {refuse, 0, 100, 7, "PageUp", 98, 0},     {core, -3, 101, 10, "wheel up", 97, -3},
        {uvc, 1, 255, 16, "Right", 255, 1},       {core, 1, 255, 16, "groove right", 241, 1},
        {refuse, 1, 255, 16, "PageUp", 241, 1},   {uvc, 0, 1000, 50, "wheel up", 1000, 0},
        {core, -7, 1013, 100, "Up", 993, -7},     {uvc, -7, 1013, 100, "groove right", 993, -7},
        {uvc, 0, 10, 6, "Right", 10, 0},          {core, 0, 10, 6, "wheel up", 6, 0},
        {uvc, 0, 20, 13, "PageUp", 20, 0},        {refuse, -5, 5, 8, "Right", 3, -5},
        {uvc, 0, 3000, 2000, "Right", 3000, 0},   {core, 0, 3000, 2000, "PageUp", 2000, 0},
        {down, 0, 100, 7, "Right", 98, 0},        {up, 1, 255, 16, "wheel up", 255, 1},
        {any, 0, 100, 7, "PageUp", 100, 0},       {uvc, 0, 10, 20, "Right", 10, 0},
    };
    for (const Walk &w : walks) {
        const char *names[] = {"refuse", "core", "uvc", "down", "up", "any"};
        QTest::addRow("walk %d..%d step %d, %s: %s", w.minimum, w.maximum, w.step,
                      names[int(w.rounding)], w.key)
            << QString() << w.rounding << w.minimum << w.maximum << w.step << w.minimum << none
            << QString("walk %1").arg(w.key) << QVector<int>{w.top, w.bottom};
    }
}

// The saturation of a microscope whose control moves in steps, rounded by the device as the
// kernel's core or the UVC driver does. A setting (a typed value, the default button, the value
// remembered, the place a drag is let go) takes the value the camera has nearest to it and stays
// there when repeated; a move (keys, wheel, a click on the groove) takes the camera's next value
// its way. The camera, the panel and the store agree on the value in force throughout.
void TestV4l2CameraPage::controlLandsWhereAsked()
{
    QFETCH(QString, quirk);
    QFETCH(FakeV4l2::Rounding, rounding);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(int, defaultValue);
    QFETCH(int, stored);
    QFETCH(QString, action);
    QFETCH(QVector<int>, inForce);

    BusyFakeV4l2 *busyOnce = nullptr;
    if (quirk.startsWith("busy once")) {
        m_setSystem(nullptr);
        auto fake = std::make_unique<BusyFakeV4l2>();
        busyOnce = fake.get();
        m_fake = std::move(fake);
        QVERIFY(m_fake->isValid());
        m_setSystem(m_fake.get());
        LuDeviceWatcher::setDeviceFolder(QString::fromStdString(m_fake->deviceRoot()));
    }
    QSettings("Corvantis", "Veltrano").clear();
    if (stored != -999)
        QSettings("Corvantis", "Veltrano").setValue("USB Microscope/Saturation", stored);
    FakeV4l2::Device scope = microscope("video0", "1-2");
    FakeV4l2::Control saturation;
    for (FakeV4l2::Control &c : scope.controls) {
        if (c.cid == V4L2_CID_SATURATION) {
            c = control(V4L2_CID_SATURATION, minimum, maximum, defaultValue);
            c.step = step;
            c.rounding = rounding;
            if (quirk == "einval")
                c.refusal = EINVAL;
            if (quirk.endsWith("read fails"))
                c.readError = EIO;
            if (quirk == "busy, read fails")
                c.setError = EBUSY;
            c.readsOutside = quirk == "reads outside";
            c.echoesAsked = quirk == "echoes";
            saturation = c;
        }
    }
    m_fake->plug(scope);
    m_fake->setEndless("video0", jpegFrame(quadrants(kWidth, kHeight)));

    auto page = std::make_unique<LuCameraWidget>();
    page->resize(1280, 720);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QVERIFY(page->camera);
    auto *panel = qobject_cast<LuCtrlPanel *>(page->display->ctrlPanel);
    QVERIFY(panel && panel->saturationSlider->isVisible());
    QSlider *slider = panel->saturationSlider;
    QLineEdit *edit = panel->saturationEdit;
    if (busyOnce)
        busyOnce->busy = 1;
    QVector<long> sent;
    connect(panel, &LuCtrlPanel::saturationValueChanged, this, [&](long value) { sent << value; });

    // The camera, the panel (the field whole, the handle as far along as the value is along the
    // range) and the open camera's table agree.
    const auto agree = [&](int expected, const QString &when) {
        const QString at = QString("%1: expected %2, device %3, field %4")
                               .arg(when)
                               .arg(expected)
                               .arg(m_fake->controlValue("video0", V4L2_CID_SATURATION))
                               .arg(edit->text());
        QVERIFY2(m_fake->controlValue("video0", V4L2_CID_SATURATION) == expected, qPrintable(at));
        QVERIFY2(edit->text() == QString::number(expected), qPrintable(at));
        QVERIFY2(page->camera->params[LuParamSaturation].value == expected, qPrintable(at));
        const double along =
            maximum == minimum ? 0.0 : (double(expected) - minimum) / (double(maximum) - minimum);
        QVERIFY2(qAbs(handleAlong(slider) - along) < 0.01,
                 qPrintable(at + QString(", handle at %1 of the groove, not %2")
                                     .arg(handleAlong(slider))
                                     .arg(along)));
        const int room = edit->contentsRect().width() - edit->textMargins().left() -
                         edit->textMargins().right() - 4;
        QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) <= room,
                 qPrintable(at + ", the field cuts the number"));
    };

    const QStringList words = action.split(' ');
    const QString verb = words.first();
    if (verb == "reopen") {
        agree(inForce.at(0), "opened");
        page.reset();
        page = std::make_unique<LuCameraWidget>();
        page->resize(1280, 720);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QVERIFY(page->camera);
        panel = qobject_cast<LuCtrlPanel *>(page->display->ctrlPanel);
        slider = panel->saturationSlider;
        edit = panel->saturationEdit;
        agree(inForce.at(1), "reopened");
    } else if (verb == "drag" && maximum == minimum) {
        dragHandle(slider, 1, words.at(1).toInt(), [] { return false; });
        QVERIFY2(sent.isEmpty(), "a drag over a single value sent one");
        agree(inForce.at(0), "let go");
    } else if (verb == "hold") {
        const int to = words.at(1).toInt();
        const QString key = words.mid(2).join(' ');
        const int way = to > m_fake->controlValue("video0", V4L2_CID_SATURATION) ? 1 : -1;
        dragHandle(
            slider, way, 2000, [&] { return !sent.isEmpty() && (sent.last() - to) * way >= 0; },
            [&] {
                QCOMPARE(int(sent.last()), to);
                QCOMPARE(m_fake->controlValue("video0", V4L2_CID_SATURATION),
                         takenFor(saturation, to));
                moveSlider(slider, key);
                QCOMPARE(m_fake->controlValue("video0", V4L2_CID_SATURATION), inForce.at(0));
                QCOMPARE(edit->text(), QString::number(inForce.at(0)));
            });
        agree(inForce.at(1), "let go");
    } else if (verb == "walk") {
        const QString up = words.mid(1).join(' ');
        const QMap<QString, QString> opposite = {{"Right", "Left"},
                                                 {"Up", "Down"},
                                                 {"PageUp", "PageDown"},
                                                 {"wheel up", "wheel down"},
                                                 {"groove right", "groove left"}};
        // How far the slider itself goes at each press.
        const int reach = up == "Right" || up == "Up" ? 1 : up == "wheel up" ? 3 : 10;
        // The probes a move may take: twice as far each time, from one place of the slider up to
        // its step.
        int probes = 2;
        while ((1 << (probes - 2)) < step)
            ++probes;
        for (int end = 0; end < 2; ++end) {
            const int way = end == 0 ? 1 : -1;
            const QString key = end == 0 ? up : opposite.value(up);
            for (int press = 0;; ++press) {
                const int from = m_fake->controlValue("video0", V4L2_CID_SATURATION);
                const int nearest = takenFor(saturation, from + way * reach);
                const int expected =
                    (nearest - from) * way > 0 ? nearest : nextTaken(saturation, from, way);
                sent.clear();
                moveSlider(slider, key);
                QStringList values;
                for (long value : sent)
                    values << QString::number(value);
                const QString at =
                    QString("%1 from %2, sent %3").arg(key).arg(from).arg(values.join(','));
                agree(expected, at);
                if (QTest::currentTestFailed())
                    return;
                QVERIFY2(sent.size() <= probes, qPrintable(at + ": too many values sent"));
                // Once the camera's step is known, a press asks for it at once, and at the end of
                // the range for the end.
                QVERIFY2(press < 2 || sent.size() <= 2, qPrintable(at + ": asked on again"));
                if (expected == from)
                    break;
                QVERIFY2(press < 1000, "the walk does not end");
            }
            agree(inForce.at(end), "end of the walk");
        }
    } else if (verb == "drag") {
        const int from = m_fake->controlValue("video0", V4L2_CID_SATURATION);
        const size_t setsBefore = m_fake->controlSets("video0", V4L2_CID_SATURATION).size();
        const bool inPixels = words.size() > 2;
        const int to = words.at(1).toInt();
        const int way = (inPixels ? to : to - from) > 0 ? 1 : -1;
        int pointed = from;
        dragHandle(slider, way, inPixels ? qAbs(to) : 2000, [&] {
            pointed = sent.isEmpty() ? from : int(sent.last());
            return !inPixels && (pointed - to) * way >= 0;
        });
        QVERIFY2(!sent.isEmpty(), "the drag sent nothing");
        // The place where the pointer let go: the last the slider reported.
        pointed = int(sent.last());
        // Each place once, in the order the pointer passed them, and the device following without
        // ever going back.
        for (int i = 1; i < sent.size(); ++i)
            QVERIFY2((sent.at(i) - sent.at(i - 1)) * way > 0,
                     qPrintable(QString("sent %1 after %2").arg(sent.at(i)).arg(sent.at(i - 1))));
        const std::vector<int> sets = m_fake->controlSets("video0", V4L2_CID_SATURATION);
        for (size_t i = std::max<size_t>(setsBefore, 1); i < sets.size(); ++i)
            QVERIFY2((qint64(sets[i]) - sets[i - 1]) * way >= 0,
                     qPrintable(QString("took %1 after %2").arg(sets[i]).arg(sets[i - 1])));
        if (!inForce.isEmpty())
            QCOMPARE(pointed, to);
        const int expected = takenFor(saturation, pointed);
        if (!inForce.isEmpty())
            QCOMPARE(expected, inForce.at(0));
        agree(expected, "let go");
        inForce = {expected};
    } else {
        const QStringList actions = verb == "seq" ? action.mid(4).split("; ") : QStringList();
        for (int i = 0; i < inForce.size(); ++i) {
            const QString act = verb == "seq" ? actions.at(i) : action;
            const QStringList parts = act.split(' ');
            const QString what = parts.first();
            if (what == "drag") {
                const int to = parts.at(1).toInt();
                const int way = to > m_fake->controlValue("video0", V4L2_CID_SATURATION) ? 1 : -1;
                const int before = sent.size();
                dragHandle(slider, way, 2000,
                           [&] { return sent.size() > before && (sent.last() - to) * way >= 0; });
            } else if (what == "type") {
                edit->selectAll();
                QTest::keyClicks(edit, parts.at(1));
                QTest::keyClick(edit, Qt::Key_Return);
            } else if (what == "default") {
                QTest::mouseClick(panel->defButton, Qt::LeftButton);
            } else if (what == "Home" || what == "End") {
                QTest::keyClick(slider, what == "Home" ? Qt::Key_Home : Qt::Key_End);
            } else if (what == "point") {
                // The button that sets the handle where it is pressed, on the place of the value.
                const QRect groove = sliderPart(slider, QStyle::SC_SliderGroove);
                const QRect handle = sliderPart(slider, QStyle::SC_SliderHandle);
                const int x = groove.left() + handle.width() / 2 +
                              QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(),
                                                              parts.at(1).toInt(),
                                                              groove.width() - handle.width());
                const auto button = Qt::MouseButton(
                    int(slider->style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons)));
                QVERIFY(button != Qt::NoButton);
                QTest::mouseClick(slider, button, Qt::NoModifier, QPoint(x, slider->height() / 2));
            } else {
                moveSlider(slider, act);
            }
            agree(inForce.at(i), QString("%1 time %2").arg(act).arg(i + 1));
        }
    }
    page->closeCamera();
    QCOMPARE(storedSaturation(), qint64(inForce.last()));
}

// The driver cannot link the program's picture reader, so it keeps its own limit; a live picture
// above the reader's could be saved but not opened again.
void TestV4l2CameraPage::pictureLimitIsTheReaders()
{
    QCOMPARE(lyracam::kMaxPicturePixels, LuPictureReader::maxPicturePixels);
}

QTEST_MAIN(TestV4l2CameraPage)
#include "tst_v4l2camerapage.moc"
