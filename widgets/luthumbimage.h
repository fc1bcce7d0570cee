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
// palette of thousands of pictures reads only those that are shown.
class LuThumbImage : public QWidget
{
    Q_OBJECT
public:
    explicit LuThumbImage(QWidget *parent = nullptr);

    void setSource(const QString &path, const bool &useExifThumbnail, const bool &isSvg);
    // Shows the picture of another cell's source: whichever of the two is painted first reads it,
    // once, for both.
    void shareSource(LuThumbImage *other);
    // Reads the picture of the source now, unless it has been read already.
    void loadImage();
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

private:
    QSharedPointer<LuThumbSource> source;
};
