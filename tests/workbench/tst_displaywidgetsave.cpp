#include "allocationpeak.h"
#include "displaypagetest.h"
#include "giantpicture.h"

#include "luexifthumbnail.h"
#include "lufonttable.h"
#include "lushape.h"
#include "lustringtable.h"
#include "lutexteditpanel.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTransform>
#include <QUndoStack>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// The formats' own libraries read the saved files back; the JPEG library's header needs <cstdio>
// before it.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

// The EXIF thumbnail that Exiv2 finds in the file, or a null image.
QImage exifThumbnail(const QString &path)
{
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        const Exiv2::ExifThumbC thumb(image->exifData());
        const Exiv2::DataBuf data = thumb.copy();
        if (data.size_ == 0)
            return QImage();
        return QImage::fromData(data.pData_, int(data.size_));
    } catch (const Exiv2::AnyError &) {
        return QImage();
    }
}

// Every quantization value of the JPEG's tables is 1 only when it was written at quality 100.
bool writtenAtFullQuality(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    int tables = 0;
    int at = 2;
    while (at + 4 <= bytes.size() && uchar(bytes[at]) == 0xFF) {
        const uchar marker = uchar(bytes[at + 1]);
        const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
        if (marker == 0xDA)
            break;
        if (marker == 0xDB) {
            int p = at + 4;
            while (p < at + 2 + length) {
                const bool wide = (uchar(bytes[p]) >> 4) != 0;
                ++p;
                for (int i = 0; i < 64; ++i) {
                    const int v =
                        wide ? (uchar(bytes[p]) << 8 | uchar(bytes[p + 1])) : uchar(bytes[p]);
                    p += wide ? 2 : 1;
                    if (v != 1)
                        return false;
                }
                ++tables;
            }
        }
        at += 2 + length;
    }
    return tables > 0;
}

// A 64 x 48 grey frame with a selected red rectangle on it and a yellow pasted picture: what must
// and must not reach a saved picture.
struct Annotated
{
    std::unique_ptr<LuDisplayWidget> page;
    LuShape *selected = nullptr;
};

// The drawing a child leaves on a picture: a red rectangle, still selected.
void drawRectangle(LuMeasureWidget *canvas)
{
    LuShapeStyle style;
    style.color = Qt::red;
    style.lineWidth = 4;
    canvas->addNewShape(ShapeRect, &style);
}

Annotated annotatedLivePage()
{
    Annotated a;
    a.page = makePage(true);
    sendFrame(*a.page, Qt::gray);
    LuMeasureWidget *canvas = a.page->imageView->canvas;

    QGuiApplication::clipboard()->setImage(solidPicture(16, 16, Qt::yellow));
    canvas->onPasteAction();

    drawRectangle(canvas);
    a.selected = canvas->selectedShape;
    return a;
}

// The expected picture: the frame with the annotations that belong in it, unselected.
QImage expectedPicture(LuDisplayWidget &page, LuShape *selected)
{
    QImage expected = page.imageView->image.copy();
    selected->selected = false;
    LuShapePainter::instance().paintShapes(&expected, page.imageView->canvas->exportShapes());
    selected->selected = true;
    return expected.convertToFormat(QImage::Format_RGB32);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry of a folder, hidden ones too: what a failed save must not leave behind.
QStringList everythingIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// What each entry of a folder is, read without following a link or opening a special file:
// what a refused save must leave exactly as it was.
QStringList snapshot(const QString &folder)
{
    QStringList kinds;
    for (const QString &name : everythingIn(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat status;
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            kinds << name + QStringLiteral(": gone");
        else if (S_ISLNK(status.st_mode))
            kinds << name + QStringLiteral(" -> ") + QFile::symLinkTarget(path);
        else if (S_ISFIFO(status.st_mode))
            kinds << name + QStringLiteral(": fifo");
        else if (S_ISDIR(status.st_mode))
            kinds << name + QStringLiteral(": folder of ") +
                         everythingIn(path).join(QLatin1Char(','));
        else
            kinds << name + QStringLiteral(": ") +
                         QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256)
                             .toHex();
    }
    return kinds;
}

// The longest name a file system gives a file: 255 bytes, suffix included.
QString longestName(const QString &suffix)
{
    return QString(255 - suffix.size(), QLatin1Char('a')) + suffix;
}

// A disk that fills up after `bytes` bytes of any one file, for as long as it lives. The signal
// keeps the disposition a freshly started program has: a write past the limit ends the process
// unless the code that writes has made it fail with an error instead.
struct FileSizeLimit
{
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit = saved;
        limit.rlim_cur = rlim_t(bytes);
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
    bool active = false;
};

QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 100);
    return bytes;
}

// A file as a reader outside the toolkit sees it: samples of how many bits, how many channels,
// and the colour model its profile is made for ("GRAY", "RGB "; empty without one).
struct StoredPicture
{
    int bits = 0;
    int channels = 0;
    QByteArray profileModel;
};

QByteArray modelOf(const void *profile, size_t length)
{
    return profile && length >= 20 ? QByteArray(static_cast<const char *>(profile) + 16, 4)
                                   : QByteArray();
}

StoredPicture storedPng(const QString &path)
{
    StoredPicture stored;
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return stored;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        stored.bits = png_get_bit_depth(png, info);
        stored.channels = png_get_channels(png, info);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length))
            stored.profileModel = modelOf(profile, length);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return stored;
}

StoredPicture storedTiff(const QString &path)
{
    StoredPicture stored;
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return stored;
    uint16_t bits = 0;
    uint16_t samples = 0;
    uint16_t extra = 0;
    uint16_t *extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    stored.bits = bits;
    // An unused fourth sample (a padded RGB picture) is no channel of the picture.
    stored.channels = samples;
    for (int i = 0; i < extra; ++i) {
        if (extraTypes[i] == EXTRASAMPLE_UNSPECIFIED)
            --stored.channels;
    }
    uint32_t length = 0;
    void *profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile))
        stored.profileModel = modelOf(profile, length);
    TIFFClose(tiff);
    return stored;
}

struct JpegErrorExit
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

StoredPicture storedJpeg(const QString &path)
{
    StoredPicture stored;
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return stored;
    jpeg_decompress_struct info;
    JpegErrorExit error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrorExit *>(common->err)->jump, 1);
    };
    jpeg_create_decompress(&info);
    if (setjmp(error.jump) == 0) {
        jpeg_stdio_src(&info, file);
        jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
        jpeg_read_header(&info, TRUE);
        stored.bits = info.data_precision;
        stored.channels = info.num_components;
        JOCTET *profile = nullptr;
        unsigned int length = 0;
        if (jpeg_read_icc_profile(&info, &profile, &length))
            stored.profileModel = modelOf(profile, length);
        std::free(profile);
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return stored;
}

StoredPicture stored(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return storedPng(path);
    if (suffix == QLatin1String("tiff"))
        return storedTiff(path);
    return storedJpeg(path);
}

void putBigEndian(QByteArray &bytes, int at, quint32 value)
{
    qToBigEndian(value, reinterpret_cast<uchar *>(bytes.data()) + at);
}

// A grey ICC profile as scanners and grey cameras write them: a white point and one tone curve
// (gamma 2.2), made for the colour model "GRAY".
QByteArray greyProfile()
{
    QByteArray description("desc");
    description.append(4, '\0');
    description.append(QByteArray("\0\0\0\5Grey", 9));
    description.append(1 + 4 + 4 + 2 + 1 + 67, '\0');
    while (description.size() % 4)
        description.append('\0');
    QByteArray whitePoint("XYZ ");
    whitePoint.append(16, '\0');
    putBigEndian(whitePoint, 8, 0xf6d6);
    putBigEndian(whitePoint, 12, 0x10000);
    putBigEndian(whitePoint, 16, 0xd32d);
    QByteArray curve("curv");
    curve.append(QByteArray("\0\0\0\0\0\0\0\1\2\x33\0\0", 12));

    const QList<QPair<QByteArray, QByteArray>> tags{
        {"desc", description}, {"wtpt", whitePoint}, {"kTRC", curve}};
    QByteArray table(4 + 12 * tags.size(), '\0');
    putBigEndian(table, 0, quint32(tags.size()));
    QByteArray data;
    const int dataStart = 128 + table.size();
    for (int i = 0; i < tags.size(); ++i) {
        std::memcpy(table.data() + 4 + 12 * i, tags[i].first.constData(), 4);
        putBigEndian(table, 8 + 12 * i, quint32(dataStart + data.size()));
        putBigEndian(table, 12 + 12 * i, quint32(tags[i].second.size()));
        data += tags[i].second;
    }
    QByteArray profile(128, '\0');
    profile += table + data;
    putBigEndian(profile, 0, quint32(profile.size()));
    putBigEndian(profile, 8, 0x02100000);
    std::memcpy(profile.data() + 12, "mntrGRAYXYZ ", 12);
    std::memcpy(profile.data() + 36, "acsp", 4);
    putBigEndian(profile, 68, 0xf6d6);
    putBigEndian(profile, 72, 0x10000);
    putBigEndian(profile, 76, 0xd32d);
    return profile;
}

