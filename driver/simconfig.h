#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lyracam {

// A picture parameter's values: minimum to maximum in steps from the minimum, the maximum
// included even off the steps.
struct SimRange
{
    int minimum;
    int maximum;
    int step;
    int defaultValue;
};

// One simulated camera as the simulation file lists it.
struct SimDevice
{
    uint16_t firstModelId = 0x1B17;
    uint16_t secondModelId = 0x6689;
    std::string id;
    std::string name = "Simulated Microscope";
    int width = 1280;
    int height = 960;
    int fps = 25;
    // Hue, saturation, brightness, contrast.
    bool offers[4] = {true, true, true, true};
    // Hue in degrees; saturation and contrast in percent of the original; brightness as an
    // offset.
    SimRange ranges[4] = {{-180, 180, 1, 0}, {0, 200, 1, 100}, {-100, 100, 1, 0}, {0, 200, 1, 100}};
    bool openFails = false;
    bool streamFails = false;
    bool pullFails = false;
    // A pure red top row, for tests of the picture's orientation; never in the demo.
    bool orientationMarker = false;
    bool pullSizeSet = false;
    int pullWidth = 0;
    int pullHeight = 0;
};

// What LYRACAM_SIM describes: "demo" for one microscope, or the path of a text file, one line per
// camera:
//   device id=cam1 name="Pocket Microscope" model=1B17:6689 size=640x480 fps=30
//          params=hue,contrast open-fails stream-fails pull-fails pull-size=320x240
//          orientation-marker range-hue=-180:180:1:0
// where range-<parameter>=MIN:MAX:STEP:DEFAULT gives a parameter other values, as a camera whose
// control moves in steps reports them (a range that ends before it starts, or a step below 1, is
// ignored; a default outside the range becomes its nearest end),
// and optionally a line "enum-count=N" that makes the enumeration report N whatever it wrote.
// Lines starting with '#' are comments; unknown words are ignored.
struct SimConfig
{
    std::vector<SimDevice> devices;
    bool countSet = false;
    int count = 0;

    static SimConfig fromEnvironment();
    static SimConfig parse(const std::string &text);
};

} // namespace lyracam
