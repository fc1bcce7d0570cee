#include "lucamera.h"

#include "lucameradriver.h"
#include "lupicturereader.h"
#include "luregularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

struct ParamSlot
{
    int entry;
    int driverId;
    const char *key;
};

// The order in which parameters are read, sent and written.
constexpr ParamSlot kParams[4] = {
    {LuParamHue, LYRACAM_PARAM_HUE, "Hue"},
    {LuParamSaturation, LYRACAM_PARAM_SATURATION, "Saturation"},
    {LuParamBrightness, LYRACAM_PARAM_BRIGHTNESS, "Brightness"},
    {LuParamContrast, LYRACAM_PARAM_CONTRAST, "Contrast"},
};

// Larger pictures than this are taken as a driver fault; the buffer must also stay addressable by
// the int sizes that frames are handed on with.
constexpr int kMaxSide = 16384;

// The files the settings store reads, all of them whole and at once when it is opened, each
// opened by name and waiting: the program's and the organization's, the user's and then the
// system's. The folders are the ones the store itself takes, a relative XDG_CONFIG_HOME included
// (from the working folder).
QStringList settingsFiles()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (user.isEmpty())
        user = QDir::homePath() + QLatin1String("/.config");
    const QString system = QLibraryInfo::location(QLibraryInfo::SettingsPath);
    QStringList files;
    for (const QString &folder : {user, system})
        files << folder + QLatin1String("/Corvantis/Veltrano.conf")
              << folder + QLatin1String("/Corvantis.conf");
    return files;
#else
    return {};
#endif
}

// A FIFO in place of a settings file would hold the program for good once the camera page opens,
// and a huge file would take the memory it holds and more. Either way the store reads as empty
// and is not written.
// The same holds for the lock file the store takes beside the file it writes, the first one: it
// opens what stands there to read who holds it (a FIFO holds it in that open), and retries for good
// on what it can neither read nor remove (a folder, a link that leads nowhere); and for the lock it
// takes to remove a lock left behind. A settings file's link that leads nowhere is read as no file,
// and the store's write makes the file it points to.
bool settingsFilesUsable()
{
    const QStringList files = settingsFiles();
    if (!std::all_of(files.begin(), files.end(), [](const QString &path) {
            return luAbsentOrRegularFile(path, LuCamera::maxSettingsBytes);
        }))
        return false;
    if (files.isEmpty())
        return true;
    const QStringList locks = {files.first() + QLatin1String(".lock"),
                               files.first() + QLatin1String(".lock.rmlock")};
    return std::all_of(locks.begin(), locks.end(), [](const QString &path) {
        return luNoEntryOrRegularFile(path, LuCamera::maxSettingsBytes);
    });
}

// The store waits for its lock with no end before it writes: a lock left behind in a folder where
// it cannot be removed, or held by another run that never lets go, would hold the window for good.
// Taken here first with a time limit, it is known to be free.
bool settingsLockTakes()
{
    const QStringList files = settingsFiles();
    if (files.isEmpty() || !QFileInfo::exists(QFileInfo(files.first()).absolutePath()))
        return true;
    QLockFile lock(files.first() + QLatin1String(".lock"));
    return lock.tryLock(1000);
}

// Every entry point an open camera calls; with any of them missing it does not start.
bool driverUsable(const LuCameraDriver &d)
{
    return d.Lyracam_Open && d.Lyracam_Close && d.Lyracam_set_eSize && d.Lyracam_get_Size &&
           d.Lyracam_Start_StreamPullMode && d.Lyracam_range_Param && d.Lyracam_set_Param &&
           d.Lyracam_PullImage;
}

} // namespace

LuCamera::LuCamera(LyracamDevice device) : device(device) {}

LuCamera::~LuCamera()
{
    // The driver's thread holds this object as its callback context, so it must stop before the
    // object goes, even when the owner forgot to close the camera.
    if (handle)
        closeHandle();
}

int LuCamera::open()
{
    if (handle)
        close();
    LuCameraDriver &driver = LuCameraDriver::instance();
    if (!driverUsable(driver))
        return 1;

    const QByteArray id = LuCameraDriver::deviceId(device);
    handle = driver.Lyracam_Open(id.constData());
    if (!handle)
        return 1;
    driver.Lyracam_set_eSize(handle, 0);
    frameWidth = 0;
    frameHeight = 0;
    driver.Lyracam_get_Size(handle, &frameWidth, &frameHeight);

    // Rows are padded to 4 bytes, so the buffer is larger than width x height x 3 whenever the
    // width is not a multiple of 4. A picture the program could not open again once saved is not
    // taken either.
    const bool sizeOk = frameWidth > 0 && frameHeight > 0 && frameWidth <= kMaxSide &&
                        frameHeight <= kMaxSide &&
                        LuPictureReader::acceptable(QSize(frameWidth, frameHeight));
    if (sizeOk) {
        const size_t bytes = size_t(LYRACAM_ROW_BYTES(qint64(frameWidth))) * size_t(frameHeight);
        frameBuffer.reset(new (std::nothrow) unsigned char[bytes]());
    }
    if (!frameBuffer) {
        // Nothing was started and no parameter is known yet, so nothing is stored either.
        closeHandle();
        return 1;
    }

    if (driver.Lyracam_Start_StreamPullMode(handle, &LuCamera::eventCallback, this) != 0)
        return 1;
    connect(this, &LuCamera::lyracamEvent, this, &LuCamera::onLyracamEvent,
            Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));

    loadParams();
    driver.Lyracam_set_Param(handle, LYRACAM_PARAM_MODE, 1);
    // A remembered value (or a driver's default) off the control's steps or outside its range is
    // not what the camera takes; the one it does take is shown from the start and remembered.
    for (const ParamSlot &p : kParams)
        setParam(p.entry, params[size_t(p.entry)].value);
    return 0;
}