// A picture with detail in it, so its JPEG and its thumbnail are not trivially small.
QImage detailedPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
    return picture;
}

bool hasColor(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                return true;
    return false;
}

bool isGrey(const QImage &image)
{
    return image.format() == QImage::Format_Grayscale8 ||
           image.format() == QImage::Format_Grayscale16;
}

// A red pen's colour, as far as a lossy format keeps it.
bool hasRed(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    return false;
}

} // namespace

class TestDisplayWidgetSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void liveSaveProposesNameAndMakesFolder();
    void saveDialogAddsTheSuffix();
    void liveSave_data();
    void liveSave();
    void liveSaveReleasesFrames();
    void failedSaveKeepsTheWork_data();
    void failedSaveKeepsTheWork();
    void failedSaveSaysSo();
    void failedWriteLeavesFilesAlone_data();
    void failedWriteLeavesFilesAlone();
    void noLibraryFolderWritesNothing();
    void saveKeepsPermissions();
    void losslessFormatsKeepTheirCompression();
    void liveThumbnailIsThePicturesThumbnail();
    void pageDeletedWhileDialogRuns_data();
    void pageDeletedWhileDialogRuns();
    void stillSaveOverwritesWithoutDialog();
    void saveKeepsTextBeingTyped();
    void stillSavePaintsOnPalettePicture_data();
    void stillSavePaintsOnPalettePicture();
    void saveKeepsProfileAndDensity_data();
    void saveKeepsProfileAndDensity();
    void saveHoldsNoSecondPicture_data();
    void saveHoldsNoSecondPicture();
    void stillSaveRefusesWhatReplacedThePicture_data();
    void stillSaveRefusesWhatReplacedThePicture();
    void liveSaveOverALinkReplacesTheLink();
    void saveUnderTheLongestName_data();
    void saveUnderTheLongestName();
    void saveKeepsDepthAndColourModel_data();
    void saveKeepsDepthAndColourModel();
    void saveKeepsDepthAndColourModelOfFile_data();
    void saveKeepsDepthAndColourModelOfFile();
    void stillSaveKeepsExifUpright_data();
    void stillSaveKeepsExifUpright();
    void longSaveShowsItIsWorking_data();
    void longSaveShowsItIsWorking();
    void pageClosedWhileSaving_data();
    void pageClosedWhileSaving();

    void copyRegion();
    void printFitsPicture_data();
    void printFitsPicture();
    void printDeselectsAndSkipsNullPicture();
    void printPreviewClosesFromTimer();

    void compareOpensPicture();
    void compareDecodesAtShownSize();
    void oversizedPicturesStayUnread();
    void closeButtonClosesCompare();

    // Last: once told to quit, a program's event loops no longer run.
    void quitWhileSaving();
};

void TestDisplayWidgetSave::initTestCase()
{
    loadTables();
}

void TestDisplayWidgetSave::cleanup()
{
    // A link in the library's place is taken away first: removing "its" contents would empty the
    // folder it points to.
    if (QFileInfo(libraryPath()).isSymLink())
        QFile::remove(libraryPath());
    QDir(libraryPath() + QStringLiteral(".moved")).removeRecursively();
    QDir(libraryPath()).removeRecursively();
}

void TestDisplayWidgetSave::liveSaveProposesNameAndMakesFolder()
{
    auto page = makePage(true);
    sendFrame(*page, Qt::gray);
    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
    QVERIFY(!QDir(libraryPath()).exists());

    QString proposed;
    bool folderExisted = false;
    page->askSavePath = [&](const QString &p) {
        proposed = p;
        folderExisted = QDir(libraryPath()).exists();
        return QString();
    };
    const QDateTime before = QDateTime::currentDateTime();
    page->onSaveBtnClicked();
    const QDateTime after = QDateTime::currentDateTime();

    QVERIFY(folderExisted);
    const QString prefix = libraryPath() + QStringLiteral("/IMG_");
    QVERIFY2(proposed.startsWith(prefix), qPrintable(proposed));
    const QDateTime stamp =
        QDateTime::fromString(proposed.mid(prefix.size()), QStringLiteral("yyyyMMddhhmmss"));
    QVERIFY(stamp.isValid());
    QCOMPARE(proposed.size(), prefix.size() + 14);
    QVERIFY(stamp >= before.addSecs(-1) && stamp <= after);

    // A cancelled dialog keeps the line, the history and the buttons.
    QCOMPARE(page->imageView->canvas->shapes.size(), 1);
    QCOMPARE(page->imageView->canvas->undoStack->count(), 1);
    QVERIFY(editing(*page));
    QCOMPARE(QDir(libraryPath()).entryList(QDir::Files).size(), 0);
}

// The proposed name has no suffix and the format follows the suffix, so accepting the dialog as
// it opens must still give a name the picture can be written under.
void TestDisplayWidgetSave::saveDialogAddsTheSuffix()
{
    auto page = makePage(true);
    sendFrame(*page, Qt::gray);
    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);

    QString suffix;
    whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
        suffix = dialog->defaultSuffix();
        QMetaObject::invokeMethod(dialog, "accept"); // as the child pressing Save
    });
    page->onSaveBtnClicked();

    QCOMPARE(suffix, QStringLiteral("JPG"));
    const QStringList saved = QDir(libraryPath()).entryList(QDir::Files);
    QCOMPARE(saved.size(), 1);
    QVERIFY2(saved.first().startsWith("IMG_") && saved.first().endsWith(".JPG"),
             qPrintable(saved.first()));
    QVERIFY(!editing(*page));
    QDir(libraryPath()).removeRecursively();
}

void TestDisplayWidgetSave::liveSave_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpeg") << QStringLiteral("shot.JPG") << QByteArray("jpeg");
    QTest::newRow("png") << QStringLiteral("shot.png") << QByteArray("png");
}

void TestDisplayWidgetSave::liveSave()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);

    Annotated a = annotatedLivePage();
    LuDisplayWidget &page = *a.page;
    QTest::mouseClick(barButton(page, BarShape), Qt::LeftButton); // a checked action is given up
    page.imageView->canvas->selectShape(a.selected);
    const QImage expected = expectedPicture(page, a.selected);
    const QString path = libraryPath() + QLatin1Char('/') + name;
    page.askSavePath = [&](const QString &) { return path; };
    int failures = 0;
    page.reportSaveFailure = [&](const QString &) { ++failures; };

    QTest::mouseClick(page.saveButton, Qt::LeftButton);
    QCOMPARE(failures, 0);
    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    const QImage saved = reader.read().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(saved.size(), QSize(64, 48));
    QVERIFY(!hasColor(saved, Qt::yellow));

    if (format == "png") {
        // Exactly the unselected annotations: no handles, no pasted picture.
        QCOMPARE(saved, expected);
        QVERIFY(hasColor(saved, Qt::red));
    } else {
        QVERIFY(writtenAtFullQuality(path));
        const QImage thumb = exifThumbnail(path);
        QCOMPARE(thumb.size(), QSize(216, 216 * 48 / 64));
    }

    LuMeasureWidget *canvas = page.imageView->canvas;
    QVERIFY(canvas->shapes.isEmpty());
    QCOMPARE(canvas->undoStack->count(), 0);
    QVERIFY(!canvas->selectedShape);
    QVERIFY(!editing(page));
    QVERIFY(!barButton(page, BarShape)->isChecked());
    QVERIFY(!barButton(page, BarUndo)->isEnabled());
    QVERIFY(!barButton(page, BarRedo)->isEnabled());
    QCOMPARE(page.imageView->image.convertToFormat(QImage::Format_RGB32), expected);
}

void TestDisplayWidgetSave::liveSaveReleasesFrames()
{
    auto page = makePage(true);
    sendFrame(*page, Qt::gray);
    QTest::mouseClick(barButton(*page, BarArrow), Qt::LeftButton);
    sendFrame(*page, Qt::blue);
    QCOMPARE(shownColor(*page), QColor(Qt::gray));
    page->askSavePath = [](const QString &) { return libraryPath() + QStringLiteral("/a.png"); };
    page->onSaveBtnClicked();
    sendFrame(*page, Qt::blue);
    QCOMPARE(shownColor(*page), QColor(Qt::blue));
}

void TestDisplayWidgetSave::failedSaveKeepsTheWork_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("unknown format") << QStringLiteral("drawing.nothing");
    QTest::newRow("missing folder") << QStringLiteral("no/such/folder/drawing.jpg");
}

