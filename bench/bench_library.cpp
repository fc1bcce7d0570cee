// Opening My Library with 100, 1000 and 3000 saved pictures (1280 x 960 camera pictures, each with
// its EXIF thumbnail), in the program's own window: the program is started by its own start-up
// path (string and font tables, the compiled-in pictures, the window sized and scaled for the
// screen), the start button is pressed, and each opening is the press on the library's entry of
// the start menu, delivered through the event loop as a child's click is. An opening ends with the
// last round of paints once every picture cell in view (the eight entries of the first page and
// the side-list rows shown) has been painted with its picture, when the window stands still; the
// menu button then closes the page again, unmeasured.
//
// Reported, as medians over rounds in which the three sizes take turns (so that a change of load
// on a shared machine falls on all of them alike):
//   - the main thread's CPU time of an opening (what holds the window), as "main_ms" and as
//     "main_x_library_100", the ratio to the 100-picture library opened in the same round (the
//     median of the rounds' ratios), which is the anchor of the goal;
//   - the whole process's CPU time of an opening, the reading threads included, as "process_ms"
//     and "process_x_library_100";
//   - "rss_MiB": how much the resident memory of a fresh program grows by an opening (a child
//     process of this program, so one size's freed memory cannot hide another's), and
//     "rss_plus_MiB_vs_100";
//   - "main_x_bare": the main thread's time against BM_BareGallery, a plain window that reads and
//     shows the same eight thumbnails a first page shows, with plain labels and nothing else.
// Left out: pictures without an EXIF thumbnail (bench_gallery measures those reads), scrolling
// the side list, and leaving the page.
//
// Run it under the window system the program meets, for example:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build-rel/bin/bench_library
// Without a display it runs offscreen, where the window is the offscreen screen's size.

#include "benchprocess.h"
#include "luexifthumbnail.h"
#include "lulaunchwidget.h"
#include "lulibrarywidget.h"
#include "lumenuitem.h"
#include "lupicturefolders.h"
#include "lustringtable.h"
#include "lutabwidget.h"
#include "luthumbimage.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <map>
#include <vector>

#include <unistd.h>

namespace {

const int sizes[] = {100, 1000, 3000};
constexpr int waitLimitMs = 60000;
QString root;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// A specimen-like picture of a camera's size, so the thumbnail and the file have realistic sizes.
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
        if (QFileInfo::exists(libraryOf(count)))
            continue; // kept from an earlier run in BENCH_LIBRARY_ROOT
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

// A click at the middle of `target` as the event loop delivers a child's: posted, so that it
// arrives from inside the loop, to the widget under that spot.
void postClick(QWidget *target)
{
    QPoint at = target->rect().center();
    const QPoint global = target->mapToGlobal(at);
    if (QWidget *under = target->childAt(at)) {
        at = under->mapFromGlobal(global);
        target = under;
    }
    QCoreApplication::postEvent(target,
                                new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(target,
                                new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Runs the event loop until `done` holds, asking it every 20 ms. False when it never held.
bool runUntil(const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poke;
    poke.setInterval(20);
    QObject::connect(&poke, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(1); });
    poke.start();
    limit.start(waitLimitMs);
    return loop.exec() == 0;
}

// Watches an opening: the end of each round of paints (a round has ended by the next event the
// application delivers that is not a paint, painting one window is not interrupted by others),
// and whether every picture cell in view on the library page has been painted with the picture
// it holds.
class OpeningWatch : public QObject
{
public:
    explicit OpeningWatch(QWidget *window) : window(window) { sinceRound.start(); }

    // The page stands complete, and nothing has been painted for a while.
    bool settled() const { return complete && sinceRound.elapsed() >= quietMs; }

    // The CPU times at the end of the last round of paints.
    double mainEnd = 0;
    double processEnd = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto *cell = qobject_cast<LuThumbImage *>(watched))
                painted.append(cell);
            inRound = true;
        } else if (inRound) {
            inRound = false;
            mainEnd = threadCpuSeconds();
            processEnd = processCpuSeconds();
            sinceRound.restart();
            for (const QPointer<LuThumbImage> &cell : qAsConst(painted)) {
                if (cell)
                    paintedKey[cell.data()] = cell->image.cacheKey();
            }
            painted.clear();
            complete = complete || allCellsPainted();
        }
        return false;
    }

private:
    static constexpr int quietMs = 200;

