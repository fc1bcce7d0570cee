#pragma once

#include "luthumbloader.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

// Holds every read of the picture loader on its thread until released, as a slow disk or a large
// picture would: a test then acts on the window while pictures are still on their way. Released
// when it goes, after which the loader is idle. A read made on the main thread is not held (the
// test would hang) but counted: the window would wait for it.
class HeldReads
{
public:
    // Holds the reads of `only` when given, and every read otherwise.
    explicit HeldReads(const QStringList &only = {}) : only(only)
    {
        LuThumbLoader::setBeforeRead([this](const QString &path) {
            {
                QMutexLocker lock(&mutex);
                started << path;
                if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                    ++onMainThread;
                    return;
                }
            }
            if (!this->only.isEmpty() && !this->only.contains(path))
                return;
            gate.acquire();
            gate.release();
        });
    }

    ~HeldReads()
    {
        release();
        LuThumbLoader::instance()->waitForIdle();
        LuThumbLoader::setBeforeRead(nullptr);
    }

    HeldReads(const HeldReads &) = delete;
    HeldReads &operator=(const HeldReads &) = delete;

    // Lets every read, held or still to come, go on.
    void release()
    {
        QMutexLocker lock(&mutex);
        if (!released) {
            released = true;
            gate.release();
        }
    }

    // The paths whose reads have reached the disk (or are held there), in order.
    QStringList startedReads()
    {
        QMutexLocker lock(&mutex);
        return started;
    }

    // Reads that held the window.
    int readsOnMainThread()
    {
        QMutexLocker lock(&mutex);
        return onMainThread;
    }

private:
    const QStringList only;
    QMutex mutex;
    QSemaphore gate;
    QStringList started;
    bool released = false;
    int onMainThread = 0;
};
