#pragma once

#include "backend.h"
#include "simconfig.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace lyracam {

// One opened simulated camera. Its thread renders each picture into a back buffer and swaps it in
// under the lock, so a pull copies one whole picture and never waits for rendering.
class SimStream : public Stream
{
public:
    explicit SimStream(const SimDevice &device);
    ~SimStream() override;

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
    void run();
    void notify(unsigned event);

    const SimDevice m_device;
    int m_rowBytes = 0;
    LyracamEventCallback m_callback = nullptr;
    void *m_context = nullptr;
    // Hue, saturation, brightness, contrast; written by the program, read by the thread.
    std::atomic<int> m_params[4];
    std::atomic<bool> m_gone{false};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_hasFrame = false;
    std::vector<unsigned char> m_front;
    std::vector<unsigned char> m_back;
    std::thread m_thread;
};

} // namespace lyracam
