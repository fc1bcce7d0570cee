// Start-up: from process start to the launch screen painted in full, against a bare Qt window of
// the same size and place showing the same background picture. Each iteration starts fresh
// processes: the program's start as its own binary does it, built with the program's libraries
// and link options (bench_startup_program), and bare windows built with the toolkit's widgets
// alone (bench_startup_bare), so that loading and linking what each needs is part of its figure.
// A child takes the time at the end of every paint round (its flush to the window system
// included) and, once nothing has been painted for half a second, reports the end of the last
// round with its main thread's CPU time by then: a window may be painted more than once before it
// stands complete (a first round before the window system has shown it, another when it does),
// and a child waits for the last one. Process exit is not counted. The platform is whatever the
// environment gives (run it under Xvfb for the real X path; offscreen when there is no display);
// the children's home, settings and runtime folder are a scratch folder, as for the live frame.
//
// Figures for each child: the wall time from spawning it to the end of its last paint round, its
// main thread's CPU time until then (the dynamic loader's work included, which runs on that
// thread before main), and beside it the CPU time of all its threads until then. The headlines,
// "startup_ratio" (wall) and "startup_cpu_ratio", are like for like: the program, which makes its
// windows without the X11 OpenGL integration, against the bare window made without it too.
// "startup_ratio_gl" and "startup_cpu_ratio_gl" compare the program with that same bare window
// using the OpenGL integration the toolkit loads by default (most of a bare window's cost under
// Mesa). Prints the medians; the benchmark's own time per iteration is the program's wall time.
//
// One source, three programs: the parent, and the two children, which share the paint watch.

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <unistd.h>

#if BENCH_STARTUP_CHILD == 1
#include "startup.h"
#elif BENCH_STARTUP_CHILD == 2
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#else
#include "benchprocess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>
#endif

namespace {

using Clock = std::chrono::steady_clock; // the monotonic clock, shared by parent and children

// What a child reports: when its last paint round ended, how many rounds it painted, its main
// thread's CPU time by then, and where its window stands.
struct ChildReport
{
    long long lastPaintNs = 0;
    int rounds = 0;
    long long cpuNs = 0;
    long long processCpuNs = 0;
    QRect window;
};

#if BENCH_STARTUP_CHILD

constexpr int quietMs = 500;          // no paint for this long: the last round was the last
constexpr int childTimeoutMs = 20000; // a child that never settles reports nothing

long long cpuNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Takes the time at the end of each paint round and reports the last one once painting has
// stopped. A paint event's round, flush included, has ended when the event loop comes back.
class PaintWatch : public QObject
{
public:
    PaintWatch(int fd, QWidget *&window) : fd(fd), window(window)
    {
        quiet.setSingleShot(true);
        quiet.setInterval(quietMs);
        connect(&quiet, &QTimer::timeout, this, &PaintWatch::report);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !roundOpen) {
            roundOpen = true;
            QTimer::singleShot(0, this, [this] {
                roundOpen = false;
                last.lastPaintNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       Clock::now().time_since_epoch())
                                       .count();
                last.cpuNs = cpuNs(CLOCK_THREAD_CPUTIME_ID);
                last.processCpuNs = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
                ++last.rounds;
                quiet.start();
            });
        }
        return false;
    }

private:
    void report()
    {
        if (window)
            last.window = QRect(window->pos(), window->size());
        char line[160];
        const int n =
            std::snprintf(line, sizeof line, "%lld %d %lld %lld %d %d %d %d\n", last.lastPaintNs,
                          last.rounds, last.cpuNs, last.processCpuNs, last.window.x(),
                          last.window.y(), last.window.width(), last.window.height());
        if (n <= 0 || write(fd, line, size_t(n)) != n)
            std::_Exit(2);
        std::_Exit(0);
    }

    int fd;
    QWidget *&window;
    bool roundOpen = false;
    ChildReport last;
    QTimer quiet;
};

#endif

#if BENCH_STARTUP_CHILD == 2

// The launch screen's background, drawn as the style sheet draws it: scaled smoothly over the
// whole window.
class PictureWindow : public QWidget
{
public:
    PictureWindow() : picture(QStringLiteral(":/images/main/launchbackground.png")) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), picture);
    }

private:
    QPixmap picture;
};

#endif

} // namespace

#if BENCH_STARTUP_CHILD

namespace {

// Runs a child's application with the paint watch; `show` shows its window and returns it.
template <typename Show> int runWatched(char **argv, int fd, Show show)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QWidget *shown = nullptr;
    PaintWatch watch(fd, shown);
    app.installEventFilter(&watch);
    QTimer::singleShot(childTimeoutMs, [] { std::_Exit(3); });
    const auto window = show(app);
    shown = window.get();
    return app.exec();
}

} // namespace

#endif

#if BENCH_STARTUP_CHILD == 1

// The program's start, as its entry point does it.
// Usage: bench_startup_program <fd>
int main(int argc, char **argv)
{
    if (argc < 2)
        return 1;
    keepPictureMemory();
    return runWatched(argv, std::atoi(argv[1]), showMainWindow);
}

#elif BENCH_STARTUP_CHILD == 2

