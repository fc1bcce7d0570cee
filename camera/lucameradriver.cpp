/*
 * Binds the camera driver library once per process. instance() builds a static object whose
 * constructor loads the library from the program's folder and looks up each entry point under its
 * own name; any that cannot be found stays null. The enumeration and record readers keep the
 * driver's counts and texts within their fields.
 */
#include "lucameradriver.h"

#include <QCoreApplication>
#include <QLibrary>

#include <algorithm>

LuCameraDriver &LuCameraDriver::instance()
{
    static LuCameraDriver driver;
    return driver;
}

LuCameraDriver::LuCameraDriver()
{
    load();
}

bool LuCameraDriver::load()
{
    library = new QLibrary(QCoreApplication::applicationDirPath() + "/" + "lyracam");
    library->load();
    if (!library->isLoaded())
        return false;

// Each member is filled from the symbol spelled like it, and stays null when the library lacks
// that symbol.
#define LU_RESOLVE(name) name = reinterpret_cast<decltype(name)>(library->resolve(#name))
    LU_RESOLVE(Lyracam_set_Filter);
    LU_RESOLVE(Lyracam_get_Option);
    LU_RESOLVE(Lyracam_set_Option);
    LU_RESOLVE(Lyracam_Enum);
    LU_RESOLVE(Lyracam_Open);
    LU_RESOLVE(Lyracam_Close);
    LU_RESOLVE(Lyracam_get_Resolutions);
    LU_RESOLVE(Lyracam_set_eSize);
    LU_RESOLVE(Lyracam_get_eSize);
    LU_RESOLVE(Lyracam_set_Size);
    LU_RESOLVE(Lyracam_get_Size);
    LU_RESOLVE(Lyracam_Start_StreamPushMode);
    LU_RESOLVE(Lyracam_Start_StreamPullMode);
    LU_RESOLVE(Lyracam_Stop_Stream);
    LU_RESOLVE(Lyracam_PullImage);
    LU_RESOLVE(Lyracam_Snap);
    LU_RESOLVE(Lyracam_range_Param);
    LU_RESOLVE(Lyracam_get_Param);
    LU_RESOLVE(Lyracam_set_Param);
#undef LU_RESOLVE
    return true;
}

int LuCameraDriver::enumDevices(LyracamDevice *devices) const
{
    if (!Lyracam_Enum)
        return 0;
    // A negative count from the driver becomes 0, and one above the array's room is cut to
    // LYRACAM_MAX_DEVICES.
    return std::clamp(Lyracam_Enum(devices), 0, int(LYRACAM_MAX_DEVICES));
}

QByteArray LuCameraDriver::deviceId(const LyracamDevice &device)
{
    // The length stops at the field's end when no NUL lies within it.
    return QByteArray(device.id, int(qstrnlen(device.id, sizeof device.id)));
}

QString LuCameraDriver::deviceName(const LyracamDevice &device)
{
    return QString::fromUtf8(device.name, int(qstrnlen(device.name, sizeof device.name)));
}
