#pragma once

#include "lyracam.h"

#include <QByteArray>
#include <QString>

class QLibrary;

// The process-wide binding to the camera driver library in the program's folder. Loaded once; an
// entry point the library lacks, or every one when the library cannot be loaded, stays null and
// must not be called.
class LuCameraDriver
{
public:
    static LuCameraDriver &instance();

    bool load();

    // Enumerates the attached devices into `devices` (room for LYRACAM_MAX_DEVICES) and returns
    // how many records are valid, 0 to LYRACAM_MAX_DEVICES whatever the driver reports.
    int enumDevices(LyracamDevice *devices) const;

    // The texts of a record, read within their fields even when the driver left out the NUL.
    static QByteArray deviceId(const LyracamDevice &device);
    static QString deviceName(const LyracamDevice &device);

    decltype(&::Lyracam_set_Filter) Lyracam_set_Filter = nullptr;
    decltype(&::Lyracam_get_Option) Lyracam_get_Option = nullptr;
    decltype(&::Lyracam_set_Option) Lyracam_set_Option = nullptr;
    decltype(&::Lyracam_Enum) Lyracam_Enum = nullptr;
    decltype(&::Lyracam_Open) Lyracam_Open = nullptr;
    decltype(&::Lyracam_Close) Lyracam_Close = nullptr;
    decltype(&::Lyracam_get_Resolutions) Lyracam_get_Resolutions = nullptr;
    decltype(&::Lyracam_set_eSize) Lyracam_set_eSize = nullptr;
    decltype(&::Lyracam_get_eSize) Lyracam_get_eSize = nullptr;
    decltype(&::Lyracam_set_Size) Lyracam_set_Size = nullptr;
    decltype(&::Lyracam_get_Size) Lyracam_get_Size = nullptr;
    decltype(&::Lyracam_Start_StreamPushMode) Lyracam_Start_StreamPushMode = nullptr;
    decltype(&::Lyracam_Start_StreamPullMode) Lyracam_Start_StreamPullMode = nullptr;
    decltype(&::Lyracam_Stop_Stream) Lyracam_Stop_Stream = nullptr;
    decltype(&::Lyracam_PullImage) Lyracam_PullImage = nullptr;
    decltype(&::Lyracam_Snap) Lyracam_Snap = nullptr;
    decltype(&::Lyracam_range_Param) Lyracam_range_Param = nullptr;
    decltype(&::Lyracam_get_Param) Lyracam_get_Param = nullptr;
    decltype(&::Lyracam_set_Param) Lyracam_set_Param = nullptr;
    QLibrary *library = nullptr;

private:
    LuCameraDriver();
    // The library stays loaded, and its entry points valid, until the process ends.
    ~LuCameraDriver() = default;
    LuCameraDriver(const LuCameraDriver &) = delete;
    LuCameraDriver &operator=(const LuCameraDriver &) = delete;
};
