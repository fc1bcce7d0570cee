// Filling the picture gallery: 200 saved 1920 x 1080 JPEG pictures, with and without an EXIF
// thumbnail, against Exiv2 reading the same thumbnails alone and a whole decode of each picture.
// Each benchmark reports "per_picture", the time for one picture.
//
// The gallery reads a picture only when its cell is first painted, on the picture loader's
// threads, and builds the widgets of a page only when the page is shown, so filling alone would
// measure neither: BM_FillGallery shows every page once (painted off-screen with QWidget::grab)
// and waits until its pictures have arrived, which reads every picture. Its time is the wall time
// of the whole fill, the reading threads working at once. Each iteration reads the files anew
// (their times are moved on, so the loader's cache does not answer). Left out: the side list's
// small thumbnails (they share the entries' pictures, and only the rows scrolled into view are
// made) and painting on a real screen. bench_library measures opening a library as the child
// does, first page only.
//
// BM_TurnToLargePictures: a page of eight 6000 x 4000 PNG pictures without thumbnails, turned to
// from another page. "turn_ms" is the main thread's CPU time from the click on the page button to
// the page painted (its cells still empty): how long the window is held. "fill_ms" is the wall
// time until the eight pictures are shown, "fill_main_ms" the main thread's CPU over that time.
// The anchor, "anchor_ms", is the same eight pictures read one after another on one thread, as
// the gallery read them on the main thread while the page was painted; "turn_x_anchor" is the
// ratio of the two.

#include "benchprocess.h"
#include "galleryfiles.h"
#include "luexifthumbnail.h"
#include "lupicturefolders.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumbwidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <functional>

namespace {

constexpr int pictureCount = 200;
constexpr int largeCount = 8;

QStringList withThumbnail;
QStringList withoutThumbnail;
QStringList largePictures;
QStringList smallPictures;
double anchorSeconds = 0;

// A specimen picture of its own hues, with sensor noise.
QImage makePicture(int seed)
{
    QRandomGenerator random(quint32(seed + 1));
    QImage image(1920, 1080, QImage::Format_RGB32);
    const int innerHue = int(random.bounded(360));
    const int outerHue = int(random.bounded(360));
    paintSpecimen(image, random, innerHue, outerHue);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(16)) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255),
                           qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

// The entries of the page shown all show a picture.
bool pageFilled(const LuThumbWidget &gallery)
{
    const int page = gallery.pages->currentIndex();
    for (int i = page * gallery.pageSize; i < qMin(gallery.count, (page + 1) * gallery.pageSize);
         ++i) {
        if (!gallery.items.at(i) || gallery.items.at(i)->image->image.isNull())
            return false;
    }
    return true;
}

bool preparePictures(const QString &root)
{
    QDir(root).mkpath("exif");
    QDir(root).mkpath("plain");
    qint64 bytes = 0;
    for (int i = 0; i < pictureCount; ++i) {
        const QString plain =
            QStringLiteral("%1/plain/IMG_%2.jpg").arg(root).arg(i, 3, 10, QChar('0'));
        const QString exif =
            QStringLiteral("%1/exif/IMG_%2.jpg").arg(root).arg(i, 3, 10, QChar('0'));
        const QImage picture = makePicture(i);
        if (!picture.save(plain, "JPG", 100) || !LuPictureFolders::savePicture(exif, picture, true))
            return false;
        bytes += QFile(plain).size();
        withoutThumbnail << plain;
        withThumbnail << exif;
    }
    std::printf("%d pictures of 1920 x 1080, %.0f kB each on average\n", pictureCount,
                double(bytes) / pictureCount / 1024.0);

    // One large picture, copied: each copy is a file of its own to the loader.
    QImage large(6000, 4000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    paintSpecimen(large, random, 120, 300, 2000);
    const QString first = root + QStringLiteral("/large0.png");
    if (!large.save(first, "PNG"))
        return false;
    largePictures << first;
    for (int i = 1; i < largeCount; ++i) {
        const QString path = QStringLiteral("%1/large%2.png").arg(root).arg(i);
        if (!QFile::copy(first, path))
            return false;
        largePictures << path;
    }
    for (int i = 0; i < largeCount; ++i) {
        const QString path = QStringLiteral("%1/small%2.png").arg(root).arg(i);
        if (!makePicture(i).scaled(320, 180).save(path, "PNG"))
            return false;
        smallPictures << path;
    }
    std::printf("%d pictures of 6000 x 4000 without thumbnails, %.0f kB each\n", largeCount,
                double(QFile(first).size()) / 1024.0);
    return true;
}

void perPicture(benchmark::State &state)
{
    state.counters["per_picture"] = benchmark::Counter(
        pictureCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FillGallery(benchmark::State &state)
{
    const QStringList &files = state.range(0) ? withThumbnail : withoutThumbnail;
    for (auto _ : state) {
        state.PauseTiming();
        touch(files);
        state.ResumeTiming();
        LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
        gallery.setGrid(2, 4);
        gallery.horizontalSpacing = 20;
        gallery.verticalSpacing = 20;
        for (const QString &file : files)
            gallery.addThumb(LuPictureEntry(file, QFileInfo(file).baseName()));
        gallery.resize(1920, 1080);
        for (int page = 0; page < gallery.pageCount(); ++page) {
            gallery.setPage(page);
            gallery.pages->currentWidget()->grab();
            if (!waitFor([&gallery] { return pageFilled(gallery); })) {
                state.SkipWithError("the pictures never came");
                return;
            }
        }
        benchmark::DoNotOptimize(gallery.count);
    }
    state.SetLabel(state.range(0) ? "with EXIF thumbnails" : "without EXIF thumbnails");
    perPicture(state);
}
BENCHMARK(BM_FillGallery)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadThumbnail(benchmark::State &state)
{
    const QStringList &files = state.range(0) ? withThumbnail : withoutThumbnail;
    for (auto _ : state) {
        for (const QString &file : files)
            benchmark::DoNotOptimize(LuExifThumbnail::instance().read(file));
    }
    state.SetLabel(state.range(0) ? "with EXIF thumbnails" : "without: reduced-size decode");
    perPicture(state);
}
BENCHMARK(BM_ReadThumbnail)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Exiv2ThumbnailsAlone(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &file : withThumbnail) {
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.toStdString(), false);
            image->readMetadata();
            const Exiv2::ExifThumbC thumb(image->exifData());
            const Exiv2::DataBuf data = thumb.copy();
            benchmark::DoNotOptimize(data.size_);
        }
    }
    perPicture(state);
}
BENCHMARK(BM_Exiv2ThumbnailsAlone)->Unit(benchmark::kMillisecond);

