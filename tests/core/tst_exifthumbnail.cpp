#include "allocationpeak.h"
#include "giantpicture.h"
#include "luexifthumbnail.h"
#include "lupicturefolders.h"
#include "lupicturereader.h"
#include "lureadlimits.h"
#include "luregularfile.h"
#include "pngchunks.h"

#include <QColorSpace>
#include <QImageReader>
#include <QProcess>
#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace {

QStringList debugMessages;

void captureDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        debugMessages << message;
}

QString tempFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QStringList thumbFilesInTemp()
{
    return QDir(tempFolder()).entryList({QStringLiteral("lu_thumb*")}, QDir::Files);
}

// The thumbnail bytes Exiv2 itself finds in the file, or nothing.
QByteArray embeddedThumbnail(const QString &path)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
    image->readMetadata();
    const Exiv2::ExifThumbC thumb(image->exifData());
    const Exiv2::DataBuf data = thumb.copy();
    if (!data.pData_ || data.size_ <= 0)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(data.pData_), int(data.size_));
}

QString savePicture(const QString &name, const QSize &size, const QColor &colour,
                    const char *format = "JPG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(tempFolder()).filePath(name);
    if (!image.save(path, format, 100))
        return QString();
    return path;
}

// A picture saved as the live page saves it: with its EXIF thumbnail, the format from the name.
QString saveWithThumbnail(const QString &name, const QImage &image)
{
    const QString path = QDir(tempFolder()).filePath(name);
    return LuPictureFolders::savePicture(path, image, true) ? path : QString();
}

QImage solid(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool nearColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
           qAbs(a.blue() - b.blue()) < 24;
}

// Whether `bytes` are now the whole file at `path`.
bool written(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small JPEG whose frame header claims `declared`: what a hostile thumbnail looks like. The
// decoder believes the header and would make a picture of that size.
QByteArray jpegDeclaring(const QSize &declared)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::yellow);
    small.save(&buffer, "JPG", 90);
    for (int at = 2; at + 9 < bytes.size();) {
        const uchar marker = uchar(bytes[at + 1]);
        const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            bytes[at + 5] = char(declared.height() >> 8);
            bytes[at + 6] = char(declared.height() & 0xFF);
            bytes[at + 7] = char(declared.width() >> 8);
            bytes[at + 8] = char(declared.width() & 0xFF);
            return bytes;
        }
        at += 2 + length;
    }
    return QByteArray();
}

void embedThumbnailBytes(const QString &path, const QByteArray &thumbnail)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
    image->readMetadata();
    Exiv2::ExifData data = image->exifData();
    Exiv2::ExifThumb thumb(data);
    thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumbnail.constData()),
                           long(thumbnail.size()));
    image->setExifData(data);
    image->writeMetadata();
}

// The most memory this process has held so far, in megabytes.
qint64 peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) / 1024;
}

// A TIFF directory entry, little-endian as the blocks below are.
struct TiffEntry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value;
};

QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
    return out;
}

QByteArray tiffDirectory(const QList<TiffEntry> &entries, quint32 next)
{
    QByteArray out = littleEndian(quint32(entries.size()), 2);
    for (const TiffEntry &entry : entries)
        out += littleEndian(entry.tag, 2) + littleEndian(entry.type, 2) +
               littleEndian(entry.count, 4) + littleEndian(entry.value, 4);
    return out + littleEndian(next, 4);
}

// `count` entries of the first directory all pointing at one block of `blockBytes`: a few
// megabytes on the disk that a parser copying each entry's value takes `count` times. The
// directory starts with `before`, whose values are given in place.
QByteArray directoryBomb(quint32 base, const QList<TiffEntry> &before, int count, int blockBytes,
                         const QByteArray &between = QByteArray())
{
    QList<TiffEntry> entries = before;
    const quint32 blockAt =
        base + 8 + 2 + 12 * quint32(before.size() + count) + 4 + quint32(between.size());
    for (int i = 0; i < count; ++i)
        entries.append({quint16(0xc000 + i), 7, quint32(blockBytes), blockAt});
    return QByteArray("II*\0", 4) + littleEndian(base + 8, 4) + tiffDirectory(entries, 0) +
           between + QByteArray(blockBytes, '\x5a');
}

// EXIF data holding `preview` as its thumbnail, as a TIFF block in the byte order given.
QByteArray exifBlock(const QImage &preview, Exiv2::ByteOrder order)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    preview.save(&buffer, "JPG", 95);
    Exiv2::ExifData data;
    data["Exif.Image.Make"] = "Microscope";
    Exiv2::ExifThumb(data).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.data()),
                                            long(jpeg.size()));
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, data);
    return QByteArray(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
}

QByteArray jpegSegmentOf(uchar marker, const QByteArray &payload)
{
    return QByteArray("\xff") + char(marker) + char((payload.size() + 2) >> 8) +
           char((payload.size() + 2) & 0xff) + payload;
}

QImage quadrants(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(
                x, y, y < h ? (x < w ? Qt::red : Qt::green) : (x < w ? Qt::blue : Qt::yellow));
    return image;
}

// A 64 x 64 PNG picture with `chunk` after its header chunk.
QByteArray pngWith(const QByteArray &chunk)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solid(QSize(64, 64), Qt::magenta).save(&buffer, "PNG");
    // After the signature and the header chunk.
    return png.insert(33, chunk);
}

// A 64 x 64 JPEG picture with EXIF data `block` (a TIFF block) in its first segment.
QByteArray jpegWith(const QByteArray &block)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    solid(QSize(64, 64), Qt::magenta).save(&buffer, "JPG");
    return jpeg.insert(2, jpegSegmentOf(0xe1, QByteArray("Exif\0\0", 6) + block));
}

// The 64 x 64 grey TIFF picture of `count` entries over one block of `blockBytes`: its pixels
// beside the entries of its first directory.
QByteArray tiffDirectoryBomb(int count, int blockBytes)
{
    const quint32 pixelsAt = 8 + 2 + 12 * (9 + quint32(count)) + 4;
    const QList<TiffEntry> picture = {
        {256, 3, 1, 64},       {257, 3, 1, 64}, {258, 3, 1, 8},  {259, 3, 1, 1},    {262, 3, 1, 1},
        {273, 4, 1, pixelsAt}, {277, 3, 1, 1},  {278, 3, 1, 64}, {279, 4, 1, 4096},
    };
    return directoryBomb(0, picture, count, blockBytes, QByteArray(4096, '\x80'));
}

