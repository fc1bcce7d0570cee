// Opening My Library with 100, 1000 and 3000 saved pictures (each with its EXIF thumbnail): the
// tab bar builds the library page in a 1920 x 1080 window and the first gallery page is painted.
//
// Reported per library size:
//   - the main thread's CPU time from choosing the tab to the first page painted (manual time),
//   - "rss_MiB": how much the resident memory of a fresh process grows by that opening (measured
//     in a child process of this program, so one size's freed memory cannot hide another's),
//   - "x_library_100": both figures as a ratio to the 100-picture library of the same run, which
//     is the anchor of the goal (at most 1.5x the time and 40 MiB more memory for 3000),
//   - "x_bare": the time as a ratio to BM_BareGallery, a plain window that reads and shows the
//     same eight thumbnails a first page shows, with plain labels and nothing else.
// What it leaves out: pictures without an EXIF thumbnail (bench_gallery measures those reads),
// scrolling the side list (each row reads its picture as it comes into view), the cost of
// leaving the page, and the compiled-in pictures and fonts, which the bench programs do not
// carry (the page's arrows and frames are painted without their pictures, in the default font).

#include "benchprocess.h"
#include "lucontentwidget.h"
#include "luexifthumbnail.h"
#include "lufonttable.h"
#include "lupicturefolders.h"
#include "lustringtable.h"
#include "lutabwidget.h"
#include "luthumbimage.h"
#include "uiscale.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <malloc.h>
#include <map>

namespace {

const int sizes[] = {100, 1000, 3000};
QString root;
std::map<int, double> openSeconds;
std::map<int, double> openMiB;
double bareSeconds = 0;

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// A specimen-like picture, so the thumbnail and the file have realistic sizes.
QImage makePicture(int seed)
{
    QRandomGenerator random(quint32(seed + 1));
    QImage image(1280, 960, QImage::Format_RGB32);
    const int innerHue = int(random.bounded(360));
    const int outerHue = int(random.bounded(360));
    paintSpecimen(image, random, innerHue, outerHue, 300);
    return image;
}

QString homeOf(int count)
{
    return QStringLiteral("%1/home%2").arg(root).arg(count);
}

QString libraryOf(int count)
{
    return homeOf(count) + QStringLiteral("/Documents/Veltrano");
}

// Eight distinct saved pictures, copied round to every library, each copy one minute older than
// the one before so the newest-first order is a real sort.
bool prepareLibraries()
{
    QStringList sources;
    for (int i = 0; i < 8; ++i) {
        const QString path = QStringLiteral("%1/source%2.jpg").arg(root).arg(i);
        if (!LuPictureFolders::savePicture(path, makePicture(i), true))
            return false;
        sources << path;
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (int count : sizes) {
        if (!QDir().mkpath(libraryOf(count)))
            return false;
        for (int i = 0; i < count; ++i) {
            const QString path =
                QStringLiteral("%1/IMG_%2.jpg").arg(libraryOf(count)).arg(20210000000000LL + i);
            if (!QFile::copy(sources.at(i % sources.size()), path))
                return false;
            QFile file(path);
            if (!file.open(QIODevice::ReadWrite) ||
                !file.setFileTime(now.addSecs(-60 * i), QFileDevice::FileModificationTime))
                return false;
        }
    }
    return true;
}

// Counts the paints of picture cells, so the opening ends when the first page has been drawn.
class PaintWatch : public QObject
{
public:
    int cellPaints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<LuThumbImage *>(watched))
            ++cellPaints;
        return false;
    }
};

void waitForPaint(PaintWatch &watch)
{
    for (int i = 0; i < 1000 && watch.cellPaints == 0; ++i)
        QApplication::processEvents();
    QApplication::processEvents();
}

struct Window
{
    QWidget window;
    LuTabWidget *tabs;
    Window()
    {
        window.setFixedSize(1920, 1080);
        tabs = new LuTabWidget(&window);
        tabs->setGeometry(0, 0, 1920, 1080);
        window.show();
        QApplication::processEvents();
    }
};

