/*
 * Drives the camera page, LuCameraWidget, against simulated cameras written to a device file,
 * checking which camera it opens, how frames reach the picture view, how parameters travel between
 * the control panel, the driver and the settings store, and how it reacts when cameras come, go or
 * are swapped. The page notices device changes itself, so most tests rewrite the file and wait up
 * to 20 seconds with QTRY macros; one emits the hot-plug signal directly instead. SimCameras logs
 * each driver call, and tests read that log to count opens, parameter writes and pulls. init
 * deletes the device file, clears the settings and starts a fresh log before every test.
 */
#include "lucamera.h"
#include "lucamerawidget.h"
#include "luctrlpanel.h"
#include "ludevicewatcher.h"
#include "ludisplaywidget.h"
#include "lumeasurebar.h"
#include "lumimagewidget.h"
#include "lustringtable.h"
#include "lutoolbutton.h"
#include "simcameras.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QtTest>

#include <memory>

namespace {

QSettings store()
{
    // The store the page writes to, one group per camera name, e.g. Leaving/Hue.
    return QSettings("Corvantis", "Veltrano");
}

LuCtrlPanel *panelOf(const LuCameraWidget &page)
{
    return qobject_cast<LuCtrlPanel *>(page.display->ctrlPanel);
}

bool barEnabled(const LuCameraWidget &page)
{
    // The line tool stands in for the whole measuring bar.
    return page.display->measureBar->buttons.value(BarLine)->isEnabled();
}

bool panelEnabled(const LuCameraWidget &page)
{
    const LuCtrlPanel *panel = panelOf(page);
    // True if any one of the three controls is on, so false means all three are off.
    return panel->hueSlider->isEnabled() || panel->contrastSlider->isEnabled() ||
           panel->defButton->isEnabled();
}

QByteArray openId(const LuCameraWidget &page)
{
    // Empty when no camera is open, so a comparison against an id simply fails while a QTRY macro
    // is still waiting.
    return page.camera ? LuCameraDriver::deviceId(page.camera->device) : QByteArray();
}

QSize shownSize(const LuCameraWidget &page)
{
    return page.display->imageView->image.size();
}

// The colours on screen across the picture view, sampled on a grid.
QSet<QRgb> viewColours(const LuCameraWidget &page)
{
    // Samples the painted widget, not the stored image; a 720-pixel height steps by 60, giving
    // rows 2, 62, …, 662. One colour means an empty view, more than three a drawn scene.
    const QImage shot = page.display->imageView->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 2; y < shot.height(); y += shot.height() / 12)
        for (int x = 2; x < shot.width(); x += shot.width() / 12)
            colours.insert(shot.pixel(x, y));
    return colours;
}

// A page in a window of its own, showing the test scene of one camera.
std::unique_ptr<LuCameraWidget> livePage()
{
    auto page = std::make_unique<LuCameraWidget>();
    page->resize(1280, 720);
    page->show();
    // Null if the window never shows, no camera opened, or the scene is not painted within 20
    // seconds; callers check with QVERIFY(page).
    if (!QTest::qWaitForWindowExposed(page.get()) || !page->camera)
        return nullptr;
    if (!QTest::qWaitFor([&] { return viewColours(*page).size() > 3; }, 20000))
        return nullptr;
    return page;
}

} // namespace

class TestCameraWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void opensFirstSupportedCamera();
    void framesReachThePicturePage();
    void parametersReachThePanelAndBack();
    void simulatedDefaultOutsideItsRange();
    void withoutCamera_data();
    void withoutCamera();
    void deletingThePageClosesTheCamera();
    void deletingThePageWithoutCameraStoresNothing();
    void plugAndUnplug();
    void anotherCameraPluggedKeepsTheOpenOne();
    void cameraSwappedOnTheSamePort_data();
    void cameraSwappedOnTheSamePort();
    void cameraPluggedBackBeforeThePageLooked();
    void noCameraLeavesNoPicture_data();
    void noCameraLeavesNoPicture();
    void frozenPictureOutlivesItsCamera_data();
    void frozenPictureOutlivesItsCamera();
    void deviceChangeMessage_data();
    void deviceChangeMessage();

private:
    // The device file the page's driver reads.
    SimCameras m_sim;
};

void TestCameraWidget::initTestCase()
{
    QVERIFY(m_sim.isValid());
    // Every test here needs the driver library loaded, unlike tst_cameranodriver.
    QVERIFY(LuCameraDriver::instance().library->isLoaded());
    // Loaded so the title text compared against id_cv is not empty.
    LuStringTable::instance().load();
}

