// The live picture as a child meets it: the program started by its own start-up path, the start
// button and the camera entry of the start menu clicked through the window system, and the
// camera page showing the simulated driver's 1280 x 960 pictures at 25 a second in the window the
// program sizes and scales for the screen (1875 x 1055 at UI scale 0.977 on a 1920 x 1080 screen).
// What is measured is the main thread's CPU time over 125 whole pictures, from one picture's
// arrival to the 125th after it, divided by 125: everything the main thread does for the live
// picture (pull, flip copy, painting, flush) and anything else it does meanwhile. The driver's
// own thread, which renders the scene, is left out.
//
// The anchor is a bare QWidget window of the same size and place doing only what any program
// showing these pictures must: it takes the same pictures (the first second of the same simulated
// camera, recorded in the driver's layout before anything is measured) from memory at 25 a
// second, flips each into a QImage and draws it scaled into the same rectangle of the window as
// the program's picture, repainting only that rectangle. No camera runs in it while it is
// measured, so everything the program spends on the camera (the pull copy, the driver's events)
// counts against the program.
//
// Each run is a fresh process of this program in a child mode; the program and the anchor take
// turns, each round starting with the other one, so that a change of load on a shared machine
// falls on both alike. Prints the medians of both and their ratio. Run it under the window system
// the program meets, for example:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bin/bench_liveframe

#include "benchprocess.h"
#include "lucamera.h"
#include "lucameradriver.h"
#include "lucamerawidget.h"
#include "ludisplaywidget.h"
#include "lulaunchwidget.h"
#include "lumenuitem.h"
#include "lumimagewidget.h"
#include "uiscale.h"
#include "windowgeometry.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int frameWidth = 1280;
constexpr int frameHeight = 960;
constexpr int warmUpFrames = 50;    // past the page change and the first pictures
constexpr int measuredFrames = 125; // five seconds of pictures
constexpr int childTimeoutMs = 60000;
constexpr int recordedFrames = 25; // one second of the camera, more than the processor caches hold

// What a child reports: its main thread's CPU per picture, and where the program drew its picture.
struct Report
{
    double cpuMs = -1;
    double fps = 0;
    QRectF picture;
    QSize window;
    double scale = 0;
};

void writeReport(int fd, const Report &r)
{
    char line[512];
    const int n = std::snprintf(line, sizeof line, "%.9g %.9g %.17g %.17g %.17g %.17g %d %d %.9g\n",
                                r.cpuMs, r.fps, r.picture.x(), r.picture.y(), r.picture.width(),
                                r.picture.height(), r.window.width(), r.window.height(), r.scale);
    if (n <= 0 || write(fd, line, size_t(n)) != n)
        std::_Exit(2);
}

// Counts the pictures a child's main thread receives and times the measured ones.
class FrameClock
{
public:
    explicit FrameClock(int fd) : fd(fd) {}

    Report report;

    void frame()
    {
        ++frames;
        if (frames == warmUpFrames) {
            cpuStart = threadCpuSeconds();
            wall.start();
        } else if (frames == warmUpFrames + measuredFrames) {
            report.cpuMs = (threadCpuSeconds() - cpuStart) * 1000.0 / measuredFrames;
            report.fps = measuredFrames * 1000.0 / double(std::max<qint64>(1, wall.elapsed()));
            writeReport(fd, report);
            // Exit is not measured, and nothing of the program's teardown is needed here.
            std::_Exit(0);
        }
    }

private:
    int fd;
    long frames = 0;
    double cpuStart = 0;
    QElapsedTimer wall;
};

// A click as the window system delivers it, at the centre of a widget of the main window.
void clickThroughWindow(QWidget *window, QWidget *target)
{
    const QPoint at = target->mapTo(window, target->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

// ---------------------------------------------------------------------------------------------
// The program: its own start-up, then the clicks a child makes.

int runProgram(int argc, char **argv, int fd)
{
    keepPictureMemory();
    QApplication app(argc, argv);
    std::unique_ptr<MainWindow> window = showMainWindow(app);
    FrameClock clock(fd);

    enum class Step
    {
        Launch,
        Menu,
        Camera,
        Running
    } step = Step::Launch;
    QElapsedTimer sinceStep;
    sinceStep.start();
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // Each screen gets time to show and settle before the child's click, as it would.
        if (sinceStep.elapsed() < 500)
            return;
        switch (step) {
        case Step::Launch: {
            auto *launch = window->findChild<LuLaunchWidget *>();
            if (!launch || !window->windowHandle() || !window->windowHandle()->isExposed())
                return;
            auto *start = launch->findChild<QPushButton *>();
            if (!start || !start->isVisible())
                return;
            clickThroughWindow(window.get(), start);
            step = Step::Menu;
            break;
        }
        case Step::Menu: {
            const QList<LuMenuItem *> items = window->findChildren<LuMenuItem *>();
            if (items.size() <= PageCamera || !items.at(PageCamera)->isVisible())
                return;
            clickThroughWindow(window.get(), items.at(PageCamera));
            step = Step::Camera;
            break;
        }
        case Step::Camera: {
            auto *page = window->findChild<LuCameraWidget *>();
            if (!page || !page->isVisible())
                return;
            if (!page->camera) {
                std::fprintf(stderr, "the camera page did not open the simulated camera\n");
                std::_Exit(3);
            }
            LuMImageWidget *view = page->display->imageView;
            QObject::connect(page->camera, &LuCamera::eventImage, [&clock, view, &window] {
                clock.report.picture =
                    QRectF(view->offset + QPointF(view->mapTo(window.get(), QPoint())),
                           QSizeF(view->fitSize));
                clock.frame();
            });
            clock.report.window = window->size();
            clock.report.scale = uiScale;
            step = Step::Running;
            driver.stop();
            break;
        }
        case Step::Running:
            break;
        }
        sinceStep.restart();
    });
    driver.start();
    QTimer::singleShot(childTimeoutMs, [] { std::_Exit(4); });
    return app.exec();
}