void TestDisplayWidgetSave::failedSaveKeepsTheWork()
{
    QFETCH(QString, relative);
    Annotated a = annotatedLivePage();
    LuDisplayWidget &page = *a.page;
    const QString path = libraryPath() + QLatin1Char('/') + relative;
    page.askSavePath = [&](const QString &) { return path; };
    const QImage before = page.imageView->image.copy();
    QStringList reported;
    page.reportSaveFailure = [&](const QString &p) {
        reported << p;
        // What the page shows while the child reads the message: the picture without the
        // annotations painted into it, which are still on the canvas above it.
        QCOMPARE(page.imageView->image, before);
    };
    const QImage expected = expectedPicture(page, a.selected);

    page.onSaveBtnClicked();
    QCOMPARE(reported, QStringList{path});
    QVERIFY(!QFile::exists(path));
    QCOMPARE(page.imageView->image, before);
    LuMeasureWidget *canvas = page.imageView->canvas;
    QCOMPARE(canvas->shapes.size(), 2);
    QCOMPARE(canvas->undoStack->count(), 2);
    QVERIFY(editing(page));
    sendFrame(page, Qt::blue);
    QCOMPARE(shownColor(page), QColor(Qt::gray));

    // The child can try again under a good name.
    const QString good = libraryPath() + QStringLiteral("/again.png");
    page.askSavePath = [&](const QString &) { return good; };
    page.onSaveBtnClicked();
    QCOMPARE(reported.size(), 1);
    QCOMPARE(QImage(good).convertToFormat(QImage::Format_RGB32), expected);
    QVERIFY(!editing(page));
}

void TestDisplayWidgetSave::failedSaveSaysSo()
{
    auto page = makePage(true);
    sendFrame(*page, Qt::gray);
    page->askSavePath = [](const QString &) {
        return libraryPath() + QStringLiteral("/x.nothing");
    };
    QString shown;
    whenModalShown<QMessageBox>([&shown](QMessageBox *box) {
        shown = box->text();
        box->accept();
    });
    page->onSaveBtnClicked();
    QCOMPARE(shown, LuStringTable::instance().text("id_save_failed"));
    QVERIFY(!shown.isEmpty());
}

void TestDisplayWidgetSave::failedWriteLeavesFilesAlone_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("thumbnailStep");
    // Live saves write a thumbnail after the picture; the limit falls in the picture or in it.
    QTest::newRow("live, new file, picture") << true << false << false;
    QTest::newRow("live, new file, thumbnail") << true << false << true;
    QTest::newRow("live, over a file, picture") << true << true << false;
    QTest::newRow("live, over a file, thumbnail") << true << true << true;
    QTest::newRow("still, picture") << false << true << false;
}

void TestDisplayWidgetSave::failedWriteLeavesFilesAlone()
{
    QFETCH(bool, live);
    QFETCH(bool, existing);
    QFETCH(bool, thumbnailStep);

    QVERIFY(QDir().mkpath(libraryPath()));
    const QString path = libraryPath() + QStringLiteral("/IMG_20210707140509.JPG");
    // The child's picture, larger than the limit below so a write in place would cut it short.
    if (existing)
        QVERIFY(detailedPicture(320, 240).save(path, nullptr, 100));
    const QByteArray before = fileBytes(path);

    std::unique_ptr<LuDisplayWidget> page;
    if (live) {
        page = makePage(true);
        QByteArray frame = solidFrame(64, 48, Qt::gray);
        page->setFrame(frame.data(), 64, 48);
        page->askSavePath = [&](const QString &) { return path; };
    } else {
        page = makePage(false);
        openPicture(*page, path);
    }
    LuMeasureWidget *canvas = page->imageView->canvas;
    drawRectangle(canvas);
    canvas->selectShape(nullptr);
    int failures = 0;
    page->reportSaveFailure = [&](const QString &) { ++failures; };

    // The picture alone fits under the limit when the thumbnail step is to fail.
    const qint64 pictureOnly = encoded(page->flattenedImage(), "JPG").size();
    const qint64 limit = thumbnailStep ? pictureOnly + 200 : pictureOnly / 2;
    const QStringList entriesBefore = everythingIn(libraryPath());
    const QImage shownBefore = page->imageView->image.copy();
    {
        FileSizeLimit full(limit);
        QVERIFY(full.active);
        page->onSaveBtnClicked();
    }

    QCOMPARE(failures, 1);
    QCOMPARE(QFile::exists(path), existing);
    QCOMPARE(QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256),
             QCryptographicHash::hash(before, QCryptographicHash::Sha256));
    QCOMPARE(everythingIn(libraryPath()), entriesBefore);
    QCOMPARE(page->imageView->image, shownBefore);
    QCOMPARE(canvas->shapes.size(), 1);
    QCOMPARE(canvas->undoStack->count(), 1);
    QVERIFY(editing(*page));

    // With room on the disk again the same work saves.
    page->onSaveBtnClicked();
    QCOMPARE(failures, 1);
    QVERIFY(!editing(*page));
    QVERIFY(fileBytes(path) != before);
    QCOMPARE(QImage(path).size(), page->imageView->image.size());
    QCOMPARE(exifThumbnail(path).isNull(), !live);
    QCOMPARE(everythingIn(libraryPath()), QStringList{QFileInfo(path).fileName()});
}

void TestDisplayWidgetSave::noLibraryFolderWritesNothing()
{
    // A file where the library folder should be: the folder cannot be made.
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    QFile blocker(libraryPath());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Annotated a = annotatedLivePage();
    LuDisplayWidget &page = *a.page;
    bool asked = false;
    page.askSavePath = [&](const QString &) {
        asked = true;
        return QStringLiteral("IMG_1.JPG");
    };
    int failures = 0;
    page.reportSaveFailure = [&](const QString &) { ++failures; };
    page.onSaveBtnClicked();
    QDir::setCurrent(previous);

    QVERIFY(!asked);
    QCOMPARE(failures, 1);
    QVERIFY(everythingIn(work.path()).isEmpty());
    QVERIFY(QFileInfo(libraryPath()).isFile());
    QCOMPARE(QFileInfo(libraryPath()).size(), 0);
    QCOMPARE(page.imageView->canvas->shapes.size(), 2);
    QVERIFY(editing(page));
    QFile::remove(libraryPath());
}

// The saved file replaces the old one as a whole; who may read it must not change with it.
void TestDisplayWidgetSave::saveKeepsPermissions()
{
    StillPage still(QStringLiteral("private.png"), solidPicture(40, 30, Qt::white));
    QVERIFY(still.page);
    const QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(still.path, permissions));
    still.page->imageView->canvas->addNewShape(ShapeLine, nullptr);
    still.page->onSaveBtnClicked();
    QVERIFY(!editing(*still.page));
    QCOMPARE(QFileInfo(still.path).permissions() & 0x7077, permissions);
    QCOMPARE(everythingIn(still.dir.path()), QStringList{QStringLiteral("private.png")});
}

void TestDisplayWidgetSave::losslessFormatsKeepTheirCompression()
{
    // A plain picture compresses to almost nothing; stored without compression it would take
    // four bytes a pixel.
    const QImage picture = solidPicture(800, 600, Qt::white);
    StillPage still(QStringLiteral("plain.png"), picture);
    QVERIFY(still.page);
    still.page->imageView->canvas->addNewShape(ShapeLine, nullptr);
    still.page->onSaveBtnClicked();
    QVERIFY(!editing(*still.page));
    const qint64 bare = encoded(picture, "PNG").size();
    QVERIFY2(QFileInfo(still.path).size() < 4 * bare + 4096,
             qPrintable(QString::number(QFileInfo(still.path).size())));
}

// The thumbnail is made from the picture in memory; it must be the one the saved file gives,
// but for the encoder's rounding.
void TestDisplayWidgetSave::liveThumbnailIsThePicturesThumbnail()
{
    auto page = makePage(true);
    const QImage frame = detailedPicture(640, 480).convertToFormat(QImage::Format_RGB888);
    page->imageView->setImage(frame);
    LuShapeStyle style;
    style.color = Qt::blue;
    style.lineWidth = 12;
    page->imageView->canvas->addNewShape(ShapeCircle, &style);
    QVERIFY(QDir().mkpath(libraryPath()));
    const QString path = libraryPath() + QStringLiteral("/IMG_2.JPG");
    page->askSavePath = [&](const QString &) { return path; };
    page->onSaveBtnClicked();
    QVERIFY(!editing(*page));

    const QImage embedded = exifThumbnail(path).convertToFormat(QImage::Format_RGB32);
    const QImage saved(path);
    const QImage fromFile =
        QImage::fromData(
            encoded(saved.scaled(216, 162, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "JPG"),
            "JPG")
            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(embedded.size(), QSize(216, 162));
    QCOMPARE(fromFile.size(), embedded.size());
    int worst = 0;
    qint64 sum = 0;
    for (int y = 0; y < embedded.height(); ++y)
        for (int x = 0; x < embedded.width(); ++x) {
            const QRgb a = embedded.pixel(x, y);
            const QRgb b = fromFile.pixel(x, y);
            worst = qMax(worst, qMax(qAbs(qRed(a) - qRed(b)),
                                     qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b)))));
            sum +=
                qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    // Chroma subsampling of the full picture shifts a few pixels of this busy pattern by more,
    // but on average the two differ by the rounding of one encoding; a thumbnail without the
    // annotation, or shifted by a pixel, differs by far more.
    const double mean = double(sum) / (216 * 162 * 3);
    QVERIFY2(worst <= 24 && mean <= 2.0, qPrintable(QStringLiteral("%1 %2").arg(worst).arg(mean)));
}

