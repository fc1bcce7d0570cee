#include "giantpicture.h"
#include "luexifthumbnail.h"

#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <sys/resource.h>

#include <csignal>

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

bool nearColour(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
           qAbs(a.blue() - b.blue()) < 24;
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

} // namespace

class TestExifThumbnail : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writeEmbedsThumbnail_data();
    void writeEmbedsThumbnail();
    void writeKeepsOtherExifData();
    void writeNothingForUnreadablePicture();
    void writeNothingForTooWidePicture();
    void writeReportsExiv2Error();
    void readPrefersEmbeddedThumbnail();
    void readFallsBack_data();
    void readFallsBack();
    void readUnknownType();
    void readMissingFile();
    void readDamagedThumbnail();
    void readRefusesOversizedThumbnail_data();
    void readRefusesOversizedThumbnail();
    void readRefusesPictureBomb();
    void failedWriteKeepsThePicture();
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

void TestExifThumbnail::writeEmbedsThumbnail_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("thumbnail");
    QTest::newRow("landscape") << QSize(4000, 3000) << QSize(216, 162);
    QTest::newRow("portrait") << QSize(3000, 4000) << QSize(216, 288);
    QTest::newRow("16:9") << QSize(1920, 1080) << QSize(216, 121);
}

void TestExifThumbnail::writeEmbedsThumbnail()
{
    QFETCH(QSize, size);
    QFETCH(QSize, thumbnail);
    const QString path = savePicture("picture.jpg", size, QColor(30, 60, 200));
    QVERIFY(!path.isEmpty());

    LuExifThumbnail::instance().write(path);

    const QByteArray bytes = embeddedThumbnail(path);
    QVERIFY(!bytes.isEmpty());
    const QImage embedded = QImage::fromData(bytes, "JPG");
    QCOMPARE(embedded.size(), thumbnail);
    QVERIFY(nearColour(embedded.pixelColor(10, 10), QColor(30, 60, 200)));
    QCOMPARE(LuExifThumbnail::instance().read(path).size(), thumbnail);
    QCOMPARE(QImage(path).size(), size);
    QVERIFY2(thumbFilesInTemp().isEmpty(), qPrintable(thumbFilesInTemp().join(' ')));
    QVERIFY2(debugMessages.isEmpty(), qPrintable(debugMessages.join('\n')));
    QFile::remove(path);
}

void TestExifThumbnail::writeKeepsOtherExifData()
{
    const QString path = savePicture("tagged.jpg", QSize(640, 480), Qt::red);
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

    LuExifThumbnail::instance().write(path);

    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
    image->readMetadata();
    const Exiv2::ExifData &data = image->exifData();
    const auto artist = data.findKey(Exiv2::ExifKey("Exif.Image.Artist"));
    QVERIFY(artist != data.end());
    QCOMPARE(QString::fromStdString(artist->toString()), QStringLiteral("Ada"));
    // The older thumbnail is replaced.
    const QImage thumb = LuExifThumbnail::instance().read(path);
    QCOMPARE(thumb.size(), QSize(216, 162));
    QVERIFY(nearColour(thumb.pixelColor(100, 80), Qt::red));
}

void TestExifThumbnail::writeNothingForUnreadablePicture()
{
    const QString path = QDir(tempFolder()).filePath("notes.jpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();

    LuExifThumbnail::instance().write(path);
    QFile check(path);
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("not a picture at all"));
    QVERIFY(thumbFilesInTemp().isEmpty());
    QVERIFY(debugMessages.isEmpty());
}

void TestExifThumbnail::writeNothingForTooWidePicture()
{
    // A thumbnail left behind under the old fixed name must never be embedded in place of one
    // that could not be made.
    const QString planted = savePicture("lu_thumb.jpg", QSize(216, 100), Qt::magenta);
    const QString path = savePicture("strip.jpg", QSize(1000, 1), Qt::green);
    QFile original(path);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    LuExifThumbnail::instance().write(path);

    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), before);
    QVERIFY(embeddedThumbnail(path).isEmpty());
    QCOMPARE(thumbFilesInTemp(), QStringList{"lu_thumb.jpg"});
    QFile::remove(planted);
}

void TestExifThumbnail::writeReportsExiv2Error()
{
    // Exiv2 reads BMP metadata but cannot write it.
    const QString path = savePicture("picture.bmp", QSize(400, 300), Qt::cyan, "BMP");
    LuExifThumbnail::instance().write(path);
    QCOMPARE(debugMessages.size(), 1);
    QVERIFY2(debugMessages.first().startsWith(QStringLiteral("Exiv2: ")),
             qPrintable(debugMessages.first()));
    QVERIFY(thumbFilesInTemp().isEmpty());
    QCOMPARE(QImage(path).size(), QSize(400, 300));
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

// The thumbnail goes into the picture file as a whole new file; a disk that fills up on the way
// must leave the picture as it was, and nothing beside it.
void TestExifThumbnail::failedWriteKeepsThePicture()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.jpg");
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            picture.setPixel(x, y, qRgb(x & 255, y & 255, (x + y) & 255));
    QVERIFY(picture.save(path, "JPG", 95));
    const QByteArray before = fileBytes(path);

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = rlim_t(before.size() + 100);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const bool written = LuExifThumbnail::instance().write(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QCOMPARE(fileBytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"picture.jpg"});

    QVERIFY(LuExifThumbnail::instance().write(path));
    QCOMPARE(embeddedThumbnail(path).isEmpty(), false);
}

QTEST_MAIN(TestExifThumbnail)
#include "tst_exifthumbnail.moc"
