#pragma once

#include "lucontentwidget.h"
#include "lyracam.h"

#include <cstdint>

class LuCamera;
class LuCtrlPanel;
class LuDeviceWatcher;
class LuDisplayWidget;

// The pairs of model ids of the cameras the program works with.
struct LuCameraModel
{
    uint16_t firstModelId;
    uint16_t secondModelId;
};

extern const LuCameraModel supportedCameraModels[6];

// The camera tab: a live picture page showing the first supported camera, with the adjustment
// panel wired to that camera. It owns the open camera and looks for cameras again whenever the
// system reports a change of devices.
class LuCameraWidget : public LuContentWidget
{
    Q_OBJECT
public:
    explicit LuCameraWidget(QWidget *parent = nullptr);
    ~LuCameraWidget() override;

    void enumCameras();
    void openCamera();
    void closeCamera();

    LuDisplayWidget *display = nullptr;
    LuCamera *camera = nullptr;
    int deviceCount = 0;
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};

signals:
    void eventHotPlug();

private slots:
    void onEventHotPlug();
    void onEventImage(void *data, int w, int h);

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    LuCtrlPanel *ctrlPanel() const;
    // Leaves the view empty: without a camera nothing on it may pass for the live picture.
    void dropPicture();

    LuDeviceWatcher *watcher = nullptr;
    // The open camera's driver reported it unplugged; it is replaced at the next look at the
    // devices even when a camera with its id is listed again.
    bool cameraGone = false;
};
