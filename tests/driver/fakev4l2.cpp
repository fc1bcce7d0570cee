/*
 * Emulates a V4L2 camera stack for tests. plug writes a sysfs-like tree and a device file under
 * root() and keeps one shared State per node name in m_devices. open hands out an eventfd as the
 * descriptor and records it in m_handles, where it points at that State, so handles keep the State
 * alive after unplug. ioctl, mmap, munmap and poll then act on that State the way a capture driver
 * would. wake writes to the eventfds of a State so that the real ::poll inside poll returns. All
 * shared state sits behind m_mutex, and takeInterrupt injects EINTR failures by count.
 */
#include "fakev4l2.h"

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Opens, writes the text plus a newline, and closes in one expression; any write failure goes
// unreported.
void writeText(const fs::path &path, const std::string &text)
{
    std::ofstream(path) << text << '\n';
}

// Four lowercase hex digits with leading zeros, for example 0x46d gives "046d".
std::string hex4(uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

bool isCompressed(uint32_t fourcc)
{
    return fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG;
}

bool is420(uint32_t fourcc)
{
    return fourcc == V4L2_PIX_FMT_NV12 || fourcc == V4L2_PIX_FMT_YUV420 ||
           fourcc == V4L2_PIX_FMT_YVU420;
}

// The 4:2:0 and grey formats count one byte per pixel for their first plane, three-byte RGB and
// BGR count three, and every other format counts two.
unsigned bytesPerPixel(uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        return 3;
    case V4L2_PIX_FMT_GREY:
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
        return 1;
    default:
        return 2;
    }
}

} // namespace

// Creates the class folder and the dev folder up front, so that plug can link into them and write
// device files.
FakeV4l2::FakeV4l2()
{
    fs::create_directories(root() + "/sys/class/video4linux");
    fs::create_directories(root() + "/dev");
}

// Closes every eventfd still open, including ones the code under test never closed.
FakeV4l2::~FakeV4l2()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &entry : m_handles)
        ::close(entry.first);
}

// A USB camera gets devices/usb1/<port> with idVendor and idProduct, and its node sits under the
// interface folder "<port>:<interface>"; any other camera lives under a fixed platform folder.
void FakeV4l2::plug(const Device &device)
{
    const fs::path sys = root() + "/sys";
    fs::path deviceDir;
    if (device.usb) {
        const fs::path usbDevice = sys / "devices/usb1" / device.port;
        fs::create_directories(usbDevice);
        writeText(usbDevice / "idVendor", hex4(device.vendorId));
        writeText(usbDevice / "idProduct", hex4(device.productId));
        deviceDir = usbDevice / (device.port + ":" + device.interface);
    } else {
        deviceDir = sys / "devices/platform/fake-camera";
    }
    const fs::path nodeDir = deviceDir / "video4linux" / device.node;
    fs::create_directories(nodeDir);
    writeText(nodeDir / "name", device.card);
    writeText(nodeDir / "index", std::to_string(device.index));
    // Takes the minor number from the node name after its first five characters, so "video3" gives
    // "81:3".
    writeText(nodeDir / "dev", "81:" + device.node.substr(5));
    // Resolved from the node folder, "../.." leads back to deviceDir, two levels up past
    // video4linux.
    fs::create_symlink(fs::path("../.."), nodeDir / "device");
    fs::create_symlink(fs::relative(nodeDir, sys / "class/video4linux"),
                       sys / "class/video4linux" / device.node);

    // Controls start at their defaults, and the starting format is the first format's first size,
    // passed through setFormat so that bytesperline and sizeimage get filled in.
    auto state = std::make_shared<State>();
    state->device = device;
    for (const Control &c : device.controls)
        state->values[c.cid] = c.defaultValue;
    if (!device.formats.empty() && !device.formats.front().sizes.empty()) {
        state->format.pixelformat = device.formats.front().fourcc;
        state->format.width = device.formats.front().sizes.front().width;
        state->format.height = device.formats.front().sizes.front().height;
        setFormat(*state, state->format);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices[device.node] = state;
    }
    // The device file last, as udev makes it after the kernel has filled sysfs.
    writeText(root() + "/dev/" + device.node, "");
}

