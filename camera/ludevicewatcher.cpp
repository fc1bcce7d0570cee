/*
 * Turns device changes into a single devicesChanged signal once they settle. On Windows a native
 * event filter spots the device-change message; elsewhere a file system watcher follows the device
 * folder and, when LYRACAM_SIM names a file other than "demo", that file and its folder. Each
 * change restarts one single-shot timer, so a burst gives one signal 150 ms after its last change.
 * The device folder is read only in the constructor, so setDeviceFolder must be called before a
 * watcher is made.
 */
#include "ludevicewatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QCoreApplication>
#include <qt_windows.h>
#endif

namespace {

constexpr int kSettleMs = 150;

// A function-local static: made on first use and shared by every watcher.
QString &deviceFolderSetting()
{
    static QString folder = QStringLiteral("/dev");
    return folder;
}

} // namespace

LuDeviceWatcher::LuDeviceWatcher(QObject *parent) : QObject(parent)
{
    settle = new QTimer(this);
    settle->setSingleShot(true);
    // Restarting a running single-shot timer pushes its timeout back, so a burst of changes gives
    // only one signal.
    settle->setInterval(kSettleMs);
    connect(settle, &QTimer::timeout, this, &LuDeviceWatcher::devicesChanged);

#ifdef Q_OS_WIN
    QCoreApplication::instance()->installNativeEventFilter(this);
#else
    // A camera's node appearing, going, or getting its permissions (which changes its attributes)
    // all show as changes of this folder.
    paths << deviceFolder();
    const QString simulation = QFile::decodeName(qgetenv("LYRACAM_SIM"));
    if (!simulation.isEmpty() && simulation != QLatin1String("demo")) {
        // The folder too: a device file written anew under the same name is a new file, and
        // the watch on the old one has gone with it.
        const QFileInfo file(simulation);
        paths << file.absoluteFilePath() << file.absolutePath();
    }
    watcher = new QFileSystemWatcher(this);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &LuDeviceWatcher::onPathChanged);
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &LuDeviceWatcher::onPathChanged);
    watchPaths();
#endif
}

LuDeviceWatcher::~LuDeviceWatcher()
{
#ifdef Q_OS_WIN
    QCoreApplication::instance()->removeNativeEventFilter(this);
#endif
}

void LuDeviceWatcher::watchPaths()
{
    // Null on Windows, where no file system watcher is made.
    if (!watcher)
        return;
    const QStringList watched = watcher->files() + watcher->directories();
    for (const QString &path : qAsConst(paths)) {
        // A path that does not exist yet is skipped here and tried again on the next change; one
        // already watched is not added twice.
        if (!watched.contains(path) && QFileInfo::exists(path))
            watcher->addPath(path);
    }
}

void LuDeviceWatcher::onPathChanged()
{
    // A file removed and written anew drops out of the watch, so the paths are added again before
    // the timer restarts.
    watchPaths();
    settle->start();
}

void LuDeviceWatcher::setDeviceFolder(const QString &folder)
{
    deviceFolderSetting() = folder;
}

QString LuDeviceWatcher::deviceFolder()
{
    return deviceFolderSetting();
}

bool LuDeviceWatcher::isDeviceChange(quint32 code, quintptr wParam)
{
    return code == 0x0219 && wParam == 0x0007;
}

#ifdef Q_OS_WIN
bool LuDeviceWatcher::isDeviceChange(const void *message)
{
    const MSG *msg = static_cast<const MSG *>(message);
    return msg && isDeviceChange(quint32(msg->message), quintptr(msg->wParam));
}

bool LuDeviceWatcher::nativeEventFilter(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(eventType)
    Q_UNUSED(result)
    if (isDeviceChange(message))
        settle->start();
    // Returning false lets Qt handle the message as usual.
    return false;
}
#endif