    bool allCellsPainted() const
    {
        auto *page = window->findChild<LuLibraryWidget *>();
        if (!page || !page->isVisible())
            return false;
        int shown = 0;
        for (LuThumbImage *cell : page->findChildren<LuThumbImage *>()) {
            if (!cell->isVisible() || cell->visibleRegion().isEmpty())
                continue;
            ++shown;
            if (cell->image.isNull() || paintedKey.value(cell, 0) != cell->image.cacheKey())
                return false;
        }
        return shown > 0;
    }

    QWidget *window;
    bool inRound = false;
    bool complete = false;
    QElapsedTimer sinceRound;
    QList<QPointer<LuThumbImage>> painted;
    QHash<const LuThumbImage *, qint64> paintedKey;
};

// The program's own window, from its start-up to the start menu.
struct Program
{
    std::unique_ptr<MainWindow> window;

    bool start(QApplication &app)
    {
        window = showMainWindow(app);
        QPushButton *startButton = nullptr;
        if (!runUntil([&] {
                auto *launch = window->findChild<LuLaunchWidget *>();
                startButton = launch ? launch->findChild<QPushButton *>() : nullptr;
                return startButton && startButton->isVisible() && window->windowHandle() &&
                       window->windowHandle()->isExposed();
            }))
            return false;
        postClick(startButton);
        return runUntil([&] { return menuItem() != nullptr; });
    }

    LuMenuItem *menuItem() const
    {
        const QList<LuMenuItem *> items = window->findChildren<LuMenuItem *>();
        LuMenuItem *item = items.value(PageLibrary);
        return item && item->isVisible() ? item : nullptr;
    }

    // One opening of the library in `home`: the CPU seconds of the main thread and of the whole
    // process, from the click to the end of the last round of paints. False when it never ended.
    bool open(int count, double *mainSeconds, double *processSeconds)
    {
        qputenv("HOME", QFile::encodeName(homeOf(count)));
        LuMenuItem *item = menuItem();
        if (!item)
            return false;
        OpeningWatch watch(window.get());
        qApp->installEventFilter(&watch);
        const double mainStart = threadCpuSeconds();
        const double processStart = processCpuSeconds();
        postClick(item);
        const bool ended = runUntil([&] { return watch.settled(); });
        qApp->removeEventFilter(&watch);
        *mainSeconds = watch.mainEnd - mainStart;
        *processSeconds = watch.processEnd - processStart;
        return ended;
    }

    bool close()
    {
        // The tab bar's button that reads "MENU"; none when the language file is missing.
        QPushButton *menuButton = nullptr;
        const QString menuText = LuStringTable::instance().text("id_menu");
        auto *tabs = window->findChild<LuTabWidget *>();
        for (QPushButton *button :
             tabs ? tabs->findChildren<QPushButton *>() : QList<QPushButton *>()) {
            if (!menuText.isEmpty() && button->text() == menuText && button->isVisible())
                menuButton = button;
        }
        if (!menuButton)
            return false;
        postClick(menuButton);
        return runUntil(
            [&] { return menuItem() != nullptr && !window->findChild<LuLibraryWidget *>(); });
    }
};

// The median of the ratios of times taken in the same rounds: a change of load between rounds
// falls on both sides of each ratio.
double medianRatio(const std::vector<double> &times, const std::vector<double> &anchors)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < times.size() && i < anchors.size(); ++i) {
        if (anchors[i] > 0)
            ratios.push_back(times[i] / anchors[i]);
    }
    return median(ratios);
}

QApplication *application = nullptr;
Program *program = nullptr;
std::map<int, std::vector<double>> mainTimes;
std::map<int, std::vector<double>> processTimes;
std::map<int, double> openMiB;
double bareSeconds = 0;

// The memory one opening takes in a fresh program: this program again, in a child mode.
double childMiB(int count)
{
    const QByteArray countText = QByteArray::number(count);
    const ChildRun run = runSelfAsChild("rss", countText.constData());
    return run.started && !run.output.empty() ? std::atof(run.output.c_str()) : -1;
}