// EXIF data whose maker's note, in the form of the camera maker named in it, is a directory of
// `count` entries all pointing at one block of `blockBytes`. One maker's notes point at their
// values from the start of the TIFF block, the other's from a TIFF header of the note's own.
QByteArray makerNoteBomb(const QByteArray &make, int count, int blockBytes)
{
    const quint32 makeAt = 8 + 2 + 2 * 12 + 4;
    const quint32 exifAt = makeAt + quint32(make.size()) + 1;
    const quint32 noteAt = exifAt + 2 + 12 + 4;
    const bool ownHeader = make == "NIKON";
    const QByteArray header =
        ownHeader ? QByteArray("Nikon\0\x02\x10\0\0II*\0\x08\0\0\0", 18) : QByteArray();
    const quint32 noteBytes = quint32(header.size()) + 2 + 12 * quint32(count) + 4;
    const quint32 blockAt = noteAt + noteBytes;
    QList<TiffEntry> note;
    for (int i = 0; i < count; ++i)
        note.append({quint16(0x0100 + i), 7, quint32(blockBytes),
                     ownHeader ? blockAt - (noteAt + 10) : blockAt});
    return QByteArray("II*\0", 4) + littleEndian(8, 4) +
           tiffDirectory({{0x010f, 2, quint32(make.size()) + 1, makeAt}, {0x8769, 4, 1, exifAt}},
                         0) +
           make + '\0' + tiffDirectory({{0x927c, 7, noteBytes, noteAt}}, 0) + header +
           tiffDirectory(note, 0) + QByteArray(blockBytes, '\x5a');
}

// Runs the current test function's current row in a process of its own, the environment
// variable VELTRANO_ALONE set, and tells whether it passed there: a fault that ends a process
// (a mapped file cut short under it, memory past the cap) then fails the row, not the whole run.
// The sanitizers there end the process past a resident size far above any honest test's.
bool passesAlone(QByteArray *output)
{
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTRANO_ALONE"), QStringLiteral("1"));
    for (const QString &options : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("TSAN_OPTIONS")})
        environment.insert(options,
                           environment.value(options) + QStringLiteral(":hard_rss_limit_mb=1536"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        test += QLatin1Char(':') + QString::fromLatin1(QTest::currentDataTag());
    run.start(QCoreApplication::applicationFilePath(), {test});
    const bool finished = run.waitForFinished(120000);
    // The start tells what failed; a sanitizer's report goes on with the whole memory map.
    *output = run.readAll().left(4000);
    return finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

bool alone()
{
    return qEnvironmentVariableIsSet("VELTRANO_ALONE");
}

// The address space this process takes now, in bytes.
qint64 addressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Exif keys and their values as Exiv2 reads them from `path`.
QMap<QString, QString> exifOfFile(const QString &path)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
    image->readMetadata();
    QMap<QString, QString> values;
    for (const Exiv2::Exifdatum &datum : image->exifData())
        values.insert(QString::fromStdString(datum.key()),
                      QString::fromStdString(datum.toString()));
    return values;
}
} // namespace

class TestExifThumbnail : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void saveEmbedsThumbnail_data();
    void saveEmbedsThumbnail();
    void savedPictureKeepsProfileAndDensity_data();
    void savedPictureKeepsProfileAndDensity();
    void embedKeepsOtherExifData();
    void thumbnailOfFrameConvertsNoWholePicture();
    void saveNothingForNullPicture();
    void saveWithoutThumbnailForTooWidePicture();
    void saveReportsExiv2Error();
    void readPrefersEmbeddedThumbnail();
    void readStopsWhenTold();
    void readFallsBack_data();
    void readFallsBack();
    void readUnknownType();
    void readMissingFile();
    void readDamagedThumbnail();
    void readRefusesOversizedThumbnail_data();
    void readRefusesOversizedThumbnail();
    void readRefusesPictureBomb();
    void readOnSeveralThreads();
    void failedSaveKeepsThePicture_data();
    void failedSaveKeepsThePicture();
    void previewStandsUpright_data();
    void previewStandsUpright();
    void pictureWithoutPreviewKeepsItsProportions_data();
    void pictureWithoutPreviewKeepsItsProportions();
    void directoryBombIsNotParsed_data();
    void directoryBombIsNotParsed();
    void pictureChangedUnderTheReadEndsNothing_data();
    void pictureChangedUnderTheReadEndsNothing();
    void saveKeepsHonestExif_data();
    void saveKeepsHonestExif();
    void keptExifBombStaysBounded_data();
    void keptExifBombStaysBounded();
    void damagedExifKeepsWhatIsWhole_data();
    void damagedExifKeepsWhatIsWhole();
    void previewWhereverWritersPutIt_data();
    void previewWhereverWritersPutIt();
};

void TestExifThumbnail::init()
{
    debugMessages.clear();
    qInstallMessageHandler(captureDebug);
}

void TestExifThumbnail::cleanup()
{
    qInstallMessageHandler(nullptr);
}

void TestExifThumbnail::saveEmbedsThumbnail_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("thumbnail");
    QTest::newRow("landscape") << "picture.jpg" << QSize(4000, 3000) << QSize(216, 162);
    QTest::newRow("portrait") << "picture.JPG" << QSize(3000, 4000) << QSize(216, 288);
    QTest::newRow("16:9") << "picture.jpeg" << QSize(1920, 1080) << QSize(216, 121);
    // Formats whose metadata Exiv2 rewrites in the encoded file.
    QTest::newRow("png") << "picture.png" << QSize(800, 600) << QSize(216, 162);
    QTest::newRow("tiff") << "picture.tiff" << QSize(800, 600) << QSize(216, 162);
}

void TestExifThumbnail::saveEmbedsThumbnail()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QSize, thumbnail);
    const QString path = saveWithThumbnail(name, solid(size, QColor(30, 60, 200)));
    QVERIFY(!path.isEmpty());

    const QByteArray bytes = embeddedThumbnail(path);
    QVERIFY(!bytes.isEmpty());
    const QImage embedded = QImage::fromData(bytes, "JPG");
    QCOMPARE(embedded.size(), thumbnail);
    QVERIFY(nearColour(embedded.pixelColor(10, 10), QColor(30, 60, 200)));
    // The cell shows the preview itself, not the picture decoded and scaled.
    const QImage shown = LuExifThumbnail::instance().read(path);
    QCOMPARE(shown.size(), thumbnail);
    QCOMPARE(
        shown.convertToFormat(QImage::Format_RGB32),
        LuPictureReader::thumbnailFromData(bytes, "JPG").convertToFormat(QImage::Format_RGB32));
    const QImage saved(path);
    QCOMPARE(saved.size(), size);
    QVERIFY(nearColour(saved.pixelColor(size.width() / 2, size.height() / 2), QColor(30, 60, 200)));
    QVERIFY2(thumbFilesInTemp().isEmpty(), qPrintable(thumbFilesInTemp().join(' ')));
    QVERIFY2(debugMessages.isEmpty(), qPrintable(debugMessages.join('\n')));
    QFile::remove(path);
}

