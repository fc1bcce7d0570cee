#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

class QScreen;

// What the window size and scale depend on, per screen: its full size and the size left over by
// task bars. Kept apart from QScreen so the rule can be checked for any set of screens.
struct ScreenExtent
{
    QSize size{0, 0};
    QSize availableSize;
};

struct WindowGeometry
{
    QSize size{0, 0};
    float scale = 1.0f;
};

// The fixed window size and UI scale for the attached screens (primary first). The window keeps
// 16:9 and fits the smallest screen; screens below 1920 x 1080 get the small 1280 x 720 window.
WindowGeometry windowGeometryFor(const QVector<ScreenExtent> &screens, int titleBarHeight);

// Top-left of the window's frame: centred horizontally on the primary screen's available area and
// touching its top.
QPoint windowPositionFor(const QRect &primaryAvailable, const QSize &windowSize);

QVector<ScreenExtent> screenExtents(const QList<QScreen *> &screens);
