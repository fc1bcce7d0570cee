// Pictures from files and the clipboard, through every entry point of the picture reader. An
// input fails when a read holds more than the reader's budget at once (measured by the address
// sanitizer's allocation hooks) or returns a picture larger than the bound of its entry point,
// or when the verdict on a picture, judged without decoding it, is not what reading it gives.

#include "allocationpeak.h"
#include "fuzzsupport.h"
#include "lupicturereader.h"

#include <QBuffer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The budget, and a little for what the toolkit's file and buffer objects hold during a read.
constexpr long long allowance = LuPictureReader::readBudget + 4LL * 1024 * 1024;

void fail(const char *entry, const char *what, long long value)
{
    std::fprintf(stderr, "%s: %s (%lld)\n", entry, what, value);
    std::abort();
}

// Runs one read with the measurement around it; the picture is gone before the next one starts.
void check(const char *entry, const QSize &bound, const std::function<QImage()> &read)
{
    allocationpeak::begin();
    {
        const QImage image = read();
        if (!image.isNull()) {
            if (image.sizeInBytes() > LuPictureReader::readBudget)
                fail(entry, "picture larger than the budget", image.sizeInBytes());
            if (!LuPictureReader::acceptable(image.size()))
                fail(entry, "picture with more pixels than accepted",
                     qint64(image.width()) * image.height());
            if (image.depth() > 64)
                fail(entry, "picture deeper than 16 bits a channel", image.depth());
            if (bound.isValid() &&
                (image.width() > bound.width() || image.height() > bound.height()))
                fail(entry, "picture larger than asked for",
                     qint64(image.width()) * 100000 + image.height());
        }
    }
    const long long peak = allocationpeak::peak();
    if (peak > allowance)
        fail(entry, "read held more than the budget at once", peak);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::ensureApplication();
    allocationpeak::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytesOf(data, size);
    const QString path = fuzzsupport::writeInput(data, size, "picture.png");
    const QSize cell(216, 216);
    const QSize thumbnail(LuPictureReader::maxThumbnailSide, LuPictureReader::maxThumbnailSide);

    check("read(path)", QSize(), [&] { return LuPictureReader::read(path); });
    check("read(path, fit)", cell, [&] { return LuPictureReader::read(path, cell); });
    check("read(device)", QSize(), [&] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return LuPictureReader::read(&buffer);
    });
    check("read(device, fit)", QSize(640, 480), [&] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return LuPictureReader::read(&buffer, QSize(640, 480));
    });
    check("fromData", QSize(), [&] { return LuPictureReader::fromData(bytes); });
    check("fromData(JPG)", QSize(), [&] { return LuPictureReader::fromData(bytes, "JPG"); });
    check("thumbnailFromData", thumbnail,
          [&] { return LuPictureReader::thumbnailFromData(bytes); });
    // The verdict follows a JPEG read to the end of its stream. What it leaves to the decoder of
    // a PNG, TIFF or BMP picture (whether compressed data inflates, checksums, run lengths; see
    // LuPictureReader::readable) only ever makes it judge readable a picture that the read
    // refuses, never the other way; except that a PNG picture is judged by its whole run of data
    // chunks, which a read stops short of when the compressed stream ends early, and which must
    // not end the file.
    check("readable", QSize(), [&] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        const bool readable = LuPictureReader::readable(&buffer);
        if (buffer.pos() != 0)
            fail("readable", "device moved", buffer.pos());
        const bool opens = !LuPictureReader::read(&buffer).isNull();
        const bool jpeg = bytes.startsWith("\xff\xd8\xff");
        const bool png = bytes.startsWith("\x89PNG");
        if (readable != opens && (jpeg || (!readable && !png)))
            fail("readable",
                 readable ? "judged readable, read refused" : "judged unreadable, read opened",
                 bytes.size());
        return QImage();
    });
    check("declaredSize", QSize(), [&] {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        LuPictureReader::declaredSize(&buffer);
        return QImage();
    });
    return 0;
}
