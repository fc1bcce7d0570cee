#include "startup.h"

#include "lufonttable.h"
#include "lustringtable.h"
#include "windowgeometry.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPixmapCache>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>

#include <system_error>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

RasterOnlyWindows::RasterOnlyWindows() : chosen(qEnvironmentVariableIsSet(variable))
{
    if (!chosen)
        qputenv(variable, "none");
}

RasterOnlyWindows::~RasterOnlyWindows()
{
    if (!chosen)
        qunsetenv(variable);
}

void keepPictureMemory()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

namespace {

// A label showing rich text (the footer's notice, which holds a link) lays its text out for its
// final width only in its first paint, and that layout asks for the label to be painted again:
// the window would stand complete only after a second paint round, which waits for the window
// system to take the first. Asking such a label for its height at its width lays the text out
// now, so the first paint finds it done.
void layOutRichText(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->isVisible() && label->textFormat() != Qt::PlainText &&
            (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())))
            label->heightForWidth(label->width());
    }
}

// Reads the system's fonts into the font database on a thread of its own, and waits for it when
// it goes. The launch screen's first text would otherwise read them on the main thread (about
// 7 ms, mostly parsing the font configuration) while the other processor cores stand idle. The
// database is thread-safe, and the launch screen decodes its pictures before it lays out its
// texts, so the two overlap.
class FontDatabaseReader
{
public:
    FontDatabaseReader()
    {
        try {
            reader = std::thread([] { QFontDatabase().families(); });
        } catch (const std::system_error &) {
            // Without a thread the first text reads the fonts itself, as it always can.
        }
    }
    ~FontDatabaseReader()
    {
        if (reader.joinable())
            reader.join();
    }
    FontDatabaseReader(const FontDatabaseReader &) = delete;
    FontDatabaseReader &operator=(const FontDatabaseReader &) = delete;

private:
    std::thread reader;
};

} // namespace

std::unique_ptr<MainWindow> showMainWindow(QApplication &app)
{
    const FontDatabaseReader fontReader;
    // Style sheets load their pictures through the pixmap cache once for every state they work
    // out a rule for. The launch screen's pictures alone (about 12 MB as pixmaps) exceed the
    // toolkit's default of 10 MB, so without room each rule decoded the background again.
    QPixmapCache::setCacheLimit(64 * 1024);
    LuStringTable::instance().load();
    LuFontTable::instance().load();

    const QList<QScreen *> screens = QGuiApplication::screens();
    const WindowGeometry geometry = windowGeometryFor(
        screenExtents(screens), app.style()->pixelMetric(QStyle::PM_TitleBarHeight));

    auto window = std::make_unique<MainWindow>(geometry.scale);
    window->setFixedSize(geometry.size);
    if (!screens.isEmpty())
        window->move(windowPositionFor(screens.first()->availableGeometry(), geometry.size));
    {
        const RasterOnlyWindows rasterOnly;
        window->show();
    }
    layOutRichText(window.get());
    return window;
}
