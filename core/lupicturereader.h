#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QIODevice;

// Reads pictures that come from files or the clipboard without trusting what they declare. Before
// any pixel is decoded, what the read will cost is worked out from the header: the decoded picture
// and the decoder's own buffers (progressive JPEG coefficients, PNG rows, TIFF strips) together
// must stay within readBudget, so a small file that claims to be enormous is refused instead of
// making the decoder ask for gigabytes. PNG and JPEG are decoded here with their libraries' own
// limits switched on; BMP and TIFF, which need only their header to be bounded, by the toolkit.
// The decoder is chosen by the content, never by the file name; other formats are not read.
class LuPictureReader
{
public:
    // What a single read may cost, decoded bytes and decoder buffers together. A 20-megapixel
    // picture fits in every form a camera writes, even the costliest (a progressive JPEG with full
    // colour resolution: 80 MB of picture and 120 MB of coefficients); with what the program holds
    // besides, no single picture takes it above 500 MiB.
    static constexpr qint64 readBudget = 200LL * 1024 * 1024;
    // Larger than any still a microscope camera takes (20 megapixels and more fit with room to
    // spare), and small enough that a picture kept (160 MiB at most) and a copy of it made to
    // save or print it stay well within the program's memory.
    static constexpr qint64 maxPicturePixels = 40LL * 1024 * 1024;
    // EXIF thumbnails are meant to be small; a larger one is not worth decoding.
    static constexpr int maxThumbnailSide = 1024;

    // True when a picture of this declared size may be decoded.
    static bool acceptable(const QSize &size, qint64 maxPixels = maxPicturePixels);

    // The picture, or a null image when it is unreadable, is in a format not read here, declares
    // more than maxPixels or would cost more than readBudget. With a valid fitWithin, a larger
    // picture comes back at the largest size that fits inside it (keeping its proportions); a
    // JPEG picture is then decoded at 1/2, 1/4 or 1/8 of its size where that still covers it,
    // which is much cheaper than decoding it whole. Only a regular file is read from a path.
    static QImage read(const QString &path, const QSize &fitWithin = QSize(),
                       qint64 maxPixels = maxPicturePixels);
    static QImage read(QIODevice *device, const QSize &fitWithin = QSize(),
                       qint64 maxPixels = maxPicturePixels);
    // `format`, when given ("PNG", "JPG", "BMP", "TIFF"), is what the bytes must hold.
    static QImage fromData(const QByteArray &data, const char *format = nullptr,
                           qint64 maxPixels = maxPicturePixels);

    // The size the picture declares, read from its header alone; an invalid size when it is in a
    // format not read here or its header cannot be read. The device is left where it was.
    static QSize declaredSize(QIODevice *device);

    // The MIME types of the formats read here, for picking a picture out of the clipboard.
    static QList<QByteArray> mimeTypes();

    // True when a thumbnail of this declared size may be decoded: neither side above
    // maxThumbnailSide.
    static bool acceptableThumbnail(const QSize &size);
    // An embedded thumbnail, or a null image when it is unreadable or declares a side above
    // maxThumbnailSide.
    static QImage thumbnailFromData(const QByteArray &data, const char *format = nullptr);
};
