#pragma once

#include <cstdint>
#include <vector>

namespace lyracam {

struct SimAdjustments
{
    int hue;        // degrees, -180 to 180
    int saturation; // percent
    int brightness; // -100 to 100
    int contrast;   // percent
};

// The simulated microscope's view: stained onion-skin cells drifting slowly under the lens, with a
// few slipper-shaped swimmers crossing them, darkened towards the rim of the field. With the marker
// on, the top row is pure red whatever the adjustments, so a picture turned upside down is easy to
// spot.
class SimScene
{
public:
    SimScene(int width, int height, bool marker = false);

    // Writes the picture at `seconds` into `out`: rows of `rowBytes` bytes, red, green, blue, the
    // last row being the top of the picture. Padding bytes are left as they are.
    void render(double seconds, const SimAdjustments &adjustments, unsigned char *out,
                int rowBytes);

private:
    void buildSpecimen();
    void buildLens();
    void drawSwimmers(double seconds, int y);

    int m_width;
    int m_height;
    bool m_marker;
    float m_scale;
    int m_margin;
    int m_specimenWidth;
    int m_specimenHeight;
    std::vector<uint8_t> m_specimen; // top-down rows of m_specimenWidth * 3 bytes
    std::vector<uint8_t> m_lens;     // one brightness factor (0-255) per pixel
    std::vector<uint8_t> m_row;      // the scene row being composed

    struct Swimmer
    {
        float x, y, angle, cosA, sinA;
    };
    std::vector<Swimmer> m_swimmers;
};

} // namespace lyracam
