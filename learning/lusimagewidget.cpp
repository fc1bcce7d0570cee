#include "lusimagewidget.h"

#include "luscopegraphwidget.h"

#include <QHBoxLayout>

LuSImageWidget::LuSImageWidget(QWidget *parent) : LuImageWidget(parent)
{
    graphWidget = new LuScopeGraphWidget(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(graphWidget);
}

void LuSImageWidget::fitImage()
{
    LuImageWidget::fitImage();
    // Handed over even when no picture is held, so the overlay never keeps a stale fit.
    if (!graphWidget)
        return;
    graphWidget->scale = scale;
    graphWidget->offset = offset;
}