void TestCameraWidget::init()
{
    m_sim.activate();
    // Removed rather than emptied, so plugAndUnplug starts with no file at all.
    QFile::remove(m_sim.path());
    store().clear();
    SimCameras::beginLog();
}

void TestCameraWidget::opensFirstSupportedCamera()
{
    // Model 1234:5678 is not supported and is left out, so two of three lines count and the first
    // supported one, second, is opened once.
    m_sim.write("device id=odd name=Odd model=1234:5678 fps=50\n"
                "device id=second name=Second model=0C45:6366 fps=50\n"
                "device id=third name=Third model=AA47:210A fps=50\n");
    LuCameraWidget page;
    QCOMPARE(page.deviceCount, 2);
    QCOMPARE(LuCameraDriver::deviceId(page.devices[0]), QByteArray("second"));
    QCOMPARE(LuCameraDriver::deviceId(page.devices[1]), QByteArray("third"));
    QCOMPARE(openId(page), QByteArray("second"));
    QCOMPARE(SimCameras::calls("Open"), QStringList({"Open second"}));
    // Exactly one option call, with these arguments, is expected during the open.
    QCOMPARE(SimCameras::calls("set_Option"), QStringList({"set_Option 1 0"}));
    QVERIFY(barEnabled(page));
    QVERIFY(panelEnabled(page));
    // The arrow buttons stay hidden even with two supported cameras listed.
    QVERIFY(page.leftButton->isHidden());
    QVERIFY(page.rightButton->isHidden());
    QCOMPARE(page.display->titleLabel->text(), LuStringTable::instance().text("id_cv"));
    QVERIFY(!page.display->titleLabel->text().isEmpty());
}

void TestCameraWidget::framesReachThePicturePage()
{
    m_sim.write("device id=live name=Live size=64x48 fps=100\n");
    LuCameraWidget page;
    QVERIFY(page.camera);
    // Frames arrive asynchronously; the shown image takes the camera's size once the first one is
    // copied in.
    QTRY_COMPARE_WITH_TIMEOUT(shownSize(page), QSize(64, 48), 20000);

    // The test scene is not one flat colour: a frame really was copied in.
    const QImage shown = page.display->imageView->image;
    QSet<QRgb> colours;
    // Samples every fourth pixel of the middle row.
    for (int x = 0; x < shown.width(); x += 4)
        colours.insert(shown.pixel(x, shown.height() / 2));
    QVERIFY(colours.size() > 1);
}

void TestCameraWidget::parametersReachThePanelAndBack()
{
    {
        // Stored before the page exists, under the camera's name, so the value must be loaded at
        // open and reach the slider.
        QSettings settings("Corvantis", "Veltrano");
        settings.beginGroup("Knobs");
        settings.setValue("Hue", qint64(21));
    }
    // Only hue and contrast are offered, so the saturation and brightness sliders must stay
    // disabled.
    m_sim.write("device id=knobs name=Knobs params=hue,contrast fps=50\n");
    LuCameraWidget page;
    QVERIFY(page.camera);
    LuCtrlPanel *panel = panelOf(page);
    const LuCameraParam &hue = page.camera->params[LuParamHue];
    const LuCameraParam &contrast = page.camera->params[LuParamContrast];
    QVERIFY(hue.available);
    QCOMPARE(hue.value, 21);
    QCOMPARE(panel->hueSlider->minimum(), hue.minimum);
    QCOMPARE(panel->hueSlider->maximum(), hue.maximum);
    QCOMPARE(panel->hueSlider->value(), 21);
    QCOMPARE(panel->contrastSlider->value(), contrast.value);
    QVERIFY(panel->hueSlider->isEnabled());
    QVERIFY(!panel->saturationSlider->isEnabled());
    QVERIFY(!panel->brightSlider->isEnabled());

    // Moving the slider must update the cached value and send the driver a set_Param with the
    // contrast id and the new value.
    panel->contrastSlider->setValue(contrast.maximum);
    QCOMPARE(page.camera->params[LuParamContrast].value, contrast.maximum);
    QVERIFY(SimCameras::calls("set_Param")
                .contains(
                    QString("set_Param %1 %2").arg(LYRACAM_PARAM_CONTRAST).arg(contrast.maximum)));
}

