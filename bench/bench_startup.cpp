// Start-up: from process start to the launch screen painted in full, against a bare Qt window of
// the same size and place showing the same background picture. Each iteration starts fresh
// processes (this program again, in a child mode). A child takes the time at the end of every
// paint round (its flush to the window system included) and, once nothing has been painted for
// half a second, reports the end of the last round: a window may be painted more than once
// before it stands complete (a first round before the window system has shown it, another when
// it does), and a child waits for the last one. Process exit is not counted. The platform is
// whatever the environment gives (run it under Xvfb for the real X path; offscreen when there is
// no display).
//
// The headline, "startup_ratio", is like for like: the program, which makes its windows without
// the X11 OpenGL integration, against the bare window made without it too. The second figure,
// "startup_ratio_gl", is the program against the same bare window with the OpenGL integration the
// toolkit loads by default (most of a bare window's cost under Mesa). Prints the median of each;
// the benchmark's own time per iteration is the program's.

#include "benchprocess.h"
#include "windowgeometry.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock; // the monotonic clock, shared by parent and children

constexpr int quietMs = 500;          // no paint for this long: the last round was the last
constexpr int childTimeoutMs = 20000; // a child that never settles reports nothing

// Takes the time at the end of each paint round and reports the last one once painting has
// stopped. A paint event's round, flush included, has ended when the event loop comes back.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(int fd) : fd(fd)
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
                lastPaint = Clock::now();
                ++rounds;
                quiet.start();
            });
        }
        return false;
    }

private:
    void report()
    {
        char line[64];
        const long long ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(lastPaint.time_since_epoch())
                .count();
        const int n = std::snprintf(line, sizeof line, "%lld %d\n", ns, rounds);
        if (n <= 0 || write(fd, line, size_t(n)) != n)
            std::_Exit(2);
        std::_Exit(0);
    }

    int fd;
    bool roundOpen = false;
    int rounds = 0;
    Clock::time_point lastPaint;
    QTimer quiet;
};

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

enum Child
{
    Program,
    Bare,
    BareGl,
    ChildKinds
};
const char *const childModes[ChildKinds] = {"program", "bare", "bare-gl"};

int runChild(int argc, char **argv, Child kind, int fd)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (kind == Bare)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (kind == Program)
        keepPictureMemory();
    QApplication app(argc, argv);
    PaintWatch watch(fd);
    app.installEventFilter(&watch);
    QTimer::singleShot(childTimeoutMs, [] { std::_Exit(3); });
    if (kind == Program) {
        std::unique_ptr<MainWindow> window = showMainWindow(app);
        return app.exec();
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    const WindowGeometry geometry = windowGeometryFor(
        screenExtents(screens), app.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    PictureWindow window;
    window.setFixedSize(geometry.size);
    if (!screens.isEmpty())
        window.move(windowPositionFor(screens.first()->availableGeometry(), geometry.size));
    window.show();
    return app.exec();
}

struct Figure
{
    double seconds = -1;
    int rounds = 0;
};

std::vector<double> times[ChildKinds];
int paintRounds[ChildKinds] = {};

// From spawning the child to the end of its last paint round.
Figure startChild(const char *mode)
{
    Figure figure;
    const ChildRun run = runSelfAsChild(mode);
    long long ns = 0;
    if (!run.started || std::sscanf(run.output.c_str(), "%lld %d", &ns, &figure.rounds) != 2)
        return figure;
    const Clock::time_point lastPaint{std::chrono::nanoseconds(ns)};
    figure.seconds = std::chrono::duration<double>(lastPaint - run.spawned).count();
    return figure;
}

// The kinds of child take turns, each round starting with the next one, so that a change of load
// on a shared machine falls on every figure alike rather than on whichever ran last.
void BM_StartupLaunchScreenAgainstBareWindow(benchmark::State &state)
{
    int first = 0;
    for (auto _ : state) {
        Figure round[ChildKinds];
        for (int i = 0; i < ChildKinds; ++i) {
            const int kind = (first + i) % ChildKinds;
            round[kind] = startChild(childModes[kind]);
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
            paintRounds[kind] = std::max(paintRounds[kind], round[kind].rounds);
        }
    }
}

BENCHMARK(BM_StartupLaunchScreenAgainstBareWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        Child kind = Program;
        for (int k = 0; k < ChildKinds; ++k) {
            if (std::strcmp(argv[2], childModes[k]) == 0)
                kind = Child(k);
        }
        return runChild(argc, argv, kind, std::atoi(argv[3]));
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double program = median(times[Program]);
    const double bare = median(times[Bare]);
    const double bareGl = median(times[BareGl]);
    if (program > 0 && bare > 0 && bareGl > 0)
        std::printf("median start-up to the last paint (at most %d, %d and %d paint rounds): "
                    "launch screen %.1f ms, bare window with the same picture %.1f ms, "
                    "startup_ratio %.2f; that bare window with the toolkit's OpenGL integration "
                    "%.1f ms, startup_ratio_gl %.2f\n",
                    paintRounds[Program], paintRounds[Bare], paintRounds[BareGl], program * 1e3,
                    bare * 1e3, program / bare, bareGl * 1e3, program / bareGl);
    return 0;
}
