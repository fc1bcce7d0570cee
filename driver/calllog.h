#pragma once

#include <string>

namespace lyracam {

// What the program asked of the driver and which events went out, kept only while a test has asked
// for it, so a long camera session does not grow it.
class CallLog
{
public:
    static void begin();
    static bool enabled();
    static void add(const std::string &line);
    static int read(char *buffer, int size);
};

} // namespace lyracam
