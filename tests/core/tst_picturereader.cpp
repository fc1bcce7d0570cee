#include "allocationpeak.h"
#include "luexifthumbnail.h"
#include "lupicturereader.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumbwidget.h"
#include "pngchunks.h"

#include <QBuffer>
#include <QDataStream>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << value;
    return bytes;
}

// 47 bytes: a 1 x 1 picture, then a text chunk that says 1.2 GB follow.
QByteArray pngWithHugeTextChunk()
{
    const QByteArray header = bigEndian(1) + bigEndian(1) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return pngSignature + pngChunk("IHDR", header) + bigEndian(1200000000u) +
           QByteArray("tEXtTitle\0", 10);
}

// 26 bytes: one 1 x 1 picture on a logical screen of 15615 x 11553.
QByteArray gifWithHugeScreen()
{
    return QByteArray("GIF89a\xff\x3c\x21\x2d\x00\x00\x00"
                      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                      "\x02\x00\x3b",
                      26);
}

void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngAppend(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), int(length));
}

void pngFlush(png_structp) {}

// A 16-bit RGBA PNG written a row at a time, so the test never holds the picture itself.
bool writePng16(QByteArray *out, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(size_t(width) * 8);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_set_write_fn(png, out, pngAppend, pngFlush);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                png_byte *p = &row[size_t(x) * 8];
                p[0] = png_byte(x * 255 / width);
                p[2] = png_byte(y * 255 / height);
                p[4] = 0x80;
                p[6] = 0xff;
                p[7] = 0xff;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

QByteArray png16(int width, int height)
{
    QByteArray bytes;
    return writePng16(&bytes, width, height) ? bytes : QByteArray();
}

// A TIFF in a single compressed strip, as some programs write it: the library's strip buffer
// then holds the whole picture beside the one it is decoded into.
QByteArray tiffInOneStrip(int width, int height)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("strip.tif")));
    TIFF *tiff = TIFFOpen(path.constData(), "w");
    if (!tiff)
        return QByteArray();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    std::vector<uint8_t> row(size_t(width) * 3);
    bool written = true;
    for (int y = 0; y < height && written; ++y) {
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = uint8_t(x * 255 / width);
            row[size_t(x) * 3 + 1] = uint8_t(y * 255 / height);
            row[size_t(x) * 3 + 2] = 128;
        }
        written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    QFile file(dir.filePath(QStringLiteral("strip.tif")));
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A JPEG written a row at a time: baseline 4:2:0 as cameras write, or progressive with full
// colour resolution, the costliest form to decode.
QByteArray jpeg(int width, int height, bool progressiveFullColour)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    if (progressiveFullColour) {
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = JSAMPLE(x * 255 / width);
            row[size_t(x) * 3 + 1] = JSAMPLE(y * 255 / height);
            row[size_t(x) * 3 + 2] = 90;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), int(size));
    std::free(buffer);
    return bytes;
}

