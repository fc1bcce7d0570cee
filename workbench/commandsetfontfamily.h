#pragma once

#include "luundocommand.h"

using CommandSetFontFamily =
    LuShapeValueCommand<int, &LuMeasureWidget::applyFontFamily, &LuShape::fontFamily>;
