#pragma once

#include <QObject>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QAbstractNativeEventFilter>
#endif

class QFileSystemWatcher;
class QTimer;

// Tells its owner that cameras may have come or gone. On Linux it watches the device folder and
// the simulated driver's device file; on Windows it picks the device-change broadcast out of the
// messages sent to the program's top-level windows, which the camera page itself never sees.
class LuDeviceWatcher : public QObject
#ifdef Q_OS_WIN
    ,
                        public QAbstractNativeEventFilter
#endif
{
    Q_OBJECT
public:
    explicit LuDeviceWatcher(QObject *parent = nullptr);
    ~LuDeviceWatcher() override;

    // The folder where video device nodes appear, "/dev" unless a test has pointed it at a
    // stand-in; read when a watcher is made.
    static void setDeviceFolder(const QString &folder);
    static QString deviceFolder();

    // WM_DEVICECHANGE with DBT_DEVNODES_CHANGED; every other message, or another wParam, is not.
    static bool isDeviceChange(quint32 code, quintptr wParam);
#ifdef Q_OS_WIN
    // The same test on a Windows message record.
    static bool isDeviceChange(const void *message);
    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;
#endif

signals:
    void devicesChanged();

private:
    void onPathChanged();
    void watchPaths();

    QFileSystemWatcher *watcher = nullptr;
    // One plug makes a burst of changes; the owner hears of it once the burst is over.
    QTimer *settle = nullptr;
    QStringList paths;
};