// A bare toolkit window showing the eight thumbnails of a first page, read the same way.
void BM_BareGallery(benchmark::State &state)
{
    const QFileInfoList files = LuPictureFolders::libraryPictures(libraryOf(100)).mid(0, 8);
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

// Every round opens each size once, starting with the next size each time.
void BM_OpenLibraryInTheProgram(benchmark::State &state)
{
    if (!program) {
        program = new Program;
        if (!program->start(*application)) {
            state.SkipWithError("the program's start menu never showed");
            return;
        }
        // Once each, unmeasured: what every opening shares (fonts, pictures of the frame).
        for (int count : sizes) {
            double main = 0, process = 0;
            if (!program->open(count, &main, &process) || !program->close()) {
                state.SkipWithError("the library page never showed its pictures");
                return;
            }
        }
    }
    const int kinds = int(sizeof sizes / sizeof sizes[0]);
    int first = 0;
    for (auto _ : state) {
        for (int i = 0; i < kinds; ++i) {
            const int count = sizes[(first + i) % kinds];
            double main = 0, process = 0;
            if (!program->open(count, &main, &process) || !program->close()) {
                state.SkipWithError("the library page never showed its pictures");
                return;
            }
            mainTimes[count].push_back(main);
            processTimes[count].push_back(process);
        }
        first = (first + 1) % kinds;
        state.SetIterationTime(mainTimes[sizes[kinds - 1]].back());
    }
    for (int count : sizes) {
        if (!openMiB.count(count))
            openMiB[count] = childMiB(count);
        const std::string prefix = "n" + std::to_string(count) + "_";
        const double main = median(mainTimes[count]);
        const double process = median(processTimes[count]);
        state.counters[prefix + "main_ms"] = main * 1e3;
        state.counters[prefix + "main_x_library_100"] =
            medianRatio(mainTimes[count], mainTimes[sizes[0]]);
        state.counters[prefix + "process_ms"] = process * 1e3;
        state.counters[prefix + "process_x_library_100"] =
            medianRatio(processTimes[count], processTimes[sizes[0]]);
        state.counters[prefix + "rss_MiB"] = openMiB[count];
        if (bareSeconds > 0)
            state.counters[prefix + "main_x_bare"] = main / bareSeconds;
    }
}

// The child's side of the memory figure: the program opens the library once, closes it, and the
// growth of the second opening is reported.
int measureChild(int argc, char **argv, int fd, int count)
{
    QApplication app(argc, argv);
    Program child;
    double main = 0, process = 0;
    if (!child.start(app) || !child.open(count, &main, &process) || !child.close())
        return 3;
    malloc_trim(0);
    const double before = residentMiB();
    if (!child.open(count, &main, &process))
        return 3;
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%.2f\n", residentMiB() - before);
    if (n <= 0 || write(fd, line, size_t(n)) != n)
        return 2;
    std::_Exit(0);
}

} // namespace

BENCHMARK(BM_BareGallery)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLibraryInTheProgram)
    ->Iterations(25)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    prepareBenchProcess(qEnvironmentVariableIsEmpty("DISPLAY") ? BenchPlatform::Offscreen
                                                               : BenchPlatform::AsGiven);
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0 && std::strcmp(argv[2], "rss") == 0) {
        root = qEnvironmentVariable("BENCH_LIBRARY_ROOT");
        int childArgc = 1;
        return measureChild(childArgc, argv, std::atoi(argv[3]), std::atoi(argv[4]));
    }

    QApplication app(argc, argv);
    application = &app;
    benchmark::Initialize(&argc, argv);
    // BENCH_LIBRARY_ROOT keeps the libraries in a folder of one's choice, for a profiler to run on
    // them afterwards; the children find them there too.
    QTemporaryDir dir;
    root = qEnvironmentVariable("BENCH_LIBRARY_ROOT", dir.path());
    qputenv("BENCH_LIBRARY_ROOT", QFile::encodeName(root));
    // Settings stay in the scratch folder, away from the user's own; the children inherit them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    qputenv("HOME", QFile::encodeName(homeOf(sizes[0])));
    if (!dir.isValid() || !prepareLibraries()) {
        std::fprintf(stderr, "bench_library: cannot write the pictures\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int count : sizes) {
        std::printf("%d pictures: main thread %.2f ms (%.2fx the 100), process %.2f ms (%.2fx), "
                    "rss +%.2f MiB\n",
                    count, median(mainTimes[count]) * 1e3,
                    medianRatio(mainTimes[count], mainTimes[sizes[0]]),
                    median(processTimes[count]) * 1e3,
                    medianRatio(processTimes[count], processTimes[sizes[0]]), openMiB[count]);
    }
    delete program;
    return 0;
}
