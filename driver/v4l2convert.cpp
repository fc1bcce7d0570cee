#include "v4l2convert.h"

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

// Larger sides than this are refused rather than allocated.
constexpr int kMaxSide = 8192;

void *devInit(int)
{
    return nullptr;
}

void devClose(void *) {}

int devIoctl(void *priv, int fd, unsigned long request, void *arg)
{
    auto *system = static_cast<V4l2System *>(priv);
    int result;
    do {
        result = system->ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    return result;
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

// A camera that loses data mid-frame sends a JPEG without its end marker; the decoder would fill
// the rest in grey and report success. Some cameras pad the frame with zeros after the marker.
bool jpegLooksWhole(const unsigned char *data, size_t bytes)
{
    if (bytes < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t end = bytes;
    while (end > 2 && data[end - 1] == 0)
        --end;
    return end >= 4 && data[end - 2] == 0xFF && data[end - 1] == 0xD9;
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
    if (pix.width == 0 || pix.height == 0 || pix.width > kMaxSide || pix.height > kMaxSide ||
        !isConvertible(pix.pixelformat))
        return false;
    m_source = source;
    if (m_source.fmt.pix.sizeimage == 0 && !isCompressed(pix.pixelformat))
        m_source.fmt.pix.sizeimage = pix.bytesperline * pix.height;
    m_target = {};
    m_target.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    m_target.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    m_target.fmt.pix.width = pix.width;
    m_target.fmt.pix.height = pix.height;
    m_target.fmt.pix.field = V4L2_FIELD_NONE;
    m_target.fmt.pix.bytesperline = pix.width * 3;
    m_target.fmt.pix.sizeimage = pix.width * pix.height * 3;
    m_width = int(pix.width);
    m_height = int(pix.height);
    m_rowBytes = LYRACAM_ROW_BYTES(m_width);
    try {
        m_rgb.assign(size_t(m_target.fmt.pix.sizeimage), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool V4l2Converter::convert(unsigned char *frame, size_t bytes, unsigned char *picture)
{
    if (!m_data || m_rgb.empty() || bytes > size_t(INT32_MAX))
        return false;
    if (isCompressed(m_source.fmt.pix.pixelformat)) {
        if (!jpegLooksWhole(frame, bytes))
            return false;
    } else if (bytes < m_source.fmt.pix.sizeimage) {
        return false;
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
