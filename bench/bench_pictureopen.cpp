// The window while pictures are read: opening a picture on the picture page, and a gallery page
// of slow files beside honest ones, timed from the window's side.
//
// How long the window does not answer is measured as a window manager's ping or a click finds it:
// a timer of 2 ms runs on the main thread, and "stall_ms" is the longest gap between two of its
// ticks (2 ms when the window never waits).
//
// BM_OpenPicture: a still picture page opens a 6000 x 4000 PNG picture, with the gallery idle
// (argument 0) or filling a page of eight such pictures without thumbnails at the same time (1).
// "stall_ms" covers the open from the call until the picture is shown, "open_ms" is the wall time
// until then. The anchor, "anchor_ms", is the same picture decoded on the calling thread, which is
// how long the window was held when the page decoded its picture on it; "stall_x_anchor" is the
// ratio of the two.
//
// BM_SlowPage: a page of four files that keep a cell read busy as long as any picture may (PNG
// pictures of 40 megapixels in noise, which no decoder reads at a reduced size: about a second
// each) beside four honest 800 x 600 PNG pictures. "honest_ms" is the wall time from the page
// shown until the four honest cells show their pictures, "stall_ms" the longest the window did
// not answer over that time. The anchor is the four honest pictures alone on a page, shown the
// same way; "honest_x_anchor" is the ratio. "slow_left_ms": how long the slow reads run on after
// their page has gone, as when the child leaves it or the program quits.

#include "benchprocess.h"
#include "galleryfiles.h"
#include "ludisplaywidget.h"
#include "lumimagewidget.h"
#include "lupicturereader.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumblabel.h"
#include "luthumbloader.h"
#include "luthumbwidget.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString openedPicture;
QStringList largePictures;
QStringList slowPictures;
QStringList honestPictures;
double openAnchorSeconds = 0;
double honestAnchorSeconds = 0;

