#pragma once

#include "uiscale.h"

// Sets the UI scale for one test and puts the previous one back, however the test ends.
class ScaleGuard
{
public:
    explicit ScaleGuard(float scale) : m_saved(uiScale) { uiScale = scale; }
    ~ScaleGuard() { uiScale = m_saved; }
    ScaleGuard(const ScaleGuard &) = delete;
    ScaleGuard &operator=(const ScaleGuard &) = delete;

private:
    float m_saved;
};