// A simulated camera told a default outside its range, which no real camera reports, offers the
// nearest end of the range as its default: the panel never sends a value outside the range.
void TestCameraWidget::simulatedDefaultOutsideItsRange()
{
    // Saturation default 150 lies above 0 to 100, brightness default -300 below -100 to 100.
    m_sim.write("device id=wide name=Wide fps=50 range-saturation=0:100:7:150 "
                "range-brightness=-100:100:5:-300\n");
    LuCameraWidget page;
    QVERIFY(page.camera);
    LuCtrlPanel *panel = panelOf(page);
    // The parameter writes from both clicks are checked below to stay within range.
    QTest::mouseClick(panel->defButton, Qt::LeftButton);
    QTest::mouseClick(panel->defButton, Qt::LeftButton);
    // The nearest end, 100, lies off the steps of 7, and the expected value is 98, fourteen steps;
    // -100 is itself the bottom of the brightness range.
    QCOMPARE(page.camera->params[LuParamSaturation].value, 98);
    QCOMPARE(panel->saturationEdit->text(), QStringLiteral("98"));
    QCOMPARE(page.camera->params[LuParamBrightness].value, -100);
    for (const QString &call : SimCameras::calls("set_Param")) {
        const QStringList words = call.split(' ');
        const int id = words.at(1).toInt();
        const int value = words.at(2).toInt();
        if (id == LYRACAM_PARAM_SATURATION)
            QVERIFY2(value >= 0 && value <= 100, qPrintable(call));
        if (id == LYRACAM_PARAM_BRIGHTNESS)
            QVERIFY2(value >= -100 && value <= 100, qPrintable(call));
    }
}

void TestCameraWidget::withoutCamera_data()
{
    QTest::addColumn<QByteArray>("devices");
    QTest::addColumn<bool>("opened");

    // Open is reached only in the last two rows; a stream that fails to start must leave no camera
    // open, just like a failed open.
    QTest::newRow("no device") << QByteArray() << false;
    QTest::newRow("only unsupported")
        << QByteArray("device id=u name=U model=0C45:6367\n") << false;
    QTest::newRow("open fails") << QByteArray("device id=f name=Fails open-fails\n") << true;
    QTest::newRow("stream fails") << QByteArray("device id=s name=Stuck stream-fails\n") << true;
}

void TestCameraWidget::withoutCamera()
{
    QFETCH(QByteArray, devices);
    QFETCH(bool, opened);
    m_sim.write(devices);
    LuCameraWidget page;
    QVERIFY(!page.camera);
    QCOMPARE(SimCameras::calls("Open").size(), opened ? 1 : 0);
    QVERIFY(!barEnabled(page));
    QVERIFY(!panelEnabled(page));
    // Lets any queued frame arrive before checking that none was shown.
    QCoreApplication::processEvents();
    QVERIFY(page.display->imageView->image.isNull());
    // With no camera open nothing may be stored.
    QVERIFY(store().allKeys().isEmpty());
}

void TestCameraWidget::deletingThePageClosesTheCamera()
{
    m_sim.write("device id=del name=Leaving fps=50\n");
    auto page = std::make_unique<LuCameraWidget>();
    QVERIFY(page->camera);
    QPointer<LuCamera> camera = page->camera;
    // Set through the slider, so the value must travel from panel to camera before it is saved.
    const int hue = page->camera->params[LuParamHue].minimum;
    panelOf(*page)->hueSlider->setValue(hue);

    // Destroying the page must delete the camera, log Close as the last call, and save four values
    // under the camera's name.
    page.reset();
    QVERIFY(!camera);
    QCOMPARE(SimCameras::log().last(), QString("Closed"));
    QSettings settings("Corvantis", "Veltrano");
    settings.beginGroup("Leaving");
    QCOMPARE(settings.value("Hue").toLongLong(), qint64(hue));
    QCOMPARE(settings.childKeys().size(), 4);
}

void TestCameraWidget::deletingThePageWithoutCameraStoresNothing()
{
    m_sim.write("");
    // A page built and destroyed with an empty device file must neither call Close nor store
    // anything.
    delete new LuCameraWidget;
    QVERIFY(SimCameras::calls("Close").isEmpty());
    QVERIFY(store().allKeys().isEmpty());
}

