// Filling the picture gallery: 200 saved 1920 x 1080 JPEG pictures, with and without an EXIF
// thumbnail, against Exiv2 reading the same thumbnails alone and a whole decode of each picture.
// Each benchmark reports "per_picture", the time for one picture.
//
// The gallery reads a picture only when its cell is first painted and builds the widgets of a
// page only when the page is shown, so filling alone would measure neither: BM_FillGallery shows
// every page once (painted off-screen with QWidget::grab), which reads every picture. Left out:
// the side list's small thumbnails (they share the entries' pictures, and only the rows scrolled
// into view are made) and painting on a real screen. bench_library measures opening a library
// as the child does, first page only.

#include "benchprocess.h"
#include "luexifthumbnail.h"
#include "lupicturefolders.h"
#include "luthumbwidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>

#include <cstdio>

namespace {

constexpr int pictureCount = 200;

QStringList withThumbnail;
QStringList withoutThumbnail;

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
        LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
        gallery.setGrid(2, 4);
        gallery.horizontalSpacing = 20;
        gallery.verticalSpacing = 20;
        for (const QString &file : files)
            gallery.addThumb(LuPictureEntry(file, QFileInfo(file).baseName()));
        gallery.resize(1920, 1080);
        for (int page = 0; page < gallery.pageCount(); ++page) {
            gallery.setPage(page);
            benchmark::DoNotOptimize(gallery.pages->currentWidget()->grab());
        }
        benchmark::DoNotOptimize(gallery.count);
    }
    state.SetLabel(state.range(0) ? "with EXIF thumbnails" : "without EXIF thumbnails");
    perPicture(state);
}
BENCHMARK(BM_FillGallery)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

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
    prepareBenchProcess(BenchPlatform::Offscreen);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir root;
    if (!root.isValid() || !preparePictures(root.path())) {
        std::fprintf(stderr, "bench_gallery: cannot write the pictures\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
