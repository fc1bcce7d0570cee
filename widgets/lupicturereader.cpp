/*
 * Decodes pictures from a path, a device or a byte array through one bounded path. Each entry
 * point builds a QImageReader and hands it to readBounded. That function checks the size the
 * header declares against a pixel limit, and for thumbnails also a side limit, before any pixel is
 * decoded. When the picture exceeds fitWithin, it asks for a scaled decode instead. A failed open,
 * a refused size or a failed decode each yields a null image.
 */
#include "lupicturereader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace {

QImage readBounded(QImageReader &reader, const QSize &fitWithin, qint64 maxPixels, int maxSide = 0)
{
    // A reader that cannot tell the size before decoding is refused too: the size is the only
    // thing that keeps a hostile file from taking all memory.
    const QSize size = reader.size();
    if (!LuPictureReader::acceptable(size, maxPixels))
        return QImage();
    if (maxSide > 0 && (size.width() > maxSide || size.height() > maxSide))
        return QImage();
    if (fitWithin.isValid() && !fitWithin.isEmpty() &&
        (size.width() > fitWithin.width() || size.height() > fitWithin.height())) {
        // For example, 4000x3000 within 800x800 becomes 800x600. The expansion to 1x1 stops a very
        // thin picture from scaling to an empty size, such as 10000x2 within 100x100 rounding to a
        // height of 0.
        const QSize target = size.scaled(fitWithin, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(target);
    }
    return reader.read();
}

} // namespace

bool LuPictureReader::acceptable(const QSize &size, qint64 maxPixels)
{
    // The product is taken in 64 bits because two int sides can overflow int. A reader that cannot
    // tell the size reports an invalid size, which fails the positive checks.
    return size.width() > 0 && size.height() > 0 &&
           qint64(size.width()) * size.height() <= maxPixels;
}

QImage LuPictureReader::read(const QString &path, const QSize &fitWithin, qint64 maxPixels)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return read(&file, fitWithin, maxPixels);
}

QImage LuPictureReader::read(QIODevice *device, const QSize &fitWithin, qint64 maxPixels)
{
    QImageReader reader(device);
    return readBounded(reader, fitWithin, maxPixels);
}

QImage LuPictureReader::fromData(const QByteArray &data, const char *format, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer, format);
    return readBounded(reader, QSize(), maxPixels);
}

bool LuPictureReader::acceptableThumbnail(const QSize &size)
{
    return acceptable(size) && size.width() <= maxThumbnailSide &&
           size.height() <= maxThumbnailSide;
}

QImage LuPictureReader::thumbnailFromData(const QByteArray &data, const char *format)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer, format);
    // Thumbnails keep the full pixel limit, add the side limit, and are never scaled down.
    return readBounded(reader, QSize(), maxPicturePixels, maxThumbnailSide);
}
