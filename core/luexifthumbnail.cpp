#include "luexifthumbnail.h"

#include "lupicturereader.h"
#include "luregularfile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

namespace {

// Exiv2's own errors derive from std::exception, and on damaged files it also lets standard
// exceptions through; both end the operation the same way.
void reportExiv2Error(const std::exception &error)
{
    qDebug() << "Exiv2:" << error.what();
}

// The picture scaled to the thumbnail width. A JPEG picture is scaled by the decoder while it is
// read, which is cheaper than decoding it whole and scaling it down afterwards.
QImage scaledPicture(QIODevice *device)
{
    const QSize size = LuPictureReader::declaredSize(device);
    // A picture that cannot tell its size, or claims more than any camera takes, is not decoded.
    if (!LuPictureReader::acceptable(size))
        return QImage();
    QSize target(LuExifThumbnail::thumbnailWidth,
                 int(size.height() * double(LuExifThumbnail::thumbnailWidth) / size.width()));
    QImage image = LuPictureReader::read(device, target.isEmpty() ? QSize() : target);
    if (image.isNull())
        return image;
    if (target.isEmpty())
        target =
            QSize(LuExifThumbnail::thumbnailWidth,
                  int(image.height() * double(LuExifThumbnail::thumbnailWidth) / image.width()));
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The picture file opened and checked by the caller, as Exiv2 reads it: what is read is that
// file, whatever has been put at its path since, and only the parts of it that Exiv2 asks for (a
// JPEG's metadata segments; a TIFF is mapped, not read whole). Never written.
class OpenedFileIo : public Exiv2::BasicIo
{
public:
    OpenedFileIo(QFile &file, const std::string &name) : file(file), name(name) {}
    ~OpenedFileIo() override { munmap(); }

    // Every pass of Exiv2 over the file opens it and expects to start at its beginning.
    int open() override
    {
        atEnd = false;
        failed = !file.seek(0);
        return failed ? 1 : 0;
    }
    int close() override { return munmap(); }
    long write(const Exiv2::byte *, long) override { return 0; }
    long write(Exiv2::BasicIo &) override { return 0; }
    int putb(Exiv2::byte) override { return EOF; }
    Exiv2::DataBuf read(long count) override
    {
        // A length read from a damaged file must not become an allocation larger than the file.
        if (count < 0 || size_t(count) > size())
            throw Exiv2::Error(Exiv2::kerInvalidMalloc);
        Exiv2::DataBuf buffer(count);
        buffer.size_ = read(buffer.pData_, count);
        return buffer;
    }
    long read(Exiv2::byte *buffer, long count) override
    {
        if (count <= 0)
            return 0;
        const qint64 got = file.read(reinterpret_cast<char *>(buffer), count);
        if (got < 0) {
            failed = true;
            return 0;
        }
        if (got < count)
            atEnd = true;
        return long(got);
    }
    int getb() override
    {
        char c = 0;
        if (file.getChar(&c))
            return uchar(c);
        atEnd = true;
        return EOF;
    }
    void transfer(Exiv2::BasicIo &) override
    {
        throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "transfer", name);
    }
    int seek(long offset, Position from) override
    {
        const qint64 base = from == beg ? 0 : from == cur ? file.pos() : file.size();
        const qint64 target = base + offset;
        // As Exiv2's reader of memory does: a seek past the end fails and marks the end.
        if (target < 0)
            return 1;
        if (target > file.size()) {
            atEnd = true;
            return 1;
        }
        atEnd = false;
        return file.seek(target) ? 0 : 1;
    }
    Exiv2::byte *mmap(bool writeable) override
    {
        if (writeable)
            throw Exiv2::Error(Exiv2::kerFailedToMapFileForReadWrite, name, "read only");
        if (!mapped && file.size() > 0)
            mapped = file.map(0, file.size());
        if (!mapped)
            throw Exiv2::Error(Exiv2::kerCallFailed, name, file.errorString().toStdString(),
                               "mmap");
        return mapped;
    }
    int munmap() override
    {
        if (mapped)
            file.unmap(mapped);
        mapped = nullptr;
        return 0;
    }
    long tell() const override { return long(file.pos()); }
    size_t size() const override { return size_t(qMax<qint64>(file.size(), 0)); }
    bool isopen() const override { return file.isOpen(); }
    int error() const override { return failed ? 1 : 0; }
    bool eof() const override { return atEnd; }
    std::string path() const override { return name; }

private:
    QFile &file;
    const std::string name;
    uchar *mapped = nullptr;
    bool atEnd = false;
    bool failed = false;
};

QByteArray jpegOf(const QImage &thumbnail)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !thumbnail.save(&buffer, "JPG", 100))
        return QByteArray();
    return jpeg;
}

