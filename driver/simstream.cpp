/*
 * Simulates an opened camera. start checks the device size, allocates two picture buffers and runs
 * run on a thread. That thread renders each frame into the back buffer outside the lock, swaps it
 * to the front under m_mutex and raises an image event. pull copies the front buffer under the
 * same lock, so it only ever sees whole pictures. Parameters are atomics kept on their ranges'
 * steps. stop and disconnect set flags under the mutex and wake the thread through m_wake; after
 * disconnect the thread reports the device gone once and then waits for stop.
 */
#include "simstream.h"

#include "calllog.h"
#include "simscene.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>

namespace lyracam {

namespace {

constexpr int kParamIds[4] = {LYRACAM_PARAM_HUE, LYRACAM_PARAM_SATURATION, LYRACAM_PARAM_BRIGHTNESS,
                              LYRACAM_PARAM_CONTRAST};

int paramIndex(int id)
{
    for (int i = 0; i < 4; ++i) {
        if (kParamIds[i] == id)
            return i;
    }
    return -1;
}

// As the UVC driver takes a value: the nearest step from the minimum, then clamped, so a maximum
// off the steps is taken when it is the nearest. Computed wide.
int nearestValue(const SimRange &range, int value)
{
    const int64_t minimum = range.minimum;
    int64_t v = std::clamp<int64_t>(value, minimum, range.maximum);
    // Rounds half a step up, then clamps. For example, with minimum 0, maximum 10 and step 4, a
    // value of 10 gives (10 + 2) / 4 * 4 = 12, which clamps to the maximum 10, while 9 gives 11 /
    // 4 * 4 = 8.
    v = minimum + (v - minimum + range.step / 2) / range.step * range.step;
    return int(std::clamp<int64_t>(v, minimum, range.maximum));
}

// Larger sides than this are refused rather than rendered.
constexpr int kMaxSide = 8192;

} // namespace

SimStream::SimStream(const SimDevice &device) : m_device(device)
{
    // Defaults go through nearestValue too, so param reports a value on the steps even when the
    // device's default lies off them.
    for (int i = 0; i < 4; ++i)
        m_params[i].store(nearestValue(m_device.ranges[i], m_device.ranges[i].defaultValue));
}

SimStream::~SimStream()
{
    // The thread writes m_front, m_back and m_hasFrame, so it must be joined before those members
    // are destroyed.
    stop();
}

int SimStream::setResolution(int index)
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    // The simulated camera offers a single resolution, at index 0.
    return index == 0 ? LYRACAM_OK : LYRACAM_E_ARGUMENT;
}

int SimStream::size(int *width, int *height) const
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    *width = m_device.width;
    *height = m_device.height;
    return LYRACAM_OK;
}

int SimStream::start(LyracamEventCallback callback, void *context)
{
    if (m_gone || m_device.streamFails)
        return LYRACAM_E_DEVICE;
    if (m_thread.joinable())
        return LYRACAM_E_STATE;
    const int w = m_device.width;
    const int h = m_device.height;
    // Each side is checked on its own before the product is formed in long long, so the product
    // cannot overflow.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || (long long)w * h > kMaxPicturePixels)
        return LYRACAM_E_DEVICE;

    m_rowBytes = LYRACAM_ROW_BYTES(w);
    try {
        // Both buffers start zeroed because render leaves row padding untouched; padding in every
        // pulled picture therefore stays zero.
        m_front.assign(size_t(m_rowBytes) * size_t(h), 0);
        m_back.assign(m_front.size(), 0);
        m_callback = callback;
        m_context = context;
        // The callback and context are stored before the thread exists, so run never reads them
        // unset. A failed allocation (bad_alloc) or a thread that cannot be created (system_error)
        // is reported as a device error.
        m_thread = std::thread(&SimStream::run, this);
    } catch (const std::bad_alloc &) {
        return LYRACAM_E_DEVICE;
    } catch (const std::system_error &) {
        return LYRACAM_E_DEVICE;
    }
    return LYRACAM_OK;
}

