/*
 * Keeps the test overrides in process-wide atomics, so any thread can set or read them without a
 * lock.
 */
#include "testseam.h"

#include <atomic>

namespace lyracam {

namespace {

std::atomic<V4l2System *> g_v4l2System{nullptr};
std::atomic<bool> g_enumCountSet{false};
std::atomic<int> g_enumCount{0};

} // namespace

void TestSeam::setV4l2System(V4l2System *system)
{
    g_v4l2System.store(system);
}

V4l2System *TestSeam::v4l2System()
{
    return g_v4l2System.load();
}

void TestSeam::setEnumCount(bool set, int count)
{
    g_enumCount.store(count);
    // The count is stored before the flag, so a reader that sees the flag set also reads this
    // count.
    g_enumCountSet.store(set);
}

bool TestSeam::enumCount(int *count)
{
    if (!g_enumCountSet.load())
        return false;
    *count = g_enumCount.load();
    return true;
}

} // namespace lyracam
