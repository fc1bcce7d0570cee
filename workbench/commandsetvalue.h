#pragma once

#include "luundocommand.h"

// The steps that set one value of a shape, each through the canvas's apply operation of that value.

using CommandSetColor = LuShapeValueCommand<QColor, &LuMeasureWidget::applyColor, &LuShape::color>;
using CommandSetFontFamily =
    LuShapeValueCommand<int, &LuMeasureWidget::applyFontFamily, &LuShape::fontFamily>;
using CommandSetFontSize =
    LuShapeValueCommand<int, &LuMeasureWidget::applyFontSize, &LuShape::fontSize>;
using CommandSetLineStyle =
    LuShapeValueCommand<int, &LuMeasureWidget::applyLineStyle, &LuShape::lineStyle>;
using CommandSetLineWidth =
    LuShapeValueCommand<int, &LuMeasureWidget::applyLineWidth, &LuShape::lineWidth>;
using CommandSetText = LuShapeValueCommand<QString, &LuMeasureWidget::applyText, &LuShape::text>;

// Built when a drag ends, after the shape has changed: the old value is the backup the canvas
// took when the drag started.
using CommandSetLabelOffset =
    LuShapeValueCommand<QPointF, &LuMeasureWidget::applyLabelOffset, &LuShape::labelOffsetBackup>;
using CommandSetPts =
    LuShapeValueCommand<QList<QPointF>, &LuMeasureWidget::applyPoints, &LuShape::pointsBackup>;
