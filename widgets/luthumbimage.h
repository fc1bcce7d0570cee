#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QPushButton;
class QSvgRenderer;

// One clickable picture cell: a raster picture, the EXIF thumbnail of a picture file or an SVG
// document over a background colour, with a thin frame that shows the selection. Owners set the
// public members right after construction and give the cell its size.
class LuThumbImage : public QWidget
{
    Q_OBJECT
public:
    explicit LuThumbImage(QWidget *parent = nullptr);

    void setSource(const QString &path, const bool &useExifThumbnail, const bool &isSvg);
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
};
