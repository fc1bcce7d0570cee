#include "luexifthumbnail.h"

#include "lupicturereader.h"
#include "luregularfile.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QSaveFile>

#include <exiv2/exiv2.hpp>

#include <limits>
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

// The name under which the metadata library opens the file already open here: the same file,
// checked to be a regular one, whatever has been put at its path since.
std::string openedFileName(const QFile &file)
{
    return QStringLiteral("/proc/self/fd/%1").arg(file.handle()).toStdString();
}

QByteArray readAll(const QString &path)
{
    QFile file;
    if (!luOpenRegularFile(file, path))
        return QByteArray();
    return file.readAll();
}

} // namespace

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
    return picture.scaled(QSize(thumbnailWidth, int(height)), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
}

bool LuExifThumbnail::embed(QByteArray &file, const QImage &thumbnail)
{
    if (thumbnail.isNull() || file.isEmpty())
        return false;
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        if (!buffer.open(QIODevice::WriteOnly) || !thumbnail.save(&buffer, "JPG", 100))
            return false;
    }

    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(file.constData()), long(file.size()));
        if (!image.get())
            return false;
        image->readMetadata();
        Exiv2::ExifData exifData = image->exifData();
        Exiv2::ExifThumb exifThumb(exifData);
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

bool LuExifThumbnail::write(const QString &path)
{
    QByteArray bytes = readAll(path);
    if (bytes.isEmpty())
        return false;
    const QImage picture = LuPictureReader::fromData(bytes);
    // A picture so wide that the thumbnail would have no rows gets no thumbnail.
    if (!embed(bytes, thumbnailOf(picture)))
        return false;
    // Replaced only once the whole new content is on the disk. Unbuffered, since commit() does
    // not look at the result of flushing its own buffer.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
           file.write(bytes) == bytes.size() && file.flush() && file.commit();
}

QImage LuExifThumbnail::read(const QString &path)
{
    QFile file;
    if (!luOpenRegularFile(file, path))
        return QImage();
    return read(file);
}

QImage LuExifThumbnail::read(QFile &file)
{
    try {
        // Exiv2 reads only the metadata segments of the file, so a picture with a thumbnail is
        // never read whole.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(openedFileName(file), false);
        if (!image.get())
            return QImage();
        image->readMetadata();
        const Exiv2::ExifThumbC exifThumb(image->exifData());
        const Exiv2::DataBuf data = exifThumb.copy();
        if (data.pData_ && data.size_ > 0) {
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
    return scaledPicture(&file);
}