// ---------------------------------------------------------------------------------------------
// The anchor: the driver and a bare toolkit window, nothing of the program.

class BareWindow : public QWidget
{
public:
    explicit BareWindow(const QRectF &picture) : picture(picture)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void setFrame(const uchar *data, int w, int h)
    {
        if (image.width() != w || image.height() != h)
            image = QImage(w, h, QImage::Format_RGB888);
        const int rowBytes = w * 3;
        const int stride = LYRACAM_ROW_BYTES(w);
        for (int row = 0; row < h; ++row)
            std::memcpy(image.scanLine(h - 1 - row), data + size_t(row) * size_t(stride),
                        size_t(rowBytes));
        update(picture.toAlignedRect());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        // Around the picture, painted once when the window is shown.
        for (const QRect &rect : event->region().subtracted(picture.toAlignedRect()))
            painter.fillRect(rect, Qt::darkGray);
        if (!image.isNull())
            painter.drawImage(picture, image, QRectF(image.rect()));
    }

private:
    QRectF picture;
    QImage image;
};

// The anchor's pictures: the first pictures of the same simulated camera, taken before anything is
// measured and kept in memory in the driver's layout, so that the bare window spends nothing on
// the camera while it is measured.
std::vector<std::vector<uchar>> recordFrames(int count)
{
    LuCameraDriver &driver = LuCameraDriver::instance();
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    if (driver.enumDevices(devices) < 1)
        return {};
    struct Recorder
    {
        LyracamHandle handle = nullptr;
        std::vector<std::vector<uchar>> frames;
        int wanted = 0;
        QEventLoop loop;

        static void callback(unsigned nEvent, unsigned, long, void *context)
        {
            auto *self = static_cast<Recorder *>(context);
            if (nEvent == LYRACAM_EVENT_IMAGE)
                QMetaObject::invokeMethod(
                    &self->loop, [self] { self->pull(); }, Qt::QueuedConnection);
        }

        void pull()
        {
            if (int(frames.size()) >= wanted)
                return;
            std::vector<uchar> frame(size_t(LYRACAM_ROW_BYTES(frameWidth)) * frameHeight);
            int w = 0;
            int h = 0;
            if (LuCameraDriver::instance().Lyracam_PullImage(handle, frame.data(), &w, &h) < 0 ||
                w != frameWidth || h != frameHeight)
                return;
            frames.push_back(std::move(frame));
            if (int(frames.size()) == wanted)
                loop.quit();
        }
    } recorder;
    recorder.wanted = count;
    recorder.handle = driver.Lyracam_Open(LuCameraDriver::deviceId(devices[0]).constData());
    if (!recorder.handle)
        return {};
    if (driver.Lyracam_Start_StreamPullMode(recorder.handle, &Recorder::callback, &recorder) == 0)
        recorder.loop.exec();
    // The driver's thread is joined here: nothing of the camera runs while the anchor is measured.
    driver.Lyracam_Close(recorder.handle);
    QCoreApplication::removePostedEvents(&recorder.loop);
    return std::move(recorder.frames);
}

int runBare(int argc, char **argv, int fd, const Report &program)
{
    keepPictureMemory();
    // Like for like: the program's windows are made without the OpenGL integration too.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    FrameClock clock(fd);
    clock.report.picture = program.picture;
    clock.report.window = program.window;
    clock.report.scale = program.scale;

    BareWindow window(program.picture);
    window.setFixedSize(program.window);
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!screens.isEmpty())
        window.move(windowPositionFor(screens.first()->availableGeometry(), program.window));
    window.show();

    const std::vector<std::vector<uchar>> frames = recordFrames(recordedFrames);
    if (frames.empty())
        return 3;
    // The camera's rate, from a timer as precise as the driver's clock.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000 / 25);
    size_t next = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        clock.frame();
        window.setFrame(frames[next].data(), frameWidth, frameHeight);
        next = (next + 1) % frames.size();
    });
    timer.start();
    QTimer::singleShot(childTimeoutMs, [] { std::_Exit(4); });
    return app.exec();
}

