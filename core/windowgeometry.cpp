/*
 * Works out the main window's size, interface scale and position from the screens' extents.
 * windowGeometryFor looks at the narrowest and the shortest screen. If either is below 1920 x 1080
 * it uses a fixed 1280 x 720 at scale 2/3. Otherwise it fits the largest 16:9 rectangle into that
 * screen's available area, less the title bar. screenExtents turns Qt screens into its input, and
 * windowPositionFor places the window on the primary screen.
 */
#include "windowgeometry.h"

#include <QScreen>

namespace {
constexpr double kAspect = 1.7777777777777777;
constexpr int kDesignWidth = 1920;
constexpr int kDesignHeight = 1080;
} // namespace

WindowGeometry windowGeometryFor(const QVector<ScreenExtent> &screens, int titleBarHeight)
{
    WindowGeometry result;
    if (screens.isEmpty())
        return result;

    // Only a strictly smaller value replaces the remembered screen, so the first of equals wins.
    int minWidth = screens.first().size.width();
    int availWidth = screens.first().availableSize.width();
    int minHeight = screens.first().size.height();
    int availHeight = screens.first().availableSize.height();
    // Width and height are tracked apart, so they may come from different screens.
    for (const ScreenExtent &screen : screens) {
        if (screen.size.width() < minWidth) {
            minWidth = screen.size.width();
            availWidth = screen.availableSize.width();
        }
        if (screen.size.height() < minHeight) {
            minHeight = screen.size.height();
            availHeight = screen.availableSize.height();
        }
    }

    if (minWidth < kDesignWidth || minHeight < kDesignHeight) {
        result.size = QSize(1280, 720);
        result.scale = 2.0f / 3.0f;
        return result;
    }

    const int height = availHeight - titleBarHeight;
    // With 2560 x 1400 available and a 40-pixel title bar, the height is 1360. Since 2560/1360 ≈
    // 1.88 is wider than 16:9, the result is 2417 x 1360 at scale ≈ 1.259.
    if (double(availWidth) / double(height) > kAspect) {
        result.size = QSize(static_cast<int>(height * kAspect), height);
        result.scale = static_cast<float>(height / double(kDesignHeight));
    } else {
        // With 1920 x 1200 available and a 30-pixel title bar, 1920/1170 ≈ 1.64, giving 1920 x
        // 1080 at scale 1.0.
        result.size = QSize(availWidth, static_cast<int>(availWidth / kAspect));
        result.scale = static_cast<float>(availWidth / double(kDesignWidth));
    }
    return result;
}

QPoint windowPositionFor(const QRect &primaryAvailable, const QSize &windowSize)
{
    // This centres the window horizontally and pins it to the top edge. A window wider than the
    // area gets a left edge outside it.
    return QPoint(primaryAvailable.left() + (primaryAvailable.width() - windowSize.width()) / 2,
                  primaryAvailable.top());
}

QVector<ScreenExtent> screenExtents(const QList<QScreen *> &screens)
{
    QVector<ScreenExtent> extents;
    extents.reserve(screens.size());
    for (const QScreen *screen : screens)
        extents.append({screen->size(), screen->availableSize()});
    return extents;
}