void TestExifThumbnail::savedPictureKeepsProfileAndDensity_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<bool>("profile");
    for (const bool thumbnail : {false, true}) {
        const char *with = thumbnail ? ", thumbnail" : "";
        QTest::addRow("jpeg%s", with) << "kept.jpg" << thumbnail << true;
        QTest::addRow("png%s", with) << "kept.png" << thumbnail << true;
        QTest::addRow("tiff%s", with) << "kept.tiff" << thumbnail << true;
        // A BMP file as the toolkit writes it has no place for a colour profile.
        QTest::addRow("bmp%s", with) << "kept.bmp" << thumbnail << false;
    }
}

// What the picture says of its colours and its size on paper goes into the file with it, and the
// thumbnail put in afterwards takes none of it away.
void TestExifThumbnail::savedPictureKeepsProfileAndDensity()
{
    QFETCH(QString, name);
    QFETCH(bool, thumbnail);
    QFETCH(bool, profile);
    QImage picture = solid(QSize(320, 240), QColor(200, 90, 30));
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // 300 and 600 dots per inch: a JPEG file keeps whole dots per inch.
    picture.setDotsPerMeterX(11811);
    picture.setDotsPerMeterY(23622);
    const QString path = QDir(tempFolder()).filePath(name);
    QVERIFY(LuPictureFolders::savePicture(path, picture, thumbnail));

    QImageReader reader(path);
    const QImage saved = reader.read();
    QCOMPARE(saved.size(), picture.size());
    if (profile) {
        QVERIFY(saved.colorSpace().isValid());
        QCOMPARE(saved.colorSpace().iccProfile(), picture.colorSpace().iccProfile());
    }
    QCOMPARE(saved.dotsPerMeterX(), picture.dotsPerMeterX());
    QCOMPARE(saved.dotsPerMeterY(), picture.dotsPerMeterY());
    if (thumbnail && profile)
        QCOMPARE(QImage::fromData(embeddedThumbnail(path), "JPG").size(), QSize(216, 162));
    QFile::remove(path);
}

// Embedding into a picture that already has EXIF data keeps it and replaces the old thumbnail.
void TestExifThumbnail::embedKeepsOtherExifData()
{
    const QString path = savePicture("tagged.png", QSize(640, 480), Qt::red, "PNG");
    {
        QByteArray old;
        QBuffer buffer(&old);
        buffer.open(QIODevice::WriteOnly);
        QImage green(64, 48, QImage::Format_RGB32);
        green.fill(Qt::green);
        green.save(&buffer, "JPG");

        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        Exiv2::ExifData data;
        data["Exif.Image.Artist"] = std::string("Ada");
        Exiv2::ExifThumb thumb(data);
        thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(old.constData()), old.size());
        image->setExifData(data);
        image->writeMetadata();
    }

    QByteArray bytes = fileBytes(path);
    QVERIFY(LuExifThumbnail::instance().embed(
        bytes, LuExifThumbnail::thumbnailOf(solid(QSize(640, 480), Qt::red))));
    QVERIFY(written(path, bytes));

    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
    image->readMetadata();
    const Exiv2::ExifData &data = image->exifData();
    const auto artist = data.findKey(Exiv2::ExifKey("Exif.Image.Artist"));
    QVERIFY(artist != data.end());
    QCOMPARE(QString::fromStdString(artist->toString()), QStringLiteral("Ada"));
    const QImage thumb = LuExifThumbnail::instance().read(path);
    QCOMPARE(thumb.size(), QSize(216, 162));
    QVERIFY(nearColour(thumb.pixelColor(100, 80), Qt::red));
}

// A camera's frame has three bytes a pixel, which the toolkit's smooth scaling converts whole
// before scaling; the thumbnail of a large frame must not hold a second picture of its size.
void TestExifThumbnail::thumbnailOfFrameConvertsNoWholePicture()
{
    QImage frame(3000, 2000, QImage::Format_RGB888);
    for (int y = 0; y < frame.height(); ++y) {
        uchar *line = frame.scanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            line[3 * x] = uchar(x * 255 / frame.width());
            line[3 * x + 1] = uchar(y * 255 / frame.height());
            line[3 * x + 2] = uchar((x / 100 + y / 100) % 2 ? 220 : 30);
        }
    }
    const bool measured = allocationpeak::install();
    allocationpeak::begin();
    const QImage thumbnail = LuExifThumbnail::thumbnailOf(frame);
    const long long peak = allocationpeak::peak();
    QCOMPARE(thumbnail.size(), QSize(216, 144));
    if (measured)
        QVERIFY2(peak < frame.sizeInBytes() / 4, qPrintable(QString::number(peak)));

    // The same thumbnail, but for rounding, as scaling the whole frame gives.
    const QImage whole = frame.convertToFormat(QImage::Format_RGB32)
                             .scaled(216, 144, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage made = thumbnail.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    int worst = 0;
    for (int y = 0; y < 144; ++y)
        for (int x = 0; x < 216; ++x) {
            const QRgb a = whole.pixel(x, y);
            const QRgb b = made.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                sum += qAbs(d);
                worst = qMax(worst, qAbs(d));
            }
        }
    const double mean = double(sum) / (216 * 144 * 3);
    QVERIFY2(mean < 1.25 && worst < 48, qPrintable(QStringLiteral("%1 %2").arg(mean).arg(worst)));
}

void TestExifThumbnail::saveNothingForNullPicture()
{
    const QString path = QDir(tempFolder()).filePath("nothing.jpg");
    QVERIFY(!LuPictureFolders::savePicture(path, QImage(), true));
    QVERIFY(!QFile::exists(path));
    QVERIFY(thumbFilesInTemp().isEmpty());
    QVERIFY(debugMessages.isEmpty());
}

void TestExifThumbnail::saveWithoutThumbnailForTooWidePicture()
{
    // A thumbnail left behind under the old fixed name must never be embedded in place of one
    // that could not be made.
    const QString planted = savePicture("lu_thumb.jpg", QSize(216, 100), Qt::magenta);
    const QString path = saveWithThumbnail("strip.jpg", solid(QSize(1000, 1), Qt::green));
    QVERIFY(!path.isEmpty());
    QCOMPARE(QImage(path).size(), QSize(1000, 1));
    QVERIFY(embeddedThumbnail(path).isEmpty());
    QCOMPARE(thumbFilesInTemp(), QStringList{"lu_thumb.jpg"});
    QFile::remove(planted);
    QFile::remove(path);
}

void TestExifThumbnail::saveReportsExiv2Error()
{
    // Exiv2 reads BMP metadata but cannot write it: the picture is saved without a thumbnail.
    const QString path = saveWithThumbnail("picture.bmp", solid(QSize(400, 300), Qt::cyan));
    QVERIFY(!path.isEmpty());
    QCOMPARE(debugMessages.size(), 1);
    QVERIFY2(debugMessages.first().startsWith(QStringLiteral("Exiv2: ")),
             qPrintable(debugMessages.first()));
    QVERIFY(thumbFilesInTemp().isEmpty());
    QCOMPARE(QImage(path).size(), QSize(400, 300));
    QFile::remove(path);
}

