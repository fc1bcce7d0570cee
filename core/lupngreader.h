#pragma once

#include "lureadlimits.h"

#include <QImage>
#include <QSize>

#include <memory>

class QIODevice;

namespace LuRead {

// PNG pictures, decoded with libpng with its own limits switched on.
class PngReader
{
public:
    explicit PngReader(BoundedInput *input);
    ~PngReader();
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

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