// A small progressive JPEG with full colour resolution whose frame header then says it is
// width x height: the decoder sets up for the declared size before it finds the data short.
QByteArray progressiveDeclaring(int width, int height)
{
    QByteArray bytes = jpeg(16, 16, true);
    const int frame = bytes.indexOf(QByteArray("\xff\xc2", 2));
    if (frame < 0)
        return QByteArray();
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs a read of every entry point that takes a picture file or its bytes.
struct EntryPoint
{
    const char *name;
    std::function<QImage(const QString &path, const QByteArray &bytes)> read;
    QSize bound; // the largest picture it may return; invalid: no bound beyond the budget
};

QList<EntryPoint> entryPoints()
{
    const QSize cell(216, 216);
    return {
        {"read(path)",
         [](const QString &path, const QByteArray &) { return LuPictureReader::read(path); },
         QSize()},
        {"read(path, fit)",
         [cell](const QString &path, const QByteArray &) {
             return LuPictureReader::read(path, cell);
         },
         cell},
        {"read(device)",
         [](const QString &, const QByteArray &bytes) {
             QBuffer buffer;
             buffer.setData(bytes);
             buffer.open(QIODevice::ReadOnly);
             return LuPictureReader::read(&buffer);
         },
         QSize()},
        {"fromData",
         [](const QString &, const QByteArray &bytes) { return LuPictureReader::fromData(bytes); },
         QSize()},
        {"fromData(fit)",
         [cell](const QString &, const QByteArray &bytes) {
             return LuPictureReader::fromData(bytes, cell);
         },
         cell},
        {"thumbnailFromData",
         [](const QString &, const QByteArray &bytes) {
             return LuPictureReader::thumbnailFromData(bytes);
         },
         QSize(LuPictureReader::maxThumbnailSide, LuPictureReader::maxThumbnailSide)},
        {"exif thumbnail",
         [](const QString &path, const QByteArray &) {
             return LuExifThumbnail::instance().read(path);
         },
         QSize(LuExifThumbnail::thumbnailWidth, LuPictureReader::maxThumbnailSide * 64)},
    };
}

// Checks what a read returned and, where the build can measure it, the most it held at once.
void checkRead(const EntryPoint &entry, const QImage &image, long long peak)
{
    const QByteArray where = QByteArray(entry.name) + ": " + QByteArray::number(image.width()) +
                             " x " + QByteArray::number(image.height()) + ", depth " +
                             QByteArray::number(image.depth()) + ", peak " +
                             QByteArray::number(peak / (1024 * 1024)) + " MiB";
    if (!image.isNull()) {
        QVERIFY2(image.sizeInBytes() <= LuPictureReader::readBudget, where.constData());
        QVERIFY2(LuPictureReader::acceptable(image.size()), where.constData());
        QVERIFY2(image.depth() <= 32, where.constData());
        if (entry.bound.isValid())
            QVERIFY2(image.width() <= entry.bound.width() && image.height() <= entry.bound.height(),
                     where.constData());
    }
    if (allocationpeak::install())
        QVERIFY2(peak <= LuPictureReader::readBudget, where.constData());
}

// Reads the file at `path`, which holds `bytes`, through every entry point, each checked against
// the budget and its bound; the pictures come in the order of entryPoints().
QVector<QImage> readEveryWay(const QString &path, const QByteArray &bytes)
{
    QVector<QImage> images;
    for (const EntryPoint &entry : entryPoints()) {
        allocationpeak::begin();
        const QImage image = entry.read(path, bytes);
        const long long peak = allocationpeak::peak();
        checkRead(entry, image, peak);
        images << image;
    }
    return images;
}

} // namespace

class TestPictureReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileFilesStayWithinBudget_data();
    void hostileFilesStayWithinBudget();
    void cameraPicturesOpen_data();
    void cameraPicturesOpen();
    void decoderFollowsContentNotName();
    void specialFileIsUnreadableAtOnce();
    void galleryPagesOnPastFifo();

private:
    QTemporaryDir dir;
};

void TestPictureReader::initTestCase()
{
    QVERIFY(dir.isValid());
    if (!allocationpeak::install())
        qInfo("no allocation hooks in this build: only the pictures returned are checked");
}

void TestPictureReader::hostileFilesStayWithinBudget_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG text chunk declaring 1.2 GB") << pngWithHugeTextChunk() << "text.png";
    QTest::newRow("GIF screen 15615 x 11553 named .png") << gifWithHugeScreen() << "screen.png";
    QTest::newRow("GIF screen 15615 x 11553 named .jpg") << gifWithHugeScreen() << "screen.jpg";
    QTest::newRow("8192 x 8192 16-bit RGBA PNG") << png16(8192, 8192) << "deep.png";
    QTest::newRow("8192 x 8192 progressive 4:4:4 JPEG")
        << progressiveDeclaring(8192, 8192) << "progressive.jpg";
    QTest::newRow("6000 x 6000 progressive 4:4:4 JPEG")
        << progressiveDeclaring(6000, 6000) << "progressive6000.jpg";
}

void TestPictureReader::hostileFilesStayWithinBudget()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QVERIFY(!bytes.isEmpty());
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, bytes));
    readEveryWay(path, bytes);
}

void TestPictureReader::cameraPicturesOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // A 20-megapixel sensor, in the forms its pictures come in.
    const QSize camera(5472, 3648);
    QTest::newRow("20 MP baseline JPEG")
        << jpeg(camera.width(), camera.height(), false) << "camera.jpg" << camera;
    QTest::newRow("20 MP progressive 4:4:4 JPEG")
        << jpeg(camera.width(), camera.height(), true) << "progressive.jpg" << camera;
    QTest::newRow("20 MP 16-bit RGBA PNG")
        << png16(camera.width(), camera.height()) << "deep.png" << camera;
    QTest::newRow("20 MP TIFF in one strip")
        << tiffInOneStrip(camera.width(), camera.height()) << "strip.tif" << camera;
}

