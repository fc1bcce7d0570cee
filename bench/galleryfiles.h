#pragma once

// Shared by the benchmarks that fill gallery pages: files read anew on every round, the event
// loop run until the page has what it waits for, and their main.

#include "benchprocess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

// Moves the files' times on: the picture loader's cache keeps what it read of a file as it was,
// so the files are read anew.
inline void touch(const QStringList &files)
{
    static int step = 0;
    const QDateTime when = QDateTime::currentDateTime().addSecs(++step);
    for (const QString &path : files) {
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(when, QFileDevice::FileModificationTime);
    }
}

// Runs the event loop, idle while nothing happens, until `done` holds; false after two minutes.
inline bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer limit;
    limit.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (limit.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The main of a benchmark whose pictures `prepare` writes into a scratch folder first; `name`
// says which one could not write them.
inline int runWithPictures(int argc, char **argv, bool (*prepare)(const QString &root),
                           const char *name)
{
    prepareBenchProcess(BenchPlatform::Offscreen);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir root;
    if (!root.isValid() || !prepare(root.path())) {
        std::fprintf(stderr, "%s: cannot write the pictures\n", name);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
