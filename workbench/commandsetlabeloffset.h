#pragma once

#include "luundocommand.h"

// Built when a label drag ends: the old offset is the backup taken when the drag started.
using CommandSetLabelOffset =
    LuShapeValueCommand<QPointF, &LuMeasureWidget::applyLabelOffset, &LuShape::labelOffsetBackup>;
