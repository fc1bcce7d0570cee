#include "lucamerawidget.h"

#include "lucamera.h"
#include "lucameradriver.h"
#include "luctrlpanel.h"
#include "ludevicewatcher.h"
#include "ludisplaywidget.h"
#include "lumeasurebar.h"
#include "lumimagewidget.h"
#include "lustringtable.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const LuCameraModel supportedCameraModels[6] = {
    {0x1B17, 0x6689}, {0x0C45, 0x6366}, {0x058F, 0x5566},
    {0xAA47, 0x1301}, {0xAA47, 0x210A}, {0x0A47, 0x510A},
};

namespace {

bool isSupported(const LyracamDevice &device)
{
    for (const LuCameraModel &model : supportedCameraModels) {
        if (device.firstModelId == model.firstModelId &&
            device.secondModelId == model.secondModelId)
            return true;
    }
    return false;
}

// Connects or disconnects, in the same order, the panel's four values to the camera.
template <typename Wire> void wirePanel(LuCtrlPanel *panel, LuCamera *camera, Wire wire)
{
    wire(panel, &LuCtrlPanel::hueValueChanged, camera, &LuCamera::onHueChanged);
    wire(panel, &LuCtrlPanel::saturationValueChanged, camera, &LuCamera::onSaturationChanged);
    wire(panel, &LuCtrlPanel::brightValueChanged, camera, &LuCamera::onBrightChanged);
    wire(panel, &LuCtrlPanel::contrastValueChanged, camera, &LuCamera::onContrastChanged);
}

} // namespace

LuCameraWidget::LuCameraWidget(QWidget *parent)
    : LuContentWidget(PageCamera, QColor(5, 168, 87), parent)
{
    display = new LuDisplayWidget(true, this, new LuCtrlPanel(this));
    display->titleLabel->setText(LuStringTable::instance().text("id_cv"));

    auto *layout = new QVBoxLayout(centerWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(display);

    LuCameraDriver &driver = LuCameraDriver::instance();
    if (driver.Lyracam_set_Option)
        driver.Lyracam_set_Option(LYRACAM_OPTION_LIST_ALL, 0);

    // A picture frozen for editing outlives its camera until the child saves or cancels; from then
    // on there is no live picture to show.
    connect(display, &LuDisplayWidget::editingEnded, this, [this] {
        if (!camera)
            dropPicture();
    });

    connect(this, &LuCameraWidget::eventHotPlug, this, &LuCameraWidget::onEventHotPlug);
    watcher = new LuDeviceWatcher(this);
    connect(watcher, &LuDeviceWatcher::devicesChanged, this, &LuCameraWidget::eventHotPlug);

    enumCameras();
}

LuCameraWidget::~LuCameraWidget()
{
    // What the widget tree does after this destructor must not reach back into the page.
    disconnect(display, nullptr, this, nullptr);
    closeCamera();
}

LuCtrlPanel *LuCameraWidget::ctrlPanel() const
{
    return qobject_cast<LuCtrlPanel *>(display->ctrlPanel);
}

void LuCameraWidget::enumCameras()
{
    deviceCount = 0;
    LyracamDevice found[LYRACAM_MAX_DEVICES] = {};
    const int n = LuCameraDriver::instance().enumDevices(found);
    for (int i = 0; i < n; ++i) {
        if (isSupported(found[i]))
            devices[deviceCount++] = found[i];
    }
    if (deviceCount > 0)
        openCamera();
}

void LuCameraWidget::openCamera()
{
    if (camera || deviceCount < 1)
        return;
    camera = new LuCamera(devices[0]);
    if (camera->open() != 0) {
        closeCamera();
        return;
    }
    LuCtrlPanel *panel = ctrlPanel();
    if (panel)
        panel->setParams(camera->params);
    display->measureBar->setBarEnabled(true);

    connect(camera, &LuCamera::eventImage, this, &LuCameraWidget::onEventImage);
    // Unplugged and plugged back (or another camera put in its port) between two looks at the
    // devices, a camera is listed as before while its stream has ended for good. The camera is
    // the context, so the report is dropped with it; the page looks again only after the report
    // is handled, since the camera may not be deleted from within its own event.
    connect(camera, &LuCamera::lyracamEvent, camera, [this](uint nEvent) {
        if (nEvent != LYRACAM_EVENT_GONE || cameraGone)
            return;
        cameraGone = true;
        QMetaObject::invokeMethod(this, &LuCameraWidget::onEventHotPlug, Qt::QueuedConnection);
    });
    if (panel) {
        wirePanel(panel, camera, [](auto... args) { QObject::connect(args...); });
        // Goes with the camera.
        connect(camera, &LuCamera::paramInForce, panel, &LuCtrlPanel::showValueInForce);
        connect(camera, &LuCamera::paramRefused, panel, &LuCtrlPanel::noteRefused);
    }
}

void LuCameraWidget::closeCamera()
{
    if (!camera)
        return;
    disconnect(camera, &LuCamera::eventImage, this, &LuCameraWidget::onEventImage);
    LuCtrlPanel *panel = ctrlPanel();
    if (panel) {
        wirePanel(panel, camera, [](auto... args) { QObject::disconnect(args...); });
        panel->setCtrlEnabled(false);
    }
    camera->close();
    delete camera;
    camera = nullptr;
    cameraGone = false;

    // Only a running page shows the camera's picture as live; a frozen one holds the child's work.
    if (display->saveButton->isHidden())
        dropPicture();
}

void LuCameraWidget::dropPicture()
{
    display->imageView->setImage(QImage());
}

void LuCameraWidget::onEventHotPlug()
{
    if (cameraGone)
        closeCamera();
    enumCameras();
    if (!camera)
        return;
    // A camera that is no longer listed has been unplugged: it sends no more pictures, so it
    // makes way for the first camera still attached, or for the next one plugged in. Another
    // camera plugged into the same port takes over the id of the one pulled out, so it counts as
    // the same one only when its name and model match too.
    const QByteArray openId = LuCameraDriver::deviceId(camera->device);
    const QString openName = LuCameraDriver::deviceName(camera->device);
    for (int i = 0; i < deviceCount; ++i) {
        const LyracamDevice &listed = devices[i];
        if (LuCameraDriver::deviceId(listed) == openId &&
            LuCameraDriver::deviceName(listed) == openName &&
            listed.firstModelId == camera->device.firstModelId &&
            listed.secondModelId == camera->device.secondModelId)
            return;
    }
    closeCamera();
    openCamera();
}

void LuCameraWidget::onEventImage(void *data, int w, int h)
{
    display->setFrame(data, w, h);
}

bool LuCameraWidget::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(eventType)
    Q_UNUSED(result)
#ifdef Q_OS_WIN
    if (LuDeviceWatcher::isDeviceChange(message))
        emit eventHotPlug();
#else
    Q_UNUSED(message)
#endif
    return false;
}
