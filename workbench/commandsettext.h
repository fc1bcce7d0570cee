#pragma once

#include "luundocommand.h"

using CommandSetText = LuShapeValueCommand<QString, &LuMeasureWidget::applyText, &LuShape::text>;
