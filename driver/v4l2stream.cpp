#include "v4l2stream.h"

#include "calllog.h"
#include "v4l2system.h"

#include <libv4lconvert.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>

namespace lyracam {

namespace {

constexpr unsigned int kBufferCount = 4;
// How long a camera whose queue failed rests before it is asked to stream again.
constexpr int kRetryMilliseconds = 200;

constexpr struct
{
    int id;
    unsigned int cid;
} kParams[4] = {
    {LYRACAM_PARAM_HUE, V4L2_CID_HUE},
    {LYRACAM_PARAM_SATURATION, V4L2_CID_SATURATION},
    {LYRACAM_PARAM_BRIGHTNESS, V4L2_CID_BRIGHTNESS},
    {LYRACAM_PARAM_CONTRAST, V4L2_CID_CONTRAST},
};

int paramIndex(int id)
{
    for (int i = 0; i < 4; ++i) {
        if (kParams[i].id == id)
            return i;
    }
    return -1;
}

// The largest of minimum, minimum + step, ... up to maximum that does not pass the converter's
// limit; 0 when even the minimum does.
unsigned int largestStep(unsigned int minimum, unsigned int maximum, unsigned int step)
{
    const unsigned int limit = std::min<unsigned int>(maximum, V4l2Converter::kMaxSide);
    if (minimum > limit)
        return 0;
    return step == 0 ? limit : minimum + (limit - minimum) / step * step;
}

bool withinLimits(unsigned long long width, unsigned long long height)
{
    return width <= unsigned(V4l2Converter::kMaxSide) &&
           height <= unsigned(V4l2Converter::kMaxSide) &&
           width * height <= (unsigned long long)kMaxPicturePixels;
}

// How much both sides of a picture of this size shrink to hold no more pixels than the limit.
double shrinkToLimit(unsigned long long width, unsigned long long height)
{
    return std::sqrt(double(kMaxPicturePixels) / double(width * height));
}

// The largest size of a stepwise range within the limits, in the proportions of the largest size
// of the range: each side on its steps, shrunk together when the picture would hold too many
// pixels. 0 x 0 when even the smallest size does not fit.
void largestStepwise(const v4l2_frmsize_stepwise &range, unsigned int *width, unsigned int *height)
{
    unsigned int w = largestStep(range.min_width, range.max_width, range.step_width);
    unsigned int h = largestStep(range.min_height, range.max_height, range.step_height);
    if (w > 0 && h > 0 && !withinLimits(w, h)) {
        const double scale = shrinkToLimit(w, h);
        w = largestStep(range.min_width, unsigned(w * scale), range.step_width);
        h = largestStep(range.min_height, unsigned(h * scale), range.step_height);
        // Rounding may leave it a hair over; the longer side then gives up a step at a time.
        while (w > 0 && h > 0 && !withinLimits(w, h)) {
            if (w >= h)
                w = largestStep(range.min_width, w - 1, range.step_width);
            else
                h = largestStep(range.min_height, h - 1, range.step_height);
        }
    }
    const bool fits = w > 0 && h > 0;
    *width = fits ? w : 0;
    *height = fits ? h : 0;
}

// What the kernel's control core makes of a value for an integer control: a value within half a
// step of a maximum of 0 or more becomes the maximum, any other moves half a step up; then it is
// clamped to the range and taken down to a whole number of steps above the minimum (so a maximum
// that is not on a step is never reached). Computed wide, where the kernel's 32 bits may wrap.
int roundToStep(int value, int minimum, int maximum, int step)
{
    const int64_t half = step / 2;
    int64_t v = value;
    if (maximum >= 0 && v >= maximum - half)
        v = maximum;
    else
        v += half;
    v = std::clamp<int64_t>(v, minimum, maximum);
    return int(minimum + (v - minimum) / step * step);
}

} // namespace

std::unique_ptr<V4l2Stream> V4l2Stream::open(V4l2System &system, const std::string &path)
{
    const int fd =
        retryInterrupted([&] { return system.open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC); });
    if (fd < 0)
        return nullptr;

