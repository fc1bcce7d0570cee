#include "luimagewidget.h"

#include <QPainter>

#include <cstring>

LuImageWidget::LuImageWidget(QWidget *parent) : QWidget(parent) {}

void LuImageWidget::setFrame(void *data, int width, int height)
{
    if (!data || width <= 0 || height <= 0)
        return;

    // A frame of another size or a picture set in another format (another camera, or a still
    // picture put back) gets a picture of its own; every other frame is copied in place.
    if (image.width() != width || image.height() != height ||
        image.format() != QImage::Format_RGB888) {
        image = QImage(width, height, QImage::Format_RGB888);
        if (image.isNull())
            return;
        fitImage();
    }

    const size_t rowBytes = size_t(width) * 3;
    const size_t stride = (rowBytes + 3) / 4 * 4;
    const uchar *source = static_cast<const uchar *>(data);
    // Only the pixels of each row are read, so a frame whose last row carries no padding is never
    // read past its end.
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(height - 1 - row), source + size_t(row) * stride, rowBytes);
    update();
}

void LuImageWidget::loadImage(const QString &path)
{
    setImage(QImage(path));
}

void LuImageWidget::setImage(const QImage &picture)
{
    image = picture;
    if (!image.isNull())
        fitImage();
    // Also for a null picture: the one shown before must not stay on screen.
    update();
}

void LuImageWidget::fitImage()
{
    if (image.isNull())
        return;
    const double widgetWidth = width();
    const double widgetHeight = height();
    const double pictureRatio = double(image.width()) / image.height();
    const double widgetRatio = widgetWidth / widgetHeight;

    double w = widgetWidth;
    double h = widgetHeight;
    if (widgetRatio > pictureRatio)
        w = pictureRatio * widgetHeight;
    else if (pictureRatio > widgetRatio)
        h = widgetWidth / pictureRatio;

    scale = w / image.width();
    offset = QPointF((widgetWidth - w) * 0.5, (widgetHeight - h) * 0.5);
    fitSize = QSize(int(w), int(h));
}

void LuImageWidget::paintEvent(QPaintEvent *)
{
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(offset, QSizeF(fitSize)), image, QRectF(image.rect()));
}

void LuImageWidget::resizeEvent(QResizeEvent *)
{
    if (!image.isNull())
        fitImage();
}