// The State is marked gone and woken under the lock, so pollers see POLLHUP and handles that are
// still open keep a State that fails every further call. After that only the node folder is
// removed, which is found through the class link; the USB folder and its id files stay. error_code
// overloads keep missing paths from throwing, and a failed canonical gives an empty path, which
// skips remove_all.
void FakeV4l2::unplug(const std::string &node)
{
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_devices.find(node);
        if (it == m_devices.end())
            return;
        state = it->second;
        m_devices.erase(it);
        state->gone = true;
        wake(*state);
    }
    const fs::path sys = root() + "/sys";
    std::error_code error;
    fs::remove(root() + "/dev/" + node, error);
    const fs::path link = sys / "class/video4linux" / node;
    const fs::path target = fs::canonical(link, error);
    fs::remove(link, error);
    if (!target.empty())
        fs::remove_all(target, error);
}

// Unknown nodes are ignored; the error then makes every later open of the node fail with it.
void FakeV4l2::setOpenError(const std::string &node, int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (auto state = m_devices.count(node) ? m_devices.at(node) : nullptr)
        state->openError = error;
}

// Frames are appended behind any that have not yet been handed out, and waiting pollers are woken
// to take them.
void FakeV4l2::queueFrames(const std::string &node, const std::vector<Frame> &frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (auto state = m_devices.count(node) ? m_devices.at(node) : nullptr) {
        state->frames.insert(state->frames.end(), frames.begin(), frames.end());
        wake(*state);
    }
}

// The endless frame is handed out whenever the queue of frames is empty, once endlessSet is true.
void FakeV4l2::setEndless(const std::string &node, const Frame &frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (auto state = m_devices.count(node) ? m_devices.at(node) : nullptr) {
        state->endless = frame;
        state->endlessSet = true;
        wake(*state);
    }
}

// Replaces any earlier count: the next `times` calls of that kind fail with EINTR.
void FakeV4l2::interrupt(Call call, int times)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interrupts[call] = times;
}

int FakeV4l2::openDescriptors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_handles.size());
}

// Several handles can share one State, so each State's buffers are counted only once.
int FakeV4l2::mappedBuffers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    std::vector<const State *> seen;
    for (const auto &entry : m_handles) {
        const State *state = entry.second.state.get();
        if (std::find(seen.begin(), seen.end(), state) != seen.end())
            continue;
        seen.push_back(state);
        for (const Buffer &b : state->buffers)
            count += b.mapped;
    }
    return count;
}

// Counts closes of unknown descriptors, unmaps that match no mapping, and mappings still held when
// their owner closed.
int FakeV4l2::faults() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_faults;
}

int FakeV4l2::framesHandedOut(const std::string &node) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto state = stateOf(node);
    return state ? state->handedOut : 0;
}

int FakeV4l2::streamOns(const std::string &node) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto state = stateOf(node);
    return state ? state->streamOns : 0;
}

int FakeV4l2::controlReads(const std::string &node) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto state = stateOf(node);
    return state ? state->controlReads : 0;
}

int FakeV4l2::pendingFrames(const std::string &node) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto state = stateOf(node);
    return state ? int(state->frames.size()) : 0;
}

v4l2_pix_format FakeV4l2::format(const std::string &node) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto state = stateOf(node);
    return state ? state->format : v4l2_pix_format{};
}

int FakeV4l2::controlValue(const std::string &node, uint32_t cid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto state = stateOf(node);
    // Gives −1 for an unknown node or control.
    return state && state->values.count(cid) ? state->values.at(cid) : -1;
}

