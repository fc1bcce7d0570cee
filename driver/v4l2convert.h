#pragma once

#include <linux/videodev2.h>

#include <cstddef>
#include <vector>

struct v4lconvert_data;

namespace lyracam {

class V4l2System;

// Turns frames as the camera sends them (YUYV, MJPEG, ...) into the driver's picture layout: rows
// of red, green, blue, the last row being the top of the picture, each padded to 4 bytes. The
// decoding is libv4lconvert's, which reaches the device through the same system seam as the rest
// of the back end.
class V4l2Converter
{
public:
    // Larger sides than this are refused rather than allocated.
    static constexpr int kMaxSide = 8192;

    V4l2Converter(V4l2System &system, int fd);
    ~V4l2Converter();
    V4l2Converter(const V4l2Converter &) = delete;
    V4l2Converter &operator=(const V4l2Converter &) = delete;

    bool isValid() const { return m_data != nullptr; }
    v4lconvert_data *data() const { return m_data; }

    // Prepares for frames of `source`, the format the device returned, row length included;
    // false when its size is not one this driver hands on. The picture leaves out a last odd
    // column (or row, for 4:2:0 formats) where neighbouring pixels share their colour, so
    // width() and height() may be one less than the device's.
    bool setSource(const v4l2_format &source);
    int width() const { return m_width; }
    int height() const { return m_height; }
    int rowBytes() const { return m_rowBytes; }
    size_t pictureBytes() const { return size_t(m_rowBytes) * size_t(m_height); }

    // Converts one frame of `bytes` bytes into `picture` (pictureBytes() long). False when the
    // frame is damaged or short; `picture` may then hold part of it and must not be handed on.
    bool convert(unsigned char *frame, size_t bytes, unsigned char *picture);

    // Formats libv4lconvert turns into RGB and cameras are known to send.
    static bool isConvertible(unsigned int pixelFormat);
    static bool isCompressed(unsigned int pixelFormat);

private:
    void pack(const unsigned char *frame);

    V4l2System &m_system;
    int m_fd;
    v4lconvert_data *m_data = nullptr;
    // The frames as the device lays them out, and as the decoder is told they are: without row
    // padding and with even sides where two pixels share their colour.
    v4l2_format m_device = {};
    v4l2_format m_source = {};
    v4l2_format m_target = {};
    // Bytes of a frame the picture is read from; shorter frames are damaged.
    size_t m_required = 0;
    // The decoder ignores the device's row padding for most formats, so such frames are first
    // copied into this, row by row; empty when frames go to the decoder as they are.
    std::vector<unsigned char> m_packed;
    int m_width = 0;
    int m_height = 0;
    int m_rowBytes = 0;
    // The decoder writes top-down rows without padding; kept for the stream's life.
    std::vector<unsigned char> m_rgb;
};

} // namespace lyracam