void TestExifThumbnail::readPrefersEmbeddedThumbnail()
{
    // The fixture is a red picture whose embedded thumbnail is green.
    const QImage image =
        LuExifThumbnail::instance().read(VELTRANO_TEST_DATA "/red_green_thumb.jpg");
    QCOMPARE(image.size(), QSize(216, 162));
    QVERIFY2(nearColour(image.pixelColor(100, 80), QColor(20, 200, 40)),
             qPrintable(image.pixelColor(100, 80).name()));
}

// A cell that has gone, or a program that quits, stops the pass at its next read: the preview is
// not handed over, nor is the picture decoded in its place.
void TestExifThumbnail::readStopsWhenTold()
{
    const QString path = VELTRANO_TEST_DATA "/red_green_thumb.jpg";
    LuReadToken token;
    const LuReadToken::Scope scope(&token);
    QVERIFY(!LuExifThumbnail::instance().read(path).isNull());
    token.cancel();
    QVERIFY(LuExifThumbnail::instance().read(path).isNull());
}

void TestExifThumbnail::readFallsBack_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("jpeg") << "JPG" << QSize(4000, 3000) << QSize(216, 162);
    QTest::newRow("png") << "PNG" << QSize(4000, 3000) << QSize(216, 162);
    QTest::newRow("jpeg 16:9") << "JPG" << QSize(1920, 1080) << QSize(216, 121);
    QTest::newRow("narrower than thumbnail") << "PNG" << QSize(100, 50) << QSize(216, 108);
}

void TestExifThumbnail::readFallsBack()
{
    QFETCH(QString, format);
    QFETCH(QSize, size);
    QFETCH(QSize, expected);
    const QString path =
        savePicture("plain." + format.toLower(), size, QColor(250, 120, 60), qPrintable(format));
    const QImage image = LuExifThumbnail::instance().read(path);
    QCOMPARE(image.size(), expected);
    QVERIFY(nearColour(image.pixelColor(expected.width() / 2, expected.height() / 2),
                       QColor(250, 120, 60)));
    QVERIFY(debugMessages.isEmpty());
}

void TestExifThumbnail::readUnknownType()
{
    // Exiv2 knows no ICO files; the toolkit does, but the program neither lists nor writes them,
    // so the picture reader does not decode them either.
    const QString path = savePicture("icon.ico", QSize(64, 32), Qt::blue, "ICO");
    QVERIFY(!path.isEmpty());
    const QImage image = LuExifThumbnail::instance().read(path);
    QVERIFY(image.isNull());
    QCOMPARE(debugMessages.size(), 1);
    QVERIFY(debugMessages.first().startsWith(QStringLiteral("Exiv2: ")));
    // The message names the picture, not the descriptor it was read through.
    QVERIFY2(debugMessages.first().contains(path), qPrintable(debugMessages.first()));

    debugMessages.clear();
    const QString text = QDir(tempFolder()).filePath("words.txt");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    QVERIFY(LuExifThumbnail::instance().read(text).isNull());
    QCOMPARE(debugMessages.size(), 1);
}

void TestExifThumbnail::readMissingFile()
{
    QVERIFY(LuExifThumbnail::instance().read(tempFolder() + "/nothing-here.jpg").isNull());
    QVERIFY(debugMessages.isEmpty());
}

void TestExifThumbnail::readDamagedThumbnail()
{
    const QString path = savePicture("damaged.jpg", QSize(800, 600), QColor(40, 40, 220));
    {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        Exiv2::ExifData data = image->exifData();
        Exiv2::ExifThumb thumb(data);
        const Exiv2::byte junk[] = {0xff, 0xd8, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
        thumb.setJpegThumbnail(junk, sizeof junk);
        image->setExifData(data);
        image->writeMetadata();
    }
    QVERIFY(!embeddedThumbnail(path).isEmpty());
    const QImage image = LuExifThumbnail::instance().read(path);
    QCOMPARE(image.size(), QSize(216, 162));
    QVERIFY(nearColour(image.pixelColor(100, 80), QColor(40, 40, 220)));
}

void TestExifThumbnail::readRefusesOversizedThumbnail_data()
{
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<bool>("used");
    QTest::newRow("largest accepted") << QSize(1024, 1024) << true;
    QTest::newRow("one row too many") << QSize(1024, 1025) << false;
    QTest::newRow("16000 square") << QSize(16000, 16000) << false;
    QTest::newRow("41472 x 55296") << QSize(41472, 55296) << false;
}

// A thumbnail is never larger than a thumbnail can be: one that claims more falls back to the
// picture, without ever being decoded.
void TestExifThumbnail::readRefusesOversizedThumbnail()
{
    QFETCH(QSize, declared);
    QFETCH(bool, used);
    const QString path = savePicture("bomb.jpg", QSize(64, 48), QColor(30, 60, 200));
    const QByteArray thumbnail = jpegDeclaring(declared);
    QVERIFY(!thumbnail.isEmpty());
    embedThumbnailBytes(path, thumbnail);
    QVERIFY(QFileInfo(path).size() < 16 * 1024);

    const qint64 peakBefore = peakMegabytes();
    const QImage image = LuExifThumbnail::instance().read(path);
    QVERIFY2(peakMegabytes() - peakBefore < 64,
             qPrintable(QStringLiteral("%1 MB").arg(peakMegabytes() - peakBefore)));
    if (used) {
        QCOMPARE(image.size(), declared);
    } else {
        QCOMPARE(image.size(), QSize(216, 162));
        QVERIFY(nearColour(image.pixelColor(100, 80), QColor(30, 60, 200)));
    }
    QFile::remove(path);
}

// A 1-bit PNG packs 400 megapixels into a few kilobytes; scaling it for a cell would take
// gigabytes. A picture larger than any camera takes is treated as unreadable.
void TestExifThumbnail::readRefusesPictureBomb()
{
    const QString path = QDir(tempFolder()).filePath("bomb.png");
    QVERIFY(writeGiantPng(path));
    QVERIFY(QFileInfo(path).size() < 1024 * 1024);
    const qint64 peakBefore = peakMegabytes();
    QVERIFY(LuExifThumbnail::instance().read(path).isNull());
    QVERIFY2(peakMegabytes() - peakBefore < 64,
             qPrintable(QStringLiteral("%1 MB").arg(peakMegabytes() - peakBefore)));
    QFile::remove(path);
}

// The gallery reads its cells on several threads at once: each read gives what it gives alone.
// Some of the pictures carry XMP data, which Exiv2 parses with a toolkit of global state.
void TestExifThumbnail::readOnSeveralThreads()
{
    QTemporaryDir dir;
    QStringList paths;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        const QString path =
            dir.filePath(QStringLiteral("IMG_%1.%2").arg(i).arg(i == 3 ? "png" : "jpg"));
        // The PNG has no thumbnail: its cell decodes the picture.
        QVERIFY(LuPictureFolders::savePicture(path, solid(QSize(640, 480), colours[i]), i < 3));
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        image->xmpData()["Xmp.dc.title"] = "picture";
        image->xmpData()["Xmp.dc.subject"] = "cells";
        image->writeMetadata();
        paths << path;
    }
    QList<QImage> expected;
    for (const QString &path : qAsConst(paths))
        expected << LuExifThumbnail::instance().read(path);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const int i = (t + round) % paths.size();
                QFile file;
                if (!luOpenRegularFile(file, paths.at(i)) ||
                    LuExifThumbnail::instance().read(file, paths.at(i)) != expected.at(i))
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
    for (int i = 0; i < paths.size(); ++i) {
        QCOMPARE(expected.at(i).size(), QSize(216, 162));
        QVERIFY(nearColour(expected.at(i).pixelColor(100, 80), colours[i]));
    }
    QVERIFY2(debugMessages.isEmpty(), qPrintable(debugMessages.join('\n')));
}

