// Start-up: from process start to the launch screen painted, against a bare Qt window of the same
// size shown the same way. Each iteration starts a fresh process (this program again, in a child
// mode), which reports through a pipe once its first paint has been flushed; the time to that
// report is the figure. Process exit is not counted. The platform is whatever the environment
// gives (run it under Xvfb for the real X path; offscreen when there is no display).
//
// Prints the median of each and "startup_ratio", the program over the bare window. The benchmark's
// own time per iteration is the program's.
//
// The program keeps the X11 platform from loading its OpenGL integration (it has no GL widget),
// which a bare window loads and which is most of a bare window's cost under Mesa. So that figure
// does not hide the program's own work, a third child shows the bare window without that
// integration too, and "startup_ratio_raster" is the program over that one.

#include "startup.h"
#include "windowgeometry.h"

#include <QApplication>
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

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Reports the first paint once the paint round that holds it, flush included, has finished.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(int fd) : fd(fd) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            QTimer::singleShot(0, [this] {
                const char done = 'p';
                if (write(fd, &done, 1) != 1)
                    std::_Exit(2);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    int fd;
    bool seen = false;
};

enum class Child { Program, Bare, BareRaster };

int runChild(int argc, char **argv, Child kind, int fd)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (kind == Child::BareRaster)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (kind == Child::Program)
        keepPictureMemory();
    QApplication app(argc, argv);
    PaintWatch watch(fd);
    app.installEventFilter(&watch);
    if (kind == Child::Program) {
        std::unique_ptr<MainWindow> window = showMainWindow(app);
        return app.exec();
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    const WindowGeometry geometry = windowGeometryFor(
        screenExtents(screens), app.style()->pixelMetric(QStyle::PM_TitleBarHeight));
    QWidget window;
    window.setFixedSize(geometry.size);
    if (!screens.isEmpty())
        window.move(windowPositionFor(screens.first()->availableGeometry(), geometry.size));
    window.show();
    return app.exec();
}

std::vector<double> programTimes;
std::vector<double> bareTimes;
std::vector<double> bareRasterTimes;

// Seconds from spawning the child to its report.
double startChild(const char *mode)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    self[n] = '\0';
    char fdText[16];
    std::snprintf(fdText, sizeof fdText, "%d", fds[1]);
    char child[] = "--child";
    char *args[] = {self, child, const_cast<char *>(mode), fdText, nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, args, environ) != 0)
        return -1;
    close(fds[1]);
    char done = 0;
    const bool reported = read(fds[0], &done, 1) == 1;
    const auto end = std::chrono::steady_clock::now();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!reported)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

// The kinds of child take turns, each round starting with the next one, so that a change of load
// on a shared machine falls on every figure alike rather than on whichever ran last.
void BM_StartupLaunchScreenAgainstBareWindow(benchmark::State &state)
{
    static const char *const modes[] = {"program", "bare", "bare-raster"};
    std::vector<double> *const times[] = {&programTimes, &bareTimes, &bareRasterTimes};
    int first = 0;
    for (auto _ : state) {
        double round[3] = {-1, -1, -1};
        for (int i = 0; i < 3; ++i) {
            const int kind = (first + i) % 3;
            round[kind] = startChild(modes[kind]);
        }
        first = (first + 1) % 3;
        if (round[0] < 0 || round[1] < 0 || round[2] < 0) {
            state.SkipWithError("a child did not report its first paint");
            return;
        }
        state.SetIterationTime(round[0]);
        for (int kind = 0; kind < 3; ++kind)
            times[kind]->push_back(round[kind]);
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
        const Child kind = std::strcmp(argv[2], "program") == 0 ? Child::Program
                           : std::strcmp(argv[2], "bare") == 0  ? Child::Bare
                                                                : Child::BareRaster;
        return runChild(argc, argv, kind, std::atoi(argv[3]));
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double bare = median(bareTimes);
    const double bareRaster = median(bareRasterTimes);
    const double program = median(programTimes);
    if (bare > 0 && bareRaster > 0 && program > 0)
        std::printf("median start-up: launch screen %.1f ms, bare window %.1f ms, "
                    "startup_ratio %.2f; bare window without OpenGL %.1f ms, "
                    "startup_ratio_raster %.2f\n",
                    program * 1e3, bare * 1e3, program / bare, bareRaster * 1e3,
                    program / bareRaster);
    return 0;
}
