#pragma once

#include "lyracam.h"

#include <memory>
#include <string>
#include <vector>

namespace lyracam {

// The most pixels a picture of this driver has. The program refuses to open a picture file with
// more (its picture reader's limit, which this library cannot link), so a larger live picture could
// be frozen and saved but never opened again: the two numbers must stay the same.
constexpr long long kMaxPicturePixels = 40LL * 1024 * 1024;

// One opened device of a back end. The entry points serialise calls per handle; the stream may call
// back from its own thread between them.
class Stream
{
public:
    virtual ~Stream() = default;

    virtual int setResolution(int index) = 0;
    virtual int size(int *width, int *height) const = 0;
    virtual int start(LyracamEventCallback callback, void *context) = 0;
    virtual int pull(void *buffer, int *width, int *height) = 0;
    virtual int range(int id, int *minimum, int *maximum, int *defaultValue) const = 0;
    // Takes the value the parameter has nearest to the one asked, the same one each time it is
    // asked; param() then reports the value in force.
    virtual int setParam(int id, int value) = 0;
    virtual int param(int id, int *value) = 0;
    // Ends the stream and joins its thread; no callback runs once this returns.
    virtual void stop() = 0;
    // The device went away: pictures stop, and so does every call but stop().
    virtual void disconnect() = 0;
};

// A source of devices: real cameras through Video4Linux, or the simulated microscope.
class Backend
{
public:
    virtual ~Backend() = default;

    // Appends the devices this back end sees now.
    virtual void enumerate(std::vector<LyracamDevice> &devices) = 0;
    // Opens a device listed by enumerate(), or returns null.
    virtual std::unique_ptr<Stream> open(const std::string &id) = 0;
    // The driver's options (LYRACAM_OPTION_*) that concern this back end; LYRACAM_E_UNSUPPORTED
    // for the others.
    virtual int setOption(int option, int value)
    {
        (void)option;
        (void)value;
        return LYRACAM_E_UNSUPPORTED;
    }
    virtual int option(int option, int *value) const
    {
        (void)option;
        (void)value;
        return LYRACAM_E_UNSUPPORTED;
    }
};

} // namespace lyracam
