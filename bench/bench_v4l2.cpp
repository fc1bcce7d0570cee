// The video back end's per-frame cost: one 1920 x 1080 frame, as a camera sends it in YUYV or
// MJPEG, through libv4lconvert into the driver's picture layout; beside a plain memcpy of the
// finished picture's bytes, the least any frame costs on its way to the program.

#include "lyracam.h"
#include "v4l2convert.h"
#include "v4l2system.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A camera that only says what it is and which one format it sends: all libv4lconvert asks of it
// before converting.
class OneFormatCamera : public lyracam::V4l2System
{
public:
    // The converter's setup is answered through this object alone, so every call other than the
    // two queries below fails as a system call would, with errno EINVAL and -1.
    explicit OneFormatCamera(unsigned int fourcc) : m_fourcc(fourcc) {}
    int open(const std::string &, int) override { return fail(); }
    int close(int) override { return fail(); }
    int ioctl(int, unsigned long request, void *arg) override
    {
        if (request == VIDIOC_QUERYCAP) {
            auto *cap = static_cast<v4l2_capability *>(arg);
            *cap = {};
            cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            return 0;
        }
        // Only index 0 is answered; asking for index 1 fails with EINVAL, which ends the format
        // list after the one fourcc this camera was built with.
        if (request == VIDIOC_ENUM_FMT && static_cast<v4l2_fmtdesc *>(arg)->index == 0) {
            static_cast<v4l2_fmtdesc *>(arg)->pixelformat = m_fourcc;
            return 0;
        }
        return fail();
    }
    // The comma operator runs fail() for its errno, then hands back MAP_FAILED, which is what a
    // failed mmap returns instead of -1.
    void *mmap(size_t, int, off_t) override { return fail(), MAP_FAILED; }
    int munmap(void *, size_t) override { return fail(); }
    int poll(pollfd *, nfds_t, int) override { return fail(); }
    std::string sysfsRoot() const override { return "/nonexistent"; }
    std::string deviceRoot() const override { return "/nonexistent"; }

private:
    unsigned int m_fourcc;
    static int fail()
    {
        errno = EINVAL;
        return -1;
    }
};

// A specimen-like picture: soft colour blobs with fine detail, so the JPEG is of a camera's size.
QImage scene()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            // r lies in [-1, 1], so the channels stay in 80..240, 50..170 and 60..240 and never
            // wrap; at x = 0, y = 0, r is 0 and the pixel is 160, 110, 150.
            const double r = std::sin(x * 0.011) * std::cos(y * 0.017);
            line[x * 3] = uchar(160 + 80 * r);
            line[x * 3 + 1] = uchar(110 + 60 * std::sin((x + y) * 0.05));
            line[x * 3 + 2] = uchar(150 + 90 * std::cos(x * 0.003 + y * 0.021) * r);
        }
    }
    return image;
}

std::vector<unsigned char> yuyvOf(const QImage &image)
{
    // YUYV packs each pair of pixels into four bytes, Y0 U Y1 V, so a frame holds 1920 * 1080 * 2
    // = 4,147,200 bytes.
    std::vector<unsigned char> frame(size_t(kWidth) * kHeight * 2);
    unsigned char *p = frame.data();
    for (int y = 0; y < kHeight; ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < kWidth; x += 2, p += 4) {
            // Integer BT.601 limited-range luma: white, 255 in each channel, gives 16 + (220 * 255
            // + 128) / 256 = 235.
            auto luma = [&](int i) {
                return uchar(
                    16 +
                    (66 * line[i * 3] + 129 * line[i * 3 + 1] + 25 * line[i * 3 + 2] + 128) / 256);
            };
            const uchar *px = line + x * 3;
            p[0] = luma(x);
            // The pair's U and V come from its even pixel alone; the odd pixel's colour is
            // dropped. For white, U and V both come out 128, since the coefficients of each sum to
            // zero.
            p[1] = uchar(128 + (-38 * px[0] - 74 * px[1] + 112 * px[2] + 128) / 256);
            p[2] = luma(x + 1);
            p[3] = uchar(128 + (112 * px[0] - 94 * px[1] - 18 * px[2] + 128) / 256);
        }
    }
    return frame;
}

std::vector<unsigned char> jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

void convertFrames(benchmark::State &state, unsigned int fourcc)
{
    OneFormatCamera device(fourcc);
    lyracam::V4l2Converter converter(device, -1);
    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = fourcc;
    format.fmt.pix.width = kWidth;
    format.fmt.pix.height = kHeight;
    // A JPEG frame has no row stride, so bytesperline is left 0 for MJPEG; YUYV rows are 3840
    // bytes.
    format.fmt.pix.bytesperline = fourcc == V4L2_PIX_FMT_YUYV ? kWidth * 2 : 0;
    format.fmt.pix.sizeimage = kWidth * kHeight * 2;
    if (!converter.isValid() || !converter.setSource(format)) {
        state.SkipWithError("converter not ready");
        return;
    }
    const QImage picture = scene();
    std::vector<unsigned char> frame =
        fourcc == V4L2_PIX_FMT_YUYV ? yuyvOf(picture) : jpegOf(picture);
    // The converter writes the finished picture here, sized by its own count of picture bytes.
    std::vector<unsigned char> out(converter.pictureBytes());
    for (auto _ : state) {
        if (!converter.convert(frame.data(), frame.size(), out.data()))
            state.SkipWithError("frame refused");
        // Together these keep the compiler from treating the converted bytes as unused and
        // dropping the work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The input size: fixed for YUYV, and for MJPEG whatever the quality-85 encoding of the scene
    // came to.
    state.counters["frame_bytes"] = double(frame.size());
    // Throughput counts the converted picture's bytes, not the frame's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_MemcpyPicture(benchmark::State &state)
{
    const size_t bytes = size_t(LYRACAM_ROW_BYTES(kWidth)) * kHeight;
    // Both vectors are written in full at construction, so their pages are already mapped before
    // the timed copies begin.
    std::vector<unsigned char> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ConvertYuyv1080p(benchmark::State &state)
{
    convertFrames(state, V4L2_PIX_FMT_YUYV);
}

void BM_ConvertMjpeg1080p(benchmark::State &state)
{
    convertFrames(state, V4L2_PIX_FMT_MJPEG);
}

} // namespace

BENCHMARK(BM_MemcpyPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertYuyv1080p)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertMjpeg1080p)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
