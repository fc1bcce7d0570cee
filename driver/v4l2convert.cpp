#include "v4l2convert.h"

#include "backend.h"
#include "lyracam.h"
#include "v4l2system.h"

#include <libv4l-plugin.h>
#include <libv4lconvert.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace lyracam {

namespace {

void *devInit(int)
{
    return nullptr;
}

void devClose(void *) {}

int devIoctl(void *priv, int fd, unsigned long request, void *arg)
{
    auto *system = static_cast<V4l2System *>(priv);
    return retryInterrupted([&] { return system->ioctl(fd, request, arg); });
}

ssize_t devRead(void *, int, void *, size_t)
{
    errno = EINVAL;
    return -1;
}

ssize_t devWrite(void *, int, const void *, size_t)
{
    errno = EINVAL;
    return -1;
}

const libv4l_dev_ops kDevOps = {devInit, devClose, devIoctl, devRead, devWrite, nullptr,
                                nullptr, nullptr,  nullptr,  nullptr, nullptr,  nullptr};

// Where the picture data of a JPEG begins: just after its first scan header; 0 when the frame
// ends before that. Stray bytes between segments are passed over, as the decoder does.
size_t scanStart(const unsigned char *data, size_t bytes)
{
    size_t i = 2;
    while (i + 4 <= bytes) {
        const unsigned char marker = data[i + 1];
        if (data[i] != 0xFF || marker == 0xFF) { // a stray byte, or fill before a marker
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length follows
            i += 2;
            continue;
        }
        const size_t length = size_t(data[i + 2]) << 8 | data[i + 3];
        if (length < 2)
            return 0;
        i += 2 + length;
        if (marker == 0xDA)
            return i <= bytes ? i : 0;
    }
    return 0;
}

// A camera that loses data mid-frame sends a JPEG without its end marker; the decoder would fill
// the rest in grey and report success. Within the picture data a 0xFF byte is always followed by
// 0 or a restart marker, so an end marker found after the scan header is the picture's own end;
// what follows it is padding, zeros with some cameras and stale bytes with others.
bool jpegLooksWhole(const unsigned char *data, size_t bytes)
{
    if (bytes < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    const size_t scan = scanStart(data, bytes);
    if (scan == 0)
        return false;
    for (size_t end = bytes; end >= scan + 2; --end) {
        if (data[end - 2] == 0xFF && data[end - 1] == 0xD9)
            return true;
    }
    return false;
}

enum class Layout
{
    Packed,    // one plane of whole pixels
    Planar,    // 4:2:0, brightness then two quarter-size colour planes
    SemiPlanar // 4:2:0, brightness then one plane of colour pairs
};

struct Geometry
{
    Layout layout;
    unsigned int bytesPerPixel; // of the first plane
    bool pairedColumns;         // two neighbours in a row share their colour
};

Geometry geometryOf(unsigned int pixelFormat)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_YVYU:
    case V4L2_PIX_FMT_UYVY:
        return {Layout::Packed, 2, true};
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        return {Layout::Packed, 3, false};
    case V4L2_PIX_FMT_NV12:
        return {Layout::SemiPlanar, 1, true};
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
        return {Layout::Planar, 1, true};
    default:
        return {Layout::Packed, 1, false};
    }
}

// Where a 4:2:0 frame's colour planes start and how far apart their rows are, for the device's
// row length and height: colour rows are half as long and half as many, both rounded up.
struct ChromaPlanes
{
    size_t first;
    size_t second; // Planar only
    size_t stride;
};

ChromaPlanes chromaPlanes(Layout layout, size_t stride, size_t height)
{
    const size_t first = stride * height;
    if (layout == Layout::SemiPlanar)
        return {first, first, stride};
    const size_t half = (stride + 1) / 2;
    return {first, first + half * ((height + 1) / 2), half};
}

} // namespace

V4l2Converter::V4l2Converter(V4l2System &system, int fd) : m_system(system), m_fd(fd)
{
    m_data = v4lconvert_create_with_dev_ops(fd, &m_system, &kDevOps);
}

V4l2Converter::~V4l2Converter()
{
    if (m_data)
        v4lconvert_destroy(m_data);
}

