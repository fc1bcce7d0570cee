#pragma once

#include "luundocommand.h"

// Built when a drag ends, after the shape has moved: the old points are the backup taken when
// the drag started.
using CommandSetPts =
    LuShapeValueCommand<QList<QPointF>, &LuMeasureWidget::applyPoints, &LuShape::pointsBackup>;
