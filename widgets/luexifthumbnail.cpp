#include "luexifthumbnail.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <exiv2/exiv2.hpp>

#include <limits>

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
    QImageReader reader(device);
    const QSize size = reader.size();
    QSize target;
    if (size.width() > 0 && size.height() > 0) {
        target = QSize(LuExifThumbnail::thumbnailWidth,
                       int(size.height() * double(LuExifThumbnail::thumbnailWidth) / size.width()));
        if (target.height() > 0 && target.height() <= size.height() &&
            target.width() <= size.width()) {
            reader.setQuality(100);
            reader.setScaledSize(target);
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return image;
    if (!target.isValid() || target.isEmpty())
        target =
            QSize(LuExifThumbnail::thumbnailWidth,
                  int(image.height() * double(LuExifThumbnail::thumbnailWidth) / image.width()));
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

LuExifThumbnail &LuExifThumbnail::instance()
{
    static LuExifThumbnail thumbnail;
    return thumbnail;
}

void LuExifThumbnail::write(const QString &path)
{
    const QImage picture(path);
    if (picture.isNull())
        return;
    const qint64 height = qint64(picture.height()) * thumbnailWidth / picture.width();
    // A picture so wide that the thumbnail would have no rows gets no thumbnail.
    if (height <= 0 || height > std::numeric_limits<int>::max())
        return;
    const QImage thumbnail = picture.scaled(QSize(thumbnailWidth, int(height)),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (thumbnail.isNull())
        return;

    // A unique file of our own, removed when it goes out of scope whatever happens below, so no
    // other program can plant a link under a known name and no earlier thumbnail is ever embedded.
    QTemporaryFile file(QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
                        QStringLiteral("/lu_thumb_XXXXXX.jpg"));
    if (!file.open() || !thumbnail.save(&file, "JPG", 100) || !file.flush())
        return;

    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        image->readMetadata();
        Exiv2::ExifData exifData = image->exifData();
        Exiv2::ExifThumb exifThumb(exifData);
        exifThumb.setJpegThumbnail(file.fileName().toStdString());
        image->setExifData(exifData);
        image->writeMetadata();
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
}

QImage LuExifThumbnail::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();

    try {
        // Exiv2 reads only the metadata segments of the file, so a picture with a thumbnail is
        // never read whole.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString(), false);
        if (!image.get())
            return QImage();
        image->readMetadata();
        const Exiv2::ExifThumbC exifThumb(image->exifData());
        const Exiv2::DataBuf data = exifThumb.copy();
        if (data.pData_ && data.size_ > 0) {
            const QImage thumbnail = QImage::fromData(data.pData_, int(data.size_), "JPG");
            // A damaged thumbnail must not leave the cell empty while the picture itself is fine.
            if (!thumbnail.isNull())
                return thumbnail;
        }
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
    return scaledPicture(&file);
}