// Works out the value a set control would take, or false to refuse it. With minimum 0, maximum 255
// and step 10: Refuse rejects 15; Core turns 14 into 10, 16 into 20, and anything from 250 up into
// 250; Uvc rounds to the nearest step but only clamps values below the minimum; Down and Up floor
// or ceil to the grid, and Up clamps again because 255 ceils to 260; Any only clamps.
bool FakeV4l2::rounded(const Control &control, int value, int *taken)
{
    // Computed wide, where the kernel's 32 bits may wrap.
    const int64_t minimum = control.minimum;
    const int64_t maximum = control.maximum;
    const int64_t step = control.step;
    int64_t v = value;
    switch (control.rounding) {
    case Rounding::Refuse:
        if (v < minimum || v > maximum || (v - minimum) % step != 0)
            return false;
        break;
    case Rounding::Core:
        if (maximum >= 0 && v >= maximum - step / 2)
            v = maximum;
        else
            v += step / 2;
        v = std::clamp(v, minimum, maximum);
        v = minimum + (v - minimum) / step * step;
        break;
    case Rounding::Uvc:
        if (v >= minimum)
            v = minimum + (v - minimum + step / 2) / step * step;
        v = std::clamp(v, minimum, maximum);
        break;
    case Rounding::Down:
    case Rounding::Up:
        v = std::clamp(v, minimum, maximum);
        v = minimum +
            ((v - minimum) + (control.rounding == Rounding::Up ? step - 1 : 0)) / step * step;
        v = std::clamp(v, minimum, maximum);
        break;
    case Rounding::Any:
        v = std::clamp(v, minimum, maximum);
        break;
    }
    *taken = int(v);
    return true;
}

// Every value taken by VIDIOC_S_CTRL for the control, in order.
std::vector<int> FakeV4l2::controlSets(const std::string &node, uint32_t cid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto state = stateOf(node);
    return state && state->sets.count(cid) ? state->sets.at(cid) : std::vector<int>();
}

// The sum of all EINTR failures still armed, across every kind of call.
int FakeV4l2::interruptsLeft() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int left = 0;
    for (const auto &entry : m_interrupts)
        left += entry.second;
    return left;
}

// Takes no lock itself; every caller already holds m_mutex.
std::shared_ptr<FakeV4l2::State> FakeV4l2::stateOf(const std::string &node) const
{
    auto it = m_devices.find(node);
    return it == m_devices.end() ? nullptr : it->second;
}

// operator[] adds a zero entry for calls never armed, which then report false.
bool FakeV4l2::takeInterrupt(Call call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int &left = m_interrupts[call];
    if (left <= 0)
        return false;
    --left;
    return true;
}

// The caller holds m_mutex. The write adds 1 to each eventfd bound to this State, which wakes a
// ::poll waiting in poll so it re-evaluates readiness.
void FakeV4l2::wake(const State &state)
{
    const uint64_t one = 1;
    for (const auto &entry : m_handles) {
        if (entry.second.state.get() == &state)
            (void)!::write(entry.first, &one, sizeof one);
    }
}

// Adjusts pix to what the device supports, as TRY_FMT and S_FMT need. An unknown fourcc falls back
// to the first format. A stepwise size clamps width and height, then rounds width down to a
// multiple of 8 and height down to an even number, so asking for 1000 x 601 up to 1920 x 1080
// gives 1000 x 600. Among discrete sizes 640x480, 1280x720 and 1920x1080, asking for 1300 x 800
// gives 1280 x 720; if none fits, the first one listed stays.
void FakeV4l2::setFormat(State &state, v4l2_pix_format &pix) const
{
    const std::vector<Format> &formats = state.device.formats;
    auto format = std::find_if(formats.begin(), formats.end(),
                               [&](const Format &f) { return f.fourcc == pix.pixelformat; });
    if (format == formats.end())
        format = formats.begin();
    pix.pixelformat = format->fourcc;
    // The nearest size that is not larger, else the smallest, as drivers do.
    Size best = format->sizes.front();
    for (const Size &s : format->sizes) {
        if (s.stepwise) {
            best.width = std::clamp(pix.width, 16u, s.width) / 8 * 8;
            best.height = std::clamp(pix.height, 16u, s.height) / 2 * 2;
            break;
        }
        if (s.width <= pix.width && s.height <= pix.height &&
            (s.width * s.height > best.width * best.height || best.width > pix.width))
            best = s;
    }
    pix.width = best.width;
    pix.height = best.height;
    pix.field = V4L2_FIELD_NONE;
    // Compressed formats report no line length and reserve two bytes per pixel for a frame.
    if (isCompressed(pix.pixelformat)) {
        pix.bytesperline = 0;
        pix.sizeimage = pix.width * pix.height * 2;
    } else {
        // For YUV420 at 640 x 481 with no padding: bytesperline 640, and sizeimage 640 × (481 +
        // 241) = 462080.
        pix.bytesperline = pix.width * bytesPerPixel(pix.pixelformat) + format->rowPadding;
        // 4:2:0 colour planes: rows half as long, half as many rounded up.
        pix.sizeimage =
            pix.bytesperline * (pix.height + (is420(pix.pixelformat) ? (pix.height + 1) / 2 : 0));
    }
    // The slack is added for compressed and raw formats alike.
    pix.sizeimage += format->sizeSlack;
    pix.colorspace = V4L2_COLORSPACE_SRGB;
}