// One opening, timed on the main thread.
double openLibrary(Window &w, int count)
{
    qputenv("HOME", homeOf(count).toLocal8Bit());
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    const double start = threadCpuSeconds();
    w.tabs->selectPage(PageLibrary);
    waitForPaint(watch);
    const double seconds = threadCpuSeconds() - start;
    qApp->removeEventFilter(&watch);
    return seconds;
}

void closeLibrary(Window &w)
{
    w.tabs->selectPage(-1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The memory one opening takes in a fresh process: this program again with "--rss <count>".
double childMiB(int count)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--rss"), QString::number(count), root});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble();
}

void BM_OpenLibrary(benchmark::State &state)
{
    const int count = int(state.range(0));
    Window w;
    // Warm the caches every opening shares (fonts, pictures of the frame) outside the figure.
    openLibrary(w, count);
    closeLibrary(w);
    double total = 0;
    for (auto _ : state) {
        const double seconds = openLibrary(w, count);
        state.SetIterationTime(seconds);
        total += seconds;
        state.PauseTiming();
        closeLibrary(w);
        state.ResumeTiming();
    }
    const double mean = total / double(state.iterations());
    openSeconds[count] = mean;
    if (!openMiB.count(count))
        openMiB[count] = childMiB(count);
    state.counters["rss_MiB"] = openMiB[count];
    if (openSeconds.count(100) && openSeconds[100] > 0) {
        state.counters["time_x_library_100"] = mean / openSeconds[100];
        state.counters["rss_plus_MiB_vs_100"] = openMiB[count] - openMiB[100];
    }
    if (bareSeconds > 0)
        state.counters["time_x_bare"] = mean / bareSeconds;
    state.SetLabel(QStringLiteral("%1 pictures").arg(count).toStdString());
}

// A bare toolkit window showing the eight thumbnails of a first page, read the same way.
void BM_BareGallery(benchmark::State &state)
{
    const QString folder = libraryOf(100);
    const QFileInfoList files = LuPictureFolders::libraryPictures(folder).mid(0, 8);
    double total = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        {
            QWidget window;
            window.setFixedSize(1920, 1080);
            auto *grid = new QGridLayout(&window);
            for (int i = 0; i < files.size(); ++i) {
                auto *label = new QLabel(&window);
                label->setPixmap(
                    QPixmap::fromImage(LuExifThumbnail::instance().read(files.at(i).filePath())));
                grid->addWidget(label, i / 4, i % 4);
            }
            window.show();
            QApplication::processEvents();
            state.SetIterationTime(threadCpuSeconds() - start);
            total += threadCpuSeconds() - start;
        }
    }
    bareSeconds = total / double(state.iterations());
}

// The child's side of the memory figure.
int measureChild(int count)
{
    Window w;
    qputenv("HOME", homeOf(count).toLocal8Bit());
    // Open and close once so what every opening shares is already resident before the figure.
    openLibrary(w, count);
    closeLibrary(w);
    malloc_trim(0);
    const double before = residentMiB();
    openLibrary(w, count);
    std::printf("%.2f\n", residentMiB() - before);
    return 0;
}

} // namespace

BENCHMARK(BM_BareGallery)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLibrary)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    prepareBenchProcess(BenchPlatform::Offscreen);
    QApplication app(argc, argv);
    uiScale = 1.0f;
    LuStringTable::instance().load();
    LuFontTable::instance().load();

    if (argc == 4 && qstrcmp(argv[1], "--rss") == 0) {
        root = QString::fromLocal8Bit(argv[3]);
        return measureChild(QByteArray(argv[2]).toInt());
    }

    benchmark::Initialize(&argc, argv);
    // BENCH_LIBRARY_ROOT keeps the libraries in a folder of one's choice, for a profiler to run
    // "--rss <count> <folder>" on them afterwards.
    QTemporaryDir dir;
    root = qEnvironmentVariable("BENCH_LIBRARY_ROOT", dir.path());
    if (!dir.isValid() || !prepareLibraries()) {
        std::fprintf(stderr, "bench_library: cannot write the pictures\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
