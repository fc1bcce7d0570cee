#include "startup.h"

#include "lufonttable.h"
#include "lulaunchwidget.h"
#include "lustringtable.h"
#include "windowgeometry.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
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

// Appends a value as the toolkit's loader writes it into its keys: byte by byte in memory order,
// the low digit of each byte first.
template <typename T> void appendKeyDigits(QString &key, T value)
{
    static const char digits[] = "0123456789abcdef";
    const auto *bytes = reinterpret_cast<const unsigned char *>(&value);
    for (size_t i = 0; i < sizeof value; ++i) {
        key += QLatin1Char(digits[bytes[i] & 0xf]);
        key += QLatin1Char(digits[bytes[i] >> 4]);
    }
}

// The key under which QPixmap::load finds a picture read from `path`: the path, its modification
// time in whole seconds, its size and the pixmap type of a pixmap made from a path (0). The
// toolkit does not publish this key; tst_startup pins it, so that a toolkit which forms it
// otherwise fails there instead of quietly decoding every picture twice.
QString loaderKey(const QString &path)
{
    const QFileInfo info(path);
    QString key = QLatin1String("qt_pixmap") + info.absoluteFilePath();
    appendKeyDigits(key, uint(info.lastModified().toSecsSinceEpoch()));
    appendKeyDigits(key, quint64(info.size()));
    appendKeyDigits(key, uint(0));
    return key;
}

// A picture as the loader decodes it, already in the form a pixmap made from it keeps when it has
// see-through pixels, so that the main thread does not convert it again.
QImage decodedPicture(const QString &path)
{
    QImageReader reader(path);
    QImage picture = reader.read();
    if (picture.format() == QImage::Format_ARGB32)
        picture = std::move(picture).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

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
// database is thread-safe, and the launch screen takes its pictures and polishes its style
// sheets before it lays out its texts, so the read goes on beside them.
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

PicturesAhead::PicturesAhead(const QStringList &paths)
    : paths(paths), pictures(size_t(paths.size()))
{
    for (int i = 0; i < paths.size(); ++i) {
        try {
            decoders.emplace_back(
                [this, i] { pictures[size_t(i)] = decodedPicture(this->paths.at(i)); });
        } catch (const std::system_error &) {
            break; // the loader decodes the rest itself
        }
    }
}

PicturesAhead::~PicturesAhead()
{
    join();
}

void PicturesAhead::join()
{
    for (std::thread &decoder : decoders) {
        if (decoder.joinable())
            decoder.join();
    }
}

void PicturesAhead::intoPixmapCache()
{
    join();
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (!pictures[i].isNull())
            QPixmapCache::insert(loaderKey(paths.at(int(i))),
                                 QPixmap::fromImage(std::move(pictures[i])));
        pictures[i] = QImage();
    }
}

std::unique_ptr<MainWindow> showMainWindow(QApplication &app)
{
    PicturesAhead launchPictures(LuLaunchWidget::borderPictures());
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

    launchPictures.intoPixmapCache();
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