void LuCamera::close()
{
    if (!handle)
        return;
    saveParams();
    closeHandle();
}

void LuCamera::closeHandle()
{
    // The driver joins its event thread here, so eventCallback never runs after this line.
    LuCameraDriver::instance().Lyracam_Close(handle);
    handle = nullptr;
    frameBuffer.reset();
}

void LuCamera::loadParams()
{
    if (!handle)
        return;
    LuCameraDriver &driver = LuCameraDriver::instance();
    const QString group = LuCameraDriver::deviceName(device);
    for (const ParamSlot &p : kParams) {
        qint32 minimum = 0, maximum = 0, defaultValue = 0;
        if (driver.Lyracam_range_Param(handle, p.driverId, &minimum, &maximum, &defaultValue) != 0)
            continue;
        // A range that ends before it starts says nothing the panel could offer; the parameter is
        // then left alone as if the driver had not offered it, and its stored value is kept.
        if (minimum > maximum)
            continue;
        LuCameraParam &param = params[size_t(p.entry)];
        param.available = true;
        param.minimum = minimum;
        param.maximum = maximum;
        param.defaultValue = defaultValue;
        param.value = readSetting(group, p.key, defaultValue);
    }
}

void LuCamera::saveParams()
{
    // A lock that cannot be taken is waited for once, not once a value.
    if (!handle || !settingsFilesUsable() || !settingsLockTakes())
        return;
    const QString group = LuCameraDriver::deviceName(device);
    for (const ParamSlot &p : kParams) {
        if (params[size_t(p.entry)].available)
            writeSetting(group, p.key, params[size_t(p.entry)].value);
    }
}

int LuCamera::readSetting(const QString &group, const QString &key, int defaultValue)
{
    if (!settingsFilesUsable())
        return defaultValue;
    QSettings settings("Corvantis", "Veltrano");
    settings.beginGroup(group);
    const QVariant stored = settings.value(key, QVariant(qint64(defaultValue)));
    settings.endGroup();

    // A value that is no whole number (text, a list, a real number that fits no integer) reads as
    // the default, as a missing one does, rather than as 0, which would take out the colour or the
    // contrast of the picture.
    bool ok = false;
    qint64 number = 0;
    const int type = stored.userType();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double real = stored.toDouble();
        ok = std::isfinite(real) && std::fabs(real) < 9.0e18;
        if (ok)
            number = qRound64(real);
    } else {
        number = stored.toLongLong(&ok);
    }
    if (!ok)
        return defaultValue;
    return qint32(quint32(quint64(number)));
}

void LuCamera::writeSetting(const QString &group, const QString &key, int value)
{
    // What stands in the place of a settings file, or a file grown far beyond what this program
    // writes, is not the program's to replace.
    if (!settingsFilesUsable() || !settingsLockTakes())
        return;
    QSettings settings("Corvantis", "Veltrano");
    settings.beginGroup(group);
    settings.setValue(key, QVariant(qint64(value)));
    settings.endGroup();
}

void LuCamera::eventCallback(unsigned nEvent, unsigned type, long value, void *context)
{
    if (context)
        emit static_cast<LuCamera *>(context)->lyracamEvent(nEvent, type, value);
}

void LuCamera::onLyracamEvent(uint nEvent, uint type, long value)
{
    Q_UNUSED(type)
    Q_UNUSED(value)
    if (!handle || nEvent != LYRACAM_EVENT_IMAGE || !frameBuffer)
        return;
    // Sizes the driver did not write must not reach the receivers, nor may a picture of another
    // size than the buffer was made for.
    int w = -1;
    int h = -1;
    const int result =
        LuCameraDriver::instance().Lyracam_PullImage(handle, frameBuffer.get(), &w, &h);
    if (result < 0 || w != frameWidth || h != frameHeight)
        return;
    emit eventImage(frameBuffer.get(), w, h);
}

void LuCamera::setParam(int entry, long value)
{
    LuCameraParam &param = params[size_t(entry)];
    if (!handle || !param.available)
        return;
    const qint32 before = param.value;
    param.value = qint32(value);
    LuCameraDriver &driver = LuCameraDriver::instance();
    for (const ParamSlot &p : kParams) {
        if (p.entry != entry)
            continue;
        const bool set = driver.Lyracam_set_Param(handle, p.driverId, param.value) == 0;
        // What the camera works with is what the child should see and what is remembered; a
        // driver that cannot tell leaves the value as set, or as it was when the camera took
        // nothing (it refused the value, or was pulled out).
        qint32 inForce = param.value;
        const bool read =
            driver.Lyracam_get_Param && driver.Lyracam_get_Param(handle, p.driverId, &inForce) == 0;
        if (!read && !set)
            inForce = before;
        if (!set)
            emit paramRefused(entry);
        if (inForce != param.value) {
            param.value = inForce;
            emit paramInForce(entry, inForce);
        }
    }
}

void LuCamera::onHueChanged(long value)
{
    setParam(LuParamHue, value);
}

void LuCamera::onSaturationChanged(long value)
{
    setParam(LuParamSaturation, value);
}

void LuCamera::onBrightChanged(long value)
{
    setParam(LuParamBrightness, value);
}

void LuCamera::onContrastChanged(long value)
{
    setParam(LuParamContrast, value);
}