// The interrupt is checked before the lock because takeInterrupt locks the same mutex, which is
// not recursive. The path must be deviceRoot() followed by "/" and a node name. The descriptor is
// a nonblocking eventfd that both names the handle and carries wakeups.
int FakeV4l2::open(const std::string &path, int flags)
{
    (void)flags;
    if (takeInterrupt(Call::Open)) {
        errno = EINTR;
        return -1;
    }
    const std::string prefix = deviceRoot() + "/";
    std::lock_guard<std::mutex> lock(m_mutex);
    auto state = path.rfind(prefix, 0) == 0 ? stateOf(path.substr(prefix.size())) : nullptr;
    if (!state) {
        errno = ENOENT;
        return -1;
    }
    if (state->openError) {
        errno = state->openError;
        return -1;
    }
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return -1;
    m_handles[fd] = Handle{state};
    return fd;
}

// The interrupt is taken before the lock, as in open. Even when EINTR is reported, the descriptor
// is already gone, as on Linux, so a retry fails with EBADF and counts as a fault. When the owner
// closes, its buffers are freed and streaming stops; each buffer still mapped counts as a fault.
int FakeV4l2::close(int fd)
{
    const bool interrupted = takeInterrupt(Call::Close);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_handles.find(fd);
    if (it == m_handles.end()) {
        ++m_faults;
        errno = EBADF;
        return -1;
    }
    State &state = *it->second.state;
    if (state.owner == fd) {
        for (const Buffer &b : state.buffers)
            m_faults += b.mapped; // the memory of a mapping would vanish under its user
        state.buffers.clear();
        state.doneOrder.clear();
        state.streaming = false;
        state.owner = -1;
    }
    m_handles.erase(it);
    ::close(fd);
    if (interrupted) {
        errno = EINTR;
        return -1;
    }
    return 0;
}

// Moves one frame into the first buffer the application has queued. It returns false when not
// streaming, after an error, with nothing to give, or with no buffer queued. A frame carrying
// queueError uses no buffer: it is counted as handed out, and it sets an error that stays until
// the next STREAMON or STREAMOFF. Queued frames come before the endless one, bytes beyond the
// buffer size are dropped, and doneOrder keeps the order for DQBUF.
bool FakeV4l2::fill(State &state)
{
    if (!state.streaming || state.queueError || (state.frames.empty() && !state.endlessSet))
        return false;
    if (!state.frames.empty() && state.frames.front().queueError) {
        state.queueError = state.frames.front().queueError;
        state.frames.pop_front();
        ++state.handedOut;
        return false;
    }
    auto free = std::find_if(state.buffers.begin(), state.buffers.end(),
                             [](const Buffer &b) { return b.queued; });
    if (free == state.buffers.end())
        return false;
    Frame frame = state.endless;
    if (!state.frames.empty()) {
        frame = state.frames.front();
        state.frames.pop_front();
    }
    const size_t bytes = std::min(frame.bytes.size(), free->memory.size());
    std::memcpy(free->memory.data(), frame.bytes.data(), bytes);
    free->bytesUsed = uint32_t(bytes);
    free->flags = frame.flags;
    free->queued = false;
    free->done = true;
    state.doneOrder.push_back(unsigned(free - state.buffers.begin()));
    ++state.handedOut;
    return true;
}