void TestExifThumbnail::failedSaveKeepsThePicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("jpeg, written as it is encoded") << "picture.jpg";
    QTest::newRow("png, encoded in memory first") << "picture.png";
}

// A disk that fills up on the way must leave the picture as it was, and nothing beside it.
void TestExifThumbnail::failedSaveKeepsThePicture()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Noise, so that no format packs it into less than the limit below.
    QImage picture(640, 480, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            picture.setPixel(x, y, random.generate());
    QVERIFY(picture.save(path));
    const QByteArray before = fileBytes(path);

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = rlim_t(64 * 1024);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const bool written = LuPictureFolders::savePicture(path, picture.mirrored(), true);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{name});

    QVERIFY(LuPictureFolders::savePicture(path, picture.mirrored(), true));
    QCOMPARE(embeddedThumbnail(path).isEmpty(), false);
}

void TestExifThumbnail::previewStandsUpright_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("orientation");
    // How the page turns the picture.
    QTest::addColumn<int>("turn");
    // The colours in the corners as shown, top left, top right, bottom left, bottom right, of a
    // preview stored red, green over blue, yellow.
    QTest::addColumn<QList<QColor>>("corners");

    const QColor r = Qt::red, g = Qt::green, b = Qt::blue, y = Qt::yellow;
    const QList<QList<QColor>> shown = {
        {r, g, b, y}, {g, r, y, b}, {y, b, g, r}, {b, y, r, g},
        {r, b, g, y}, {b, r, y, g}, {y, g, b, r}, {g, y, r, b},
    };
    for (int orientation = 1; orientation <= 8; ++orientation)
        QTest::addRow("jpeg %d", orientation)
            << "turned.jpg" << orientation << orientation << shown.at(orientation - 1);
    // A TIFF picture's orientation is that of its own first directory.
    QTest::newRow("tiff 6") << "turned.tiff" << 6 << 6 << shown.at(5);
    QTest::newRow("tiff 3") << "turned.tiff" << 3 << 3 << shown.at(2);
    QTest::newRow("jpeg 6, big-endian") << "turned-mm.jpg" << 6 << 6 << shown.at(5);
    QTest::newRow("jpeg 7, big-endian") << "turned-mm.jpg" << 7 << 7 << shown.at(6);
    // Exiv2 writes the EXIF data of a PNG picture into a compressed text chunk, where the page
    // does not look for an orientation (nor do the programs that look for it in the EXIF chunk
    // alone): the preview stands as the picture does on its page.
    QTest::newRow("png 6") << "turned.png" << 6 << 1 << shown.at(0);
    // Values outside the table leave the preview as it is stored.
    QTest::newRow("jpeg 0") << "turned.jpg" << 0 << 1 << shown.at(0);
    QTest::newRow("jpeg 9") << "turned.jpg" << 9 << 1 << shown.at(0);
}

// A camera held upright stores its picture on its side and says how to turn it: the preview is
// turned so, as the picture itself is shown.
void TestExifThumbnail::previewStandsUpright()
{
    QFETCH(QString, name);
    QFETCH(int, orientation);
    QFETCH(int, turn);
    QFETCH(QList<QColor>, corners);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(solid(QSize(360, 240), Qt::gray).save(path, nullptr, 100));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(quadrants(QSize(216, 144)).save(&buffer, "JPG", 100));
    Exiv2::ExifData data;
    data["Exif.Image.Orientation"] = uint16_t(orientation);
    Exiv2::ExifThumb(data).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.data()),
                                            long(jpeg.size()));
    if (name.endsWith("-mm.jpg")) {
        // In the byte order of the other half of the cameras, which Exiv2 keeps as it finds it.
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, data);
        const QByteArray payload =
            QByteArray("Exif\0\0", 6) +
            QByteArray(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
        QByteArray segment("\xff\xe1");
        segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff));
        QByteArray bytes = fileBytes(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes.insert(2, segment + payload));
    } else {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        image->setExifData(data);
        image->writeMetadata();
    }

    QFile picture(path);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    QCOMPARE(LuPictureReader::orientation(&picture), turn);
    const QImage shown = LuExifThumbnail::instance().read(path);
    const bool across = turn >= 5 && turn <= 8;
    QCOMPARE(shown.size(), across ? QSize(144, 216) : QSize(216, 144));
    const int right = shown.width() - 20;
    const int bottom = shown.height() - 20;
    const QPoint at[] = {{20, 20}, {right, 20}, {20, bottom}, {right, bottom}};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(
            nearColour(shown.pixelColor(at[i]), corners.at(i)),
            qPrintable(QStringLiteral("corner %1: %2").arg(i).arg(shown.pixelColor(at[i]).name())));
}

void TestExifThumbnail::pictureWithoutPreviewKeepsItsProportions_data()
{
    QTest::addColumn<int>("orientation");
    for (const int orientation : {1, 3, 5, 6, 8})
        QTest::addRow("%d", orientation) << orientation;
}

// Without a preview the cell shows the picture as the page does, upright or not as the picture
// reader gives it, in its own proportions: never squeezed into those of the picture as stored.
void TestExifThumbnail::pictureWithoutPreviewKeepsItsProportions()
{
    QFETCH(int, orientation);
    QTemporaryDir dir;
    const QString path = dir.filePath("plain.jpg");
    QVERIFY(quadrants(QSize(800, 400)).save(path, "JPG", 95));
    {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        Exiv2::ExifData data;
        data["Exif.Image.Orientation"] = uint16_t(orientation);
        image->setExifData(data);
        image->writeMetadata();
    }
    const QImage page = LuPictureReader::read(path);
    QVERIFY(!page.isNull());
    const QImage cell = LuExifThumbnail::instance().read(path);
    QCOMPARE(cell.size(), QSize(216, page.height() * 216 / page.width()));
    // The same corner of the picture in the same corner of the cell.
    QVERIFY(nearColour(cell.pixelColor(10, 10), page.pixelColor(20, 20)));
}