void TestCameraWidget::plugAndUnplug()
{
    // The device file does not exist yet: the first camera appears with the file.
    LuCameraWidget page;
    QVERIFY(!page.camera);
    QVERIFY(!barEnabled(page));

    // Writing the file is the plug event; the page must notice it within 20 seconds without being
    // told.
    m_sim.write("device id=one name=One size=64x48 fps=100\n");
    QTRY_VERIFY_WITH_TIMEOUT(page.camera, 20000);
    QCOMPARE(openId(page), QByteArray("one"));
    QVERIFY(barEnabled(page));
    QVERIFY(panelEnabled(page));
    QTRY_COMPARE_WITH_TIMEOUT(shownSize(page), QSize(64, 48), 20000);

    m_sim.write("");
    // Unplugging closes the camera and saves its settings under its name, turns the panel off but
    // leaves the measuring bar usable.
    QTRY_VERIFY_WITH_TIMEOUT(!page.camera, 20000);
    QCOMPARE(page.deviceCount, 0);
    QVERIFY(!panelEnabled(page));
    QVERIFY(barEnabled(page));
    QVERIFY(store().childGroups().contains("One"));

    // The unplugged camera makes way for whichever supported camera is attached next.
    m_sim.write("device id=two name=Two model=058F:5566 size=32x24 fps=100\n");
    QTRY_COMPARE_WITH_TIMEOUT(openId(page), QByteArray("two"), 20000);
    QVERIFY(panelEnabled(page));
    QTRY_COMPARE_WITH_TIMEOUT(shownSize(page), QSize(32, 24), 20000);
}

void TestCameraWidget::anotherCameraPluggedKeepsTheOpenOne()
{
    m_sim.write("device id=first name=First fps=50\n");
    LuCameraWidget page;
    QPointer<LuCamera> camera = page.camera;
    QVERIFY(camera);

    // The new camera is listed first, yet the open camera is kept and Open is not called again.
    m_sim.write("device id=new name=New fps=50\ndevice id=first name=First fps=50\n");
    QTRY_COMPARE_WITH_TIMEOUT(page.deviceCount, 2, 20000);
    QCOMPARE(page.camera, camera.data());
    QCOMPARE(SimCameras::calls("Open"), QStringList({"Open first"}));

    // Unplugging the open one moves on to the camera that is still there.
    m_sim.write("device id=new name=New fps=50\n");
    QTRY_COMPARE_WITH_TIMEOUT(openId(page), QByteArray("new"), 20000);
    // The old camera object is deleted, not kept for later.
    QVERIFY(!camera);
    QCOMPARE(page.deviceCount, 1);
}

void TestCameraWidget::cameraSwappedOnTheSamePort_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("reopened");

    // Same id in every row; a changed name or model counts as a different camera and is reopened,
    // while the same name and model is not.
    QTest::newRow("another name") << QByteArray("name=Second") << true;
    QTest::newRow("another model") << QByteArray("name=First model=058F:5566") << true;
    QTest::newRow("the same camera") << QByteArray("name=First") << false;
}

void TestCameraWidget::cameraSwappedOnTheSamePort()
{
    QFETCH(QByteArray, second);
    QFETCH(bool, reopened);
    m_sim.write("device id=port name=First size=64x48 fps=50\n");
    LuCameraWidget page;
    QVERIFY(page.camera);
    panelOf(page)->hueSlider->setValue(40);

    // Pulled out and another put in before the page looked: the list shows the same id.
    m_sim.write("device id=port size=32x24 fps=50 " + second + "\n");
    // Emitted directly so the page rereads the list at once instead of waiting for its watcher.
    emit page.eventHotPlug();
    QVERIFY(page.camera);
    QCOMPARE(openId(page), QByteArray("port"));
    // Either way the open camera's record must match the newly listed one.
    QCOMPARE(LuCameraDriver::deviceName(page.camera->device),
             QString::fromUtf8(page.devices[0].name));
    QCOMPARE(page.camera->device.secondModelId, page.devices[0].secondModelId);
    QCOMPARE(SimCameras::calls("Open").size(), reopened ? 2 : 1);
    // What the child set for the first camera was kept for it.
    QCOMPARE(store().value("First/Hue", 0).toInt(), reopened ? 40 : 0);
}

void TestCameraWidget::cameraPluggedBackBeforeThePageLooked()
{
    const QByteArray line = "device id=back name=Back size=64x48 fps=100\n";
    m_sim.write(line);
    LuCameraWidget page;
    QVERIFY(page.camera);
    // Frames must be flowing before the camera is taken away.
    QTRY_VERIFY_WITH_TIMEOUT(!SimCameras::calls("PullImage").isEmpty(), 20000);

    // The driver sees the camera go and ends its stream; it is back before the page looks.
    m_sim.write("");
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    // Enumerating directly while the file is empty is how the driver sees the camera go.
    QCOMPARE(LuCameraDriver::instance().enumDevices(devices), 0);
    m_sim.write(line);
    // The page must reopen the camera, since its old stream ended.
    QTRY_VERIFY_WITH_TIMEOUT(SimCameras::calls("Open").size() == 2 && page.camera, 20000);
    QVERIFY(panelEnabled(page));
    // A fresh log shows pulls resume on the reopened camera with no further Open.
    SimCameras::beginLog();
    QTRY_VERIFY_WITH_TIMEOUT(!SimCameras::calls("PullImage").isEmpty(), 20000);
    QCOMPARE(SimCameras::calls("Open").size(), 0);
}