void TestDisplayWidgetSave::pageDeletedWhileDialogRuns_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("later");
    for (const char *dialog : {"save", "failure", "print"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, at once").arg(dialog))) << dialog << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, deferred").arg(dialog))) << dialog << true;
    }
}

// A page is a tab that can go while one of its modal dialogs runs; the dialog goes with it, and
// nothing of either may be touched when the dialog's loop returns.
void TestDisplayWidgetSave::pageDeletedWhileDialogRuns()
{
    QFETCH(QString, dialog);
    QFETCH(bool, later);
    std::unique_ptr<LuDisplayWidget> owner = makePage(true);
    QPointer<LuDisplayWidget> page = owner.get();
    sendFrame(*page, Qt::gray);
    page->imageView->canvas->addNewShape(ShapeLine, nullptr);

    bool seen = false;
    auto leave = [&](QWidget *) {
        seen = true;
        if (later)
            owner.release()->deleteLater();
        else
            owner.reset();
    };
    if (dialog == QLatin1String("save")) {
        whenModalShown<QFileDialog>(leave);
        page->onSaveBtnClicked();
    } else if (dialog == QLatin1String("failure")) {
        QVERIFY(QDir().mkpath(libraryPath()));
        page->askSavePath = [](const QString &) {
            return libraryPath() + QStringLiteral("/x.nothing");
        };
        whenModalShown<QMessageBox>(leave);
        page->onSaveBtnClicked();
    } else {
        whenModalShown<QPrintPreviewDialog>(leave);
        page->print();
    }
    QVERIFY(seen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!page);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestDisplayWidgetSave::stillSaveOverwritesWithoutDialog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.jpg"));
    const QImage picture = solidPicture(80, 60, Qt::white);
    QVERIFY(picture.save(path, nullptr, 100));

    auto page = makePage(false);
    openPicture(*page, path);
    page->askSavePath = [](const QString &) -> QString {
        QTest::qFail("a still page asks for no name", __FILE__, __LINE__);
        return QString();
    };
    LuShapeStyle style;
    style.color = Qt::blue;
    style.lineWidth = 6;
    page->imageView->canvas->addNewShape(ShapeRect, &style);
    QTest::mouseClick(page->saveButton, Qt::LeftButton);

    QVERIFY(writtenAtFullQuality(path));
    QVERIFY(exifThumbnail(path).isNull());
    const QImage saved(path);
    QCOMPARE(saved.size(), picture.size());
    QVERIFY(saved != picture.convertToFormat(saved.format()));
    QVERIFY(page->imageView->canvas->shapes.isEmpty());
    QCOMPARE(page->imageView->canvas->undoStack->count(), 0);
    QVERIFY(!editing(*page));
}

// A text still open in its editor when the child presses save belongs in the file as typed.
void TestDisplayWidgetSave::saveKeepsTextBeingTyped()
{
    const QImage picture = solidPicture(300, 200, Qt::white);
    StillPage still(QStringLiteral("note.png"), picture);
    QVERIFY(still.page);
    LuDisplayWidget *page = still.page.get();
    const QString &path = still.path;
    LuMeasureWidget *canvas = page->imageView->canvas;
    QTest::mouseClick(barButton(*page, BarText), Qt::LeftButton);
    canvas->setTextEditing(true);
    QVERIFY(canvas->textEditor);
    canvas->textEditor->setPlainText(QStringLiteral("Bee"));

    // The same box with the typed words, drawn as the canvas would draw it unselected.
    std::unique_ptr<LuShape> typed(LuMeasureWidget::createShape(ShapeText, nullptr));
    typed->points = canvas->selectedShape->points;
    typed->text = QStringLiteral("Bee");
    QImage expected = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    LuShapePainter::instance().paintShapes(&expected, {typed.get()});

    QTest::mouseClick(page->saveButton, Qt::LeftButton);
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32),
             expected.convertToFormat(QImage::Format_RGB32));
    QVERIFY(!canvas->textEditor);
}

void TestDisplayWidgetSave::stillSavePaintsOnPalettePicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::newRow("palette png") << QStringLiteral("indexed.png") << int(QImage::Format_Indexed8);
    QTest::newRow("grey png") << QStringLiteral("grey.png") << int(QImage::Format_Grayscale8);
    QTest::newRow("grey jpeg") << QStringLiteral("grey.jpg") << int(QImage::Format_Grayscale8);
}

void TestDisplayWidgetSave::stillSavePaintsOnPalettePicture()
{
    // A palette picture cannot be painted on as it is, and a grey one turns a red pen grey; the
    // annotations must still land in their colours.
    QFETCH(QString, name);
    QFETCH(int, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QImage picture(40, 40, QImage::Format(format));
    if (picture.format() == QImage::Format_Indexed8)
        picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    picture.fill(0);
    QVERIFY(picture.save(path, nullptr, 100));

    auto page = makePage(false);
    openPicture(*page, path);
    QCOMPARE(page->imageView->image.format(), QImage::Format(format));
    LuShapeStyle style;
    style.color = Qt::red;
    style.lineWidth = 6;
    page->imageView->canvas->addNewShape(ShapeRect, &style);
    page->onSaveBtnClicked();

    QVERIFY(hasRed(QImage(path)));
}

void TestDisplayWidgetSave::saveKeepsProfileAndDensity_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::newRow("live jpeg, thumbnail") << true << "IMG_1.JPG" << int(QImage::Format_RGB888);
    QTest::newRow("live png") << true << "IMG_1.png" << int(QImage::Format_RGB888);
    QTest::newRow("still jpeg") << false << "IMG_1.jpg" << int(QImage::Format_RGB32);
    QTest::newRow("still tiff") << false << "IMG_1.tiff" << int(QImage::Format_ARGB32);
    QTest::newRow("still palette png") << false << "IMG_1.png" << int(QImage::Format_Indexed8);
}

// The colour profile and the pixel density the picture came with go back into the file with the
// annotations, whichever way the page paints them in.
void TestDisplayWidgetSave::saveKeepsProfileAndDensity()
{
    QFETCH(bool, live);
    QFETCH(QString, name);
    QFETCH(int, format);
    QImage picture(160, 120, QImage::Format(format));
    if (picture.format() == QImage::Format_Indexed8)
        picture.setColorTable({qRgb(240, 240, 240), qRgb(20, 20, 20)});
    picture.fill(0);
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // 300 and 600 dots per inch, which a JPEG file keeps as whole dots per inch.
    picture.setDotsPerMeterX(11811);
    picture.setDotsPerMeterY(23622);

    QVERIFY(QDir().mkpath(libraryPath()));
    const QString path = libraryPath() + QLatin1Char('/') + name;
    auto page = makePage(live);
    if (live) {
        page->askSavePath = [&](const QString &) { return path; };
        page->imageView->setImage(picture);
    } else {
        // The whole way: what the file says is read with the picture and written back with it.
        QVERIFY(picture.save(path));
        openPicture(*page, path);
        QCOMPARE(page->imageView->image.colorSpace(), picture.colorSpace());
    }
    LuShapeStyle style;
    style.color = Qt::red;
    style.lineWidth = 6;
    page->imageView->canvas->addNewShape(ShapeRect, &style);
    page->onSaveBtnClicked();
    QVERIFY(!editing(*page));

    const QImage saved = QImageReader(path).read();
    QVERIFY(hasRed(saved));
    QVERIFY(saved.colorSpace().isValid());
    QCOMPARE(saved.colorSpace().iccProfile(), picture.colorSpace().iccProfile());
    QCOMPARE(saved.dotsPerMeterX(), picture.dotsPerMeterX());
    QCOMPARE(saved.dotsPerMeterY(), picture.dotsPerMeterY());
    QCOMPARE(exifThumbnail(path).isNull(), !live);
    QCOMPARE(page->imageView->image.colorSpace(), picture.colorSpace());
}