void TestExifThumbnail::directoryBombIsNotParsed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    // 240 entries over one block of a megabyte: a parser that copies each entry's value holds
    // 240 megabytes for a file of one, and more for each copy it makes of the data.
    constexpr int entries = 240;
    constexpr int block = 1024 * 1024;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    solid(QSize(64, 64), Qt::magenta).save(&buffer, "PNG");
    // After the signature and the header chunk.
    QTest::newRow("png eXIf") << QByteArray(png).insert(
                                     33, pngChunk("eXIf", directoryBomb(0, {}, entries, block)))
                              << "bomb.png";

    // The same directory as a TIFF picture's own: 64 x 64 grey pixels beside the entries.
    const quint32 pixelsAt = 8 + 2 + 12 * (9 + entries) + 4;
    const QList<TiffEntry> picture = {
        {256, 3, 1, 64},       {257, 3, 1, 64}, {258, 3, 1, 8},  {259, 3, 1, 1},    {262, 3, 1, 1},
        {273, 4, 1, pixelsAt}, {277, 3, 1, 1},  {278, 3, 1, 64}, {279, 4, 1, 4096},
    };
    QTest::newRow("tiff") << directoryBomb(0, picture, entries, block, QByteArray(4096, '\x80'))
                          << "bomb.tiff";
}

// The preview pass reads the directories that hold the preview, not what every entry of them
// points at: the picture shows as any picture without a preview does, at little cost.
void TestExifThumbnail::directoryBombIsNotParsed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(written(path, bytes));

    const bool measured = allocationpeak::install();
    allocationpeak::begin();
    const QImage image = LuExifThumbnail::instance().read(path);
    const long long peak = allocationpeak::peak();
    // Whatever the picture reader makes of the picture itself, the page shows too.
    const bool opens = !LuPictureReader::read(path).isNull();
    QCOMPARE(image.isNull(), !opens);
    if (opens)
        QCOMPARE(image.size(), QSize(216, 216));
    if (measured)
        QVERIFY2(peak < 24 * 1024 * 1024, qPrintable(QString::number(peak)));
}

void TestExifThumbnail::pictureChangedUnderTheReadEndsNothing_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("cell") << false;
    QTest::newRow("exif kept by a save") << true;
}

// A picture rewritten in place while it is read (copied over by a smaller one), for its cell or
// for the EXIF data a save over it keeps, must end no more than that read. Run in a process of
// its own: a read that maps the file dies of the pages that are gone, and would take the whole
// test run with it.
void TestExifThumbnail::pictureChangedUnderTheReadEndsNothing()
{
    QFETCH(bool, keep);
    if (!alone()) {
        QByteArray output;
        QVERIFY2(passesAlone(&output), output.constData());
        return;
    }

    // A TIFF picture whose directory lies 64 MB in, with 200 values each on a page of its own: a
    // reader of it touches many pages far into the file.
    constexpr quint32 far = 64 * 1024 * 1024;
    QList<TiffEntry> entries = {{274, 3, 1, 6}};
    for (int i = 0; i < 200; ++i)
        entries.append({quint16(0xc000 + i), 7, 64, far + 4096 * quint32(i + 1)});
    QByteArray region = tiffDirectory(entries, 0);
    region.append(QByteArray(4096 * 201 - region.size(), '\x33'));
    const QByteArray header = QByteArray("II*\0", 4) + littleEndian(far, 4);

    QTemporaryDir dir;
    const QString path = dir.filePath("changing.tiff");
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::pwrite(fd, header.constData(), size_t(header.size()), 0), ssize_t(header.size()));
    QCOMPARE(::pwrite(fd, region.constData(), size_t(region.size()), far), ssize_t(region.size()));
    // Whole, the picture has EXIF data to keep: the values of every entry.
    QFile whole;
    QVERIFY(luOpenRegularFile(whole, path));
    const QByteArray intact = LuExifThumbnail::instance().exifOf(whole);
    QVERIFY(intact.size() > 200 * 64);
    whole.close();

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // As a copy over it does: the file cut short, then written again.
        while (!stop) {
            if (::ftruncate(fd, header.size()) != 0 ||
                ::pwrite(fd, region.constData(), size_t(region.size()), far) < 0)
                break;
        }
    });
    QDeadlineTimer deadline(2000);
    int reads = 0;
    while (!deadline.hasExpired()) {
        if (keep) {
            QFile file;
            if (luOpenRegularFile(file, path))
                LuExifThumbnail::instance().exifOf(file);
        } else {
            LuExifThumbnail::instance().read(path);
        }
        ++reads;
    }
    stop = true;
    writer.join();
    ::close(fd);
    QVERIFY(reads > 0);
}

void TestExifThumbnail::saveKeepsHonestExif_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("make");
    QTest::addColumn<QByteArray>("makerNote");
    QTest::addColumn<bool>("noteKept");

    QTest::newRow("jpeg") << "camera.jpg"
                          << "Lyra" << QByteArray() << false;
    QTest::newRow("png") << "camera.png"
                         << "Lyra" << QByteArray() << false;
    QTest::newRow("tiff") << "camera.tiff"
                          << "Lyra" << QByteArray() << false;
    // A note that no maker's reading takes apart stays as it is, bytes and all, as the
    // microscope's own pictures carry their part maps.
    const QByteArray note("\x01\x02\x03\x04\x05\x06\x07\x08 part map", 17);
    QTest::newRow("jpeg, a note of no maker") << "note.jpg" << QString() << note << true;
    QTest::newRow("png, a note of no maker") << "note.png" << QString() << note << true;
    QTest::newRow("tiff, a note of a maker of no known form") << "lyra.tiff"
                                                              << "Lyra" << note << true;
    // A maker's note in the form that maker's reading takes apart into directories of its own.
    const QByteArray canon = littleEndian(1, 2) + littleEndian(0x0006, 2) + littleEndian(2, 2) +
                             littleEndian(4, 4) + QByteArray("abc\0", 4) + littleEndian(0, 4);
    QTest::newRow("jpeg, a camera maker's note") << "canon.jpg"
                                                 << "Canon" << canon << true;
}