void TestCameraWidget::noCameraLeavesNoPicture_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("unplugged") << QByteArray();
    QTest::newRow("replaced by one that cannot open")
        << QByteArray("device id=broken name=Broken open-fails\n");
    QTest::newRow("replaced by one that cannot stream")
        << QByteArray("device id=stuck name=Stuck stream-fails\n");
}

// The last frame must not stay on screen as if it were still live.
void TestCameraWidget::noCameraLeavesNoPicture()
{
    QFETCH(QByteArray, after);
    m_sim.write("device id=live name=Live size=64x48 fps=100\n");
    // Waits for the scene to be painted, so the later blank view is a real change.
    const auto page = livePage();
    QVERIFY(page);

    m_sim.write(after);
    QTRY_VERIFY_WITH_TIMEOUT(!page->camera, 20000);
    // One sampled colour means the view was repainted empty.
    QTRY_COMPARE(viewColours(*page).size(), 1);
    QVERIFY(page->display->imageView->image.isNull());
    QCOMPARE(page->display->titleLabel->text(), LuStringTable::instance().text("id_cv"));

    // The next camera brings its own picture again.
    m_sim.write("device id=next name=Next size=32x24 fps=100\n");
    QTRY_COMPARE_WITH_TIMEOUT(shownSize(*page), QSize(32, 24), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(viewColours(*page).size() > 3, 20000);
}

void TestCameraWidget::frozenPictureOutlivesItsCamera_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("cancel") << false;
    QTest::newRow("save") << true;
}

// A picture frozen for drawing is the child's work, not a live picture: it stays until the child
// ends the edit, and only then does the empty view show that no camera is there.
void TestCameraWidget::frozenPictureOutlivesItsCamera()
{
    QFETCH(bool, save);
    m_sim.write("device id=live name=Live size=64x48 fps=100\n");
    const auto page = livePage();
    QVERIFY(page);
    LuDisplayWidget *display = page->display;
    // Returns a path without asking, so the save click runs with no dialog.
    display->askSavePath = [](const QString &proposed) { return proposed + ".png"; };
    // Shows the edit buttons, freezing the current frame for drawing.
    display->setEditButtonsVisible(true);
    // Copied so the comparison below is against the picture as it was frozen.
    const QImage frozen = display->imageView->image.copy();

    m_sim.write("");
    QTRY_VERIFY_WITH_TIMEOUT(!page->camera, 20000);
    // Lets queued events run, so a late frame or a clearing of the view would already have
    // happened.
    QCoreApplication::processEvents();
    QCOMPARE(display->imageView->image, frozen);
    QVERIFY(viewColours(*page).size() > 3);

    QTest::mouseClick(save ? display->saveButton : display->cancelButton, Qt::LeftButton);
    // Either button ends the edit; only then is the picture dropped and the view left blank.
    QVERIFY(display->saveButton->isHidden());
    QVERIFY(display->imageView->image.isNull());
    QTRY_COMPARE(viewColours(*page).size(), 1);
}

void TestCameraWidget::deviceChangeMessage_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<quintptr>("wParam");
    QTest::addColumn<bool>("change");

    // Only the nodes-changed row counts; arrival and removal carry other wParam values, and
    // 0x10219 differs from 0x0219 only above the low 16 bits, which must not be ignored.
    QTest::newRow("nodes changed") << quint32(0x0219) << quintptr(0x0007) << true;
    QTest::newRow("arrival") << quint32(0x0219) << quintptr(0x8000) << false;
    QTest::newRow("removal") << quint32(0x0219) << quintptr(0x8004) << false;
    QTest::newRow("another message") << quint32(0x0218) << quintptr(0x0007) << false;
    QTest::newRow("high bits") << quint32(0x10219) << quintptr(0x0007) << false;
}

// The Windows message path is built only there; its test of the message is checked everywhere.
void TestCameraWidget::deviceChangeMessage()
{
    QFETCH(quint32, code);
    QFETCH(quintptr, wParam);
    QFETCH(bool, change);
    QCOMPARE(LuDeviceWatcher::isDeviceChange(code, wParam), change);
}

QTEST_MAIN(TestCameraWidget)
#include "tst_camerawidget.moc"
