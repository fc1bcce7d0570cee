/*
 * Covers the picture view with the drawing canvas and, after each fit, passes the zoom and the
 * picture's place and size to the canvas and to the shape metrics.
 */
#include "lumimagewidget.h"

#include "lumeasurewidget.h"
#include "lushape.h"

#include <QHBoxLayout>

LuMImageWidget::LuMImageWidget(QWidget *parent) : LuImageWidget(parent)
{
    canvas = new LuMeasureWidget(this);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(canvas);
    layout->setContentsMargins(0, 0, 0, 0);
}

void LuMImageWidget::fitImage()
{
    LuImageWidget::fitImage();
    // With no picture, the canvas and the metrics keep what the last fit gave them.
    if (image.isNull())
        return;
    canvas->scale = scale;
    canvas->imageRect = QRectF(offset.x(), offset.y(), fitSize.width(), fitSize.height());
    canvas->placeTextEditor();

    LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    metrics.imageWidth = image.width();
    metrics.imageHeight = image.height();
    metrics.setScale(scale);
}