// What a camera said of a picture (maker, model, moments, exposure, place, the interoperability
// index) is in the file again after the child has drawn on it and saved it in place.
void TestExifThumbnail::saveKeepsHonestExif()
{
    QFETCH(QString, name);
    QFETCH(QString, make);
    QFETCH(QByteArray, makerNote);
    QFETCH(bool, noteKept);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(solid(QSize(80, 60), Qt::blue).save(path, nullptr, 100));
    {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        if (!make.isEmpty())
            exif["Exif.Image.Make"] = make.toStdString();
        exif["Exif.Image.Model"] = "Scope 2";
        exif["Exif.Image.DateTime"] = "2024:05:01 10:20:30";
        exif["Exif.Image.Artist"] = "Ada";
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:20:29";
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
        exif["Exif.Photo.UserComment"] = "charset=Ascii pond water";
        Exiv2::URationalValue latitude;
        latitude.read("52/1 31/1 1234/100");
        Exiv2::URationalValue longitude;
        longitude.read("13/1 24/1 0/1");
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        exif["Exif.GPSInfo.GPSLatitude"] = latitude;
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        exif["Exif.GPSInfo.GPSLongitude"] = longitude;
        exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(34, 1);
        exif["Exif.Iop.InteroperabilityIndex"] = "R98";
        if (!makerNote.isEmpty()) {
            Exiv2::DataValue note(Exiv2::undefined);
            note.read(reinterpret_cast<const Exiv2::byte *>(makerNote.constData()),
                      long(makerNote.size()));
            exif["Exif.Photo.MakerNote"] = note;
        }
        image->setExifData(exif);
        image->writeMetadata();
    }
    const QMap<QString, QString> before = exifOfFile(path);
    // The fixture is what it claims: a note taken apart by its maker's reading, or kept whole.
    const bool takenApart = std::any_of(before.keyBegin(), before.keyEnd(), [](const QString &key) {
        return key.startsWith(QLatin1String("Exif.Canon."));
    });
    QCOMPARE(takenApart, make == QLatin1String("Canon"));

    QVERIFY(
        LuPictureFolders::savePicture(path, solid(QSize(80, 60), Qt::red), false, nullptr, true));
    const QMap<QString, QString> after = exifOfFile(path);
    QCOMPARE(after.value("Exif.Photo.PixelXDimension"), before.value("Exif.Photo.PixelXDimension"));
    for (const char *key :
         {"Exif.Image.Make", "Exif.Image.Model", "Exif.Image.DateTime", "Exif.Image.Artist",
          "Exif.Photo.DateTimeOriginal", "Exif.Photo.ExposureTime", "Exif.Photo.FNumber",
          "Exif.Photo.ISOSpeedRatings", "Exif.Photo.UserComment", "Exif.GPSInfo.GPSLatitudeRef",
          "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSLongitude",
          "Exif.GPSInfo.GPSAltitude", "Exif.Iop.InteroperabilityIndex"}) {
        QVERIFY2(after.value(key) == before.value(key), key);
    }
    QCOMPARE(after.value("Exif.Image.Orientation"), QStringLiteral("1"));
    QCOMPARE(after.contains("Exif.Photo.MakerNote"), noteKept);
    if (noteKept)
        QCOMPARE(after.value("Exif.Photo.MakerNote"), before.value("Exif.Photo.MakerNote"));
    // A note its maker's reading takes apart is kept as that reading gives it.
    for (auto at = before.keyValueBegin(); at != before.keyValueEnd(); ++at) {
        if ((*at).first.startsWith(QLatin1String("Exif.Canon.")))
            QVERIFY2(after.value((*at).first) == (*at).second, qPrintable((*at).first));
    }
}

void TestExifThumbnail::keptExifBombStaysBounded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("keepsTheMaker");

    // 240 entries over one block of 8 MB: a parser that copies each entry's value holds
    // gigabytes for a file of a few megabytes.
    constexpr int entries = 240;
    constexpr int block = 8 * 1024 * 1024;
    QTest::newRow("png eXIf") << pngWith(pngChunk("eXIf", directoryBomb(0, {}, entries, block)))
                              << "bomb.png" << false;
    QTest::newRow("tiff") << tiffDirectoryBomb(entries, block) << "bomb.tiff" << false;
    // As large a block as one segment holds, under entries as many as a parser that refuses
    // long directories (past 256 entries) still reads.
    constexpr int segmentEntries = 250;
    constexpr int segmentBlock = 0xffff - 2 - 6 - (8 + 2 + 12 * segmentEntries + 4);
    QTest::newRow("jpeg") << jpegWith(directoryBomb(0, {}, segmentEntries, segmentBlock))
                          << "bomb.jpg" << false;
    // EXIF data small enough to be read, whose maker's note would be taken apart: the rest of
    // it is kept.
    constexpr int noteBlock = 3 * 1024 * 1024;
    QTest::newRow("png, a camera maker's note")
        << pngWith(pngChunk("eXIf", makerNoteBomb("Canon", entries, noteBlock))) << "canon.png"
        << true;
    QTest::newRow("png, a camera maker's note with a header")
        << pngWith(pngChunk("eXIf", makerNoteBomb("NIKON", entries, noteBlock))) << "nikon.png"
        << true;
    // Data no larger than a segment is read whole, maker's note and all, and only then bounded.
    constexpr int segmentNoteBlock = 0xffff - 2 - 6 - 512 - (2 + 12 * segmentEntries + 4);
    QTest::newRow("jpeg, a camera maker's note")
        << jpegWith(makerNoteBomb("Canon", segmentEntries, segmentNoteBlock)) << "canon.jpg"
        << true;
}

// The EXIF data a save keeps of a picture whose directories point many times at one large value
// costs no more than the picture: each value is read once, and data past the bounds of a
// picture's preview is not kept. Run alone with its memory capped, so that a fault fails the row
// instead of swapping the machine.
void TestExifThumbnail::keptExifBombStaysBounded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(bool, keepsTheMaker);
    if (!alone()) {
        QByteArray output;
        QVERIFY2(passesAlone(&output), output.constData());
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(written(path, bytes));
    bytes.clear();
    QFile file;
    QVERIFY(luOpenRegularFile(file, path));

    // Under a sanitizer what is held is measured; else the address space is capped, and what
    // was resident shows what was taken before the cap stopped it.
    const bool measured = allocationpeak::install();
    if (!measured) {
        const rlimit cap{rlim_t(addressSpace() + 1024ll * 1024 * 1024), RLIM_INFINITY};
        QVERIFY(setrlimit(RLIMIT_AS, &cap) == 0);
    }
    const qint64 residentBefore = peakMegabytes();
    allocationpeak::begin();
    const QByteArray kept = LuExifThumbnail::instance().exifOf(file);
    const long long peak = allocationpeak::peak();
    if (measured)
        QVERIFY2(peak < 32 * 1024 * 1024, qPrintable(QString::number(peak)));
    else
        QVERIFY2(peakMegabytes() - residentBefore < 64,
                 qPrintable(QString::number(peakMegabytes() - residentBefore)));
    // Past the bounds nothing is kept; a maker's note left out takes nothing else with it.
    QCOMPARE(kept.contains("Canon") || kept.contains("NIKON"), keepsTheMaker);
}