// The handle that owns a streaming State is readable when a buffer is already done or one can be
// filled now; any other handle only gets errors.
short FakeV4l2::readiness(State &state, int fd)
{
    if (state.gone)
        return POLLERR | POLLHUP;
    if (!state.streaming || state.owner != fd)
        return POLLERR;
    if (!state.doneOrder.empty())
        return POLLIN;
    const bool filled = fill(state);
    return state.queueError ? POLLERR : filled ? POLLIN : 0;
}

// Loops until something is ready or the time is up. Fake descriptors are answered from their
// State, while the copy `real` watches their eventfds along with any genuine descriptors. When
// something is already ready, the real poll only collects the genuine descriptors without waiting,
// or waits 2 ms when the only readiness comes from the endless frame. Afterwards the eventfd
// counters are drained, so the next round blocks until another wake.
int FakeV4l2::poll(pollfd *fds, nfds_t count, int timeout)
{
    if (takeInterrupt(Call::Poll)) {
        errno = EINTR;
        return -1;
    }
    for (;;) {
        std::vector<pollfd> real(fds, fds + count);
        int ready = 0;
        bool endlessOnly = true;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = 0;
                auto it = m_handles.find(fds[i].fd);
                if (it == m_handles.end())
                    continue;
                State &state = *it->second.state;
                const bool queuedBefore = !state.frames.empty() || !state.doneOrder.empty();
                const short r = readiness(state, fds[i].fd);
                fds[i].revents = r & (fds[i].events | POLLERR | POLLHUP | POLLNVAL);
                ready += fds[i].revents != 0;
                // Stays true only while every descriptor reports at most POLLIN and none had
                // queued frames or done buffers before this round.
                endlessOnly = endlessOnly && !(r & ~POLLIN) && !queuedBefore;
                real[i].events = POLLIN; // its eventfd says that something changed
            }
        }
        // Endless frames come at a pace, so a stream does not spin; the wait ends early when
        // anything else (a stop request) is ready.
        const int wait = ready ? (endlessOnly ? 2 : 0) : timeout;
        const int result = ::poll(real.data(), count, wait);
        if (result < 0)
            return result;
        int total = 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (nfds_t i = 0; i < count; ++i) {
            if (m_handles.count(fds[i].fd)) {
                if (real[i].revents & POLLIN) {
                    uint64_t value;
                    (void)!::read(fds[i].fd, &value, sizeof value);
                }
            } else {
                fds[i].revents = real[i].revents;
            }
            total += fds[i].revents != 0;
        }
        // A wait for nothing but real descriptors ends when its time is up.
        if (total > 0 || timeout == 0 || (result == 0 && !ready && timeout > 0))
            return total;
    }
}

// The offset picks the buffer in steps of 0x100000, matching what QUERYBUF hands out, so 0x200000
// maps buffer 2; the length must equal that buffer's size exactly.
void *FakeV4l2::mmap(size_t length, int fd, off_t offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_handles.find(fd);
    if (it == m_handles.end()) {
        errno = EBADF;
        return MAP_FAILED;
    }
    State &state = *it->second.state;
    const size_t index = size_t(offset) / 0x100000;
    if (state.gone || index >= state.buffers.size() || size_t(offset) % 0x100000 != 0 ||
        length != state.buffers[index].memory.size()) {
        errno = state.gone ? ENODEV : EINVAL;
        return MAP_FAILED;
    }
    state.buffers[index].mapped = true;
    return state.buffers[index].memory.data();
}

// Only buffers reachable through an open handle can be found; anything else counts as a fault and
// fails with EINVAL.
int FakeV4l2::munmap(void *address, size_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &entry : m_handles) {
        for (Buffer &b : entry.second.state->buffers) {
            if (b.mapped && b.memory.data() == address && b.memory.size() == length) {
                b.mapped = false;
                return 0;
            }
        }
    }
    ++m_faults;
    errno = EINVAL;
    return -1;
}

