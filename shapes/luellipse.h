/*
 * An ellipse in a rectangle's box; only drawing differs from LuRect.
 */
#pragma once

#include "lurect.h"

class LuEllipse : public LuRect
{
public:
    LuEllipse();

    void draw(QPainter *painter) override;
};