    std::unique_ptr<V4l2Stream> stream(new V4l2Stream(system, fd));
    v4l2_capability cap = {};
    if (stream->xioctl(VIDIOC_QUERYCAP, &cap) < 0)
        return nullptr;
    const unsigned int caps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return nullptr;

    stream->m_converter = std::make_unique<V4l2Converter>(system, fd);
    if (!stream->m_converter->isValid() || !stream->chooseFormat())
        return nullptr;
    stream->readControls();
    return stream;
}

V4l2Stream::V4l2Stream(V4l2System &system, int fd) : m_system(system), m_fd(fd)
{
    for (int i = 0; i < 4; ++i)
        m_controls[i].cid = kParams[i].cid;
}

V4l2Stream::~V4l2Stream()
{
    stop();
    // The converter talks to the device, so it goes before the device is closed.
    m_converter.reset();
    // Once only: Linux releases the descriptor even when close() reports EINTR, so a second call
    // could close one that another thread has just been given.
    m_system.close(m_fd);
}

int V4l2Stream::xioctl(unsigned long request, void *arg)
{
    return retryInterrupted([&] { return m_system.ioctl(m_fd, request, arg); });
}

// The largest picture the camera offers, in a format the converter reads. Where two formats offer
// that size, libv4lconvert's own ranking (which knows what the USB link can carry) decides.
bool V4l2Stream::chooseFormat()
{
    std::vector<Candidate> candidates;
    for (unsigned int i = 0;; ++i) {
        v4l2_fmtdesc desc = {};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(VIDIOC_ENUM_FMT, &desc) < 0 || i > 64)
            break;
        if ((desc.flags & V4L2_FMT_FLAG_EMULATED) ||
            !V4l2Converter::isConvertible(desc.pixelformat))
            continue;
        Candidate best{desc.pixelformat, 0, 0};
        for (unsigned int j = 0; j < 1024; ++j) {
            v4l2_frmsizeenum size = {};
            size.index = j;
            size.pixel_format = desc.pixelformat;
            if (xioctl(VIDIOC_ENUM_FRAMESIZES, &size) < 0)
                break;
            Candidate c = best;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                // A size the converter would refuse, or a picture the program could not open
                // once saved, must not win over those that fit.
                const bool fits = withinLimits(size.discrete.width, size.discrete.height);
                c.width = fits ? size.discrete.width : 0;
                c.height = fits ? size.discrete.height : 0;
            } else {
                // Continuous and stepwise ranges may reach far beyond what is handed on; the
                // largest size on the steps within the limits is asked for.
                largestStepwise(size.stepwise, &c.width, &c.height);
            }
            if (c.area() > best.area())
                best = c;
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
        if (best.area() == 0)
            best = largestTried(desc.pixelformat);
        if (best.area() > 0)
            candidates.push_back(best);
    }
    if (candidates.empty())
        return false;

    unsigned long long largest = 0;
    for (const Candidate &c : candidates)
        largest = std::max(largest, c.area());
    std::vector<Candidate> tied;
    for (const Candidate &c : candidates) {
        if (c.area() == largest)
            tied.push_back(c);
    }
    Candidate chosen = tied.front();
    if (tied.size() > 1) {
        v4l2_format wanted = {};
        v4l2_format source = {};
        wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        wanted.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
        wanted.fmt.pix.width = chosen.width;
        wanted.fmt.pix.height = chosen.height;
        if (v4lconvert_try_format(m_converter->data(), &wanted, &source) == 0) {
            for (const Candidate &c : tied) {
                if (c.pixelFormat == source.fmt.pix.pixelformat)
                    chosen = c;
            }
        }
    }

    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = chosen.pixelFormat;
    format.fmt.pix.width = chosen.width;
    format.fmt.pix.height = chosen.height;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(VIDIOC_S_FMT, &format) < 0)
        return false;
    return m_converter->setSource(format);
}

