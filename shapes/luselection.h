#pragma once

#include "lurect.h"

// The region of select mode that chooses the part of the picture to copy.
class LuSelection : public LuRect
{
public:
    LuSelection();

    void draw(QPainter *painter) override;
    QPointF labelAnchor() const override;
    QStringList measurements() const override;
};