// The longest time the main thread did not come back to its event loop.
class StallMeter
{
public:
    StallMeter()
    {
        timer.setInterval(2);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        longest = 0;
        last = 0;
        clock.start();
        timer.start();
    }
    double stopMs()
    {
        tick();
        timer.stop();
        return double(longest) * 1e-6;
    }

private:
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

std::unique_ptr<LuThumbWidget> makeGallery(const QStringList &files)
{
    auto gallery = std::make_unique<LuThumbWidget>(true, QStringLiteral("MY LIBRARY"));
    gallery->setGrid(2, 4);
    gallery->horizontalSpacing = 20;
    gallery->verticalSpacing = 20;
    for (const QString &file : files)
        gallery->addThumb(LuPictureEntry(file, QFileInfo(file).baseName()));
    gallery->setPage(0);
    gallery->resize(1920, 1080);
    return gallery;
}

// The entries of `files` on the gallery's first page show a picture.
bool shown(const LuThumbWidget &gallery, const QStringList &files)
{
    for (int i = 0; i < qMin(gallery.count, gallery.pageSize); ++i) {
        const QString name = gallery.items.at(i)->label->label->text();
        const bool wanted = std::any_of(files.cbegin(), files.cend(), [&name](const QString &f) {
            return QFileInfo(f).baseName() == name;
        });
        if (wanted && gallery.items.at(i)->image->image.isNull())
            return false;
    }
    return true;
}

bool preparePictures(const QString &root)
{
    QImage large(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    paintSpecimen(large, random, 120, 300, 2000);
    openedPicture = root + QStringLiteral("/opened.png");
    if (!large.save(openedPicture, "PNG"))
        return false;
    for (int i = 0; i < 8; ++i) {
        const QString path = QStringLiteral("%1/large%2.png").arg(root).arg(i);
        if (!QFile::copy(openedPicture, path))
            return false;
        largePictures << path;
    }
    // As slow as a cell read may honestly be: a PNG picture of the largest size read, in noise,
    // which no decoder can read at a reduced size.
    QImage slow(6400, 6400, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < slow.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(slow.scanLine(y));
        for (int x = 0; x < slow.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (seed >> 8);
        }
    }
    const QString firstSlow = root + QStringLiteral("/slow0.png");
    if (!slow.save(firstSlow, "PNG", 100))
        return false;
    slowPictures << firstSlow;
    for (int i = 1; i < 4; ++i) {
        const QString path = QStringLiteral("%1/slow%2.png").arg(root).arg(i);
        if (!QFile::copy(firstSlow, path))
            return false;
        slowPictures << path;
    }
    QImage honest(800, 600, QImage::Format_RGB32);
    paintSpecimen(honest, random, 40, 200, 300);
    for (int i = 0; i < 4; ++i) {
        const QString path = QStringLiteral("%1/honest%2.png").arg(root).arg(i);
        if (!honest.save(path, "PNG"))
            return false;
        honestPictures << path;
    }
    std::printf("a 6000 x 4000 PNG picture of %.0f kB; slow files of %.1f MB\n",
                double(QFile(openedPicture).size()) / 1024.0,
                double(QFile(slowPictures.first()).size()) / 1048576.0);
    return true;
}

// The anchor of opening: the picture decoded on the calling thread.
void BM_DecodeOnCallingThread(benchmark::State &state)
{
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        benchmark::DoNotOptimize(LuPictureReader::read(openedPicture));
        times.push_back(wall.nsecsElapsed() * 1e-9);
    }
    openAnchorSeconds = median(times);
}
BENCHMARK(BM_DecodeOnCallingThread)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OpenPicture(benchmark::State &state)
{
    const bool filling = state.range(0) != 0;
    std::vector<double> stalls, opens;
    for (auto _ : state) {
        state.PauseTiming();
        touch(largePictures);
        std::unique_ptr<LuThumbWidget> gallery;
        if (filling) {
            gallery = makeGallery(largePictures);
            gallery->show();
            // The cells are asked for as the page is painted.
            gallery->repaint();
        }
        LuDisplayWidget page(false, nullptr);
        page.resize(1920, 1080);
        page.show();
        QCoreApplication::processEvents();
        StallMeter meter;
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        meter.start();
        page.openFile(openedPicture);
        if (!waitFor([&page] { return !page.imageView->isReading(); })) {
            state.SkipWithError("the picture never came");
            return;
        }
        page.repaint();
        stalls.push_back(meter.stopMs());
        opens.push_back(wall.nsecsElapsed() * 1e-6);
        state.PauseTiming();
        if (page.imageView->image.isNull())
            state.SkipWithError("the picture was not read");
        gallery.reset();
        LuThumbLoader::instance()->waitForIdle();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(filling ? "gallery filling" : "gallery idle");
    state.counters["stall_ms"] = median(stalls);
    state.counters["open_ms"] = median(opens);
    state.counters["anchor_ms"] = openAnchorSeconds * 1e3;
    if (openAnchorSeconds > 0)
        state.counters["stall_x_anchor"] = median(stalls) / (openAnchorSeconds * 1e3);
}
BENCHMARK(BM_OpenPicture)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Shows a page of `files` and waits until the honest ones show; the wall time and the longest
// stall, in milliseconds.
bool fillPage(const QStringList &files, double *honestMs, double *stallMs)
{
    touch(files);
    std::unique_ptr<LuThumbWidget> gallery = makeGallery(files);
    StallMeter meter;
    QElapsedTimer wall;
    wall.start();
    meter.start();
    gallery->show();
    gallery->repaint();
    if (!waitFor([&gallery] { return shown(*gallery, honestPictures); }))
        return false;
    *stallMs = meter.stopMs();
    *honestMs = wall.nsecsElapsed() * 1e-6;
    // The gallery goes with its reads under way, as when the child leaves the page.
    gallery.reset();
    QCoreApplication::processEvents();
    return true;
}

void BM_HonestPageAlone(benchmark::State &state)
{
    std::vector<double> times;
    for (auto _ : state) {
        double honest = 0, stall = 0;
        if (!fillPage(honestPictures, &honest, &stall)) {
            state.SkipWithError("the pictures never came");
            return;
        }
        times.push_back(honest);
        LuThumbLoader::instance()->waitForIdle();
    }
    honestAnchorSeconds = median(times) * 1e-3;
    state.counters["honest_ms"] = median(times);
}
BENCHMARK(BM_HonestPageAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SlowPage(benchmark::State &state)
{
    std::vector<double> honestTimes, stalls;
    QStringList files;
    for (int i = 0; i < 4; ++i)
        files << slowPictures.at(i) << honestPictures.at(i);
    for (auto _ : state) {
        double honest = 0, stall = 0;
        if (!fillPage(files, &honest, &stall)) {
            state.SkipWithError("the honest pictures never came");
            return;
        }
        honestTimes.push_back(honest);
        stalls.push_back(stall);
        state.PauseTiming();
        // The slow reads of this page end before the next one starts: "slow_left_ms" is how long
        // they run on once their page has gone.
        QElapsedTimer left;
        left.start();
        LuThumbLoader::instance()->waitForIdle();
        state.counters["slow_left_ms"] = left.nsecsElapsed() * 1e-6;
        state.ResumeTiming();
    }
    state.counters["honest_ms"] = median(honestTimes);
    state.counters["stall_ms"] = median(stalls);
    state.counters["anchor_ms"] = honestAnchorSeconds * 1e3;
    if (honestAnchorSeconds > 0)
        state.counters["honest_x_anchor"] = median(honestTimes) / (honestAnchorSeconds * 1e3);
}
BENCHMARK(BM_SlowPage)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWithPictures(argc, argv, preparePictures, "bench_pictureopen");
}
