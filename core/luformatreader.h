#pragma once

#include "lureadlimits.h"

#include <QImage>
#include <QSize>

#include <memory>

class QIODevice;

namespace LuRead {

// The decoder of one picture format, behind the face every format shows the reader.
class FormatReader
{
public:
    FormatReader() = default;
    virtual ~FormatReader() = default;
    FormatReader(const FormatReader &) = delete;
    FormatReader &operator=(const FormatReader &) = delete;

    // False when the header cannot be read.
    virtual bool readHeader() = 0;
    virtual QSize size() const = 0;
    // The EXIF orientation the file tells, 1 when none.
    virtual int orientation() const = 0;
    // The picture as the file stores it, or already turned as its orientation says where the
    // decoder turned it while it read (see readUpright()).
    virtual QImage read(const Request &request) = 0;
    // True when the last read() gave the picture upright.
    bool readUpright() const { return upright; }
    // The verdict on a read of `device`, which starts at `start`, with no fit asked for.
    virtual bool judge(QIODevice *device, qint64 start) = 0;

protected:
    bool upright = false;
};

// How many rows the decoders that turn a picture while they read it (see UprightRows) gather
// before they turn them, where the file does not group its rows itself.
constexpr int uprightBandRows = 16;

// BMP pictures, whose header tells the decoded size and pixel format, decoded by the toolkit.
std::unique_ptr<FormatReader> bmpReader(BoundedInput *input);
// JPEG pictures, decoded with libjpeg; a fitted read decodes at 1/2, 1/4 or 1/8 of the size where
// that still covers the fit.
std::unique_ptr<FormatReader> jpegReader(BoundedInput *input);
// PNG pictures, decoded with libpng with its own limits switched on.
std::unique_ptr<FormatReader> pngReader(BoundedInput *input);
// TIFF pictures, decoded a strip or tile at a time with libtiff, through its conversion to 8-bit
// RGBA or, where that would narrow or refuse the samples, by the reader itself.
std::unique_ptr<FormatReader> tiffReader(BoundedInput *input);

} // namespace LuRead
