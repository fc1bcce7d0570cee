// One live frame through the open camera (pull into its buffer, hand on by signal) next to a plain
// memcpy of the same bytes, at full HD and 4K, with the simulated driver.
//
// This is only the pull: the signal is emitted by hand on the main thread, nothing receives the
// frame but a counter, and the queued event from the driver's thread, the flip copy into the view
// and all painting are left out. bench_liveframe measures the frame end to end on the camera page.

#include "benchprocess.h"
#include "lucamera.h"
#include "lucameradriver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
// Counted per thread, so the driver's own thread (which allocates the queued event) is left out.
thread_local long t_allocations = 0;
} // namespace

void *operator new(std::size_t size)
{
    ++t_allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

size_t frameBytes(int w, int h)
{
    return size_t(LYRACAM_ROW_BYTES(w)) * size_t(h);
}

LyracamDevice findDevice(int w, int h)
{
    LyracamDevice devices[LYRACAM_MAX_DEVICES] = {};
    const int count = LuCameraDriver::instance().enumDevices(devices);
    const QByteArray id = "bench-" + QByteArray::number(w) + "x" + QByteArray::number(h);
    for (int i = 0; i < count; ++i) {
        if (LuCameraDriver::deviceId(devices[i]) == id)
            return devices[i];
    }
    return LyracamDevice{};
}

void BM_LiveFrame(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    LuCamera camera(findDevice(w, h));
    if (camera.open() != 0) {
        state.SkipWithError("the simulated camera did not open");
        return;
    }
    long frames = 0;
    QObject::connect(&camera, &LuCamera::eventImage, [&frames](void *data, int, int) {
        benchmark::DoNotOptimize(data);
        ++frames;
    });
    QElapsedTimer waited;
    waited.start();
    while (frames == 0 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (frames == 0) {
        state.SkipWithError("no picture came");
        camera.close();
        return;
    }

    frames = 0;
    const long allocationsBefore = t_allocations;
    for (auto _ : state)
        emit camera.lyracamEvent(LYRACAM_EVENT_IMAGE, 0, 0);
    const long allocations = t_allocations - allocationsBefore;

    if (frames != long(state.iterations()))
        state.SkipWithError("a pull passed nothing on");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes(w, h)));
    state.counters["allocs/frame"] =
        benchmark::Counter(double(allocations) / double(state.iterations()));
    camera.close();
}

void BM_Memcpy(benchmark::State &state)
{
    const size_t bytes = frameBytes(int(state.range(0)), int(state.range(1)));
    std::vector<unsigned char> source(bytes, 0x5A);
    std::vector<unsigned char> target(bytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

} // namespace

BENCHMARK(BM_LiveFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    prepareBenchProcess(BenchPlatform::AsGiven);
    // Settings and the device list stay in a scratch folder, away from the user's own.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    const QString devices = scratch.filePath("cameras.txt");
    QFile file(devices);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // One picture a second, so rendering the scene hardly competes with the measured copies.
    file.write("device id=bench-1920x1080 name=Bench size=1920x1080 fps=1\n"
               "device id=bench-3840x2160 name=Bench size=3840x2160 fps=1\n");
    file.close();
    qputenv("LYRACAM_SIM", QFile::encodeName(devices));

    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
