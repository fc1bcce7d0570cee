#pragma once

#include <QHash>
#include <QImage>
#include <QObject>

class QPaintEvent;
class QWidget;

// Paints a widget's style-sheet background (a picture scaled to the widget) in its place and keeps
// what small repaints needed of it as tiles, painted once. The edges of a live picture repaint
// the page frame and the background page beneath them 25 times a second; scaling the whole
// picture smoothly again for a strip one pixel wide costs more than the camera picture itself.
// Repaints of more than a tile's area paint the background directly, as the toolkit would, and
// keep nothing. The tiles are dropped whenever the widget's size, style or state changes, so the
// background may depend on them but not on anything else.
class LuBackgroundTiles : public QObject
{
public:
    // Becomes a child of the widget and takes its background painting over.
    explicit LuBackgroundTiles(QWidget *widget);

    static constexpr int tileSize = 128;
    // Beyond this many tiles (4 MB) the kept ones are dropped before the next is painted.
    static constexpr int maxTiles = 64;

    int tileCount() const { return tiles.size(); }
    // Of those, the ones kept as pictures.
    int pictureCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paint(const QPaintEvent *event);
    // Null for a tile the background does not cover whole.
    const QImage &tile(int column, int row);

    QWidget *widget;
    // By column in the upper and row in the lower half.
    QHash<quint64, QImage> tiles;
    QImage::Format tileFormat = QImage::Format_Invalid;
};
