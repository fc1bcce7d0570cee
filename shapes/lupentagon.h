#pragma once

#include "luregularfigure.h"

// A regular pentagon, one corner straight above the centre; resized about its centre.
class LuPentagon : public LuRegularFigure
{
public:
    LuPentagon();

    void moveHandle(int index, const QPointF &pos) override;
};
