/*
 * A rectangle kind that overrides only its drawing and its ink box.
 */
#pragma once

#include "lurect.h"

class LuRoundRect : public LuRect
{
public:
    LuRoundRect();

    void draw(QPainter *painter) override;

protected:
    QRectF inkRect() const override;
};