// ---------------------------------------------------------------------------------------------
// The parent: runs the children in turns.

bool parseReport(const std::string &text, Report &r)
{
    double x = 0, y = 0, w = 0, h = 0;
    int ww = 0, wh = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf %d %d %lf", &r.cpuMs, &r.fps, &x, &y, &w,
                    &h, &ww, &wh, &r.scale) != 9)
        return false;
    r.picture = QRectF(x, y, w, h);
    r.window = QSize(ww, wh);
    return r.cpuMs > 0;
}

bool runChild(const char *mode, const Report &program, Report &result)
{
    char geometry[256];
    std::snprintf(geometry, sizeof geometry, "%.17g %.17g %.17g %.17g %d %d %.9g",
                  program.picture.x(), program.picture.y(), program.picture.width(),
                  program.picture.height(), program.window.width(), program.window.height(),
                  program.scale);
    const ChildRun run = runSelfAsChild(mode, geometry);
    return run.started && parseReport(run.output, result);
}

std::vector<double> programMs;
std::vector<double> bareMs;
std::vector<double> ratios;
Report programShape;

void BM_LiveFrameRealWindowAgainstBareWidget(benchmark::State &state)
{
    bool programFirst = true;
    for (auto _ : state) {
        Report program;
        Report bare;
        // The first round learns from the program where the anchor draws its picture.
        if (programFirst || programShape.window.isEmpty()) {
            if (!runChild("program", programShape, program) || !runChild("bare", program, bare)) {
                state.SkipWithError("a child reported no figure (is there a display?)");
                return;
            }
        } else if (!runChild("bare", programShape, bare) ||
                   !runChild("program", programShape, program)) {
            state.SkipWithError("a child reported no figure");
            return;
        }
        std::printf("run %zu (%s first): program %.3f ms, bare widget %.3f ms, ratio %.2f\n",
                    programMs.size() + 1, programFirst ? "program" : "bare", program.cpuMs,
                    bare.cpuMs, program.cpuMs / bare.cpuMs);
        std::fflush(stdout);
        programFirst = !programFirst;
        programShape = program;
        state.SetIterationTime(program.cpuMs / 1000.0);
        programMs.push_back(program.cpuMs);
        bareMs.push_back(bare.cpuMs);
        ratios.push_back(program.cpuMs / bare.cpuMs);
        state.counters["program_ms"] = program.cpuMs;
        state.counters["bare_ms"] = bare.cpuMs;
        state.counters["program_fps"] = program.fps;
        state.counters["bare_fps"] = bare.fps;
    }
}

BENCHMARK(BM_LiveFrameRealWindowAgainstBareWidget)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
        const int fd = std::atoi(argv[3]);
        Report program;
        double x = 0, y = 0, w = 0, h = 0;
        int ww = 0, wh = 0;
        if (std::sscanf(argv[4], "%lf %lf %lf %lf %d %d %lf", &x, &y, &w, &h, &ww, &wh,
                        &program.scale) == 7) {
            program.picture = QRectF(x, y, w, h);
            program.window = QSize(ww, wh);
        }
        int childArgc = 1;
        if (std::strcmp(argv[2], "program") == 0)
            return runProgram(childArgc, argv, fd);
        return runBare(childArgc, argv, fd, program);
    }

    prepareBenchProcess(BenchPlatform::AsGiven);
    // The device list stays in the scratch folder too.
    QTemporaryDir scratch;
    useScratchHome(scratch);
    const QString devices = scratch.filePath("cameras.txt");
    QFile file(devices);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QByteArray("device id=bench name=Bench size=") + QByteArray::number(frameWidth) +
               "x" + QByteArray::number(frameHeight) + " fps=25\n");
    file.close();
    qputenv("LYRACAM_SIM", QFile::encodeName(devices));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double program = median(programMs);
    const double bare = median(bareMs);
    if (program > 0 && bare > 0) {
        const auto range = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("live frame %dx%d at 25 fps, main-thread CPU per picture, medians of %zu "
                    "interleaved runs: program's window %dx%d at UI scale %.4g on the camera page "
                    "%.3f ms, bare widget drawing into the same %.1fx%.1f rectangle %.3f ms, "
                    "ratio %.2f (runs %.2f-%.2f)\n",
                    frameWidth, frameHeight, programMs.size(), programShape.window.width(),
                    programShape.window.height(), programShape.scale, program,
                    programShape.picture.width(), programShape.picture.height(), bare,
                    program / bare, *range.first, *range.second);
    }
    return 0;
}
