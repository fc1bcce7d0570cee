#pragma once

#include "lureadlimits.h"

#include <QImage>
#include <QSize>

#include <memory>

class QIODevice;

namespace LuRead {

// JPEG pictures, decoded with libjpeg; a fitted read decodes at 1/2, 1/4 or 1/8 of the size where
// that still covers the fit.
class JpegReader
{
public:
    explicit JpegReader(BoundedInput *input);
    ~JpegReader();
    JpegReader(const JpegReader &) = delete;
    JpegReader &operator=(const JpegReader &) = delete;

    // False when the header cannot be read.
    bool readHeader();
    QSize size() const;
    // The EXIF orientation the file tells, 1 when none.
    int orientation() const;
    QImage read(const Request &request);
    // The verdict on a read of `device`, which starts at `start`, with no fit asked for.
    bool judge(QIODevice *device, qint64 start);

private:
    class Decoder;
    std::unique_ptr<Decoder> d;
};

} // namespace LuRead