// For drivers that do not list their sizes: the one they make of the largest request. A size with
// too many pixels is asked for again shrunk to the limit in its own proportions, as drivers answer
// with the nearest size they have that is not larger.
V4l2Stream::Candidate V4l2Stream::largestTried(unsigned int pixelFormat)
{
    Candidate c = tried(pixelFormat, V4l2Converter::kMaxSide, V4l2Converter::kMaxSide);
    if (c.area() > (unsigned long long)kMaxPicturePixels) {
        const double scale = shrinkToLimit(c.width, c.height);
        c = tried(pixelFormat, unsigned(c.width * scale), unsigned(c.height * scale));
    }
    if (!withinLimits(c.width, c.height))
        return {pixelFormat, 0, 0};
    return c;
}

// The size the driver makes of a request, without setting it; 0 x 0 when it refuses or would
// give another format.
V4l2Stream::Candidate V4l2Stream::tried(unsigned int pixelFormat, unsigned int width,
                                        unsigned int height)
{
    v4l2_format format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.width = width;
    format.fmt.pix.height = height;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    if (xioctl(VIDIOC_TRY_FMT, &format) < 0 || format.fmt.pix.pixelformat != pixelFormat)
        return {pixelFormat, 0, 0};
    return {pixelFormat, format.fmt.pix.width, format.fmt.pix.height};
}

void V4l2Stream::readControls()
{
    for (Control &control : m_controls) {
        v4l2_queryctrl query = {};
        query.id = control.cid;
        control.offered = xioctl(VIDIOC_QUERYCTRL, &query) == 0 && query.id == control.cid &&
                          !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) &&
                          query.minimum <= query.maximum;
        if (!control.offered)
            continue;
        control.minimum = query.minimum;
        control.maximum = query.maximum;
        control.defaultValue = std::clamp(query.default_value, query.minimum, query.maximum);
        // The kernel refuses integer controls without a step; a driver of its own may report none.
        control.step = query.step > 0 ? query.step : 1;
    }
}

int V4l2Stream::setResolution(int index)
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    if (index != 0)
        return LYRACAM_E_ARGUMENT;
    // The size was settled at opening and stays while the stream runs.
    return m_streaming ? LYRACAM_E_STATE : LYRACAM_OK;
}

int V4l2Stream::size(int *width, int *height) const
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    *width = m_converter->width();
    *height = m_converter->height();
    return LYRACAM_OK;
}

int V4l2Stream::start(LyracamEventCallback callback, void *context)
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    if (m_streaming)
        return LYRACAM_E_STATE;
    m_stopping = false;

    v4l2_requestbuffers request = {};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(VIDIOC_REQBUFS, &request) < 0 || request.count == 0)
        return LYRACAM_E_DEVICE;
    m_buffers.assign(request.count, Buffer());
    m_streaming = true; // from here on stop() undoes what was set up

    bool ok = true;
    for (unsigned int i = 0; ok && i < request.count; ++i) {
        v4l2_buffer buffer = {};
        buffer.index = i;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        ok = xioctl(VIDIOC_QUERYBUF, &buffer) == 0 && buffer.length > 0;
        if (ok) {
            void *address = m_system.mmap(buffer.length, m_fd, off_t(buffer.m.offset));
            ok = address != MAP_FAILED;
            if (ok)
                m_buffers[i] = {address, buffer.length};
        }
        ok = ok && xioctl(VIDIOC_QBUF, &buffer) == 0;
    }
    if (ok) {
        try {
            m_front.assign(m_converter->pictureBytes(), 0);
            m_back.assign(m_front.size(), 0);
        } catch (const std::bad_alloc &) {
            ok = false;
        }
    }
    if (ok) {
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ok = m_wake >= 0 && xioctl(VIDIOC_STREAMON, &type) == 0;
    }
    if (ok) {
        m_callback = callback;
        m_context = context;
        try {
            m_thread = std::thread(&V4l2Stream::run, this);
        } catch (const std::system_error &) {
            ok = false;
        }
    }
    if (!ok) {
        stop();
        return LYRACAM_E_DEVICE;
    }
    return LYRACAM_OK;
}

