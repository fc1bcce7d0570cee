#pragma once

#include "fakev4l2.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cstdint>
#include <vector>

// Frames and cameras the video back end's tests share.
namespace v4l2test {

inline FakeV4l2::Control control(uint32_t cid, int minimum, int maximum, int defaultValue,
                                 uint32_t flags = 0)
{
    FakeV4l2::Control c;
    c.cid = cid;
    c.minimum = minimum;
    c.maximum = maximum;
    c.defaultValue = defaultValue;
    c.flags = flags;
    return c;
}

// A USB microscope with one format and the four picture controls.
inline FakeV4l2::Device camera(uint32_t fourcc, unsigned width, unsigned height,
                               const std::string &node = "video0", const std::string &port = "1-2")
{
    FakeV4l2::Device device;
    device.node = node;
    device.port = port;
    FakeV4l2::Format format;
    format.fourcc = fourcc;
    format.sizes.push_back({width, height, false});
    device.formats.push_back(format);
    device.controls = {
        control(V4L2_CID_HUE, -180, 180, 0), control(V4L2_CID_SATURATION, 0, 200, 64),
        control(V4L2_CID_BRIGHTNESS, -64, 64, 0), control(V4L2_CID_CONTRAST, 0, 95, 32)};
    return device;
}

// The metadata node a UVC camera has beside its capture node.
inline FakeV4l2::Device metadataOf(const FakeV4l2::Device &capture, const std::string &node)
{
    FakeV4l2::Device device = capture;
    device.node = node;
    device.index = 1;
    device.capture = false;
    device.formats.clear();
    return device;
}

// YUYV with one brightness per pixel, in pairs sharing their colour.
struct YuyvPixel
{
    uint8_t y, u, v;
};

template <typename F> FakeV4l2::Frame yuyvFrame(int width, int height, F pixel)
{
    FakeV4l2::Frame frame;
    frame.bytes.resize(size_t(width) * size_t(height) * 2);
    uint8_t *p = frame.bytes.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 2, p += 4) {
            const YuyvPixel a = pixel(x, y);
            const YuyvPixel b = pixel(x + 1, y);
            p[0] = a.y;
            p[1] = a.u;
            p[2] = b.y;
            p[3] = a.v;
        }
    }
    return frame;
}

// A frame laid out as the device describes it in `pix` (row length, planes), every pixel a grey
// of level(x, y) and every byte the picture is not made of 0xEE, so a picture read with the
// wrong row length shows it. `bytes` is the frame's length, the format's image size when 0.
template <typename F>
FakeV4l2::Frame greyFrame(const v4l2_pix_format &pix, F level, size_t bytes = 0)
{
    FakeV4l2::Frame frame;
    frame.bytes.assign(bytes ? bytes : pix.sizeimage, 0xEE);
    const size_t stride = pix.bytesperline;
    const bool planar = pix.pixelformat == V4L2_PIX_FMT_NV12 ||
                        pix.pixelformat == V4L2_PIX_FMT_YUV420 ||
                        pix.pixelformat == V4L2_PIX_FMT_YVU420;
    for (unsigned y = 0; y < pix.height; ++y) {
        uint8_t *row = frame.bytes.data() + y * stride;
        for (unsigned x = 0; x < pix.width; ++x) {
            const uint8_t v = level(int(x), int(y));
            switch (pix.pixelformat) {
            case V4L2_PIX_FMT_YUYV:
            case V4L2_PIX_FMT_YVYU:
                row[2 * x] = v;
                row[2 * x + 1] = 128;
                break;
            case V4L2_PIX_FMT_UYVY:
                row[2 * x] = 128;
                row[2 * x + 1] = v;
                break;
            case V4L2_PIX_FMT_RGB24:
            case V4L2_PIX_FMT_BGR24:
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
                break;
            default:
                row[x] = v;
            }
        }
    }
    if (planar)
        std::fill(frame.bytes.begin() + stride * pix.height, frame.bytes.end(), 128);
    return frame;
}

inline FakeV4l2::Frame jpegFrame(const QImage &image, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    FakeV4l2::Frame frame;
    frame.bytes.assign(bytes.begin(), bytes.end());
    return frame;
}

// Four quadrants: red, green / blue, white.
inline QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            image.setPixel(x, y,
                           bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255))
                                  : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
        }
    }
    return image;
}

// The driver's picture (bottom-up rows padded to 4 bytes) as an upright image.
inline QImage upright(const std::vector<uint8_t> &picture, int width, int height)
{
    return QImage(picture.data(), width, height, ((width * 3) + 3) / 4 * 4, QImage::Format_RGB888)
        .mirrored(false, true);
}

} // namespace v4l2test
