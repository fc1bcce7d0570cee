#pragma once

#include "lureadlimits.h"

#include <QImage>
#include <QSize>

#include <memory>

class QIODevice;

namespace LuRead {

// TIFF pictures, decoded a strip or tile at a time with libtiff, through its conversion to 8-bit
// RGBA or, where that would narrow or refuse the samples, by the reader itself.
class TiffReader
{
public:
    explicit TiffReader(BoundedInput *input);
    ~TiffReader();
    TiffReader(const TiffReader &) = delete;
    TiffReader &operator=(const TiffReader &) = delete;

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
