#pragma once

#include "backend.h"

namespace lyracam {

// The simulated microscope, enabled by LYRACAM_SIM (see SimConfig). The setting and the file it
// names are read afresh at every enumeration and opening, so a test plugs and unplugs cameras by
// rewriting the file.
class SimBackend : public Backend
{
public:
    void enumerate(std::vector<LyracamDevice> &devices) override;
    std::unique_ptr<Stream> open(const std::string &id) override;
};

} // namespace lyracam
