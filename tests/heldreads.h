#pragma once

#include "luthumbloader.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Holds every read of the picture loader on its thread until released or told to stop, as a slow
// disk or a large picture would: a test then acts on the window while pictures are still on their
// way. Released when it goes, after which the loader is idle. A read made on the main thread is not
// held (the test would hang) but counted: the window would wait for it.
class HeldReads
{
public:
    // Holds the reads of `only` when given, and every read otherwise.
    explicit HeldReads(const QStringList &only = {}) : only(only)
    {
        LuThumbLoader::setBeforeRead([this](const QString &path) {
            std::unique_lock<std::mutex> lock(mutex);
            started << path;
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++onMainThread;
                return;
            }
            if (!this->only.isEmpty() && !this->only.contains(path))
                return;
            // As a long read does, a held one ends early when it is told to stop.
            while (!released && !LuThumbLoader::stopRequested())
                opened.wait_for(lock, std::chrono::milliseconds(5));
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
        {
            const std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        opened.notify_all();
    }

    // The paths whose reads have reached the disk (or are held there), in order.
    QStringList startedReads()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return started;
    }

    // Reads that held the window.
    int readsOnMainThread()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return onMainThread;
    }

private:
    const QStringList only;
    std::mutex mutex;
    std::condition_variable opened;
    QStringList started;
    bool released = false;
    int onMainThread = 0;
};