// A bare toolkit window of the given size and place showing the background.
// Usage: bench_startup_bare <fd> <x> <y> <width> <height> [gl]
int main(int argc, char **argv)
{
    if (argc < 6)
        return 1;
    const QRect geometry(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                         std::atoi(argv[5]));
    if (argc < 7 || std::strcmp(argv[6], "gl") != 0)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    return runWatched(argv, std::atoi(argv[1]), [&geometry](QApplication &) {
        auto window = std::make_unique<PictureWindow>();
        window->setFixedSize(geometry.size());
        window->move(geometry.topLeft());
        window->show();
        return window;
    });
}

#else

namespace {

enum Child
{
    Program,
    Bare,
    BareGl,
    ChildKinds
};
const char *const childNames[ChildKinds] = {"launch screen", "bare window",
                                            "bare window with OpenGL"};

struct Figure
{
    double seconds = -1;
    double cpuSeconds = -1;
    double processCpuSeconds = -1;
    int rounds = 0;
};

// The first round learns from the program where its window stands.
QRect programWindow;

// From spawning the child to the end of its last paint round.
Figure startChild(Child kind)
{
    Figure figure;
    const std::string dir = selfDirectory();
    ChildRun run;
    if (kind == Program) {
        run = runChild(dir + "/bench_startup_program", {"{fd}"});
    } else {
        std::vector<std::string> args{"{fd}"};
        for (const int value :
             {programWindow.x(), programWindow.y(), programWindow.width(), programWindow.height()})
            args.push_back(std::to_string(value));
        if (kind == BareGl)
            args.emplace_back("gl");
        run = runChild(dir + "/bench_startup_bare", args);
    }
    ChildReport report;
    int x = 0, y = 0, w = 0, h = 0;
    if (!run.started ||
        std::sscanf(run.output.c_str(), "%lld %d %lld %lld %d %d %d %d", &report.lastPaintNs,
                    &report.rounds, &report.cpuNs, &report.processCpuNs, &x, &y, &w, &h) != 8)
        return figure;
    if (kind == Program)
        programWindow = QRect(x, y, w, h);
    const Clock::time_point lastPaint{std::chrono::nanoseconds(report.lastPaintNs)};
    figure.seconds = std::chrono::duration<double>(lastPaint - run.spawned).count();
    figure.cpuSeconds = double(report.cpuNs) * 1e-9;
    figure.processCpuSeconds = double(report.processCpuNs) * 1e-9;
    figure.rounds = report.rounds;
    return figure;
}

std::vector<double> times[ChildKinds];
std::vector<double> cpuTimes[ChildKinds];
std::vector<double> processCpuTimes[ChildKinds];
int paintRounds[ChildKinds] = {};

// The kinds of child take turns, each round starting with the next one, so that a change of load
// on a shared machine falls on every figure alike rather than on whichever ran last.
void BM_StartupLaunchScreenAgainstBareWindow(benchmark::State &state)
{
    int first = 0;
    for (auto _ : state) {
        Figure round[ChildKinds];
        for (int i = 0; i < ChildKinds; ++i) {
            const int kind = programWindow.isEmpty() ? i : (first + i) % ChildKinds;
            round[kind] = startChild(Child(kind));
        }
        first = (first + 1) % ChildKinds;
        for (const Figure &figure : round) {
            if (figure.seconds < 0) {
                state.SkipWithError("a child did not report its painted window");
                return;
            }
        }
        state.SetIterationTime(round[Program].seconds);
        for (int kind = 0; kind < ChildKinds; ++kind) {
            times[kind].push_back(round[kind].seconds);
            cpuTimes[kind].push_back(round[kind].cpuSeconds);
            processCpuTimes[kind].push_back(round[kind].processCpuSeconds);
            paintRounds[kind] = std::max(paintRounds[kind], round[kind].rounds);
        }
    }
}

BENCHMARK(BM_StartupLaunchScreenAgainstBareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    const QTemporaryDir scratch;
    useScratchHome(scratch);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double wall[ChildKinds];
    double cpu[ChildKinds];
    double processCpu[ChildKinds];
    for (int kind = 0; kind < ChildKinds; ++kind) {
        wall[kind] = median(times[kind]) * 1e3;
        cpu[kind] = median(cpuTimes[kind]) * 1e3;
        processCpu[kind] = median(processCpuTimes[kind]) * 1e3;
        if (wall[kind] <= 0 || cpu[kind] <= 0 || processCpu[kind] <= 0)
            return 0;
    }
    std::printf("median start-up to the last paint of %zu runs: wall time, main-thread CPU and "
                "the CPU of all threads:\n",
                times[Program].size());
    for (int kind = 0; kind < ChildKinds; ++kind)
        std::printf("  %-24s %7.1f ms wall %7.1f ms CPU %7.1f ms all threads (at most %d paint "
                    "rounds)\n",
                    childNames[kind], wall[kind], cpu[kind], processCpu[kind], paintRounds[kind]);
    std::printf("startup_ratio %.2f, startup_cpu_ratio %.2f (all threads %.2f); against the bare "
                "window with OpenGL: startup_ratio_gl %.2f, startup_cpu_ratio_gl %.2f\n",
                wall[Program] / wall[Bare], cpu[Program] / cpu[Bare],
                processCpu[Program] / processCpu[Bare], wall[Program] / wall[BareGl],
                cpu[Program] / cpu[BareGl]);
    return 0;
}

#endif