int V4l2Stream::pull(void *buffer, int *width, int *height)
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_hasFrame)
            return LYRACAM_E_STATE;
        std::memcpy(buffer, m_front.data(), m_front.size());
    }
    *width = m_converter->width();
    *height = m_converter->height();
    return LYRACAM_OK;
}

int V4l2Stream::range(int id, int *minimum, int *maximum, int *defaultValue) const
{
    const int i = paramIndex(id);
    if (i < 0 || !m_controls[i].offered)
        return LYRACAM_E_UNSUPPORTED;
    *minimum = m_controls[i].minimum;
    *maximum = m_controls[i].maximum;
    *defaultValue = m_controls[i].defaultValue;
    return LYRACAM_OK;
}

int V4l2Stream::setParam(int id, int value)
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    // Parameter 1 is the colour order of pulled pictures; red, green, blue (1) is the only one.
    if (id == LYRACAM_PARAM_MODE)
        return value == 1 ? LYRACAM_OK : LYRACAM_E_ARGUMENT;
    const int i = paramIndex(id);
    if (i < 0 || !m_controls[i].offered)
        return LYRACAM_E_UNSUPPORTED;
    Control &c = m_controls[i];
    // The device is asked for the value itself, kept within the range: it rounds in its own way,
    // and the UVC driver takes a maximum that is not on a step. Only a device that refuses values
    // off its steps gets the step this driver makes of it.
    v4l2_control control = {};
    control.id = c.cid;
    const int asked = std::clamp(value, c.minimum, c.maximum);
    control.value = asked;
    bool set = xioctl(VIDIOC_S_CTRL, &control) == 0;
    if (!set && (errno == ERANGE || errno == EINVAL)) {
        const int rounded = roundToStep(value, c.minimum, c.maximum, c.step);
        if (rounded != asked) {
            control.value = rounded;
            set = xioctl(VIDIOC_S_CTRL, &control) == 0;
        }
    }
    if (!set) {
        c.inForce.reset();
        return LYRACAM_E_DEVICE;
    }
    // The set hands back what the driver made of the value, which is not always what the device
    // works with; the device has the last word, unless it names a value it cannot have taken.
    v4l2_control current = {};
    current.id = c.cid;
    const bool read = xioctl(VIDIOC_G_CTRL, &current) == 0 && current.value >= c.minimum &&
                      current.value <= c.maximum;
    c.inForce = std::clamp(read ? current.value : control.value, c.minimum, c.maximum);
    return LYRACAM_OK;
}

int V4l2Stream::param(int id, int *value)
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    if (id == LYRACAM_PARAM_MODE) {
        *value = 1;
        return LYRACAM_OK;
    }
    const int i = paramIndex(id);
    if (i < 0 || !m_controls[i].offered)
        return LYRACAM_E_UNSUPPORTED;
    // The program reads the value back after every value it sets: the device was asked then.
    if (m_controls[i].inForce) {
        *value = *m_controls[i].inForce;
        return LYRACAM_OK;
    }
    v4l2_control control = {};
    control.id = m_controls[i].cid;
    if (xioctl(VIDIOC_G_CTRL, &control) < 0 || control.value < m_controls[i].minimum ||
        control.value > m_controls[i].maximum)
        return LYRACAM_E_DEVICE;
    *value = control.value;
    return LYRACAM_OK;
}

void V4l2Stream::stop()
{
    m_stopping = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        retryInterrupted([&] { return write(m_wake, &one, sizeof one); });
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(VIDIOC_STREAMOFF, &type); // fails harmlessly on a device that has gone
        releaseBuffers();
        m_streaming = false;
    }
    if (m_wake >= 0) {
        ::close(m_wake);
        m_wake = -1;
    }
}

