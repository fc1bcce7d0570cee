#pragma once

#include "luundocommand.h"

using CommandSetFontSize =
    LuShapeValueCommand<int, &LuMeasureWidget::applyFontSize, &LuShape::fontSize>;
