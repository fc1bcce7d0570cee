#pragma once

#include "lyracam.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>

// One picture parameter as the open camera offers it.
struct LuCameraParam
{
    bool available = false;
    qint32 minimum = 0;
    qint32 maximum = 0;
    qint32 defaultValue = 0;
    qint32 value = 0;
};

// The open camera's parameter table; only the four entries below are used.
using LuCameraParams = std::array<LuCameraParam, 33>;

enum LuCameraParamEntry
{
    LuParamSaturation = 15,
    LuParamContrast = 17,
    LuParamHue = 18,
    LuParamBrightness = 19,
};

// One open camera: opens a device, pulls each picture the driver announces into its buffer and
// hands it on as a live frame, and keeps the picture adjustments, remembered per camera name.
class LuCamera : public QObject
{
    Q_OBJECT
public:
    // A settings file larger than this is taken as no store at all and left as it is. Each
    // camera's group takes a hundred bytes or so; no honest store comes near.
    static constexpr qint64 maxSettingsBytes = 1024 * 1024;

    explicit LuCamera(LyracamDevice device);
    ~LuCamera() override;

    // 0 when the stream runs, 1 on failure.
    int open();
    void close();
    void loadParams();
    void saveParams();

    // While a settings file, or the lock file beside the one written, is anything but absent or a
    // regular file of at most maxSettingsBytes, the store reads as empty and is not written.
    static int readSetting(const QString &group, const QString &key, int defaultValue);
    static void writeSetting(const QString &group, const QString &key, int value);

    // Handed to the driver; runs on the driver's thread, so it only emits.
    static void eventCallback(unsigned nEvent, unsigned type, long value, void *context);

    LyracamDevice device;
    LyracamHandle handle = nullptr;
    // Height rows of LYRACAM_ROW_BYTES(frameWidth) bytes.
    std::unique_ptr<unsigned char[]> frameBuffer;
    int frameWidth = 0;
    int frameHeight = 0;
    LuCameraParams params{};

signals:
    void lyracamEvent(uint nEvent, uint type, long value);
    // A live frame: valid only while the signal is delivered.
    void eventImage(void *data, int w, int h);
    // The driver took another value than the one set (a control that moves in steps takes one of
    // its steps): `value` is the one in force, now the entry's value.
    void paramInForce(int entry, long value);
    // The driver took none of the value set (a busy control, a camera pulled out); paramInForce
    // follows with the value in force where it is another than the one set.
    void paramRefused(int entry);

public slots:
    void onHueChanged(long value);
    void onSaturationChanged(long value);
    void onBrightChanged(long value);
    void onContrastChanged(long value);

private slots:
    void onLyracamEvent(uint nEvent, uint type, long value);

private:
    void setParam(int entry, long value);
    void closeHandle();
};