void TestDisplayWidgetSave::saveHoldsNoSecondPicture_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("name");
    // The picture as the page holds it; none: as the file reads.
    QTest::addColumn<int>("format");
    QTest::addColumn<QColor>("pen");
    const int asRead = QImage::Format_Invalid;
    const QColor red(Qt::red);
    QTest::newRow("still bmp") << false << "IMG_1.bmp" << asRead << red;
    QTest::newRow("still png") << false << "IMG_1.png" << asRead << red;
    QTest::newRow("still jpeg") << false << "IMG_1.jpg" << asRead << red;
    QTest::newRow("live jpeg, thumbnail") << true << "IMG_1.JPG" << asRead << red;
    // A grey picture is drawn on in colour where the drawing lies, not as a whole.
    QTest::newRow("still grey png, black pen")
        << false << "IMG_1.png" << int(QImage::Format_Grayscale8) << QColor(Qt::black);
    QTest::newRow("still 16-bit grey png, black pen")
        << false << "IMG_1.png" << int(QImage::Format_Grayscale16) << QColor(Qt::black);
    QTest::newRow("still 16-bit png") << false << "IMG_1.png" << int(QImage::Format_RGBX64) << red;
    QTest::newRow("still 16-bit tiff")
        << false << "IMG_1.tiff" << int(QImage::Format_RGBX64) << red;
}

// The largest pictures fill much of the memory a save may take: a save paints the drawing into the
// picture it replaces and encodes it straight into the file, holding neither a second picture nor
// the encoded file.
void TestDisplayWidgetSave::saveHoldsNoSecondPicture()
{
    QFETCH(bool, live);
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QColor, pen);
    if (!allocationpeak::install())
        QSKIP("allocations are measured only with the address sanitizer");
    QVERIFY(QDir().mkpath(libraryPath()));
    const QString path = libraryPath() + QLatin1Char('/') + name;
    QImage picture = detailedPicture(2000, 1500);
    if (format != QImage::Format_Invalid)
        picture = picture.convertToFormat(QImage::Format(format));
    QVERIFY(picture.save(path));
    auto page = makePage(live);
    if (live) {
        page->askSavePath = [&](const QString &) { return path; };
        page->imageView->setImage(picture.convertToFormat(QImage::Format_RGB888));
    } else {
        openPicture(*page, path);
        // Held by the view alone, as a picture read from its file is.
        if (format != QImage::Format_Invalid)
            page->imageView->setImage(picture.copy());
    }
    LuShapeStyle style;
    style.color = pen;
    style.lineWidth = 4;
    page->imageView->canvas->addNewShape(ShapeRect, &style);
    const qint64 pictureBytes = page->imageView->image.sizeInBytes();
    // The window paints while the picture is written, at the size of the window and not of the
    // picture; what it has to paint for a drawing no longer selected is no part of the save.
    page->imageView->canvas->selectShape(nullptr);
    QCoreApplication::processEvents();

    allocationpeak::begin();
    page->onSaveBtnClicked();
    const long long peak = allocationpeak::peak();
    QVERIFY(!editing(*page));
    QVERIFY2(peak < pictureBytes / 4,
             qPrintable(QStringLiteral("%1 of %2").arg(peak).arg(pictureBytes)));
    QCOMPARE(QImage(path).size(), picture.size());
}

void TestDisplayWidgetSave::stillSaveRefusesWhatReplacedThePicture_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::newRow("link to a file outside") << "outside link";
    QTest::newRow("link to another picture") << "inside link";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("library moved, a link to another folder in its place") << "moved library";
}

// A still page writes back under the name it opened. What has taken the picture's place since
// (a link put there by hand, a special file, another folder behind the library's name) is not the
// child's picture: nothing may be written through it or over it, and the drawing stays.
void TestDisplayWidgetSave::stillSaveRefusesWhatReplacedThePicture()
{
    QFETCH(QString, replacement);
    QVERIFY(QDir().mkpath(libraryPath()));
    QTemporaryDir outside;
    const QString path = libraryPath() + QStringLiteral("/IMG_1.png");
    const QString other = libraryPath() + QStringLiteral("/IMG_2.png");
    const QString outsideFile = outside.filePath(QStringLiteral("IMG_1.png"));
    QVERIFY(solidPicture(40, 30, Qt::white).save(path));
    QVERIFY(solidPicture(40, 30, Qt::green).save(other));
    QVERIFY(solidPicture(40, 30, Qt::green).save(outsideFile));

    auto page = makePage(false);
    openPicture(*page, path);
    QVERIFY(!page->imageView->image.isNull());
    LuMeasureWidget *canvas = page->imageView->canvas;
    drawRectangle(canvas);
    canvas->selectShape(nullptr);
    QStringList reported;
    page->reportSaveFailure = [&](const QString &p) { reported << p; };

    if (replacement == QLatin1String("moved library")) {
        QVERIFY(QDir().rename(libraryPath(), libraryPath() + QStringLiteral(".moved")));
        QVERIFY(QFile::link(outside.path(), libraryPath()));
    } else {
        QVERIFY(QFile::remove(path));
        if (replacement == QLatin1String("outside link"))
            QVERIFY(QFile::link(outsideFile, path));
        else if (replacement == QLatin1String("inside link"))
            QVERIFY(QFile::link(other, path));
        else if (replacement == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else
            QVERIFY(QDir().mkdir(path));
    }
    const QStringList folders{libraryPath(), libraryPath() + QStringLiteral(".moved"),
                              outside.path()};
    QStringList before;
    for (const QString &folder : folders)
        before << snapshot(folder);

    page->onSaveBtnClicked();

    QCOMPARE(reported, QStringList{path});
    QStringList after;
    for (const QString &folder : folders)
        after << snapshot(folder);
    QCOMPARE(after, before);
    QCOMPARE(canvas->shapes.size(), 1);
    QCOMPARE(canvas->undoStack->count(), 1);
    QVERIFY(editing(*page));
    QCOMPARE(page->imageView->image.pixelColor(20, 15), QColor(Qt::white));
}

// The child may pick, in the save dialog, a name that a link holds in the library. The picture
// belongs under that name in the library; what the link points to is not the child's to change.
void TestDisplayWidgetSave::liveSaveOverALinkReplacesTheLink()
{
    QVERIFY(QDir().mkpath(libraryPath()));
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath(QStringLiteral("notes.JPG"));
    QVERIFY(solidPicture(40, 30, Qt::green).save(outsideFile));
    const QByteArray outsideBytes = fileBytes(outsideFile);
    const QString path = libraryPath() + QStringLiteral("/IMG_1.JPG");
    QVERIFY(QFile::link(outsideFile, path));

    Annotated a = annotatedLivePage();
    LuDisplayWidget &page = *a.page;
    page.askSavePath = [&](const QString &) { return path; };
    int failures = 0;
    page.reportSaveFailure = [&](const QString &) { ++failures; };
    page.onSaveBtnClicked();

    QCOMPARE(failures, 0);
    QVERIFY(!editing(page));
    QCOMPARE(fileBytes(outsideFile), outsideBytes);
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QImage(path).size(), QSize(64, 48));
    QVERIFY(!exifThumbnail(path).isNull());
    QCOMPARE(everythingIn(libraryPath()), QStringList{QStringLiteral("IMG_1.JPG")});
}

void TestDisplayWidgetSave::saveUnderTheLongestName_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("removedFirst");
    QTest::newRow("still") << false << false;
    // Gone from under the open page (by hand, or another program): the child's work is written
    // anew where the picture was rather than lost.
    QTest::newRow("still, picture removed meanwhile") << false << true;
    // The child picks the name of a picture already there in the save dialog.
    QTest::newRow("live, over that picture") << true << false;
}

// A picture renamed in the gallery, or stored so before, may have the longest name there is; the
// save must not need a longer one on the way.
void TestDisplayWidgetSave::saveUnderTheLongestName()
{
    QFETCH(bool, live);
    QFETCH(bool, removedFirst);
    QVERIFY(QDir().mkpath(libraryPath()));
    const QString name = longestName(live ? QStringLiteral(".JPG") : QStringLiteral(".png"));
    QCOMPARE(QFile::encodeName(name).size(), 255);
    const QString path = libraryPath() + QLatin1Char('/') + name;

    QVERIFY(solidPicture(40, 30, Qt::white).save(path));
    std::unique_ptr<LuDisplayWidget> page;
    if (live) {
        page = makePage(true);
        sendFrame(*page, Qt::gray);
        page->askSavePath = [&](const QString &) { return path; };
    } else {
        page = makePage(false);
        openPicture(*page, path);
        QVERIFY(!page->imageView->image.isNull());
        if (removedFirst)
            QVERIFY(QFile::remove(path));
    }
    LuShapeStyle style;
    style.color = Qt::red;
    style.lineWidth = 6;
    page->imageView->canvas->addNewShape(ShapeRect, &style);
    page->imageView->canvas->selectShape(nullptr);
    int failures = 0;
    page->reportSaveFailure = [&](const QString &) { ++failures; };
    page->onSaveBtnClicked();

    QCOMPARE(failures, 0);
    QVERIFY(!editing(*page));
    const QImage saved = QImage(path).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(saved.size(), live ? QSize(64, 48) : QSize(40, 30));
    // A PNG keeps the page's picture exactly, the rectangle painted in.
    if (!live)
        QCOMPARE(saved, page->imageView->image.convertToFormat(QImage::Format_RGB32));
    QVERIFY(hasColor(page->imageView->image, Qt::red));
    QCOMPARE(everythingIn(libraryPath()), QStringList{name});
}

