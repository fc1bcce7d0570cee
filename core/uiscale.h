#pragma once

// Every length of the interface is designed for a 1920 x 1080 window and multiplied by this scale
// while the widget is built. It holds 1.0 until the main window's constructor stores the scale
// computed from the screens, and never changes afterwards.
extern float uiScale;

// A design length scaled to device pixels: the single-precision product, truncated toward zero.
inline int WRT(float length)
{
    return static_cast<int>(length * uiScale);
}
