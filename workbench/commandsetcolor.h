#pragma once

#include "luundocommand.h"

using CommandSetColor = LuShapeValueCommand<QColor, &LuMeasureWidget::applyColor, &LuShape::color>;