void TestDisplayWidgetSave::saveKeepsDepthAndColourModel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("withGreyProfile");
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("profile");

    const QColor red(Qt::red);
    const QColor black(Qt::black);
    const int rgb16 = QImage::Format_RGBX64;
    const int grey16 = QImage::Format_Grayscale16;
    const int grey8 = QImage::Format_Grayscale8;
    QTest::newRow("16-bit colour png") << "IMG_1.png" << rgb16 << false << red << 16 << 3 << "RGB ";
    QTest::newRow("16-bit png with alpha")
        << "IMG_1.png" << int(QImage::Format_RGBA64) << false << red << 16 << 4 << "RGB ";
    QTest::newRow("16-bit colour tiff")
        << "IMG_1.tiff" << rgb16 << false << red << 16 << 3 << "RGB ";
    QTest::newRow("16-bit grey png, black pen")
        << "IMG_1.png" << grey16 << true << black << 16 << 1 << "GRAY";
    QTest::newRow("16-bit grey tiff, black pen")
        << "IMG_1.tiff" << grey16 << true << black << 16 << 1 << "GRAY";
    QTest::newRow("16-bit grey png, red pen")
        << "IMG_1.png" << grey16 << true << red << 16 << 3 << "";
    QTest::newRow("16-bit grey jpeg") << "IMG_1.jpg" << grey16 << true << black << 8 << 1 << "GRAY";
    QTest::newRow("grey jpeg, black pen")
        << "IMG_1.jpg" << grey8 << true << black << 8 << 1 << "GRAY";
    QTest::newRow("grey png, black pen")
        << "IMG_1.png" << grey8 << true << black << 8 << 1 << "GRAY";
    QTest::newRow("grey jpeg, red pen") << "IMG_1.jpg" << grey8 << true << red << 8 << 3 << "";
    QTest::newRow("grey tiff, red pen") << "IMG_1.tiff" << grey8 << true << red << 8 << 3 << "";
    QTest::newRow("grey png, red pen") << "IMG_1.png" << grey8 << true << red << 8 << 3 << "";
    QTest::newRow("colour jpeg keeps its profile")
        << "IMG_1.jpg" << int(QImage::Format_RGB32) << false << red << 8 << 3 << "RGB ";
}

// A still save writes the picture in the depth and the colour model it has on the page, as the
// picture reader gives them, with a profile that fits the pixels: a grey picture drawn on in
// grey stays grey under its grey profile, one drawn on in colour becomes colour without it. The
// file is read back with the format's own library.
void TestDisplayWidgetSave::saveKeepsDepthAndColourModel()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(bool, withGreyProfile);
    QFETCH(QColor, pen);
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(QString, profile);

    // Values no 8-bit sample gives.
    const QRgba64 colour = QRgba64::fromRgba64(0x1234, 0x5678, 0x9abc, 0xffff);
    QImage picture(120, 90, QImage::Format(format));
    if (picture.format() == QImage::Format_Grayscale16)
        picture.fill(QColor(QRgba64::fromRgba64(0x1234, 0x1234, 0x1234, 0xffff)));
    else
        picture.fill(QColor(colour));
    picture.setColorSpace(withGreyProfile ? QColorSpace::fromIccProfile(greyProfile())
                                          : QColorSpace(QColorSpace::SRgb));
    QCOMPARE(picture.colorSpace().isValid(), true);
    StillPage still(name, picture);
    QVERIFY(still.page);
    LuDisplayWidget &page = *still.page;
    // The picture as the reader gives it.
    page.imageView->setImage(picture);
    LuShapeStyle style;
    style.color = pen;
    style.lineWidth = 6;
    page.imageView->canvas->addNewShape(ShapeRect, &style);
    page.onSaveBtnClicked();
    QVERIFY(!editing(page));

    const StoredPicture saved = stored(still.path);
    QCOMPARE(saved.bits, bits);
    QCOMPARE(saved.channels, channels);
    QCOMPARE(QString::fromLatin1(saved.profileModel), profile);
    // The drawing is there, in its colour, and what it does not cover is as it was.
    const QImage back = QImageReader(still.path).read();
    QCOMPARE(hasRed(back), pen == QColor(Qt::red));
    if (bits == 16)
        QCOMPARE(back.pixelColor(2, 2).rgba64(), picture.pixelColor(2, 2).rgba64());
    // The page shows what was saved.
    QCOMPARE(isGrey(page.imageView->image), channels == 1);
}

void TestDisplayWidgetSave::saveKeepsDepthAndColourModelOfFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<QColor>("pen");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("profile");

    const QColor red(Qt::red);
    const QColor black(Qt::black);
    const int grey8 = QImage::Format_Grayscale8;
    const int grey16 = QImage::Format_Grayscale16;
    QTest::newRow("grey png, black pen") << "IMG_1.png" << grey8 << black << 8 << 1 << "GRAY";
    QTest::newRow("grey tiff, black pen") << "IMG_1.tiff" << grey8 << black << 8 << 1 << "GRAY";
    QTest::newRow("grey tiff, red pen") << "IMG_1.tiff" << grey8 << red << 8 << 3 << "";
    QTest::newRow("16-bit grey png, black pen")
        << "IMG_1.png" << grey16 << black << 16 << 1 << "GRAY";
    QTest::newRow("16-bit colour png")
        << "IMG_1.png" << int(QImage::Format_RGBX64) << red << 16 << 3 << "";
    QTest::newRow("16-bit colour tiff")
        << "IMG_1.tiff" << int(QImage::Format_RGBX64) << red << 16 << 3 << "";
}

// The same the whole way, from a file the page opens to the file it writes.
void TestDisplayWidgetSave::saveKeepsDepthAndColourModelOfFile()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QColor, pen);
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(QString, profile);

    QImage picture(120, 90, QImage::Format(format));
    picture.fill(QColor(QRgba64::fromRgba64(0x1234, 0x1234, 0x1234, 0xffff)));
    if (isGrey(picture))
        picture.setColorSpace(QColorSpace::fromIccProfile(greyProfile()));
    StillPage still(name, picture);
    QVERIFY(still.page);
    LuDisplayWidget &page = *still.page;
    QCOMPARE(stored(still.path).bits, bits);
    const QImage &opened = page.imageView->image;
    // What the page is given is the picture reader's to decide; the save keeps what it gets.
    if (bits == 16 && opened.depth() != 64 && opened.format() != QImage::Format_Grayscale16)
        QSKIP("the picture reader gives this picture at 8 bits a sample");
    if (isGrey(opened) != isGrey(picture))
        QSKIP("the picture reader gives this grey picture in colour");
    LuShapeStyle style;
    style.color = pen;
    style.lineWidth = 6;
    page.imageView->canvas->addNewShape(ShapeRect, &style);
    page.onSaveBtnClicked();
    QVERIFY(!editing(page));

    const StoredPicture saved = stored(still.path);
    QCOMPARE(saved.bits, bits);
    QCOMPARE(saved.channels, channels);
    QCOMPARE(QString::fromLatin1(saved.profileModel), profile);
    QCOMPARE(hasRed(QImageReader(still.path).read()), pen == QColor(Qt::red));
}

void TestDisplayWidgetSave::stillSaveKeepsExifUpright_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withExif");
    QTest::newRow("jpeg") << "IMG_1.jpg" << true;
    QTest::newRow("png") << "IMG_1.png" << true;
    QTest::newRow("tiff") << "IMG_1.tiff" << true;
    QTest::newRow("jpeg without exif") << "IMG_1.jpg" << false;
}