// The formats the toolkit's smooth scaling reads as they are; a picture in any other (a camera's
// frame of three bytes a pixel) it first converts whole.
bool scalesAsItIs(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

// `picture` averaged down to no less than twice `size` each way, a band of rows at a time: only a
// band is ever converted, never the whole picture. Each band takes the source rows that fall to
// its own rows, so a row cut between two bands moves nothing by more than that row.
QImage reducedInBands(const QImage &picture, const QSize &size)
{
    const int width = qMax(picture.width() / qMax(1, picture.width() / (2 * size.width())), 1);
    const int height = qMax(picture.height() / qMax(1, picture.height() / (2 * size.height())), 1);
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage reduced(width, height, format);
    if (reduced.isNull())
        return QImage();
    constexpr int rowsPerBand = 16;
    for (int row = 0; row < height; row += rowsPerBand) {
        const int rows = qMin(rowsPerBand, height - row);
        const int top = int(qint64(row) * picture.height() / height);
        const int bottom = int(qint64(row + rows) * picture.height() / height);
        const QImage band =
            picture.copy(0, top, picture.width(), bottom - top)
                .convertToFormat(format)
                .scaled(width, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (band.isNull())
            return QImage();
        for (int y = 0; y < rows; ++y)
            std::memcpy(reduced.scanLine(row + y), band.constScanLine(y),
                        size_t(reduced.bytesPerLine()));
    }
    return reduced;
}

// Tags that describe how one file stores its picture rather than the picture: its size and
// layout, its colour profile and density, and its thumbnail. A picture saved anew is described by
// its own file, and the old ones would lie about it.
bool describesTheFile(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    // The thumbnail, and the further pictures of a TIFF file (Image2, SubImage1 ...).
    if (group == "Thumbnail" || group.compare(0, 8, "SubImage") == 0 ||
        group.compare(0, 8, "SubThumb") == 0 ||
        (group != "Image" && group.compare(0, 5, "Image") == 0))
        return true;
    if (group != "Image")
        return false;
    switch (datum.tag()) {
    case 0x00fe: // NewSubfileType
    case 0x00ff: // SubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x010a: // FillOrder
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x011a: // XResolution
    case 0x011b: // YResolution
    case 0x011c: // PlanarConfiguration
    case 0x0128: // ResolutionUnit
    case 0x013d: // Predictor
    case 0x0140: // ColorMap
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x014a: // SubIFDs
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x015b: // JPEGTables
    case 0x0201: // JPEGInterchangeFormat
    case 0x0202: // JPEGInterchangeFormatLength
    case 0x0211: // YCbCrCoefficients
    case 0x0212: // YCbCrSubSampling
    case 0x0213: // YCbCrPositioning
    case 0x8773: // InterColorProfile
        return true;
    default:
        return false;
    }
}

// Adds the EXIF data `kept` (from exifOf) to `exifData` where it says nothing of its own, told
// that the picture now stands upright, as the saved pixels do, at `size`. The byte order the
// data is to be written in: the kept data's, else the one Exiv2 gives a new JPEG file.
Exiv2::ByteOrder keepExif(Exiv2::ExifData &exifData, const QByteArray &kept, const QSize &size)
{
    if (kept.isEmpty())
        return Exiv2::littleEndian;
    Exiv2::ExifData original;
    const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(
        original, reinterpret_cast<const Exiv2::byte *>(kept.constData()), uint32_t(kept.size()));
    for (const Exiv2::Exifdatum &datum : original) {
        if (!describesTheFile(datum) &&
            exifData.findKey(Exiv2::ExifKey(datum.key())) == exifData.end())
            exifData.add(datum);
    }
    exifData["Exif.Image.Orientation"] = uint16_t(1);
    // Pixel counts that said how large the picture was: a picture turned upright has them the
    // other way round. Where none were given, none are added.
    if (size.isValid()) {
        const auto fit = [&exifData](const char *key, int value) {
            const auto found = exifData.findKey(Exiv2::ExifKey(key));
            if (found != exifData.end())
                *found = uint32_t(value);
        };
        fit("Exif.Photo.PixelXDimension", size.width());
        fit("Exif.Photo.PixelYDimension", size.height());
        fit("Exif.Image.ImageWidth", size.width());
        fit("Exif.Image.ImageLength", size.height());
    }
    return order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order;
}

// The XMP toolkit inside Exiv2 keeps registries of its own, which the gallery's reading threads
// would otherwise change at the same time.
void lockXmp(void *mutex, bool lock)
{
    auto *m = static_cast<std::recursive_mutex *>(mutex);
    if (lock)
        m->lock();
    else
        m->unlock();
}

} // namespace

LuExifThumbnail::LuExifThumbnail()
{
    // Once, before any other use of Exiv2 here; the instance is made thread-safely on first use.
    static std::recursive_mutex xmpMutex;
    Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
}

LuExifThumbnail &LuExifThumbnail::instance()
{
    static LuExifThumbnail thumbnail;
    return thumbnail;
}

QImage LuExifThumbnail::thumbnailOf(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    const qint64 height = qint64(picture.height()) * thumbnailWidth / picture.width();
    if (height <= 0 || height > std::numeric_limits<int>::max())
        return QImage();
    const QSize size(thumbnailWidth, int(height));
    const QImage source = scalesAsItIs(picture.format()) ? picture : reducedInBands(picture, size);
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray LuExifThumbnail::exifOf(QFile &file)
{
    const std::string name = file.fileName().toStdString();
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new OpenedFileIo(file, name)));
        if (!image.get())
            return QByteArray();
        image->readMetadata();
        // The orientation is the saved picture's own (upright), and a file that says no more
        // than that (a TIFF, whose layout tags are EXIF tags too) has nothing to keep. Where the
        // subject lay is told in the pixels as stored: in a picture that was turned upright it
        // would point elsewhere.
        const Exiv2::ExifData &exif = image->exifData();
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        const bool turned =
            orientation != exif.end() && orientation->count() > 0 && orientation->toLong() > 1;
        Exiv2::ExifData kept;
        for (const Exiv2::Exifdatum &datum : exif) {
            const std::string key = datum.key();
            if (describesTheFile(datum) || key == "Exif.Image.Orientation")
                continue;
            if (turned && (key == "Exif.Photo.SubjectArea" || key == "Exif.Photo.SubjectLocation" ||
                           key == "Exif.Image.SubjectLocation"))
                continue;
            kept.add(datum);
        }
        if (kept.empty())
            return QByteArray();
        Exiv2::Blob blob;
        const Exiv2::ByteOrder order = image->byteOrder() == Exiv2::invalidByteOrder
                                           ? Exiv2::littleEndian
                                           : image->byteOrder();
        Exiv2::ExifParser::encode(blob, order, kept);
        return QByteArray(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
    return QByteArray();
}

bool LuExifThumbnail::embed(QByteArray &file, const QImage &thumbnail, const QByteArray &kept,
                            const QSize &pictureSize)
{
    if ((thumbnail.isNull() && kept.isEmpty()) || file.isEmpty())
        return false;
    const QByteArray jpeg = thumbnail.isNull() ? QByteArray() : jpegOf(thumbnail);
    if (!thumbnail.isNull() && jpeg.isEmpty())
        return false;

    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(file.constData()), long(file.size()));
        if (!image.get())
            return false;
        image->readMetadata();
        // What the file itself says (a TIFF's layout and profile) stands; the kept data adds to it.
        Exiv2::ExifData exifData = image->exifData();
        keepExif(exifData, kept, pictureSize);
        Exiv2::ExifThumb exifThumb(exifData);
        if (jpeg.isEmpty())
            exifThumb.erase();
        else
            exifThumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()),
                                       long(jpeg.size()));
        image->setExifData(exifData);
        image->writeMetadata();

        Exiv2::BasicIo &io = image->io();
        const long size = long(io.size());
        if (size <= 0 || io.open() != 0)
            return false;
        io.seek(0, Exiv2::BasicIo::beg);
        QByteArray result(int(size), Qt::Uninitialized);
        const long got = io.read(reinterpret_cast<Exiv2::byte *>(result.data()), size);
        io.close();
        if (got != size)
            return false;
        file = result;
        return true;
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
    return false;
}

