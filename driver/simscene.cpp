/*
 * Draws the simulated microscope's live picture. The constructor builds, once, a tissue specimen
 * larger than the frame by a margin on every side and a vignette mask of the frame's size.
 * render() slides a frame-sized window over the specimen and copies it a row at a time into a
 * scratch row. It paints three moving swimmers into that row, applies the colour adjustments and
 * the vignette, and writes the frame bottom-up in the driver's row layout. Swimmer positions are
 * recomputed from the time given at each call.
 */
#include "simscene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lyracam {

namespace {

constexpr float kPi = 3.14159265f;

// Mixes two integers into well-spread bits, so each cell row and column gets its own stable
// random-looking values.
uint32_t hash(int a, int b)
{
    uint32_t h = uint32_t(a) * 0x9E3779B1u ^ (uint32_t(b) + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

float unit(uint32_t h)
{
    // Maps the low 16 bits onto 0 to 1: 0 gives 0 and 0xFFFF gives 1.
    return float(h & 0xFFFF) / 65535.0f;
}

// Eases from 0 at edge0 to 1 at edge1, with 0.5 halfway.
float smoothstep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

struct Rgb
{
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Moves each channel towards the given colour by alpha/256 in integer steps; alpha 128 takes a
// channel at 100 towards 200 to 150.
void blend(uint8_t *p, int r, int g, int b, int alpha)
{
    p[0] = uint8_t(p[0] + (((r - p[0]) * alpha) >> 8));
    p[1] = uint8_t(p[1] + (((g - p[1]) * alpha) >> 8));
    p[2] = uint8_t(p[2] + (((b - p[2]) * alpha) >> 8));
}

} // namespace

// Sizes scale with the height against 480 lines, counting heights below 48 as 48. The margin of 40
// scaled lines plus one is the room the drift in render() uses. E.g. height 960 gives scale 2,
// margin 81 and a specimen 162 pixels wider and taller than the frame.
SimScene::SimScene(int width, int height, bool marker)
    : m_width(width), m_height(height), m_marker(marker), m_scale(std::max(height, 48) / 480.0f),
      m_margin(int(40 * m_scale) + 1), m_specimenWidth(width + 2 * m_margin),
      m_specimenHeight(height + 2 * m_margin), m_row(size_t(width) * 3), m_swimmers(3)
{
    buildSpecimen();
    buildLens();
}

// Lays cells out like bricks: rows of cellH, every other row shifted half a cell plus a hashed
// amount, with sine warps bending the coordinates so the walls curve. Each cell gets its own tint,
// a nucleus with a darker nucleolus at a hashed spot, and a darker wall blended in near its edges.
void SimScene::buildSpecimen()
{
    const float s = m_scale;
    const float cellW = 110 * s;
    const float cellH = 36 * s;
    const float wall = 2.2f * s;
    const Rgb cytoplasm{238, 208, 230};
    const Rgb wallColor{150, 88, 160};
    const Rgb nucleusColor{155, 92, 172};
    const Rgb nucleolusColor{104, 48, 122};

    // The cell walls waver a little, as real tissue never lies in straight lines.
    std::vector<float> rowWarp(static_cast<size_t>(m_specimenHeight));
    for (int y = 0; y < m_specimenHeight; ++y)
        rowWarp[size_t(y)] = 7 * s * std::sin(y / (31 * s));
    std::vector<float> colWarpX(static_cast<size_t>(m_specimenWidth));
    std::vector<float> colWarpY(static_cast<size_t>(m_specimenWidth));
    for (int x = 0; x < m_specimenWidth; ++x) {
        colWarpX[size_t(x)] = 3 * s * std::sin(x / (17 * s));
        colWarpY[size_t(x)] = 5 * s * std::sin(x / (43 * s));
    }

    m_specimen.resize(size_t(m_specimenWidth) * size_t(m_specimenHeight) * 3);
    uint8_t *p = m_specimen.data();
    for (int y = 0; y < m_specimenHeight; ++y) {
        for (int x = 0; x < m_specimenWidth; ++x, p += 3) {
            const float yw = y + colWarpY[size_t(x)];
            // The row comes from the warped y and the column from x shifted by that row's offset,
            // so walls in neighbouring rows do not line up.
            const int row = int(std::floor(yw / cellH));
            const float shift =
                ((row & 1) ? 0.5f * cellW : 0.0f) + unit(hash(row, 7)) * 0.25f * cellW;
            const float xs = x + rowWarp[size_t(y)] + colWarpX[size_t(x)] + shift;
            const int col = int(std::floor(xs / cellW));
            const float fx = xs / cellW - col;
            const float fy = yw / cellH - row;
            const uint32_t h = hash(row, col);

            // The tint spans about -12 to +12 on red, less on green and blue; shade darkens a cell
            // by up to 7% towards its sides.
            const float tint = (unit(h) - 0.5f) * 24;
            const float edge = std::abs(fx - 0.5f) * 2;
            const float shade = 1.0f - 0.07f * edge * edge;
            Rgb c{(cytoplasm.r + tint) * shade, (cytoplasm.g + tint * 0.6f) * shade,
                  (cytoplasm.b + tint * 0.3f) * shade};

            const float px = fx * cellW;
            const float py = fy * cellH;
            const float nx = (px - (0.25f + 0.5f * unit(h >> 16)) * cellW) / (10 * s);
            const float ny = (py - (0.35f + 0.3f * unit(h >> 8)) * cellH) / (8 * s);
            const float n = nx * nx + ny * ny;
            // The nucleus colour is 85% strong below n = 0.8 and fades to nothing at 1.2; beyond
            // that the pixel is left alone.
            if (n < 1.2f) {
                c = mix(c, nucleusColor, 0.85f * (1 - smoothstep(0.8f, 1.2f, n)));
                const float inner = (nx - 0.2f) * (nx - 0.2f) + (ny + 0.1f) * (ny + 0.1f);
                c = mix(c, nucleolusColor, 0.9f * (1 - smoothstep(0.06f, 0.12f, inner)));
            }

            // d is the distance in pixels to the nearest cell edge: the wall colour is full within
            // half a wall width and gone beyond 1.6 widths.
            const float d = std::min(std::min(fx, 1 - fx) * cellW, std::min(fy, 1 - fy) * cellH);
            c = mix(c, wallColor, 1 - smoothstep(wall * 0.5f, wall * 1.6f, d));

            p[0] = uint8_t(std::clamp(c.r, 0.0f, 255.0f));
            p[1] = uint8_t(std::clamp(c.g, 0.0f, 255.0f));
            p[2] = uint8_t(std::clamp(c.b, 0.0f, 255.0f));
        }
    }
}

// The vignette stays at 255 until the distance from the centre passes 70% of the half-diagonal,
// then falls smoothly to 70 at the corners.
void SimScene::buildLens()
{
    m_lens.resize(size_t(m_width) * size_t(m_height));
    const float cx = 0.5f * m_width;
    const float cy = 0.5f * m_height;
    const float reach = std::sqrt(cx * cx + cy * cy);
    uint8_t *p = m_lens.data();
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const float dx = x + 0.5f - cx;
            const float dy = y + 0.5f - cy;
            const float r = std::sqrt(dx * dx + dy * dy) / reach;
            *p++ = uint8_t(255 - 185 * smoothstep(0.7f, 1.0f, r));
        }
    }
}

// Paints onto the scratch row for frame line y only. Each swimmer is an ellipse with half-axis a
// along its heading and b across it. The 0.22 taper makes it narrower where u is positive, the
// direction it moves, and a band out to e = 1.3 holds the cilia.
void SimScene::drawSwimmers(double seconds, int y)
{
    const float a = 42 * m_scale;
    const float b = 16 * m_scale;
    const float reach = a * 1.2f;
    for (const Swimmer &sw : m_swimmers) {
        const float dy = y - sw.y;
        // A row farther than 1.2 a from the centre cannot touch the shape and is skipped; the x
        // span is clipped to the frame.
        if (std::abs(dy) > reach)
            continue;
        const int x0 = std::max(0, int(sw.x - reach));
        const int x1 = std::min(m_width - 1, int(sw.x + reach));
        for (int x = x0; x <= x1; ++x) {
            const float dx = x - sw.x;
            const float u = (dx * sw.cosA + dy * sw.sinA) / a;
            const float bu = b * (1.0f - 0.22f * u);
            const float v = (-dx * sw.sinA + dy * sw.cosA) / bu;
            const float e = u * u + v * v;
            if (e > 1.3f)
                continue;
            uint8_t *p = &m_row[size_t(x) * 3];
            if (e >= 1.0f) {
                // Cilia: a fine fringe that flickers as they beat.
                const float around = std::atan2(v, u) * 36 + float(seconds) * 9;
                if (std::sin(around) > 0.4f)
                    blend(p, 70, 110, 60, 90);
                continue;
            }
            // Inside the body: body colour, a darker rim beyond e = 0.75, two pale vacuoles at u =
            // -0.5 and u = 0.5, and a nucleus just off centre.
            blend(p, 170, 214, 140, 130);
            if (e > 0.75f)
                blend(p, 58, 104, 52, 190);
            const float vl = (u + 0.5f) * (u + 0.5f) / 0.02f + v * v / 0.12f;
            const float vr = (u - 0.5f) * (u - 0.5f) / 0.02f + v * v / 0.12f;
            if (vl < 1 || vr < 1)
                blend(p, 240, 246, 222, 170);
            const float nucleus =
                (u - 0.05f) * (u - 0.05f) / 0.08f + (v - 0.1f) * (v - 0.1f) / 0.2f;
            if (nucleus < 1)
                blend(p, 112, 152, 90, 120);
        }
    }
}

void SimScene::render(double seconds, const SimAdjustments &adjustments, unsigned char *out,
                      int rowBytes)
{
    const double t = seconds;
    // The window's corner swings between 0.15 and 1.85 margins, so the window never leaves the
    // specimen, which is two margins larger.
    const int driftX = m_margin + int(m_margin * 0.85 * std::sin(t * 0.31));
    const int driftY = m_margin + int(m_margin * 0.85 * std::sin(t * 0.23 + 1.0));

    const float speeds[3][4] = {
        {0.13f, 0.17f, 0.0f, 1.3f}, {0.09f, 0.21f, 2.1f, 0.4f}, {0.16f, 0.11f, 4.0f, 2.6f}};
    for (size_t i = 0; i < m_swimmers.size(); ++i) {
        const float *k = speeds[i];
        const float ax = 0.36f * m_width;
        const float ay = 0.30f * m_height;
        Swimmer &sw = m_swimmers[i];
        // Each swimmer traces a Lissajous path over 72% of the width and 60% of the height; the
        // angle follows the path's derivative, so the swimmer faces where it moves.
        sw.x = 0.5f * m_width + ax * std::sin(float(t) * k[0] + k[2]);
        sw.y = 0.5f * m_height + ay * std::sin(float(t) * k[1] + k[3]);
        sw.angle = std::atan2(ay * k[1] * std::cos(float(t) * k[1] + k[3]),
                              ax * k[0] * std::cos(float(t) * k[0] + k[2]));
        sw.cosA = std::cos(sw.angle);
        sw.sinA = std::sin(sw.angle);
    }

    // Hue turns colours around the grey axis and saturation moves them towards or away from their
    // grey, both as one colour matrix; brightness and contrast then go through a table.
    const float angle = std::clamp(adjustments.hue, -180, 180) * kPi / 180;
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    // A rotation about the grey axis weighted by the coefficients in luma; at angle 0 it is the
    // identity.
    const float hueM[3][3] = {{0.213f + c * 0.787f - sn * 0.213f, 0.715f - c * 0.715f - sn * 0.715f,
                               0.072f - c * 0.072f + sn * 0.928f},
                              {0.213f - c * 0.213f + sn * 0.143f, 0.715f + c * 0.285f + sn * 0.140f,
                               0.072f - c * 0.072f - sn * 0.283f},
                              {0.213f - c * 0.213f - sn * 0.787f, 0.715f - c * 0.715f + sn * 0.715f,
                               0.072f + c * 0.928f + sn * 0.072f}};
    // Far beyond what a picture can show, and low enough that the integer matrix below cannot
    // overflow however wide a range the camera was given.
    const float sat = std::clamp(adjustments.saturation, 0, 10000) / 100.0f;
    const float luma[3] = {0.213f, 0.715f, 0.072f};
    int m[3][3];
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            float sum = 0;
            for (int k = 0; k < 3; ++k) {
                // Saturation is sat times the identity plus (1 - sat) times luma in each row: 1
                // keeps the colour and 0 gives its grey. The product with the hue matrix is kept
                // as 12-bit fixed point, so 1.0 becomes 4096.
                const float satM = luma[k] * (1 - sat) + (row == k ? sat : 0.0f);
                sum += satM * hueM[k][col];
            }
            m[row][col] = int(std::lround(sum * 4096));
        }
    }
    uint8_t table[256];
    // Contrast 100 with brightness 0 makes the table the identity. Contrast 200 maps 160 to 192,
    // brightness 100 adds 128, and a negative contrast counts as 0, which makes every entry 128
    // plus the offset.
    const float gain = std::max(0, adjustments.contrast) / 100.0f;
    const float offset = adjustments.brightness * 1.28f;
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(std::clamp(std::lround((v - 128) * gain + 128 + offset), 0L, 255L));

    for (int y = 0; y < m_height; ++y) {
        uint8_t *dst = out + size_t(m_height - 1 - y) * size_t(rowBytes);
        // With the marker on, the top line is pure red and skips the specimen, the adjustments and
        // the vignette.
        if (y == 0 && m_marker) {
            for (int x = 0; x < m_width; ++x) {
                dst[x * 3] = 255;
                dst[x * 3 + 1] = 0;
                dst[x * 3 + 2] = 0;
            }
            continue;
        }
        const int sourceY = y + driftY;
        std::memcpy(m_row.data(),
                    &m_specimen[(size_t(sourceY) * size_t(m_specimenWidth) + size_t(driftX)) * 3],
                    m_row.size());
        drawSwimmers(t, y);
        const uint8_t *src = m_row.data();
        const uint8_t *lens = &m_lens[size_t(y) * size_t(m_width)];
        for (int x = 0; x < m_width; ++x, src += 3, dst += 3) {
            const int r = src[0], g = src[1], b = src[2];
            const int l = lens[x];
            for (int k = 0; k < 3; ++k) {
                // Adding 2048, half of 4096, rounds the fixed-point product; the table then
                // applies brightness and contrast, and the vignette scales the result by l/255,
                // rounded.
                const int v =
                    std::clamp((m[k][0] * r + m[k][1] * g + m[k][2] * b + 2048) >> 12, 0, 255);
                dst[k] = uint8_t((table[v] * l + 127) / 255);
            }
        }
    }
}

} // namespace lyracam
