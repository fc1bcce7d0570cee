#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// Reads pictures that come from files or the clipboard without trusting what they declare: the
// size in the header is checked before any pixel is decoded, so a small file that claims to be
// enormous is refused instead of making the decoder ask for gigabytes.
class LuPictureReader
{
public:
    // Larger than any still a microscope camera takes (20 megapixels and more fit with room to
    // spare), small enough that one decoded picture stays a few hundred megabytes at most.
    static constexpr qint64 maxPicturePixels = 64LL * 1024 * 1024;
    // EXIF thumbnails are meant to be small; a larger one is not worth decoding.
    static constexpr int maxThumbnailSide = 1024;

    // True when a picture of this declared size may be decoded.
    static bool acceptable(const QSize &size, qint64 maxPixels = maxPicturePixels);

    // The picture, or a null image when it is unreadable or declares more than maxPixels. With a
    // valid fitWithin, a larger picture is decoded straight to the largest size that fits inside
    // it (keeping its proportions), which for JPEG is much cheaper than decoding it whole.
    static QImage read(const QString &path, const QSize &fitWithin = QSize(),
                       qint64 maxPixels = maxPicturePixels);
    static QImage read(QIODevice *device, const QSize &fitWithin = QSize(),
                       qint64 maxPixels = maxPicturePixels);
    static QImage fromData(const QByteArray &data, const char *format = nullptr,
                           qint64 maxPixels = maxPicturePixels);

    // True when a thumbnail of this declared size may be decoded: neither side above
    // maxThumbnailSide.
    static bool acceptableThumbnail(const QSize &size);
    // An embedded thumbnail, or a null image when it is unreadable or declares a side above
    // maxThumbnailSide.
    static QImage thumbnailFromData(const QByteArray &data, const char *format = nullptr);
};
