#pragma once

#include "lurect.h"

// The region of select mode that chooses the part of the picture to copy.
class LuSelection : public LuRect
{
public:
    LuSelection();

    void draw(QPainter *painter) override;
    // The region is a tool, not an annotation: like the text box it skips LuRect's measurements.
    QPointF labelAnchor() const override;
    QStringList measurements() const override;

protected:
    QRectF inkRect() const override;

private:
    // About 1.5 screen pixels times the UI scale, in picture pixels.
    static double frameWidth();
};
