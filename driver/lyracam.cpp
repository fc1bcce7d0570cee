// The exported entry points: handle bookkeeping and dispatch to the back ends.

#include "lyracam.h"

#include "backend.h"
#include "calllog.h"
#include "simbackend.h"
#include "testseam.h"
#include "v4l2backend.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

// The object behind a handle: the back end that opened it, the key it was opened with, and the
// stream, which the handle owns. Lyracam_Enum compares the key with fresh enumerations to spot an
// unplugged device.
struct LyracamCamera
{
    lyracam::Backend *backend = nullptr;
    std::string id;
    std::unique_ptr<lyracam::Stream> stream;
};

namespace {

using lyracam::CallLog;

// Guards the handle set and every call into a stream made through withStream, so Lyracam_Close
// cannot free a stream while such a call runs.
std::mutex g_handlesMutex;
// Every handle returned by Lyracam_Open and not yet closed; the entry points look a handle up here
// before using it, and one not found gives LYRACAM_E_HANDLE.
std::set<LyracamHandle> g_handles;

// Built once on first use and kept for the life of the process; the order here is the order of
// enumeration and of open attempts.
std::vector<std::unique_ptr<lyracam::Backend>> &backends()
{
    static std::vector<std::unique_ptr<lyracam::Backend>> list = [] {
        std::vector<std::unique_ptr<lyracam::Backend>> all;
        // Real cameras first: a microscope that is plugged in wins over the simulated one.
        all.push_back(std::make_unique<lyracam::V4l2Backend>());
        all.push_back(std::make_unique<lyracam::SimBackend>());
        return all;
    }();
    return list;
}

// Joins the name and the integer arguments with spaces, e.g. logCall("set_Param", {16, 40})
// records "set_Param 16 40"; nothing is built while the log is off.
void logCall(const char *name, std::initializer_list<long> args = {})
{
    if (!CallLog::enabled())
        return;
    std::string line(name);
    for (long arg : args)
        line += ' ' + std::to_string(arg);
    CallLog::add(line);
}

// Runs f on the stream of a live handle. Holding the lock keeps Lyracam_Close from freeing the
// stream underneath a call made from another thread.
template <typename F> int withStream(LyracamHandle h, F f)
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    if (!h || g_handles.count(h) == 0)
        return LYRACAM_E_HANDLE;
    return f(*h->stream);
}

// Reads a fixed-size text field that may lack a NUL: strnlen stops at the field's size, so a
// 64-byte id filled to the end yields all 64 characters.
std::string boundedText(const char *text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

} // namespace

extern "C" {

int Lyracam_set_Filter(LyracamHandle, int)
{
    logCall("set_Filter");
    return LYRACAM_E_UNSUPPORTED;
}

int Lyracam_get_Option(int option, int *value)
{
    logCall("get_Option", {option});
    if (!value)
        return LYRACAM_E_ARGUMENT;
    // Back ends are asked in order, and the first that answers LYRACAM_OK supplies the value.
    for (auto &backend : backends()) {
        if (backend->option(option, value) == LYRACAM_OK)
            return LYRACAM_OK;
    }
    return LYRACAM_E_UNSUPPORTED;
}

int Lyracam_set_Option(int option, int value)
{
    logCall("set_Option", {option, value});
    // Every back end hears of it; an option none of them knows is unsupported.
    int result = LYRACAM_E_UNSUPPORTED;
    for (auto &backend : backends()) {
        const int taken = backend->setOption(option, value);
        // The first LYRACAM_OK sticks; before it, the latest result other than unsupported wins.
        // E.g. UNSUPPORTED then OK gives OK; ARGUMENT then UNSUPPORTED gives ARGUMENT.
        if (taken != LYRACAM_E_UNSUPPORTED && result != LYRACAM_OK)
            result = taken;
    }
    return result;
}

int Lyracam_Enum(LyracamDevice *devices)
{
    logCall("Enum");
    // Enumeration runs even when devices is null, so the unplug check below still happens.
    std::vector<LyracamDevice> found;
    for (auto &backend : backends())
        backend->enumerate(found);

    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        // Any open handle whose id is no longer listed is told its device went away, even when its
        // stream is idle.
        for (LyracamHandle h : g_handles) {
            const bool present = std::any_of(found.begin(), found.end(), [&](const auto &d) {
                return boundedText(d.id, sizeof d.id) == h->id;
            });
            if (!present)
                h->stream->disconnect();
        }
    }

    // At most LYRACAM_MAX_DEVICES records go out; e.g. 20 devices found give 16.
    const int count = int(std::min<size_t>(found.size(), LYRACAM_MAX_DEVICES));
    if (devices)
        std::copy_n(found.begin(), count, devices);
    int reported = 0;
    // A count held by the test seam, which the simulation sets from its enum-count line while
    // enumerating, is returned instead, whatever records were written.
    if (lyracam::TestSeam::enumCount(&reported))
        return reported;
    // A null devices pointer reports 0, not the number found.
    return devices ? count : 0;
}