bool V4l2Converter::setSource(const v4l2_format &source)
{
    const v4l2_pix_format &pix = source.fmt.pix;
    if (pix.width == 0 || pix.height == 0 || pix.width > unsigned(kMaxSide) ||
        pix.height > unsigned(kMaxSide) || (long long)pix.width * pix.height > kMaxPicturePixels ||
        !isConvertible(pix.pixelformat))
        return false;
    m_device = source;
    m_source = source;
    m_packed.clear();
    m_required = 0;
    unsigned int width = pix.width;
    unsigned int height = pix.height;
    if (!isCompressed(pix.pixelformat)) {
        // The decoder would run a shared colour into the next row or past the picture's end, so
        // a last odd column (or row, for 4:2:0) is left out.
        const Geometry g = geometryOf(pix.pixelformat);
        if (g.pairedColumns)
            width &= ~1u;
        if (g.layout != Layout::Packed)
            height &= ~1u;
        if (width == 0 || height == 0)
            return false;
        // Drivers pad rows to their own alignment; one that leaves the length out (or gives one
        // too short for a row) sends them without padding.
        const size_t line = size_t(pix.width) * g.bytesPerPixel;
        const size_t stride = pix.bytesperline >= line ? size_t(pix.bytesperline) : line;
        m_device.fmt.pix.bytesperline = uint32_t(stride);
        const size_t tight = size_t(width) * g.bytesPerPixel;
        size_t packed = tight * height;
        if (g.layout == Layout::Packed) {
            m_required = stride * (height - 1) + tight;
        } else {
            const ChromaPlanes planes = chromaPlanes(g.layout, stride, pix.height);
            const size_t last = g.layout == Layout::Planar ? planes.second : planes.first;
            const size_t chromaLine = g.layout == Layout::Planar ? width / 2 : width;
            m_required = last + planes.stride * (height / 2 - 1) + chromaLine;
            packed += size_t(width) * (height / 2);
        }
        m_source.fmt.pix.width = width;
        m_source.fmt.pix.height = height;
        m_source.fmt.pix.bytesperline = uint32_t(tight);
        m_source.fmt.pix.sizeimage = uint32_t(packed);
        const bool samePlanes = g.layout == Layout::Packed || height == pix.height;
        if (stride != tight || !samePlanes) {
            try {
                m_packed.assign(packed, 0);
            } catch (const std::bad_alloc &) {
                return false;
            }
        }
    }
    m_target = {};
    m_target.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    m_target.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    m_target.fmt.pix.width = width;
    m_target.fmt.pix.height = height;
    m_target.fmt.pix.field = V4L2_FIELD_NONE;
    m_target.fmt.pix.bytesperline = width * 3;
    m_target.fmt.pix.sizeimage = width * height * 3;
    m_width = int(width);
    m_height = int(height);
    m_rowBytes = LYRACAM_ROW_BYTES(m_width);
    try {
        m_rgb.assign(size_t(m_target.fmt.pix.sizeimage), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Copies the part of a frame the picture is made of into m_packed, rows without padding.
void V4l2Converter::pack(const unsigned char *frame)
{
    const Geometry g = geometryOf(m_device.fmt.pix.pixelformat);
    const size_t stride = m_device.fmt.pix.bytesperline;
    const size_t width = m_source.fmt.pix.width;
    const size_t height = m_source.fmt.pix.height;
    const size_t tight = width * g.bytesPerPixel;
    unsigned char *out = m_packed.data();
    for (size_t y = 0; y < height; ++y, out += tight)
        std::memcpy(out, frame + y * stride, tight);
    if (g.layout == Layout::Packed)
        return;
    const ChromaPlanes planes = chromaPlanes(g.layout, stride, m_device.fmt.pix.height);
    const size_t line = g.layout == Layout::Planar ? width / 2 : width;
    for (size_t plane = 0; plane < (g.layout == Layout::Planar ? 2u : 1u); ++plane) {
        const unsigned char *in = frame + (plane ? planes.second : planes.first);
        for (size_t y = 0; y < height / 2; ++y, out += line)
            std::memcpy(out, in + y * planes.stride, line);
    }
}

bool V4l2Converter::convert(unsigned char *frame, size_t bytes, unsigned char *picture)
{
    if (!m_data || m_rgb.empty() || bytes > size_t(INT32_MAX))
        return false;
    if (isCompressed(m_source.fmt.pix.pixelformat)) {
        if (!jpegLooksWhole(frame, bytes))
            return false;
    } else if (bytes < m_required) {
        return false;
    } else if (!m_packed.empty()) {
        pack(frame);
        frame = m_packed.data();
        bytes = m_packed.size();
    }
    const int written = v4lconvert_convert(m_data, &m_source, &m_target, frame, int(bytes),
                                           m_rgb.data(), int(m_rgb.size()));
    if (written != int(m_rgb.size()))
        return false;
    const size_t line = size_t(m_width) * 3;
    for (int y = 0; y < m_height; ++y)
        std::memcpy(picture + size_t(m_height - 1 - y) * size_t(m_rowBytes),
                    m_rgb.data() + size_t(y) * line, line);
    return true;
}

bool V4l2Converter::isConvertible(unsigned int pixelFormat)
{
    switch (pixelFormat) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_YVYU:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_GREY:
        return true;
    default:
        return false;
    }
}

bool V4l2Converter::isCompressed(unsigned int pixelFormat)
{
    return pixelFormat == V4L2_PIX_FMT_MJPEG || pixelFormat == V4L2_PIX_FMT_JPEG;
}

} // namespace lyracam