// A phone picture stored sideways with an orientation to turn it upright shows upright on the
// page. Saved, its pixels are upright: the file keeps what the camera said of it, says it stands
// as it is and drops the thumbnail of the picture as it was, so other programs show what the
// child saw.
void TestDisplayWidgetSave::stillSaveKeepsExifUpright()
{
    QFETCH(QString, name);
    QFETCH(bool, withExif);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Stored 80 x 60, taken with the camera turned: the picture stands 60 x 80, with the stored
    // left half, in red, on top.
    QImage stored = solidPicture(80, 60, Qt::blue);
    QPainter(&stored).fillRect(0, 0, 40, 60, Qt::red);
    QVERIFY(stored.save(path, nullptr, 100));
    if (withExif) {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.Make"] = "Lyra";
        exif["Exif.Image.Model"] = "Scope 2";
        exif["Exif.Image.Orientation"] = uint16_t(6);
        exif["Exif.Photo.DateTimeOriginal"] = "2021:07:07 14:05:09";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 60);
        exif["Exif.Photo.PixelXDimension"] = uint32_t(80);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(60);
        Exiv2::UShortValue subject;
        subject.read("70 10");
        exif["Exif.Photo.SubjectArea"] = subject;
        const QByteArray old = encoded(solidPicture(216, 162, Qt::blue), "JPG");
        Exiv2::ExifThumb(exif).setJpegThumbnail(
            reinterpret_cast<const Exiv2::byte *>(old.constData()), long(old.size()));
        image->setExifData(exif);
        image->writeMetadata();
    }

    auto page = makePage(false);
    openPicture(*page, path);
    const QSize upright = withExif ? QSize(60, 80) : QSize(80, 60);
    // The picture reader turns what it reads upright; where it finds no orientation it can read
    // (EXIF data that Exiv2 keeps in a PNG text chunk), the page is given the picture as the
    // reader would give it.
    if (page->imageView->image.size() != upright)
        page->imageView->setImage(stored.transformed(QTransform().rotate(90)));
    QCOMPARE(page->imageView->image.size(), upright);
    drawRectangle(page->imageView->canvas);
    page->onSaveBtnClicked();
    QVERIFY(!editing(*page));
    // As the child saw it, whoever reads it.
    const QImage saved = QImageReader(path).read();
    QCOMPARE(saved.size(), upright);
    const auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 &&
               qAbs(a.blue() - b.blue()) < 40;
    };
    QVERIFY(near(saved.pixelColor(3, 3), Qt::red));
    QVERIFY(near(saved.pixelColor(saved.width() - 4, saved.height() - 4), Qt::blue));

    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
    image->readMetadata();
    const Exiv2::ExifData &exif = image->exifData();
    const auto value = [&exif](const char *key) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        return found == exif.end() ? std::string() : found->toString();
    };
    if (!withExif) {
        QVERIFY(exif.empty());
        return;
    }
    QCOMPARE(value("Exif.Image.Orientation"), std::string("1"));
    QCOMPARE(value("Exif.Image.Make"), std::string("Lyra"));
    QCOMPARE(value("Exif.Image.Model"), std::string("Scope 2"));
    QCOMPARE(value("Exif.Photo.DateTimeOriginal"), std::string("2021:07:07 14:05:09"));
    QCOMPARE(value("Exif.Photo.ExposureTime"), std::string("1/60"));
    QCOMPARE(value("Exif.Photo.PixelXDimension"), std::string("60"));
    QCOMPARE(value("Exif.Photo.PixelYDimension"), std::string("80"));
    // A place in the picture as it was stored, which is no longer where it was.
    QCOMPARE(value("Exif.Photo.SubjectArea"), std::string());
    // The thumbnail it came with shows the picture as it was before it was drawn on; a still save
    // adds none of its own, so the picture's cell shows the picture itself.
    QVERIFY(exifThumbnail(path).isNull());
}

// The two pages a save is made from: a picture opened from the library, and the live picture.
static void stillAndLiveRows()
{
    QTest::addColumn<bool>("live");
    QTest::newRow("still") << false;
    QTest::newRow("live") << true;
}

// A live page on a grey frame that saves to `path`, or a still page on a grey picture at `path`,
// with a rectangle drawn on it; none when the picture could not be written.
static std::unique_ptr<LuDisplayWidget> drawnOnPage(bool live, const QString &path)
{
    std::unique_ptr<LuDisplayWidget> page;
    if (live) {
        page = makePage(true);
        sendFrame(*page, Qt::gray);
        page->askSavePath = [path](const QString &) { return path; };
    } else {
        if (!solidPicture(64, 48, Qt::gray).save(path))
            return page;
        page = makePage(false);
        openPicture(*page, path);
    }
    drawRectangle(page->imageView->canvas);
    return page;
}

void TestDisplayWidgetSave::longSaveShowsItIsWorking_data()
{
    stillAndLiveRows();
}

// A save that takes a while is written while the window goes on painting and shows that it is
// busy; meanwhile the page takes no edits, no second save and no camera frame, and afterwards
// everything works as before.
void TestDisplayWidgetSave::longSaveShowsItIsWorking()
{
    QFETCH(bool, live);
    QVERIFY(QDir().mkpath(libraryPath()));
    const QString path = libraryPath() + QStringLiteral("/IMG_1.png");
    std::unique_ptr<LuDisplayWidget> page = drawnOnPage(live, path);
    QVERIFY(page);
    LuMeasureWidget *canvas = page->imageView->canvas;
    QSemaphore held;
    std::atomic<int> writes{0};
    page->writePicture = [&](const QString &p, const QImage &picture, bool l,
                             const LuPictureFolders::FolderId *onlyInto) {
        ++writes;
        // Not for ever: a save that blocks the window would never let the test release it.
        held.tryAcquire(1, 10000);
        return LuPictureFolders::savePicture(p, picture, l, onlyInto, !l);
    };

    bool looked = false;
    QTimer::singleShot(0, [&] {
        const auto release = qScopeGuard([&] { held.release(); });
        QTRY_VERIFY(page->busySign->isVisible());
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        // The window paints.
        const QImage grabbed = page->grab().toImage();
        QVERIFY(!grabbed.isNull());
        // No edit reaches the page, by pointer or by key, and there is no second save.
        const int shapes = canvas->shapes.size();
        QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
        canvas->setFocus();
        QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
        QTest::mouseClick(page->cancelButton, Qt::LeftButton);
        QCOMPARE(canvas->shapes.size(), shapes);
        QVERIFY(editing(*page));
        page->onSaveBtnClicked();
        QCOMPARE(writes.load(), 1);
        // A frame that comes meanwhile changes nothing of the picture being saved.
        sendFrame(*page, Qt::blue);
        QCOMPARE(shownColor(*page), QColor(Qt::gray));
        looked = true;
    });
    page->onSaveBtnClicked();

    QVERIFY(looked);
    QCOMPARE(writes.load(), 1);
    QVERIFY(!editing(*page));
    QVERIFY(!page->busySign->isVisible());
    QVERIFY(!QApplication::overrideCursor());
    const QImage saved = QImage(path);
    QVERIFY(hasRed(saved));
    QCOMPARE(saved.pixelColor(2, 2), QColor(Qt::gray));
    // Frames flow again, and the page takes edits.
    if (live) {
        sendFrame(*page, Qt::blue);
        QCOMPARE(shownColor(*page), QColor(Qt::blue));
    }
    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
    QCOMPARE(canvas->shapes.size(), 1);
}

void TestDisplayWidgetSave::pageClosedWhileSaving_data()
{
    stillAndLiveRows();
}

// The page may go while its picture is written (its tab closed by the program): the picture is
// written all the same, and nothing touches the page that has gone.
void TestDisplayWidgetSave::pageClosedWhileSaving()
{
    QFETCH(bool, live);
    QVERIFY(QDir().mkpath(libraryPath()));
    const QString path = libraryPath() + QStringLiteral("/IMG_1.JPG");
    std::unique_ptr<LuDisplayWidget> page = drawnOnPage(live, path);
    QVERIFY(page);
    QSemaphore held;
    page->writePicture = [&](const QString &p, const QImage &picture, bool l,
                             const LuPictureFolders::FolderId *onlyInto) {
        // Not for ever: a save that blocks the window would never let the test release it.
        held.tryAcquire(1, 10000);
        return LuPictureFolders::savePicture(p, picture, l, onlyInto, !l);
    };
    int failures = 0;
    page->reportSaveFailure = [&](const QString &) { ++failures; };
    QTimer::singleShot(0, [&] {
        page.reset();
        held.release();
    });
    LuDisplayWidget *saving = page.get();
    saving->onSaveBtnClicked();

    QVERIFY(!page);
    QCOMPARE(failures, 0);
    QVERIFY(hasRed(QImage(path)));
    QCOMPARE(exifThumbnail(path).isNull(), !live);
}

// Quitting while a picture is written ends every event loop at once; the save still ends only
// once the picture is written, so the program goes with the child's work on the disk.
void TestDisplayWidgetSave::quitWhileSaving()
{
    StillPage still(QStringLiteral("IMG_1.png"), solidPicture(64, 48, Qt::gray));
    QVERIFY(still.page);
    LuDisplayWidget &page = *still.page;
    drawRectangle(page.imageView->canvas);
    QSemaphore held;
    std::atomic<bool> written{false};
    page.writePicture = [&](const QString &p, const QImage &picture, bool l,
                            const LuPictureFolders::FolderId *onlyInto) {
        held.tryAcquire(1, 10000);
        const bool saved = LuPictureFolders::savePicture(p, picture, l, onlyInto, !l);
        written = saved;
        return saved;
    };
    std::thread releaser;
    QTimer::singleShot(0, [&] {
        QCoreApplication::quit();
        // Let go only once the loop has been told to end.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            held.release();
        });
    });
    page.onSaveBtnClicked();
    const bool writtenWhenDone = written;
    if (releaser.joinable())
        releaser.join();

    QVERIFY(writtenWhenDone);
    QVERIFY(hasRed(QImage(still.path)));
    QVERIFY(!editing(page));
}

