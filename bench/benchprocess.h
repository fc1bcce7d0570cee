#pragma once

// What the benchmarks of the program's paths share.

#include "startup.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

enum class BenchPlatform
{
    Offscreen,
    AsGiven
};

// Before the application object: the program's own allocator settings, so that its paths are
// measured as they run, and, for a benchmark that needs no display, the offscreen platform unless
// the environment names one.
inline void prepareBenchProcess(BenchPlatform platform)
{
    keepPictureMemory();
    if (platform == BenchPlatform::Offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Settings and user files of the children stay in a scratch folder, away from the user's own, and
// the children find a runtime folder as in a desktop session, which the toolkit otherwise warns
// about and stands in for on every start. Call before starting any child; the children inherit
// the environment.
inline void useScratchHome(const QTemporaryDir &scratch)
{
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    qputenv("HOME", QFile::encodeName(scratch.path()));
}

// The CPU time of the calling thread, in seconds: what the main thread spends on a path, apart
// from other threads and other processes on a shared machine.
// The middle of the figures of a run (of the two middle ones, their mean); 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A busy, specimen-like scene over the whole picture (a radial gradient from the inner to the
// outer hue and translucent cells, laid out for 1920 x 1080 and scaled to the picture), so that
// encoded files and thumbnails have realistic sizes.
inline void paintSpecimen(QImage &image, QRandomGenerator &random, int innerHue, int outerHue,
                          int cells = 400)
{
    const int w = image.width();
    const int h = image.height();
    QRadialGradient background(w / 2, h / 2, 1100.0 * w / 1920);
    background.setColorAt(0, QColor::fromHsv(innerHue, 60, 250));
    background.setColorAt(1, QColor::fromHsv(outerHue, 160, 90));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), background);
    for (int i = 0; i < cells; ++i) {
        painter.setPen(QPen(QColor::fromHsv(random.bounded(360), 200, 200), 2));
        painter.setBrush(QColor::fromHsv(random.bounded(360), 120, 230, 120));
        painter.drawEllipse(QPointF(random.bounded(w), random.bounded(h)),
                            5 + random.bounded(80 * w / 1920), 5 + random.bounded(60 * h / 1080));
    }
}

// What a child run of the benchmark program wrote back, and when it was started.
struct ChildRun
{
    bool started = false;
    std::chrono::steady_clock::time_point spawned;
    std::string output;
};

// The path of this program, empty if it cannot be read.
inline std::string selfPath()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    return std::string(self, size_t(n));
}

// The folder this program lies in, where the benchmarks' helper programs lie too.
inline std::string selfDirectory()
{
    const std::string self = selfPath();
    return self.substr(0, self.rfind('/'));
}

// Runs `<program> <args>` in the environment of this process, every argument "{fd}" replaced by
// the number of a pipe, and returns what the child wrote to that pipe until it exited.
inline ChildRun runChild(const std::string &program, std::vector<std::string> args)
{
    ChildRun run;
    if (program.empty())
        return run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (std::string &arg : args) {
        if (arg == "{fd}")
            arg = std::to_string(fds[1]);
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    run.spawned = std::chrono::steady_clock::now();
    run.started = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    close(fds[1]);
    if (run.started) {
        char buffer[256];
        ssize_t got = 0;
        while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, size_t(got));
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    return run;
}

// Runs this program again as `<self> --child <mode> <fd> [extra]`; see runChild.
inline ChildRun runSelfAsChild(const char *mode, const char *extra = nullptr)
{
    std::vector<std::string> args{"--child", mode, "{fd}"};
    if (extra)
        args.emplace_back(extra);
    return runChild(selfPath(), args);
}
