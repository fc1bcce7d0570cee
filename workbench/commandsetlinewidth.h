#pragma once

#include "luundocommand.h"

using CommandSetLineWidth =
    LuShapeValueCommand<int, &LuMeasureWidget::applyLineWidth, &LuShape::lineWidth>;