void TestDisplayWidgetSave::copyRegion()
{
    auto page = makePage(true);
    // A picture whose every pixel tells where it was.
    QImage picture(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            picture.setPixel(x, y, qRgb(x, y, 100));
    page->imageView->setImage(picture);
    LuShapeStyle style;
    style.color = Qt::green;
    style.lineWidth = 3;
    page->imageView->canvas->addNewShape(ShapeCircle, &style);

    page->onRoiSelected(QRect(10, 20, 100, 50));
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(copied.size(), QSize(100, 50));
    QImage expected = picture;
    page->imageView->canvas->selectedShape->selected = false;
    LuShapePainter::instance().paintShapes(&expected, page->imageView->canvas->exportShapes());
    page->imageView->canvas->selectedShape->selected = true;
    QCOMPARE(copied, expected.copy(10, 20, 100, 50).convertToFormat(QImage::Format_RGB32));
    QCOMPARE(copied.pixel(0, 0), qRgb(10, 20, 100));
    QVERIFY(hasColor(copied, Qt::green));
    // Copying changes neither the selection nor the picture.
    QVERIFY(page->imageView->canvas->selectedShape);
    QCOMPARE(page->imageView->image, picture);
}

void TestDisplayWidgetSave::printFitsPicture_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<QRect>("drawn");

    QTest::newRow("wide on tall") << QSize(1000, 500) << QSizeF(800, 1100)
                                  << QRect(0, 350, 800, 400);
    QTest::newRow("tall on wide") << QSize(500, 1000) << QSizeF(1100, 800)
                                  << QRect(350, 0, 400, 800);
    QTest::newRow("same shape") << QSize(400, 550) << QSizeF(800, 1100) << QRect(0, 0, 800, 1100);
}

void TestDisplayWidgetSave::printFitsPicture()
{
    QFETCH(QSize, picture);
    QFETCH(QSizeF, page);
    QFETCH(QRect, drawn);
    QCOMPARE(LuDisplayWidget::printRect(picture, QRect(QPoint(0, 0), page.toSize())),
             QRectF(drawn));
}

void TestDisplayWidgetSave::printDeselectsAndSkipsNullPicture()
{
    auto page = makePage(false);
    int previews = 0;
    page->runPrintPreview = [&previews](QWidget *) { ++previews; };
    QTest::mouseClick(barButton(*page, BarPrint), Qt::LeftButton);
    QCOMPARE(previews, 0);

    page->imageView->setImage(solidPicture(60, 40, Qt::white));
    page->imageView->canvas->addNewShape(ShapeLine, nullptr);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    page->runPrintPreview = [&](QWidget *dialog) {
        ++previews;
        auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog);
        QVERIFY(preview);
        QCOMPARE(dialog->parentWidget(), page.get());
        // What the dialog asks for when it renders a page: the picture drawn onto the printer.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        emit preview->paintRequested(&printer);
    };
    QTest::mouseClick(barButton(*page, BarPrint), Qt::LeftButton);
    QCOMPARE(previews, 1);
    QVERIFY(!page->imageView->canvas->selectedShape);
    QCOMPARE(page->imageView->canvas->shapes.size(), 1);
    QCOMPARE(page->imageView->canvas->undoStack->count(), 1);
    QVERIFY(QFileInfo(pdf).size() > 0);
}

void TestDisplayWidgetSave::printPreviewClosesFromTimer()
{
    auto page = makePage(false);
    page->imageView->setImage(solidPicture(60, 40, Qt::white));

    bool seen = false;
    whenModalShown<QPrintPreviewDialog>([&seen](QPrintPreviewDialog *dialog) {
        seen = true;
        dialog->reject();
    });
    page->print();
    QVERIFY(seen);
}

void TestDisplayWidgetSave::compareOpensPicture()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.png"));
    const QString second = dir.filePath(QStringLiteral("b.png"));
    QVERIFY(solidPicture(30, 20, Qt::magenta).save(first));
    QVERIFY(solidPicture(50, 20, Qt::cyan).save(second));

    auto page = makePage(false);
    page->imageView->setImage(solidPicture(64, 48, Qt::gray));
    const int fullWidth = page->imageView->width();

    const LuPictureEntry a(first, QStringLiteral("Onion"));
    page->showCompare(&a);
    QApplication::processEvents();
    QVERIFY(page->compareColumn);
    QCOMPARE(page->pictureRow->count(), 2);
    auto *view = qobject_cast<LuImageWidget *>(page->compareColumn->itemAt(0)->widget());
    auto *name = qobject_cast<QLabel *>(page->compareColumn->itemAt(1)->widget());
    QVERIFY(view && name);
    QTRY_VERIFY(!view->isReading());
    QCOMPARE(view->image.size(), QSize(30, 20));
    QCOMPARE(name->text(), QStringLiteral("Onion"));
    // Two equal halves; the page's own picture and its canvas follow the narrower view.
    QVERIFY(qAbs(view->width() - page->imageView->width()) <= 1);
    QVERIFY(page->imageView->width() < fullWidth);
    QCOMPARE(page->imageView->canvas->scale, page->imageView->scale);
    QCOMPARE(page->imageView->canvas->imageRect,
             QRectF(page->imageView->offset, QSizeF(page->imageView->fitSize)));

    const LuPictureEntry b(second, QStringLiteral("Pollen"));
    page->showCompare(&b);
    QCOMPARE(page->pictureRow->count(), 2);
    QCOMPARE(qobject_cast<LuImageWidget *>(page->compareColumn->itemAt(0)->widget()), view);
    QTRY_VERIFY(!view->isReading());
    QCOMPARE(view->image.size(), QSize(50, 20));
    QCOMPARE(name->text(), QStringLiteral("Pollen"));

    // An unreadable file leaves the view empty but still names it.
    const LuPictureEntry missing(dir.filePath(QStringLiteral("gone.png")), QStringLiteral("Gone"));
    page->showCompare(&missing);
    QTRY_VERIFY(!view->isReading());
    QVERIFY(view->image.isNull());
    QCOMPARE(name->text(), QStringLiteral("Gone"));
}

// A picture of 20 megapixels shown beside another is decoded for the room it gets, not whole.
void TestDisplayWidgetSave::compareDecodesAtShownSize()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.jpg"));
    QVERIFY(detailedPicture(2000, 1500).save(file, nullptr, 90));
    auto page = makePage(false);
    page->imageView->setImage(solidPicture(64, 48, Qt::gray));
    const LuPictureEntry entry(file, QStringLiteral("Big"));
    page->showCompare(&entry);
    auto *view = qobject_cast<LuImageWidget *>(page->compareColumn->itemAt(0)->widget());
    QVERIFY(view);
    QTRY_VERIFY(!view->isReading());
    const QSize shown = view->size();
    QVERIFY(view->image.width() <= shown.width() && view->image.height() <= shown.height());
    QVERIFY(view->image.width() == shown.width() || view->image.height() == shown.height());
    QVERIFY(qAbs(view->fitSize.width() - view->image.width()) <= 1 &&
            qAbs(view->fitSize.height() - view->image.height()) <= 1);
}

// A small file that declares a picture no camera takes is left unread, like a damaged one,
// wherever the page would show it.
void TestDisplayWidgetSave::oversizedPicturesStayUnread()
{
    QTemporaryDir dir;
    const QString bomb = dir.filePath(QStringLiteral("bomb.png"));
    QVERIFY(writeGiantPng(bomb));
    QVERIFY(QFileInfo(bomb).size() < 1024 * 1024);

    auto page = makePage(false);
    openPicture(*page, bomb);
    QVERIFY(page->imageView->image.isNull());
    QCOMPARE(page->filePath, bomb);

    const LuPictureEntry entry(bomb, QStringLiteral("Bomb"));
    page->showCompare(&entry);
    auto *view = qobject_cast<LuImageWidget *>(page->compareColumn->itemAt(0)->widget());
    QVERIFY(view);
    QTRY_VERIFY(!view->isReading());
    QVERIFY(view->image.isNull());
    QCOMPARE(qobject_cast<QLabel *>(page->compareColumn->itemAt(1)->widget())->text(),
             QStringLiteral("Bomb"));
}

void TestDisplayWidgetSave::closeButtonClosesCompare()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.png"));
    QVERIFY(solidPicture(30, 20, Qt::magenta).save(file));

    auto page = makePage(false);
    const LuPictureEntry entry(file, QStringLiteral("Onion"));
    page->showCompare(&entry);
    QApplication::processEvents();
    QPointer<LuImageWidget> view =
        qobject_cast<LuImageWidget *>(page->compareColumn->itemAt(0)->widget());
    QPointer<QPushButton> close = view->findChild<QPushButton *>();
    QVERIFY(close);
    QCOMPARE(close->size(), QSize(36, 36));
    QCOMPARE(close->geometry().topRight(), QPoint(view->width() - 1 - 5, 5));

    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!page->compareColumn);
    QCOMPARE(page->pictureRow->count(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!view);
    QVERIFY(!close);
}

QTEST_MAIN(TestDisplayWidgetSave)
#include "tst_displaywidgetsave.moc"
