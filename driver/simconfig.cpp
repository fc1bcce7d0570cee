/*
 * Reads the LYRACAM_SIM setting and turns it into simulated devices. "demo" gives one fixed
 * microscope; any other value is taken as a path, and its text is split into lines, each line into
 * key or key=value words. Lines headed by device or enum-count fill the configuration, and other
 * words are ignored. Numbers saturate into int, so a malformed file gives odd or default devices
 * rather than an error.
 */
#include "simconfig.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lyracam {

namespace {

// The whole of the simulation file, read only when it is a regular file at the moment it is
// opened: devices are counted on the program's own thread, and a FIFO or a device put in the
// file's place would hold the open or the read until someone wrote to it.
bool readRegularFile(const char *path, std::string &text)
{
    // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer; O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    // The type is checked on the opened descriptor rather than the path, so the file checked is
    // the file read.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[4096];
    // A read interrupted by a signal is retried; any other error fails the whole file, which then
    // gives an empty configuration.
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, size_t(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    ::close(fd);
    return ok;
}

struct Token
{
    std::string key;
    std::string value;
};

// Splits on spaces, tabs and carriage returns; a value in double quotes keeps its spaces, and an
// unclosed quote runs to the line's end. E.g. name="Pocket Microscope" fps=30 gives {name, Pocket
// Microscope} and {fps, 30}.
std::vector<Token> tokenize(const std::string &line)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        Token token;
        while (i < line.size() && line[i] != '=' && line[i] != ' ' && line[i] != '\t' &&
               line[i] != '\r')
            token.key += line[i++];
        // A word with no '=', such as open-fails, keeps an empty value.
        if (i < line.size() && line[i] == '=') {
            ++i;
            if (i < line.size() && line[i] == '"') {
                const size_t end = line.find('"', i + 1);
                const size_t stop = end == std::string::npos ? line.size() : end;
                token.value = line.substr(i + 1, stop - i - 1);
                i = stop + 1;
            } else {
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                    token.value += line[i++];
            }
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Parses like strtoll, so trailing text is ignored and text without digits gives 0, then clamps
// into int: "99999999999" becomes INT_MAX.
int toInt(const std::string &text, int base = 10)
{
    const long long value = std::strtoll(text.c_str(), nullptr, base);
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// "WxH", where either may be negative or absurd: the simulation passes on whatever it is told.
void parseSize(const std::string &text, int *width, int *height)
{
    // "640x480" gives 640 and 480; with no 'x' the whole text is the width and the height is 0.
    const size_t x = text.find('x', 1);
    *width = toInt(text.substr(0, x));
    *height = x == std::string::npos ? 0 : toInt(text.substr(x + 1));
}

SimDevice parseDevice(const std::vector<Token> &tokens, int index)
{
    SimDevice device;
    // A device without id= is called sim-0, sim-1 and so on by its place among the device lines.
    device.id = "sim-" + std::to_string(index);
    for (const Token &t : tokens) {
        if (t.key == "id") {
            device.id = t.value;
        } else if (t.key == "name") {
            device.name = t.value;
        } else if (t.key == "model") {
            const size_t colon = t.value.find(':');
            // Model ids are hexadecimal and cut to 16 bits: "1B17:6689" gives 0x1B17 and 0x6689,
            // and a value with no colon leaves the second at 0.
            device.firstModelId = uint16_t(toInt(t.value.substr(0, colon), 16));
            device.secondModelId =
                colon == std::string::npos ? 0 : uint16_t(toInt(t.value.substr(colon + 1), 16));
        } else if (t.key == "size") {
            parseSize(t.value, &device.width, &device.height);
        } else if (t.key == "fps") {
            // fps is kept within 1 to 1000.
            device.fps = std::clamp(toInt(t.value), 1, 1000);
        } else if (t.key == "params") {
            const char *names[4] = {"hue", "saturation", "brightness", "contrast"};
            for (int i = 0; i < 4; ++i)
                device.offers[i] = ("," + t.value + ",").find(std::string(",") + names[i] + ",") !=
                                   std::string::npos;
        } else if (t.key.rfind("range-", 0) == 0) {
            const char *names[4] = {"hue", "saturation", "brightness", "contrast"};
            std::vector<int> fields;
            for (size_t start = 0;;) {
                const size_t colon = t.value.find(':', start);
                // Fields are split at every colon, and an empty field reads as 0; only exactly
                // four fields are used below.
                fields.push_back(toInt(t.value.substr(start, colon - start)));
                if (colon == std::string::npos)
                    break;
                start = colon + 1;
            }
            // A default outside the range is kept within it, as the video back end keeps one a
            // device reports: the program sends the default as it is.
            for (int i = 0; i < 4; ++i) {
                // A range counts only under its own parameter's key, with minimum no greater than
                // maximum and a step of at least 1. E.g. range-hue=10:0:1:5 is dropped and the
                // default hue range stays, while range-contrast=0:50:5:80 stores a default of 50.
                if (t.key == std::string("range-") + names[i] && fields.size() == 4 &&
                    fields[0] <= fields[1] && fields[2] >= 1)
                    device.ranges[i] = {fields[0], fields[1], fields[2],
                                        std::clamp(fields[3], fields[0], fields[1])};
            }
        } else if (t.key == "open-fails") {
            device.openFails = true;
        } else if (t.key == "stream-fails") {
            device.streamFails = true;
        } else if (t.key == "orientation-marker") {
            device.orientationMarker = true;
        } else if (t.key == "pull-fails") {
            device.pullFails = true;
        } else if (t.key == "pull-size") {
            device.pullSizeSet = true;
            parseSize(t.value, &device.pullWidth, &device.pullHeight);
        }
    }
    return device;
}

} // namespace

SimConfig SimConfig::fromEnvironment()
{
    const char *setting = std::getenv("LYRACAM_SIM");
    // Unset or empty means no simulated devices.
    if (!setting || !*setting)
        return SimConfig();
    if (std::string(setting) == "demo") {
        SimConfig config;
        SimDevice demo;
        demo.id = "sim-demo";
        demo.name = "Demo Microscope";
        config.devices.push_back(demo);
        return config;
    }
    std::string text;
    // A path that cannot be read, or is not a regular file, also gives none.
    if (!readRegularFile(setting, text))
        return SimConfig();
    return parse(text);
}

SimConfig SimConfig::parse(const std::string &text)
{
    SimConfig config;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<Token> tokens = tokenize(line);
        // Lines whose first word starts with '#' are skipped, and so are lines headed by any word
        // other than device or enum-count.
        if (tokens.empty() || tokens.front().key.rfind('#', 0) == 0)
            continue;
        if (tokens.front().key == "device") {
            config.devices.push_back(parseDevice(tokens, int(config.devices.size())));
        } else if (tokens.front().key == "enum-count") {
            config.countSet = true;
            // Only the first word's value counts: enum-count=3 sets 3, and a bare enum-count sets
            // 0 but still overrides.
            config.count = toInt(tokens.front().value);
        }
    }
    return config;
}

} // namespace lyracam
