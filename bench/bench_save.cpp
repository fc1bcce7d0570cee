// Saving an annotated 1920 x 1080 picture from the live page as the child does (flatten, encode at
// quality 100, EXIF thumbnail, write beside the target and rename, show the saved picture), next
// to a bare QImage::save of the same picture at quality 100, the anchor. A still-mode save (no
// thumbnail) is measured too. What is left out: the save dialog, and the disk's own speed beyond
// the page cache (both runs write into the same temporary folder).
//
// The program prints each figure, the anchor and their ratio after the benchmark table.

#include "benchprocess.h"
#include "ludisplaywidget.h"
#include "lumeasurewidget.h"
#include "lumimagewidget.h"
#include "lushape.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

QTemporaryDir *folder = nullptr;

// A specimen picture with sensor noise, as a camera gives it.
QImage makePicture()
{
    QRandomGenerator random(7);
    QImage image(1920, 1080, QImage::Format_RGB888);
    paintSpecimen(image, random, 40, 200);
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            line[x] = uchar(qBound(0, int(line[x]) + int(random.bounded(16)) - 8, 255));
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
    if (live)
        page.askSavePath = [&](const QString &) { return path; };
    else
        page.openFile(path);
    page.reportSaveFailure = [&](const QString &) { state.SkipWithError("save failed"); };
    for (auto _ : state) {
        state.PauseTiming();
        if (live)
            page.imageView->setImage(picture);
        annotate(page.imageView->canvas);
        state.ResumeTiming();
        page.onSaveBtnClicked();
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
    for (auto _ : state)
        benchmark::DoNotOptimize(picture.save(path, nullptr, 100));
    state.SetLabel("anchor: QImage::save at quality 100");
}
BENCHMARK(BM_BareSave)->Unit(benchmark::kMillisecond);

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
    return 0;
}
