#pragma once

#include "luundocommand.h"

using CommandSetLineStyle =
    LuShapeValueCommand<int, &LuMeasureWidget::applyLineStyle, &LuShape::lineStyle>;
