// The simulated camera's device list: a text file whose path LYRACAM_SIM names.

#include "simconfig.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    lyracam::SimConfig::parse(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