// holder keeps the State alive for the whole call. The calls each case checks for also run in the
// order a capture client uses: formats, REQBUFS, QUERYBUF and mmap, QBUF, STREAMON, then poll and
// DQBUF.
int FakeV4l2::ioctl(int fd, unsigned long request, void *arg)
{
    if (takeInterrupt(Call::Ioctl)) {
        errno = EINTR;
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_handles.find(fd);
    if (it == m_handles.end()) {
        errno = EBADF;
        return -1;
    }
    std::shared_ptr<State> holder = it->second.state;
    State &state = *holder;
    if (state.gone) {
        errno = ENODEV;
        return -1;
    }
    const Device &device = state.device;
    auto fail = [](int error) {
        errno = error;
        return -1;
    };

    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto *cap = static_cast<v4l2_capability *>(arg);
        *cap = {};
        std::strncpy(reinterpret_cast<char *>(cap->driver), "uvcvideo", sizeof cap->driver);
        std::memcpy(cap->card, device.card.data(), std::min(device.card.size(), sizeof cap->card));
        std::strncpy(reinterpret_cast<char *>(cap->bus_info), "usb-fake", sizeof cap->bus_info);
        // The node reports video capture or metadata capture, while the combined capabilities list
        // both, as a device with a capture node and a metadata node does.
        cap->device_caps =
            (device.capture ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE) | V4L2_CAP_STREAMING;
        cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING |
                            V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto *desc = static_cast<v4l2_fmtdesc *>(arg);
        // Metadata nodes and indices past the list give EINVAL, which ends an enumeration.
        if (!device.capture || desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE ||
            desc->index >= device.formats.size())
            return fail(EINVAL);
        const uint32_t fourcc = device.formats[desc->index].fourcc;
        desc->pixelformat = fourcc;
        desc->flags = isCompressed(fourcc) ? V4L2_FMT_FLAG_COMPRESSED : 0;
        std::snprintf(reinterpret_cast<char *>(desc->description), sizeof desc->description, "%.4s",
                      reinterpret_cast<const char *>(&fourcc));
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto *size = static_cast<v4l2_frmsizeenum *>(arg);
        auto format = std::find_if(device.formats.begin(), device.formats.end(),
                                   [&](const Format &f) { return f.fourcc == size->pixel_format; });
        // A format that does not list its sizes answers ENOTTY, while an unknown format or an
        // index past the list answers EINVAL.
        if (format != device.formats.end() && !format->listsSizes)
            return fail(ENOTTY);
        if (format == device.formats.end() || size->index >= format->sizes.size())
            return fail(EINVAL);
        const Size &s = format->sizes[size->index];
        if (s.stepwise) {
            if (size->index > 0)
                return fail(EINVAL);
            size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            // The steps of 8 for width and 2 for height, with a minimum of 16, match the rounding
            // in setFormat.
            size->stepwise = {16, s.width, 8, 16, s.height, 2};
        } else {
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete = {s.width, s.height};
        }
        return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        auto *format = static_cast<v4l2_format *>(arg);
        if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || device.formats.empty())
            return fail(EINVAL);
        // G_FMT reports the stored format, TRY_FMT only adjusts the caller's copy, and S_FMT also
        // stores it but is refused while buffers exist.
        if (request == VIDIOC_G_FMT) {
            format->fmt.pix = state.format;
            return 0;
        }
        if (request == VIDIOC_S_FMT && !state.buffers.empty())
            return fail(EBUSY);
        setFormat(state, format->fmt.pix);
        if (request == VIDIOC_S_FMT)
            state.format = format->fmt.pix;
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto *req = static_cast<v4l2_requestbuffers *>(arg);
        if (req->memory != V4L2_MEMORY_MMAP || req->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail(EINVAL);
        if (state.owner >= 0 && state.owner != fd)
            return fail(EBUSY);
        if (state.streaming)
            return fail(EBUSY);
        if (std::any_of(state.buffers.begin(), state.buffers.end(),
                        [](const Buffer &b) { return b.mapped; }))
            return fail(EBUSY);
        // At most 8 buffers, each sized by the current sizeimage, so asking for 10 hands back 8. A
        // count of 0 frees them and gives up ownership.
        state.buffers.assign(std::min(req->count, 8u), Buffer());
        for (Buffer &b : state.buffers)
            b.memory.assign(state.format.sizeimage, 0);
        state.doneOrder.clear();
        state.owner = req->count ? fd : -1;
        req->count = unsigned(state.buffers.size());
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        if (state.owner != fd || buffer->index >= state.buffers.size())
            return fail(EINVAL);
        Buffer &b = state.buffers[buffer->index];
        if (request == VIDIOC_QUERYBUF) {
            buffer->length = uint32_t(b.memory.size());
            buffer->m.offset = buffer->index * 0x100000;
            return 0;
        }
        // A buffer already queued, or done but not yet dequeued, cannot be queued again; queueing
        // one wakes pollers because a waiting frame may now fit.
        if (b.queued || b.done)
            return fail(EINVAL);
        b.queued = true;
        wake(state);
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        if (state.owner != fd || !state.streaming)
            return fail(EINVAL);
        // DQBUF never blocks: it returns EAGAIN when nothing can be filled, or the error that a
        // failing frame set.
        if (state.doneOrder.empty() && !fill(state))
            return fail(state.queueError ? state.queueError : EAGAIN);
        const unsigned index = state.doneOrder.front();
        state.doneOrder.pop_front();
        Buffer &b = state.buffers[index];
        b.done = false;
        buffer->index = index;
        buffer->bytesused = b.bytesUsed;
        buffer->flags = b.flags;
        buffer->length = uint32_t(b.memory.size());
        return 0;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
        if (state.owner != fd)
            return fail(EINVAL);
        // STREAMON counts every call, even a repeated one. Both calls clear an error set by a
        // frame, and STREAMOFF hands every buffer back to the application.
        state.streaming = request == VIDIOC_STREAMON;
        state.streamOns += state.streaming;
        state.queueError = 0;
        if (!state.streaming) {
            for (Buffer &b : state.buffers)
                b.queued = b.done = false;
            state.doneOrder.clear();
        }
        wake(state);
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto *query = static_cast<v4l2_queryctrl *>(arg);
        auto c = std::find_if(device.controls.begin(), device.controls.end(),
                              [&](const Control &c) { return c.cid == query->id; });
        if (c == device.controls.end())
            return fail(EINVAL);
        *query = {};
        query->id = c->cid;
        // Every control reports itself as an integer.
        query->type = V4L2_CTRL_TYPE_INTEGER;
        query->minimum = c->minimum;
        query->maximum = c->maximum;
        query->step = c->step;
        query->default_value = c->defaultValue;
        query->flags = c->flags;
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto *value = static_cast<v4l2_control *>(arg);
        auto c = std::find_if(device.controls.begin(), device.controls.end(),
                              [&](const Control &c) { return c.cid == value->id; });
        if (c == device.controls.end() || (c->flags & V4L2_CTRL_FLAG_DISABLED))
            return fail(EINVAL);
        if (request == VIDIOC_G_CTRL) {
            // A read is counted before any error, so failing reads count too. A control that reads
            // outside its range answers one past the maximum, or one below the minimum when the
            // maximum is INT_MAX and one past it would overflow.
            ++state.controlReads;
            if (c->readError)
                return fail(c->readError);
            value->value = state.values[c->cid];
            if (c->readsOutside)
                value->value = c->maximum < INT_MAX ? c->maximum + 1 : c->minimum - 1;
            return 0;
        }
        // A set records the value it takes in sets; a control that echoes leaves the caller's
        // value as it was asked, instead of the value taken.
        if (c->setError)
            return fail(c->setError);
        int taken = 0;
        if (!rounded(*c, value->value, &taken))
            return fail(c->refusal);
        // As the kernel does, the value taken is handed back.
        state.values[c->cid] = taken;
        state.sets[c->cid].push_back(taken);
        if (!c->echoesAsked)
            value->value = taken;
        return 0;
    }
    default:
        // Any request not handled above answers ENOTTY.
        return fail(ENOTTY);
    }
}
