// Saving an annotated 1920 x 1080 picture as the child does it: the save button of the shown
// picture page clicked, the page flattening the drawing into the picture, encoding it at quality
// 100 beside the target, renaming it into place and showing the saved picture. A live-mode save
// also embeds the 216-pixel EXIF thumbnail; a still-mode save writes a library picture back
// without one.
//
// The anchor does the same work with the toolkit and Exiv2 alone: QImage::save at quality 100,
// the picture scaled to 216 pixels wide with QImage::scaled, that thumbnail encoded as a JPEG, and
// Exiv2 writing it into the saved file as its EXIF thumbnail. The picture is camera-like (smooth
// gradients and a rendered specimen, little noise), where the fixed costs of a save are not hidden
// behind the encoding of noise. What is left out: the save dialog, and the disk's own speed beyond
// the page cache (both write into the same temporary folder).
//
// Peak memory: one still-mode save of the largest pictures the program opens (40 Mi pixels), each
// with a rectangle drawn on it, in a fresh process of this program ("--child memory"); the figure
// is the process's peak resident memory (VmHWM), which must stay under 500 MiB.
//
// The program prints each figure, the anchor and their ratio after the benchmark table.

#include "benchprocess.h"
#include "luborder.h"
#include "ludisplaywidget.h"
#include "lumeasurewidget.h"
#include "lumimagewidget.h"
#include "lushape.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <exiv2/exiv2.hpp>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

QTemporaryDir *folder = nullptr;

// A rendered specimen as a camera gives it: smooth gradients, soft cells, a little sensor noise.
QImage makePicture(int width = 1920, int height = 1080)
{
    QRandomGenerator random(7);
    QImage image(width, height, QImage::Format_RGB888);
    paintSpecimen(image, random, 40, 200, 150);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            line[x] = uchar(qBound(0, int(line[x]) + int(random.bounded(3)) - 1, 255));
    }
    return image;
}

// A handful of annotations of the kinds a child draws.
void annotate(LuMeasureWidget *canvas)
{
    const int kinds[] = {ShapeLine, ShapeArrow, ShapeCircle, ShapeRect, ShapeStar, ShapeEllipse};
    for (int kind : kinds) {
        LuShapeStyle style;
        style.color = Qt::red;
        style.lineWidth = 4;
        canvas->addNewShape(kind, &style);
    }
    canvas->selectShape(nullptr);
}

void savePage(benchmark::State &state, bool live)
{
    const QImage picture = makePicture();
    const QString path =
        folder->filePath(live ? QStringLiteral("IMG_live.JPG") : QStringLiteral("IMG_still.JPG"));
    picture.save(path, nullptr, 100);
    LuDisplayWidget page(live, nullptr);
    page.resize(1920, 1080);
    page.show();
    if (live)
        page.askSavePath = [&](const QString &) { return path; };
    else
        page.openFile(path);
    // The picture is read off the window's thread.
    while (page.imageView->isReading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    page.reportSaveFailure = [&](const QString &) { state.SkipWithError("save failed"); };
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        // A frame of its own, as the camera's frames are: the view is its only holder.
        if (live)
            page.imageView->setImage(picture.copy());
        annotate(page.imageView->canvas);
        QApplication::processEvents();
        state.ResumeTiming();
        page.saveButton->click();
    }
}

void BM_SaveLive(benchmark::State &state)
{
    savePage(state, true);
    state.SetLabel("flatten, JPEG, EXIF thumbnail, rename");
}
BENCHMARK(BM_SaveLive)->Unit(benchmark::kMillisecond);

void BM_SaveStill(benchmark::State &state)
{
    savePage(state, false);
    state.SetLabel("flatten, JPEG, rename");
}
BENCHMARK(BM_SaveStill)->Unit(benchmark::kMillisecond);

void BM_BareSave(benchmark::State &state)
{
    const QImage picture = makePicture();
    const QString path = folder->filePath(QStringLiteral("bare.JPG"));
    const std::string exivPath = path.toStdString();
    for (auto _ : state) {
        picture.save(path, nullptr, 100);
        const QImage thumbnail = picture.scaled(216, picture.height() * 216 / picture.width(),
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        thumbnail.save(&buffer, "JPG", 100);
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(exivPath, false);
        image->readMetadata();
        Exiv2::ExifData data = image->exifData();
        Exiv2::ExifThumb(data).setJpegThumbnail(
            reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
        image->setExifData(data);
        image->writeMetadata();
    }
    state.SetLabel("anchor: QImage::save at quality 100, QImage::scaled thumbnail, Exiv2");
}
BENCHMARK(BM_BareSave)->Unit(benchmark::kMillisecond);

// ---- Peak memory of one save of the largest picture -------------------------------------------

struct LargePicture
{
    const char *name;
    const char *file;
    // A border along the whole edge, besides the rectangle: the drawing that covers the most.
    bool border = false;
};

// The largest pictures the program opens, in the forms that cost a save the most: a 32-bit BMP
// (160 MiB of pixels and as much encoded), a Deflate TIFF, a PNG and a JPEG.
const LargePicture largePictures[] = {
    {"BMP 6000x6990 32-bit", "large.bmp"},
    {"TIFF 6400x6400 Deflate", "large.tiff"},
    {"PNG 6400x6400", "large.png"},
    {"JPEG 6400x6400", "large.jpg"},
    {"BMP 6000x6990 32-bit, with a border", "large.bmp", true},
};

// The TIFF row by row, so the picture need not be held whole: RGBA, Deflate.
bool writeDeflateTiff(const QString &path, const QImage &picture)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height());
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    bool ok = true;
    for (int y = 0; y < rgba.height() && ok; ++y)
        ok = TIFFWriteScanline(tiff, const_cast<uchar *>(rgba.constScanLine(y)), uint32_t(y)) >= 0;
    TIFFClose(tiff);
    return ok;
}