// Reading a page of large pictures as the gallery did on the main thread.
void BM_ReadLargeOnOneThread(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        for (const QString &file : largePictures)
            benchmark::DoNotOptimize(LuExifThumbnail::instance().read(file));
        const double seconds = threadCpuSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    anchorSeconds = total / double(state.iterations());
}
BENCHMARK(BM_ReadLargeOnOneThread)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Turning to a page of large pictures: how long the window is held, and how long the pictures
// take to show.
void BM_TurnToLargePictures(benchmark::State &state)
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    gallery.setGrid(2, 4);
    gallery.horizontalSpacing = 20;
    gallery.verticalSpacing = 20;
    for (const QString &file : largePictures + smallPictures)
        gallery.addThumb(LuPictureEntry(file, QFileInfo(file).baseName()));
    gallery.setPage(1);
    gallery.resize(1920, 1080);
    gallery.show();
    double turn = 0, fill = 0, fillMain = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The pictures are read anew when the page is shown, as after a save.
        touch(largePictures);
        for (int i = 0; i < largeCount; ++i)
            gallery.reloadThumb(i);
        gallery.setPage(1);
        waitFor([&gallery] { return pageFilled(gallery); });
        // Paint what is pending, so that the turn starts from a still window.
        gallery.repaint();
        state.ResumeTiming();

        QElapsedTimer wall;
        wall.start();
        const double start = threadCpuSeconds();
        gallery.leftButton->click();
        gallery.repaint();
        const double turned = threadCpuSeconds();
        if (!waitFor([&gallery] { return pageFilled(gallery); })) {
            state.SkipWithError("the pictures never came");
            return;
        }
        gallery.repaint();
        const double filled = threadCpuSeconds();
        state.SetIterationTime(turned - start);
        turn += turned - start;
        fillMain += filled - start;
        fill += wall.nsecsElapsed() * 1e-9;
    }
    const double n = double(state.iterations());
    state.counters["turn_ms"] = turn / n * 1e3;
    state.counters["fill_ms"] = fill / n * 1e3;
    state.counters["fill_main_ms"] = fillMain / n * 1e3;
    state.counters["anchor_ms"] = anchorSeconds * 1e3;
    if (anchorSeconds > 0)
        state.counters["turn_x_anchor"] = turn / n / anchorSeconds;
}
BENCHMARK(BM_TurnToLargePictures)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// What a gallery without reduced-size decoding would pay for every picture without a thumbnail.
void BM_WholeDecodeAndScale(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &file : withoutThumbnail) {
            const QImage image(file);
            benchmark::DoNotOptimize(image.scaled(216, image.height() * 216 / image.width(),
                                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
    perPicture(state);
}
BENCHMARK(BM_WholeDecodeAndScale)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runWithPictures(argc, argv, preparePictures, "bench_gallery");
}
