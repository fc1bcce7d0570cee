#pragma once

#include "v4l2system.h"

#include <QTemporaryDir>

#include <cerrno>

#include <linux/videodev2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A scripted stand-in for the machine's video devices: sysfs and /dev entries in a temporary
// folder, and device nodes that answer the video ioctls, stream from memory buffers and can be
// unplugged mid-stream. Each open node is backed by a real eventfd, so the descriptors are unique,
// poll() can wait on them beside real ones, and fstat() finds no character device.
class FakeV4l2 : public lyracam::V4l2System
{
public:
    struct Size
    {
        unsigned width = 0;
        unsigned height = 0;
        // Stepwise sizes run from 16 x 16 to width x height in steps of 8 and 2.
        bool stepwise = false;
    };
    struct Format
    {
        uint32_t fourcc = V4L2_PIX_FMT_YUYV;
        std::vector<Size> sizes;
        // Bytes the driver adds to every row of the first plane, and to the image size.
        unsigned rowPadding = 0;
        unsigned sizeSlack = 0;
        // False: VIDIOC_ENUM_FRAMESIZES is not implemented; the sizes are only those of S_FMT.
        bool listsSizes = true;
    };
    // What VIDIOC_S_CTRL makes of a value off the control's steps or outside its range.
    enum class Rounding
    {
        // Refused with ERANGE: the caller is to round.
        Refuse,
        // The kernel's control core: a value within half a step of a maximum of 0 or more becomes
        // the maximum, any other moves half a step up; then clamped and taken down to a whole
        // number of steps above the minimum, so a maximum off the steps is never reached.
        Core,
        // The UVC driver: the nearest step from the minimum, then clamped, so a maximum off the
        // steps is taken.
        Uvc,
        // Down (up) to a whole number of steps above the minimum, then clamped.
        Down,
        Up,
        // Any value within the range, the step reported but not kept to.
        Any,
    };
    struct Control
    {
        uint32_t cid = 0;
        int minimum = 0;
        int maximum = 0;
        int defaultValue = 0;
        uint32_t flags = 0;
        int step = 1;
        Rounding rounding = Rounding::Refuse;
        // VIDIOC_S_CTRL hands back the value as asked rather than the one taken.
        bool echoesAsked = false;
        // The errno with which Refuse turns a value down.
        int refusal = ERANGE;
        // VIDIOC_G_CTRL fails with this errno (0: answers).
        int readError = 0;
        // VIDIOC_S_CTRL fails with this errno whatever the value (0: as the rounding says).
        int setError = 0;
        // VIDIOC_G_CTRL answers a value outside the range rather than the one in force.
        bool readsOutside = false;
    };
    struct Frame
    {
        std::vector<uint8_t> bytes;
        uint32_t flags = 0;
        // In place of this frame the queue fails as the kernel's does: poll reports an error and
        // every dequeue fails with this errno until streaming is switched off.
        int queueError = 0;
    };
    struct Device
    {
        std::string node = "video0";
        int index = 0;
        bool capture = true; // false: a metadata node
        std::string card = "Fake Microscope";
        bool usb = true;
        uint16_t vendorId = 0x1B17;
        uint16_t productId = 0x6689;
        std::string port = "1-2";
        std::string interface = "1.0";
        std::vector<Format> formats;
        std::vector<Control> controls;
    };
    enum class Call
    {
        Open,
        Ioctl,
        Poll,
        // As on Linux, an interrupted close has released the descriptor all the same.
        Close
    };

    FakeV4l2();
    ~FakeV4l2() override;

    // The value the control takes for `value` under a rounding that takes every value; false for
    // one the control refuses.
    static bool rounded(const Control &control, int value, int *taken);

    bool isValid() const { return m_dir.isValid(); }
    std::string root() const { return m_dir.path().toStdString(); }

    // Adds the node's sysfs entries and its device file.
    void plug(const Device &device);
    // Removes them; open descriptors of the node fail with ENODEV from now on.
    void unplug(const std::string &node);
    // Opening the node fails with this errno (0: opens again).
    void setOpenError(const std::string &node, int error);
    // Frames handed out in this order, then `endless` over and over when it is set.
    void queueFrames(const std::string &node, const std::vector<Frame> &frames);
    void setEndless(const std::string &node, const Frame &frame);
    // The next `times` calls of this kind fail with EINTR.
    void interrupt(Call call, int times);

    int openDescriptors() const;
    int mappedBuffers() const;
    int faults() const; // unmaps or closes of things never handed out, buffers freed while mapped
    int framesHandedOut(const std::string &node) const;
    int streamOns(const std::string &node) const;    // successful VIDIOC_STREAMON calls
    int controlReads(const std::string &node) const; // VIDIOC_G_CTRL calls
    int pendingFrames(const std::string &node) const;
    v4l2_pix_format format(const std::string &node) const;
    int controlValue(const std::string &node, uint32_t cid) const;
    // The values the control took, one for each VIDIOC_S_CTRL that succeeded.
    std::vector<int> controlSets(const std::string &node, uint32_t cid) const;
    int interruptsLeft() const;

    int open(const std::string &path, int flags) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    void *mmap(size_t length, int fd, off_t offset) override;
    int munmap(void *address, size_t length) override;
    int poll(pollfd *fds, nfds_t count, int timeout) override;
    std::string sysfsRoot() const override { return root() + "/sys"; }
    std::string deviceRoot() const override { return root() + "/dev"; }

private:
    struct Buffer
    {
        std::vector<uint8_t> memory;
        bool mapped = false;
        bool queued = false;
        bool done = false;
        uint32_t bytesUsed = 0;
        uint32_t flags = 0;
    };
    struct State
    {
        Device device;
        bool gone = false;
        int openError = 0;
        v4l2_pix_format format = {};
        std::map<uint32_t, int> values;
        std::map<uint32_t, std::vector<int>> sets;
        std::deque<Frame> frames;
        bool endlessSet = false;
        Frame endless;
        int handedOut = 0;
        bool streaming = false;
        int queueError = 0;
        int streamOns = 0;
        int controlReads = 0;
        int owner = -1; // the descriptor that holds the buffers
        std::vector<Buffer> buffers;
        std::deque<unsigned> doneOrder;
    };
    struct Handle
    {
        std::shared_ptr<State> state;
    };

    bool takeInterrupt(Call call);
    std::shared_ptr<State> stateOf(const std::string &node) const;
    void wake(const State &state);
    bool fill(State &state);
    short readiness(State &state, int fd);
    int control(int fd, unsigned long request, void *arg);
    void setFormat(State &state, v4l2_pix_format &pix) const;

    QTemporaryDir m_dir;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<State>> m_devices;
    std::map<int, Handle> m_handles;
    int m_faults = 0;
    std::map<Call, int> m_interrupts;
};