int SimStream::pull(void *buffer, int *width, int *height)
{
    if (m_gone || m_device.pullFails)
        return LYRACAM_E_DEVICE;
    int w = m_device.width;
    int h = m_device.height;
    // Before start, m_rowBytes is 0 and m_hasFrame is false, so an early pull returns E_STATE
    // below without copying anything.
    size_t bytes = size_t(m_rowBytes) * size_t(h);
    if (m_device.pullSizeSet) {
        // A faulty driver: it reports another size, and writes no more than both sizes allow.
        w = m_device.pullWidth;
        h = m_device.pullHeight;
        const long long reported =
            (w > 0 && h > 0) ? (long long)LYRACAM_ROW_BYTES((long long)w) * h : 0;
        // A reported size with a non-positive side counts as 0 bytes, so nothing is copied, yet
        // that size is still returned with OK.
        bytes = std::min<size_t>(bytes, size_t(reported));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_hasFrame)
            return LYRACAM_E_STATE;
        // The copy runs under the lock, so run cannot swap the buffers partway through it.
        std::memcpy(buffer, m_front.data(), bytes);
    }
    *width = w;
    *height = h;
    return LYRACAM_OK;
}

int SimStream::range(int id, int *minimum, int *maximum, int *defaultValue) const
{
    const int i = paramIndex(id);
    if (i < 0 || !m_device.offers[i])
        return LYRACAM_E_UNSUPPORTED;
    *minimum = m_device.ranges[i].minimum;
    *maximum = m_device.ranges[i].maximum;
    *defaultValue = m_device.ranges[i].defaultValue;
    return LYRACAM_OK;
}

int SimStream::setParam(int id, int value)
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    // The mode parameter selects the stream's colour order; this driver has only one.
    if (id == LYRACAM_PARAM_MODE)
        return LYRACAM_OK;
    const int i = paramIndex(id);
    if (i < 0 || !m_device.offers[i])
        return LYRACAM_E_UNSUPPORTED;
    m_params[i].store(nearestValue(m_device.ranges[i], value));
    return LYRACAM_OK;
}

int SimStream::param(int id, int *value)
{
    if (m_gone)
        return LYRACAM_E_DEVICE;
    if (id == LYRACAM_PARAM_MODE) {
        *value = 1;
        return LYRACAM_OK;
    }
    const int i = paramIndex(id);
    if (i < 0 || !m_device.offers[i])
        return LYRACAM_E_UNSUPPORTED;
    *value = m_params[i].load();
    return LYRACAM_OK;
}

void SimStream::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set under the mutex so that the thread, checking its wait predicate under
        // the same lock, cannot miss the notify that follows.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SimStream::disconnect()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_gone is atomic, but it is also set under the mutex so the thread's timed wait cannot
        // check the predicate and then sleep through this notify.
        m_gone = true;
    }
    m_wake.notify_all();
}

void SimStream::notify(unsigned event)
{
    if (CallLog::enabled())
        CallLog::add("event " + std::to_string(event));
    m_callback(event, 0, 0, m_context);
}

void SimStream::run()
{
    using Clock = std::chrono::steady_clock;
    const int w = m_device.width;
    const int h = m_device.height;
    SimScene scene(w, h, m_device.orientationMarker);
    // The period is the frame interval in whole microseconds; at 30 frames per second it is 33333.
    const auto period = std::chrono::microseconds(1000000 / m_device.fps);
    auto next = Clock::now();
    // Scene time comes from the frame count, not the clock, so the animation advances one frame
    // step per picture even when rendering runs late.
    unsigned frame = 0;

    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_gone) {
            // The callback is called without the lock, so a callback that calls pull or stop does
            // not deadlock on m_mutex.
            lock.unlock();
            notify(LYRACAM_EVENT_GONE);
            lock.lock();
            // m_gone stays set, so no more frames are rendered; the thread only waits for stop.
            m_wake.wait(lock, [this] { return m_stopping; });
            break;
        }
        lock.unlock();
        const SimAdjustments adjustments{m_params[0].load(), m_params[1].load(), m_params[2].load(),
                                         m_params[3].load()};
        scene.render(double(frame++) / m_device.fps, adjustments, m_back.data(), m_rowBytes);
        lock.lock();
        // Checked again after rendering, so a stop that arrives during render publishes no new
        // picture.
        if (m_stopping)
            break;
        // Swapping the vectors exchanges their storage without copying; the old front becomes the
        // next back buffer and is overwritten next time round.
        std::swap(m_front, m_back);
        m_hasFrame = true;
        lock.unlock();
        notify(LYRACAM_EVENT_IMAGE);
        lock.lock();

        next += period;
        const auto now = Clock::now();
        if (next < now)
            next = now;
        m_wake.wait_until(lock, next, [this] { return m_stopping || m_gone; });
    }
}

} // namespace lyracam