LyracamHandle Lyracam_Open(const char *id)
{
    if (!id)
        return nullptr;
    // The key is cut at the id field's 64 bytes, the same cut as in the enumeration check above.
    const std::string key = boundedText(id, sizeof(LyracamDevice::id));
    if (CallLog::enabled())
        CallLog::add("Open " + key);
    // The first back end that opens the id gets the handle, so a real camera is tried before the
    // simulation.
    for (auto &backend : backends()) {
        std::unique_ptr<lyracam::Stream> stream = backend->open(key);
        if (!stream)
            continue;
        // The handle is built before the lock is taken and becomes visible to other calls only
        // once inserted.
        auto *h = new LyracamCamera{backend.get(), key, std::move(stream)};
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        g_handles.insert(h);
        return h;
    }
    return nullptr;
}

void Lyracam_Close(LyracamHandle h)
{
    logCall("Close");
    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        // Removing the handle under the lock waits for any call running in withStream, makes every
        // later call with it fail with LYRACAM_E_HANDLE, and makes a second Close return quietly.
        if (!h || g_handles.erase(h) == 0)
            return;
    }
    // Outside the lock: the stream's callback may be waiting on the program, which may be calling
    // into another handle.
    h->stream->stop();
    // Freed only after stop() has joined the stream's thread, so no callback can still reach the
    // stream.
    delete h;
    logCall("Closed");
}

int Lyracam_get_Resolutions(LyracamHandle, int, int *, int *)
{
    // Logged so a test sees the call; no back end is asked.
    logCall("get_Resolutions");
    return LYRACAM_E_UNSUPPORTED;
}

int Lyracam_set_eSize(LyracamHandle h, int index)
{
    logCall("set_eSize", {index});
    return withStream(h, [&](lyracam::Stream &s) { return s.setResolution(index); });
}

int Lyracam_get_eSize(LyracamHandle, int *)
{
    logCall("get_eSize");
    return LYRACAM_E_UNSUPPORTED;
}

int Lyracam_set_Size(LyracamHandle, int, int)
{
    logCall("set_Size");
    return LYRACAM_E_UNSUPPORTED;
}

int Lyracam_get_Size(LyracamHandle h, int *width, int *height)
{
    logCall("get_Size");
    // Pointers are checked before the handle, so a null pointer gives LYRACAM_E_ARGUMENT even with
    // a closed handle.
    if (!width || !height)
        return LYRACAM_E_ARGUMENT;
    return withStream(h, [&](lyracam::Stream &s) { return s.size(width, height); });
}

int Lyracam_Start_StreamPushMode(LyracamHandle, LyracamEventCallback, void *)
{
    logCall("Start_StreamPushMode");
    return LYRACAM_E_UNSUPPORTED;
}

int Lyracam_Start_StreamPullMode(LyracamHandle h, LyracamEventCallback callback, void *context)
{
    logCall("Start_StreamPullMode");
    // A null callback is refused before the stream sees it.
    if (!callback)
        return LYRACAM_E_ARGUMENT;
    return withStream(h, [&](lyracam::Stream &s) { return s.start(callback, context); });
}

int Lyracam_Stop_Stream(LyracamHandle)
{
    logCall("Stop_Stream");
    return LYRACAM_E_UNSUPPORTED;
}

int Lyracam_PullImage(LyracamHandle h, void *buffer, int *width, int *height)
{
    logCall("PullImage");
    if (!buffer || !width || !height)
        return LYRACAM_E_ARGUMENT;
    return withStream(h, [&](lyracam::Stream &s) { return s.pull(buffer, width, height); });
}

int Lyracam_Snap(LyracamHandle, int)
{
    logCall("Snap");
    return LYRACAM_E_UNSUPPORTED;
}

int Lyracam_range_Param(LyracamHandle h, int id, int *minimum, int *maximum, int *defaultValue)
{
    logCall("range_Param", {id});
    if (!minimum || !maximum || !defaultValue)
        return LYRACAM_E_ARGUMENT;
    return withStream(
        h, [&](lyracam::Stream &s) { return s.range(id, minimum, maximum, defaultValue); });
}

int Lyracam_get_Param(LyracamHandle h, int id, int *value)
{
    logCall("get_Param", {id});
    if (!value)
        return LYRACAM_E_ARGUMENT;
    return withStream(h, [&](lyracam::Stream &s) { return s.param(id, value); });
}

int Lyracam_set_Param(LyracamHandle h, int id, int value)
{
    logCall("set_Param", {id, value});
    return withStream(h, [&](lyracam::Stream &s) { return s.setParam(id, value); });
}

void Lyracam_Test_BeginLog(void)
{
    CallLog::begin();
}

int Lyracam_Test_ReadLog(char *buffer, int size)
{
    return CallLog::read(buffer, size);
}

void Lyracam_Test_SetV4l2System(void *system)
{
    lyracam::TestSeam::setV4l2System(static_cast<lyracam::V4l2System *>(system));
}

} // extern "C"