// EXIF data damaged in one place keeps, through a save, what Exiv2 reads whole of it as before:
// what lies before the end of a directory cut short, the directories beside one that declares
// more entries than any picture's, the values of types Exiv2 reads a byte a piece. A value at the
// very start of the data, which Exiv2 reads as no value, is not kept as the bytes found there.
void TestExifThumbnail::damagedExifKeepsWhatIsWhole_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("leftOut");

    // The first directory at 8 holds a model in place, `first` and the Exif pointer; the Exif
    // directory's two values follow it, then the Exif directory, which declares `declared`
    // entries (all it holds when 0) and ends the data, or is followed by a GPS directory that
    // declares 65535.
    const auto block = [](QList<TiffEntry> first, const QList<TiffEntry> &exifBeside, int declared,
                          bool hugeGps) {
        first.prepend({0x0110, 2, 4, 0x0072794c}); // "Lyr"
        first.append({0x8769, 4, 1, 0});
        if (hugeGps)
            first.append({0x8825, 4, 1, 0});
        const quint32 valuesAt = 8 + 2 + 12 * quint32(first.size()) + 4;
        const quint32 exifAt = valuesAt + 20 + 8;
        QList<TiffEntry> exif = {{0x829a, 5, 1, valuesAt + 20}, {0x9003, 2, 20, valuesAt}};
        exif += exifBeside;
        QByteArray exifDirectory = tiffDirectory(exif, 0);
        if (declared > 0)
            exifDirectory.replace(0, 2, littleEndian(quint32(declared), 2)).chop(4);
        const quint32 gpsAt = exifAt + quint32(exifDirectory.size());
        for (TiffEntry &entry : first) {
            if (entry.tag == 0x8769)
                entry.value = exifAt;
            else if (entry.tag == 0x8825)
                entry.value = gpsAt;
        }
        return QByteArray("II*\0", 4) + littleEndian(8, 4) + tiffDirectory(first, 0) +
               QByteArray("2024:05:01 10:20:29\0", 20) + littleEndian(1, 4) + littleEndian(125, 4) +
               exifDirectory +
               (hugeGps ? littleEndian(0xffff, 2) + QByteArray(24, '\0') : QByteArray());
    };
    const QStringList all = {"Exif.Image.Model", "Exif.Photo.ExposureTime",
                             "Exif.Photo.DateTimeOriginal"};
    QTest::newRow("a directory cut short") << block({}, {}, 5, false) << all << QStringList();
    QTest::newRow("a directory of more entries than a picture's")
        << block({}, {}, 0, true) << all << QStringList{"Exif.Image.GPSTag"};
    // A 64-bit whole number, which Exiv2 does not know in a TIFF block, four of them in place.
    QTest::newRow("a value of a type Exiv2 reads a byte a piece")
        << block({}, {{0xa420, 16, 4, 0x00636261}}, 0, false)
        << all + QStringList{"Exif.Photo.ImageUniqueID"} << QStringList();
    QTest::newRow("a value at the start of the data")
        << block({{0x010f, 2, 8, 0}}, {}, 0, false) << all << QStringList{"Exif.Image.Make"};
}

void TestExifThumbnail::damagedExifKeepsWhatIsWhole()
{
    QFETCH(QByteArray, block);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, leftOut);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.jpg"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(jpegWith(block)) > 0);
    }
    const QMap<QString, QString> read = exifOfFile(path);
    QFile file;
    QVERIFY(luOpenRegularFile(file, path));
    const QByteArray bytes = LuExifThumbnail::instance().exifOf(file);
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                              uint32_t(bytes.size()));
    QMap<QString, QString> values;
    for (const Exiv2::Exifdatum &datum : exif)
        values.insert(QString::fromStdString(datum.key()),
                      QString::fromStdString(datum.toString()));
    for (const QString &key : kept) {
        QVERIFY2(read.contains(key), qPrintable(key));
        QVERIFY2(values.value(key) == read.value(key), qPrintable(key + ": " + values.value(key)));
    }
    for (const QString &key : leftOut)
        QVERIFY2(!values.contains(key), qPrintable(key + ": " + values.value(key)));
}

void TestExifThumbnail::previewWhereverWritersPutIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    const QImage picture = solid(QSize(320, 240), Qt::gray);
    const QImage preview = solid(QSize(160, 120), Qt::green);
    const QByteArray little = exifBlock(preview, Exiv2::littleEndian);
    const QByteArray big = exifBlock(preview, Exiv2::bigEndian);
    const QByteArray exifId("Exif\0\0", 6);

    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "JPG", 90));
    }
    // The toolkit's encoder writes a JFIF header first.
    QCOMPARE(jpeg.mid(2, 2), QByteArray("\xff\xe0"));
    const int afterJfif = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    const QByteArray xmp = jpegSegmentOf(0xe1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
                                                   "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
    const QByteArray comment = jpegSegmentOf(0xfe, "taken under the microscope");
    QTest::newRow("jpeg, after the JFIF header")
        << QByteArray(jpeg).insert(afterJfif, jpegSegmentOf(0xe1, exifId + little)) << "a.jpg";
    QTest::newRow("jpeg, big-endian, before the JFIF header")
        << QByteArray(jpeg).insert(2, jpegSegmentOf(0xe1, exifId + big)) << "b.jpg";
    QTest::newRow("jpeg, after XMP and a comment")
        << QByteArray(jpeg).insert(afterJfif, xmp + comment + jpegSegmentOf(0xe1, exifId + big))
        << "c.jpg";

    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
    }
    const int afterHeader = 33;
    const int beforeEnd = png.size() - 12;
    QCOMPARE(png.mid(beforeEnd + 4, 4), QByteArray("IEND"));
    QByteArray profile = "\nexif\n" + QByteArray::number(exifId.size() + big.size()) + "\n";
    profile += (exifId + big).toHex() + "\n";
    const QByteArray rawProfile =
        pngChunk("zTXt", QByteArray("Raw profile type exif\0\0", 23) + qCompress(profile).mid(4));
    QTest::newRow("png eXIf, big-endian")
        << QByteArray(png).insert(afterHeader, pngChunk("eXIf", big)) << "d.png";
    QTest::newRow("png eXIf with the header of a JPEG segment")
        << QByteArray(png).insert(afterHeader, pngChunk("eXIf", exifId + little)) << "e.png";
    // After the picture data, where some writers put it and where Exiv2 found it.
    QTest::newRow("png eXIf after the picture data")
        << QByteArray(png).insert(beforeEnd, pngChunk("eXIf", little)) << "f.png";
    QTest::newRow("png raw profile after the picture data")
        << QByteArray(png).insert(beforeEnd, rawProfile) << "g.png";
    QTest::newRow("png raw profile before the picture data")
        << QByteArray(png).insert(afterHeader, rawProfile) << "h.png";
}

// Cameras and image tools put EXIF data in more places than the program's own saves: the cell
// shows the preview wherever Exiv2 found it, and where Exiv2 refused a segment's header that some
// writers leave in a PNG chunk.
void TestExifThumbnail::previewWhereverWritersPutIt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(written(path, bytes));

    const QImage shown = LuExifThumbnail::instance().read(path);
    QCOMPARE(shown.size(), QSize(160, 120));
    QVERIFY2(nearColour(shown.pixelColor(80, 60), Qt::green),
             qPrintable(shown.pixelColor(80, 60).name()));
}

QTEST_MAIN(TestExifThumbnail)
#include "tst_exifthumbnail.moc"