QByteArray LuExifThumbnail::jpegSegment(const QImage &thumbnail, const QByteArray &kept,
                                        const QSize &pictureSize)
{
    if (thumbnail.isNull() && kept.isEmpty())
        return QByteArray();
    const QByteArray jpeg = thumbnail.isNull() ? QByteArray() : jpegOf(thumbnail);
    if (!thumbnail.isNull() && jpeg.isEmpty())
        return QByteArray();
    try {
        Exiv2::ExifData exifData;
        // In the byte order of the kept data, or the one Exiv2 gives a JPEG file that had no
        // EXIF data.
        const Exiv2::ByteOrder order = keepExif(exifData, kept, pictureSize);
        if (!jpeg.isEmpty())
            Exiv2::ExifThumb(exifData).setJpegThumbnail(
                reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order, exifData);
        // Exiv2 leaves out a thumbnail that would make the data too large for one segment; with
        // nothing else to carry, the segment is not worth writing.
        static const char exifId[] = "Exif\0\0";
        const qint64 length = 2 + qint64(sizeof exifId - 1) + qint64(blob.size());
        if ((kept.isEmpty() && blob.size() <= size_t(jpeg.size())) || blob.empty() ||
            length > 0xffff)
            return QByteArray();
        QByteArray segment;
        segment.reserve(int(length) + 2);
        segment.append(char(0xff)).append(char(0xe1));
        segment.append(char(length >> 8)).append(char(length & 0xff));
        segment.append(exifId, int(sizeof exifId - 1));
        segment.append(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
        return segment;
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
    return QByteArray();
}

QImage LuExifThumbnail::read(const QString &path)
{
    QFile file;
    if (!luOpenRegularFile(file, path))
        return QImage();
    return read(file, path);
}

QImage LuExifThumbnail::read(QFile &file, const QString &name)
{
    const qint64 start = file.pos();
    const std::string fileName = (name.isEmpty() ? file.fileName() : name).toStdString();
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new OpenedFileIo(file, fileName)));
        if (!image.get())
            throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType, fileName);
        image->readMetadata();
        const Exiv2::ExifThumbC exifThumb(image->exifData());
        const Exiv2::DataBuf data = exifThumb.copy();
        if (data.pData_ && data.size_ > 0) {
            // The preview stands for the picture only where the picture itself opens: a picture
            // its page cannot open shows as an empty cell, whatever preview it carries.
            if (!file.seek(start) || !LuPictureReader::readable(&file))
                return QImage();
            // A damaged thumbnail, or one that claims to be larger than a thumbnail ever is, must
            // not leave the cell empty while the picture itself is fine.
            const QImage thumbnail = LuPictureReader::thumbnailFromData(
                QByteArray::fromRawData(reinterpret_cast<const char *>(data.pData_),
                                        int(data.size_)),
                "JPG");
            if (!thumbnail.isNull())
                return thumbnail;
        }
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
    // The picture is decoded from where the caller's file stood.
    if (!file.seek(start))
        return QImage();
    return scaledPicture(&file);
}