void TestPictureReader::cameraPicturesOpen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QVERIFY(!bytes.isEmpty());
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, bytes));
    const QVector<QImage> images = readEveryWay(path, bytes);
    const auto entries = entryPoints();
    for (int i = 0; i < images.size(); ++i) {
        const EntryPoint &entry = entries.at(i);
        const QImage &image = images.at(i);
        // Only the thumbnail reader refuses a picture this large: it is no thumbnail.
        const bool thumbnailOnly = QByteArray(entry.name) == "thumbnailFromData";
        QCOMPARE(image.isNull(), thumbnailOnly);
        if (thumbnailOnly)
            continue;
        const QSize expected =
            entry.bound.isValid() ? size.scaled(entry.bound, Qt::KeepAspectRatio) : size;
        QVERIFY2(qAbs(image.width() - expected.width()) <= 1 &&
                     qAbs(image.height() - expected.height()) <= 1,
                 entry.name);
    }
    // The picture itself, not a grey field: the gradient runs from dark at the left to light at
    // the right.
    const QImage cell = LuPictureReader::read(path, QSize(216, 216));
    QVERIFY(qRed(cell.pixel(cell.width() - 2, 10)) > qRed(cell.pixel(1, 10)) + 100);
}

void TestPictureReader::decoderFollowsContentNotName()
{
    QImage blue(30, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    for (const char *format : {"PNG", "JPG", "BMP", "TIFF"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && blue.save(&buffer, format));
        const QString path = dir.filePath(QStringLiteral("misnamed.gif"));
        QVERIFY(writeFile(path, bytes));
        const QImage image = LuPictureReader::read(path);
        QCOMPARE(image.size(), blue.size());
        QVERIFY2(qBlue(image.pixel(15, 10)) > 240 && qRed(image.pixel(15, 10)) < 20, format);
        // A format asked for that the bytes do not hold gives nothing.
        QVERIFY(LuPictureReader::fromData(bytes, qstrcmp(format, "PNG") ? "PNG" : "JPG").isNull());
    }
}

// A FIFO, or anything else that is not a regular file, in place of a picture: every reader
// returns at once with nothing. Each read runs on a thread of its own; one still waiting after a
// while is let go by opening the FIFO's other end, and fails the test.
void TestPictureReader::specialFileIsUnreadableAtOnce()
{
    const QString fifo = dir.filePath(QStringLiteral("fifo.jpg"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QList<QPair<const char *, std::function<bool()>>> reads = {
        {"read", [&] { return LuPictureReader::read(fifo).isNull(); }},
        {"read(fit)", [&] { return LuPictureReader::read(fifo, QSize(100, 100)).isNull(); }},
        {"exif thumbnail", [&] { return LuExifThumbnail::instance().read(fifo).isNull(); }},
    };
    for (const auto &read : reads) {
        std::atomic<bool> done{false};
        bool unreadable = false;
        std::thread reader([&] {
            unreadable = read.second();
            done = true;
        });
        QDeadlineTimer deadline(5000);
        while (!done && !deadline.hasExpired())
            QThread::msleep(10);
        const bool blocked = !done;
        while (!done) {
            const int end = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (end >= 0)
                ::close(end);
            QThread::msleep(10);
        }
        reader.join();
        QVERIFY2(!blocked, read.first);
        QVERIFY2(unreadable, read.first);
    }
}

// A picture of the library replaced by a FIFO while the gallery is shown: turning to its page
// shows an empty cell instead of freezing the program.
void TestPictureReader::galleryPagesOnPastFifo()
{
    QList<LuPictureEntry> entries;
    for (int i = 0; i < 9; ++i) {
        const QString path = dir.filePath(QStringLiteral("g%1.png").arg(i));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        entries << LuPictureEntry(path, QStringLiteral("g%1").arg(i));
    }
    LuThumbWidget gallery(false, QStringLiteral("Pictures"), nullptr);
    gallery.setGrid(2, 4);
    for (const LuPictureEntry &entry : qAsConst(entries))
        gallery.addThumb(entry);
    gallery.setPage(0);
    gallery.resize(1200, 800);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));

    const QByteArray fifo = QFile::encodeName(entries.last().first);
    QVERIFY(QFile::remove(entries.last().first));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        QDeadlineTimer deadline(10000);
        while (!done && !deadline.hasExpired())
            QThread::msleep(10);
        while (!done) {
            const int end = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (end >= 0) {
                released = true;
                ::close(end);
            }
            QThread::msleep(10);
        }
    });
    QTest::mouseClick(gallery.rightButton, Qt::LeftButton);
    const QImage shown = gallery.grab().toImage();
    done = true;
    watchdog.join();
    QVERIFY(!released);
    QCOMPARE(gallery.pages->currentIndex(), 1);
    LuThumbItem *item = gallery.items.last();
    QVERIFY(item);
    QVERIFY(item->image->image.isNull());
    QVERIFY(!shown.isNull());
}

QTEST_MAIN(TestPictureReader)
#include "tst_picturereader.moc"
