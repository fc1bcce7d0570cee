/*
 * Turns the simulation's device list into enumeration records and streams, rereading the
 * configuration at every call so that enumerate() and open() see the file as it is now.
 * enumerate() also passes any enum-count override on to the test seam.
 */
#include "simbackend.h"

#include "simconfig.h"
#include "simstream.h"
#include "testseam.h"

#include <algorithm>
#include <cstring>

namespace lyracam {

void SimBackend::enumerate(std::vector<LyracamDevice> &devices)
{
    const SimConfig config = SimConfig::fromEnvironment();
    TestSeam::setEnumCount(config.countSet, config.count);
    for (const SimDevice &sim : config.devices) {
        LyracamDevice device = {};
        device.firstModelId = sim.firstModelId;
        device.secondModelId = sim.secondModelId;
        // Texts that fill their field keep no NUL, as a real driver's records may.
        std::memcpy(device.id, sim.id.data(), std::min(sim.id.size(), sizeof device.id));
        std::memcpy(device.name, sim.name.data(), std::min(sim.name.size(), sizeof device.name));
        devices.push_back(device);
    }
}

std::unique_ptr<Stream> SimBackend::open(const std::string &id)
{
    const SimConfig config = SimConfig::fromEnvironment();
    for (const SimDevice &sim : config.devices) {
        // Ids are compared after the same 64-byte cut the entry point makes, so an overlong id
        // still opens.
        if (sim.id.substr(0, sizeof(LyracamDevice::id)) != id)
            continue;
        if (sim.openFails)
            return nullptr;
        return std::make_unique<SimStream>(sim);
    }
    return nullptr;
}

} // namespace lyracam
