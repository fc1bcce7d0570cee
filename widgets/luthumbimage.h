#pragma once

#include <QColor>
#include <QImage>
#include <QSharedPointer>
#include <QWidget>

class QPushButton;
class QSvgRenderer;
struct LuThumbSource;

// One clickable picture cell: a raster picture, the EXIF thumbnail of a picture file or an SVG
// document over a background colour, with a thin frame that shows the selection. Owners set the
// public members right after construction and give the cell its size.
//
// A picture file is read when the cell is first painted, not when its source is set: a gallery or
// palette of thousands of pictures reads only those that are shown. It is read on a thread of the
// picture loader (LuThumbLoader), never on the main thread: the cell shows its background until
// the picture arrives, and the window keeps answering meanwhile. A read not finished when no cell
// showing the source is on the screen any more is given up, and made again when one is painted.
// Compiled-in pictures are read at once.
class LuThumbImage : public QWidget
{
    Q_OBJECT
public:
    explicit LuThumbImage(QWidget *parent = nullptr);
    ~LuThumbImage() override;

    void setSource(const QString &path, const bool &useExifThumbnail, const bool &isSvg);
    // Shows the picture of another cell's source: whichever of the two is painted first reads it,
    // once, for both.
    void shareSource(LuThumbImage *other);
    // Starts reading the picture of the source, unless it has been read or is being read; `image`
    // holds it once it has arrived.
    void loadImage();
    // The source's file has been renamed to `path`: a picture read already stays, one still on its
    // way is read again from the new name (the old one names no file any more).
    void renameSource(const QString &path);
    // Gives up a read not finished yet, unless another cell showing the same source is in view:
    // for a cell scrolled out of sight. It is read again when the cell is next painted.
    void dropRead();
    void setSelected(const bool &on);

    int index = -1;
    bool removable = false;
    bool selectable = false;
    bool selected = false;
    bool fitWhole = true;
    QColor backgroundColor = Qt::transparent;
    QColor frameColor = Qt::black;
    QColor selectedFrameColor = Qt::black;
    QImage image;
    QSvgRenderer *svgRenderer = nullptr;
    QPushButton *removeButton = nullptr;

signals:
    void imageClicked();
    void imageRemoved();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Shows `to` from now on, leaving the source shown so far.
    void attach(const QSharedPointer<LuThumbSource> &to);

    QSharedPointer<LuThumbSource> source;
};
