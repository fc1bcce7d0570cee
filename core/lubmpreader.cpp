#include "luformatreader.h"

#include <QImageReader>

#include <limits>

namespace LuRead {

// The header declares the size and pixel format, and the toolkit decodes straight into the
// picture.
class BmpDecoder final : public FormatReader
{
public:
    explicit BmpDecoder(BoundedInput *input) : input(input), reader(input, "bmp")
    {
        reader.setAutoDetectImageFormat(false);
    }

    bool readHeader() override
    {
        declared = reader.size();
        // A picture stored from the top row down declares a negative height; the toolkit reads
        // it the right way up.
        if (declared.height() < 0 && declared.height() > std::numeric_limits<int>::min())
            declared.setHeight(-declared.height());
        return declared.isValid();
    }
    QSize size() const override { return declared; }
    int orientation() const override { return 1; }

    QImage read(const Request &request) override
    {
        if (!prepare(request))
            return QImage();
        QImage image = reader.read();
        if (image.isNull() || image.size() != declared || image.depth() > depth)
            return QImage();
        return image;
    }

    // The header is all that can be judged without decoding: whether the pixel data is whole,
    // and whether run lengths ever finish the rows, only the decoder finds out.
    bool judge(QIODevice *, qint64) override { return prepare(Request()); }

private:
    bool prepare(const Request &request)
    {
        if (!acceptableSize(declared, request))
            return false;
        const QImage::Format format = reader.imageFormat();
        // A reader that cannot tell its pixel format is counted at the widest one it gives.
        depth = format == QImage::Format_Invalid
                    ? 32
                    : int(QImage::toPixelFormat(format).bitsPerPixel());
        const qint64 decoded = imageBytes(declared, depth);
        if (!affordable(decoded, decoded, orientation()))
            return false;
        input->allowData(decoded);
        return true;
    }

    BoundedInput *input;
    QImageReader reader;
    QSize declared;
    int depth = 32;
};

std::unique_ptr<FormatReader> bmpReader(BoundedInput *input)
{
    return std::make_unique<BmpDecoder>(input);
}

} // namespace LuRead
