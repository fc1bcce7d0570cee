#include "luimagewidget.h"

#include "lupicturereader.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace {

// The part of a view's fitted picture made of whole pixels. It paints those pixels exactly as the
// view would, but it is opaque, so the toolkit paints nothing of the page beneath it when a frame
// arrives; the partly covered pixels along the edges stay with the view.
class FrameArea : public QWidget
{
public:
    explicit FrameArea(LuImageWidget *view) : QWidget(view), view(view)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Every pixel here lies wholly inside the fitted rectangle, where smoothing the edges
        // changes nothing.
        painter.translate(-pos());
        painter.drawImage(QRectF(view->offset, QSizeF(view->fitSize)), view->image,
                          QRectF(view->image.rect()));
    }

private:
    LuImageWidget *view;
};

} // namespace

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

    if (!frameArea) {
        frameArea = new FrameArea(this);
        // Beneath whatever the view carries, such as a drawing canvas.
        frameArea->lower();
        placeFrameArea();
    }
    // Only the picture changed: the rest of the view, and the page around it, stay as they are.
    if (frameArea->isVisible())
        frameArea->update();
    update(fittedRect().toAlignedRect());
}

void LuImageWidget::loadImage(const QString &path)
{
    // Sample pictures lie in a folder anyone can put a file into: a file that declares an absurd
    // size is left unread like any unreadable one.
    setImage(LuPictureReader::read(path));
}

void LuImageWidget::setImage(const QImage &picture)
{
    image = picture;
    if (!image.isNull())
        fitImage();
    else
        placeFrameArea();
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
    placeFrameArea();
}

QRectF LuImageWidget::fittedRect() const
{
    return QRectF(offset, QSizeF(fitSize));
}

void LuImageWidget::placeFrameArea()
{
    if (!frameArea)
        return;
    const QRectF fitted = fittedRect();
    const QPoint topLeft(int(std::ceil(fitted.left())), int(std::ceil(fitted.top())));
    const QPoint end(int(std::floor(fitted.right())), int(std::floor(fitted.bottom())));
    const QRect whole(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
    if (image.isNull() || whole.isEmpty()) {
        frameArea->hide();
        return;
    }
    frameArea->setGeometry(whole);
    frameArea->show();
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
