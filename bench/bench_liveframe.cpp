// The live picture end to end: the simulated driver's own thread produces 1280 x 960 pictures at
// 25 a second, and each benchmark iteration is one picture from the driver's event to the painted
// window. What is measured is the main thread's CPU time per picture (the pull, the flip copy,
// the painting of every widget the picture makes dirty, and the flush to the window system); the
// driver's thread, which renders the scene, and the time spent waiting for the next picture are
// left out.
//
// BM_BareOpaqueWidget is the anchor: a plain opaque QWidget of the size the camera page fits the
// picture into, fed straight from the driver, that flips each picture into a QImage and draws it
// scaled into its whole rectangle. BM_CameraPage is the program's camera page in its window at
// 1920 x 1080, with the annotation canvas above the picture. The last line prints their ratio.
//
// Run under the window system the program meets, for example:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bin/bench_liveframe

#include "benchprocess.h"
#include "lucamera.h"
#include "lucameradriver.h"
#include "lucamerawidget.h"
#include "ludisplaywidget.h"
#include "lufonttable.h"
#include "lumeasurewidget.h"
#include "lumimagewidget.h"
#include "lustringtable.h"
#include "mainwindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

constexpr int frameWidth = 1280;
constexpr int frameHeight = 960;
constexpr int measuredFrames = 125; // five seconds of pictures

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Keeps the event loop running until `done` holds or `ms` have passed.
template <typename Done> bool spinUntil(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// One picture: waits for the next delivery, lets the toolkit paint and flush what it made dirty,
// and returns the main thread's CPU time spent on the way.
double onePicture(const long &delivered)
{
    const double start = threadCpuSeconds();
    const long target = delivered + 1;
    while (delivered < target)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return threadCpuSeconds() - start;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    long paints = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// ---------------------------------------------------------------------------------------------
// The anchor: the driver and a bare toolkit widget, nothing of the program.

class BareView : public QWidget
{
public:
    BareView() { setAttribute(Qt::WA_OpaquePaintEvent); }

    void setFrame(const uchar *data, int w, int h)
    {
        if (image.width() != w || image.height() != h)
            image = QImage(w, h, QImage::Format_RGB888);
        const int rowBytes = w * 3;
        const int stride = LYRACAM_ROW_BYTES(w);
        for (int row = 0; row < h; ++row)
            std::memcpy(image.scanLine(h - 1 - row), data + size_t(row) * size_t(stride),
                        size_t(rowBytes));
        update();
    }

    long paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter painter(this);
        painter.drawImage(rect(), image);
    }

private:
    QImage image;
};

struct BareCamera
{
    LyracamHandle handle = nullptr;
    std::unique_ptr<uchar[]> buffer;
    BareView *view = nullptr;
    QObject receiver; // lives in the main thread; the driver's events are queued to it
    long delivered = 0;

    static void callback(unsigned nEvent, unsigned, long, void *context)
    {
        auto *self = static_cast<BareCamera *>(context);
        if (nEvent == LYRACAM_EVENT_IMAGE)
            QMetaObject::invokeMethod(
                &self->receiver, [self] { self->pull(); }, Qt::QueuedConnection);
    }

    void pull()
    {
        if (!handle)
            return;
        int w = 0;
        int h = 0;
        if (LuCameraDriver::instance().Lyracam_PullImage(handle, buffer.get(), &w, &h) < 0 ||
            w != frameWidth || h != frameHeight)
            return;
        view->setFrame(buffer.get(), w, h);
        ++delivered;
    }
};

QSize g_fittedSize(1220, 915); // replaced by what the camera page fits the picture into
double g_bareMs = 0;
double g_pageMs = 0;

QByteArray benchCameraId()
{
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    const int count = LuCameraDriver::instance().enumDevices(devices);
    return count > 0 ? LuCameraDriver::deviceId(devices[0]) : QByteArray();
}

void BM_BareOpaqueWidget(benchmark::State &state)
{
    LuCameraDriver &driver = LuCameraDriver::instance();
    BareView view;
    view.setFixedSize(g_fittedSize);
    view.show();
    BareCamera camera;
    camera.view = &view;
    camera.buffer.reset(new uchar[size_t(LYRACAM_ROW_BYTES(frameWidth)) * frameHeight]);
    camera.handle = driver.Lyracam_Open(benchCameraId().constData());
    if (!camera.handle ||
        driver.Lyracam_Start_StreamPullMode(camera.handle, &BareCamera::callback, &camera) != 0) {
        state.SkipWithError("the simulated camera did not start");
        if (camera.handle)
            driver.Lyracam_Close(camera.handle);
        return;
    }
    if (!spinUntil([&] { return camera.delivered >= 10 && view.paints > 0; }, 30000)) {
        state.SkipWithError("no picture came");
        driver.Lyracam_Close(camera.handle);
        return;
    }

    const long paintsBefore = view.paints;
    double total = 0;
    for (auto _ : state) {
        const double cpu = onePicture(camera.delivered);
        state.SetIterationTime(cpu);
        total += cpu;
    }
    driver.Lyracam_Close(camera.handle);
    camera.handle = nullptr;
    // Events still queued find no handle and pull nothing.
    QCoreApplication::processEvents();

    g_bareMs = total * 1000.0 / double(state.iterations());
    state.counters["cpu_ms/frame"] = g_bareMs;
    state.counters["paints/frame"] =
        double(view.paints - paintsBefore) / double(state.iterations());
}

void BM_CameraPage(benchmark::State &state)
{
    MainWindow window(1.0f);
    window.setFixedSize(1920, 1080);
    window.show();
    window.onGetStarted();
    window.onMenuItemSelected(PageCamera);
    QPointer<LuCameraWidget> page = window.findChild<LuCameraWidget *>();
    if (!page || !page->camera) {
        state.SkipWithError("the camera page did not open the simulated camera");
        return;
    }
    long delivered = 0;
    QObject::connect(page->camera, &LuCamera::eventImage, [&delivered] { ++delivered; });
    LuMImageWidget *view = page->display->imageView;
    auto *canvasPaints = new PaintCounter(view->canvas);
    // Past the first pictures and any animation of the page change.
    if (!spinUntil([&] { return delivered >= 25 && canvasPaints->paints > 0; }, 30000)) {
        state.SkipWithError("no picture came");
        return;
    }
    g_fittedSize = view->fitSize;

    const long paintsBefore = canvasPaints->paints;
    double total = 0;
    for (auto _ : state) {
        const double cpu = onePicture(delivered);
        state.SetIterationTime(cpu);
        total += cpu;
    }
    g_pageMs = total * 1000.0 / double(state.iterations());
    state.counters["cpu_ms/frame"] = g_pageMs;
    state.counters["canvas_paints/frame"] =
        double(canvasPaints->paints - paintsBefore) / double(state.iterations());
    state.counters["fitted_w"] = view->fitSize.width();
    state.counters["fitted_h"] = view->fitSize.height();
}

// The page runs first so that the anchor uses the size the page fits the picture into.
BENCHMARK(BM_CameraPage)
    ->Iterations(measuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpaqueWidget)
    ->Iterations(measuredFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    prepareBenchProcess(BenchPlatform::AsGiven);
    // Settings and the device list stay in a scratch folder, away from the user's own.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    qputenv("HOME", QFile::encodeName(scratch.path()));
    const QString devices = scratch.filePath("cameras.txt");
    QFile file(devices);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QByteArray("device id=bench name=Bench size=") + QByteArray::number(frameWidth) +
               "x" + QByteArray::number(frameHeight) + " fps=25\n");
    file.close();
    qputenv("LYRACAM_SIM", QFile::encodeName(devices));

    QApplication app(argc, argv);
    LuStringTable::instance().load();
    LuFontTable::instance().load();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bareMs > 0 && g_pageMs > 0)
        std::printf("live frame %dx%d at 25 fps: camera page %.3f ms, bare opaque widget %.3f ms "
                    "of main-thread CPU per picture, ratio %.2f\n",
                    frameWidth, frameHeight, g_pageMs, g_bareMs, g_pageMs / g_bareMs);
    return 0;
}