bool writeLargePicture(const LargePicture &large, const QString &path)
{
    if (std::strstr(large.file, ".bmp")) {
        QImage picture = makePicture(6000, 6990).convertToFormat(QImage::Format_ARGB32);
        return picture.save(path, "BMP");
    }
    const QImage picture = makePicture(6400, 6400);
    if (std::strstr(large.file, ".tiff"))
        return writeDeflateTiff(path, picture);
    return picture.save(path, nullptr, 100);
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// In a fresh process: the still page opens the picture, a rectangle (and a border) is drawn and
// the save button clicked. Writes "<peak after opening> <peak after saving> <saved>" in KiB to
// `fd`.
int memoryChild(int argc, char **argv, int fd, const QString &path, bool border)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.svg.warning=false"));
    bool saved = true;
    qint64 opened = 0;
    {
        LuDisplayWidget page(false, nullptr);
        page.resize(1920, 1080);
        page.show();
        page.reportSaveFailure = [&](const QString &) { saved = false; };
        page.openFile(path);
        while (page.imageView->isReading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        opened = statusKiB("VmHWM");
        LuShapeStyle style;
        style.color = Qt::red;
        style.lineWidth = 4;
        page.imageView->canvas->addNewShape(ShapeRect, &style);
        page.imageView->canvas->selectShape(nullptr);
        if (border)
            page.imageView->canvas->border->setBorderIndex(1);
        QApplication::processEvents();
        page.saveButton->click();
        QApplication::processEvents();
        saved = saved && !page.imageView->image.isNull();
    }
    const QByteArray report = QByteArray::number(opened) + ' ' +
                              QByteArray::number(statusKiB("VmHWM")) + ' ' +
                              QByteArray::number(saved ? 1 : 0);
    return write(fd, report.constData(), size_t(report.size())) == report.size() ? 0 : 1;
}

// One line for each picture, the last repetition's.
std::map<std::string, std::string> memoryLines;

void BM_SavePeakMemory(benchmark::State &state)
{
    const LargePicture &large = largePictures[state.range(0)];
    const QString path = folder->filePath(QString::fromLatin1(large.file));
    if (!writeLargePicture(large, path)) {
        state.SkipWithError("the picture could not be written");
        return;
    }
    const QByteArray pathBytes = (large.border ? "border:" : "") + QFile::encodeName(path);
    QList<QByteArray> figures;
    for (auto _ : state) {
        const ChildRun run = runSelfAsChild("memory", pathBytes.constData());
        figures = QByteArray::fromStdString(run.output).split(' ');
    }
    QFile::remove(path);
    if (figures.size() != 3 || figures.at(2) != "1") {
        state.SkipWithError("the save failed");
        return;
    }
    const double openedMiB = figures.at(0).toDouble() / 1024;
    const double peakMiB = figures.at(1).toDouble() / 1024;
    state.counters["opened_MiB"] = openedMiB;
    state.counters["peak_MiB"] = peakMiB;
    state.SetLabel(large.name);
    char line[160];
    std::snprintf(line, sizeof line,
                  "peak memory of one still save, %s: %.0f MiB (after opening %.0f MiB), %s\n",
                  large.name, peakMiB, openedMiB, peakMiB < 500 ? "under 500 MiB" : "OVER 500 MiB");
    memoryLines[large.name] = line;
}
BENCHMARK(BM_SavePeakMemory)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // With repetitions the median stands for the benchmark, else its one run.
        for (const Run &run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                times[name] = run.GetAdjustedRealTime();
        }
        for (const auto &median : medians)
            times[median.first] = median.second;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    prepareBenchProcess(BenchPlatform::Offscreen);
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0 && std::strcmp(argv[2], "memory") == 0) {
        int childArgc = 1;
        const QByteArray target(argv[4]);
        const bool border = target.startsWith("border:");
        return memoryChild(childArgc, argv, std::atoi(argv[3]),
                           QFile::decodeName(border ? target.mid(7) : target), border);
    }
    QApplication app(argc, argv);
    // The page's button icons are resources this program does not bundle; they cost nothing here.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.svg.warning=false"));
    benchmark::Initialize(&argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "bench_save: no temporary folder\n");
        return 1;
    }
    folder = &root;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto anchor = reporter.times.find("BM_BareSave");
    if (anchor != reporter.times.end()) {
        for (const char *name : {"BM_SaveLive", "BM_SaveStill"}) {
            const auto figure = reporter.times.find(name);
            if (figure == reporter.times.end())
                continue;
            std::printf("%s: %.2f ms, anchor BM_BareSave: %.2f ms, ratio %.2f\n", name,
                        figure->second, anchor->second, figure->second / anchor->second);
        }
    }
    for (const auto &line : memoryLines)
        std::fputs(line.second.c_str(), stdout);
    return 0;
}