void V4l2Stream::releaseBuffers()
{
    for (const Buffer &buffer : m_buffers) {
        if (buffer.address)
            m_system.munmap(buffer.address, buffer.length);
    }
    m_buffers.clear();
    v4l2_requestbuffers request = {};
    request.count = 0;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    xioctl(VIDIOC_REQBUFS, &request);
}

void V4l2Stream::disconnect()
{
    m_gone = true;
    if (m_wake >= 0) {
        const uint64_t one = 1;
        retryInterrupted([&] { return write(m_wake, &one, sizeof one); });
    }
}

void V4l2Stream::notify(unsigned event)
{
    if (CallLog::enabled())
        CallLog::add("event " + std::to_string(event));
    m_callback(event, 0, 0, m_context);
}

// Puts every buffer back and streams again. A queue the driver marked as failed (a transfer
// error, a stalled endpoint) stays failed until streaming is switched off, so this is how a camera
// that is still plugged in comes back after an error. Returns 0 or the errno of the failing call.
int V4l2Stream::restartQueue()
{
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(VIDIOC_STREAMOFF, &type) < 0)
        return errno;
    for (unsigned int i = 0; i < m_buffers.size(); ++i) {
        v4l2_buffer buffer = {};
        buffer.index = i;
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (xioctl(VIDIOC_QBUF, &buffer) < 0)
            return errno;
    }
    return xioctl(VIDIOC_STREAMON, &type) < 0 ? errno : 0;
}

void V4l2Stream::run()
{
    // Set when the device reported an error on its queue but is still there: the queue is
    // started again after a pause, so a failing camera cannot keep this thread spinning.
    bool failed = false;
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // While failed only the wake-up handle is watched: the device's own would report the
        // error at once, again and again, until the queue is restarted.
        const int ready = retryInterrupted([&] {
            return failed ? m_system.poll(&fds[1], 1, kRetryMilliseconds)
                          : m_system.poll(fds, 2, -1);
        });
        if (m_stopping)
            return;
        if (ready < 0 || m_gone) {
            lose();
            return;
        }
        if (failed) {
            if (ready > 0)
                continue;
            const int error = restartQueue();
            if (error == ENODEV) {
                lose();
                return;
            }
            failed = error != 0;
            continue;
        }
        // A hang-up is the kernel's word for a device that was unregistered; an error alone is
        // its queue's, which the next dequeue names.
        if (fds[0].revents & (POLLHUP | POLLNVAL)) {
            lose();
            return;
        }
        if (!(fds[0].revents & (POLLIN | POLLERR)))
            continue;
        v4l2_buffer buffer = {};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (xioctl(VIDIOC_DQBUF, &buffer) < 0) {
            if (errno == ENODEV) {
                lose();
                return;
            }
            // Nothing to take while the queue reports an error would only spin this thread.
            failed = errno != EAGAIN || (fds[0].revents & POLLERR);
            continue;
        }

        // A frame the camera marked as damaged, or one the decoder refuses, is dropped.
        bool good = buffer.index < m_buffers.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR);
        if (good) {
            const Buffer &mapped = m_buffers[buffer.index];
            const size_t bytes = std::min<size_t>(buffer.bytesused, mapped.length);
            good = m_converter->convert(static_cast<unsigned char *>(mapped.address), bytes,
                                        m_back.data());
        }
        const int requeueError = xioctl(VIDIOC_QBUF, &buffer) == 0 ? 0 : errno;
        if (good && !m_stopping && !m_gone) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                std::swap(m_front, m_back);
                m_hasFrame = true;
            }
            notify(LYRACAM_EVENT_IMAGE);
        }
        if (requeueError == ENODEV) {
            lose();
            return;
        }
        // A buffer the driver would not take back is missing from the queue until it restarts.
        failed = requeueError != 0;
    }
}

// Unplugged: no picture is handed on from now on, and the program hears of it once. The handle
// stays until the program closes it.
void V4l2Stream::lose()
{
    m_gone = true;
    notify(LYRACAM_EVENT_GONE);
}

} // namespace lyracam
