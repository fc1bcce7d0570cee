#include "lupicturereader.h"

#include "luformatreader.h"
#include "lupicturefolders.h"
#include "lureadlimits.h"
#include "luregularfile.h"

#include <QBuffer>
#include <QFile>

namespace {

using namespace LuRead;

enum class Format
{
    None,
    Png,
    Jpeg,
    Bmp,
    Tiff,
};

Format formatNamed(const char *name);

Format formatOf(QIODevice *device)
{
    const QByteArray head = device->peek(8);
    for (const LuPictureFolders::PictureFormat &format : LuPictureFolders::pictureFormats()) {
        for (const QByteArray &signature : format.signatures) {
            if (head.startsWith(signature))
                return formatNamed(format.name.constData());
        }
    }
    return Format::None;
}

Format formatNamed(const char *name)
{
    if (!name || !*name)
        return Format::None;
    const QByteArray lower = QByteArray(name).toLower();
    if (lower == "png")
        return Format::Png;
    if (lower == "jpg" || lower == "jpeg")
        return Format::Jpeg;
    if (lower == "bmp")
        return Format::Bmp;
    if (lower == "tif" || lower == "tiff")
        return Format::Tiff;
    // A format this reader does not read: nothing can match it.
    return Format(-1);
}

// ---- The entry points ---------------------------------------------------------------------------

std::unique_ptr<FormatReader> readerOf(Format format, BoundedInput *input)
{
    switch (format) {
    case Format::Png:
        return pngReader(input);
    case Format::Jpeg:
        return jpegReader(input);
    case Format::Bmp:
        return bmpReader(input);
    case Format::Tiff:
        return tiffReader(input);
    case Format::None:
        break;
    }
    return nullptr;
}

// Hands the reader of `format` to `use` once it has read the header.
template <typename Use> void withReader(Format format, BoundedInput *input, const Use &use)
{
    const std::unique_ptr<FormatReader> reader = readerOf(format, input);
    if (reader && reader->readHeader())
        use(*reader);
}

// `required` is the format the bytes must hold; None takes any.
QImage readPicture(QIODevice *device, const Request &request, Format required = Format::None)
{
    if (!device || !device->isReadable())
        return QImage();
    const Format format = formatOf(device);
    if (format == Format::None || (required != Format::None && required != format))
        return QImage();
    QImage image;
    QSize target;
    int orientation = 1;
    const BudgetShare share;
    {
        BoundedInput input(device);
        withReader(format, &input, [&](auto &reader) {
            orientation = reader.orientation();
            // The fit is for the picture as it is shown; it is decoded as it is stored.
            Request stored = request;
            if (transposes(orientation))
                stored.fitWithin.transpose();
            image = reader.read(stored);
            target = fittedSize(reader.size(), stored.fitWithin);
            // Turned already as it was read.
            if (reader.readUpright()) {
                if (transposes(orientation))
                    target.transpose();
                orientation = 1;
            }
        });
        // A decoder stopped short of what it asked for may still have made a picture of what it
        // had.
        if (input.overdrawn())
            return QImage();
    }
    // Scaled once the decoder and the input with its chunk read ahead are gone, so the small
    // picture does not come on top of their buffers; a picture its decoder could not turn as it
    // read it is turned upright once it is small: a quarter turn of a whole picture takes, with
    // its copy, all a read may hold.
    return turned(toTarget(std::move(image), target), orientation);
}

// The verdict on what readPicture() makes of `device` with no fit asked for, from where it stands.
bool judgePicture(QIODevice *device)
{
    if (!device || !device->isReadable() || device->isSequential())
        return false;
    const Format format = formatOf(device);
    if (format == Format::None)
        return false;
    const qint64 start = device->pos();
    bool readable = false;
    {
        BoundedInput input(device);
        withReader(format, &input, [&](auto &reader) { readable = reader.judge(device, start); });
        readable = readable && !input.overdrawn();
    }
    device->seek(start);
    return readable;
}

QImage readData(const QByteArray &data, const Request &request, Format required)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    return readPicture(&buffer, request, required);
}

} // namespace

bool LuPictureReader::acceptable(const QSize &size, qint64 maxPixels)
{
    return size.width() > 0 && size.height() > 0 &&
           qint64(size.width()) * size.height() <= maxPixels;
}

QImage LuPictureReader::read(const QString &path, const QSize &fitWithin, qint64 maxPixels)
{
    QFile file;
    if (!luOpenRegularFile(file, path))
        return QImage();
    return read(&file, fitWithin, maxPixels);
}

QImage LuPictureReader::read(QIODevice *device, const QSize &fitWithin, qint64 maxPixels)
{
    Request request;
    request.fitWithin = fitWithin;
    request.maxPixels = maxPixels;
    return readPicture(device, request);
}

QImage LuPictureReader::fromData(const QByteArray &data, const char *format, qint64 maxPixels)
{
    Request request;
    request.maxPixels = maxPixels;
    return readData(data, request, formatNamed(format));
}

QSize LuPictureReader::declaredSize(QIODevice *device)
{
    if (!device || !device->isReadable())
        return QSize();
    const qint64 start = device->pos();
    QSize size;
    {
        BoundedInput input(device);
        withReader(formatOf(device), &input, [&](auto &reader) {
            size = reader.size();
            if (transposes(reader.orientation()))
                size.transpose();
        });
    }
    device->seek(start);
    return size.isValid() ? size : QSize();
}

int LuPictureReader::orientation(QIODevice *device)
{
    if (!device || !device->isReadable())
        return 1;
    const qint64 start = device->pos();
    int orientation = 1;
    {
        BoundedInput input(device);
        withReader(formatOf(device), &input,
                   [&](auto &reader) { orientation = reader.orientation(); });
    }
    device->seek(start);
    return orientation;
}

bool LuPictureReader::readable(QIODevice *device)
{
    return judgePicture(device);
}

QList<QByteArray> LuPictureReader::mimeTypes()
{
    QList<QByteArray> types;
    for (const LuPictureFolders::PictureFormat &format : LuPictureFolders::pictureFormats())
        types += format.mimeTypes;
    return types;
}

bool LuPictureReader::acceptableThumbnail(const QSize &size)
{
    return acceptable(size) && size.width() <= maxThumbnailSide &&
           size.height() <= maxThumbnailSide;
}

QImage LuPictureReader::thumbnailFromData(const QByteArray &data, const char *format)
{
    Request request;
    request.maxSide = maxThumbnailSide;
    return readData(data, request, formatNamed(format));
}
