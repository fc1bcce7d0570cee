#pragma once

#include "backend.h"
#include "v4l2convert.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lyracam {

class V4l2System;

// One opened video capture node. At opening it settles on the largest frame size the camera offers
// within the picture limits (kMaxPicturePixels, V4l2Converter::kMaxSide) and reads the ranges of
// its four picture controls. Streaming uses memory-mapped buffers and a
// thread that waits on the device and on a wake-up handle; each frame is converted once into the
// back picture, which is then swapped in under the lock, so a pull copies one whole picture.
class V4l2Stream : public Stream
{
public:
    // Null when the node cannot be opened (missing, busy, not permitted) or offers no picture
    // this driver can convert.
    static std::unique_ptr<V4l2Stream> open(V4l2System &system, const std::string &path);
    ~V4l2Stream() override;

    int setResolution(int index) override;
    int size(int *width, int *height) const override;
    int start(LyracamEventCallback callback, void *context) override;
    int pull(void *buffer, int *width, int *height) override;
    int range(int id, int *minimum, int *maximum, int *defaultValue) const override;
    int setParam(int id, int value) override;
    int param(int id, int *value) override;
    void stop() override;
    void disconnect() override;

private:
    struct Control
    {
        unsigned int cid;
        bool offered = false;
        int minimum = 0;
        int maximum = 0;
        int defaultValue = 0;
        int step = 1;
        // What the device answered to the last value set: the kernel hands back the value in
        // force, so it need not be asked again. Unset until the program sets one.
        std::optional<int> inForce;
    };
    struct Candidate
    {
        unsigned int pixelFormat;
        unsigned int width;
        unsigned int height;
        unsigned long long area() const { return 1ull * width * height; }
    };
    struct Buffer
    {
        void *address = nullptr;
        size_t length = 0;
    };

    V4l2Stream(V4l2System &system, int fd);
    int xioctl(unsigned long request, void *arg);
    bool chooseFormat();
    Candidate largestTried(unsigned int pixelFormat);
    Candidate tried(unsigned int pixelFormat, unsigned int width, unsigned int height);
    void readControls();
    void releaseBuffers();
    int restartQueue();
    void run();
    void lose();
    void notify(unsigned event);

    V4l2System &m_system;
    const int m_fd;
    std::unique_ptr<V4l2Converter> m_converter;
    Control m_controls[4];
    std::vector<Buffer> m_buffers;
    bool m_streaming = false;
    int m_wake = -1;

    LyracamEventCallback m_callback = nullptr;
    void *m_context = nullptr;
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_stopping{false};

    std::mutex m_mutex;
    bool m_hasFrame = false;
    std::vector<unsigned char> m_front;
    std::vector<unsigned char> m_back;
    std::thread m_thread;
};

} // namespace lyracam
