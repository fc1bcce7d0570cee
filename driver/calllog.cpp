/*
 * Keeps one process-wide text log behind a mutex: begin() empties it and starts recording, add()
 * appends a line only while recording is on, and read() copies out a prefix of it.
 */
#include "calllog.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

namespace lyracam {

namespace {
std::atomic<bool> g_enabled{false};
std::mutex g_mutex;
std::string g_text;
} // namespace

void CallLog::begin()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_text.clear();
    g_enabled.store(true);
}

bool CallLog::enabled()
{
    return g_enabled.load(std::memory_order_relaxed);
}

void CallLog::add(const std::string &line)
{
    if (!enabled())
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_text += line;
    g_text += '\n';
}

int CallLog::read(char *buffer, int size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The length is capped at INT_MAX to fit the int result; a null buffer or a size of zero
    // copies nothing and only reports the length.
    const int length = int(std::min<size_t>(g_text.size(), INT_MAX));
    if (buffer && size > 0)
        std::memcpy(buffer, g_text.data(), size_t(std::min(size, length)));
    return length;
}

} // namespace lyracam
