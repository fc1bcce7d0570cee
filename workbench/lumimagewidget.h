#pragma once

#include "luimagewidget.h"

class LuMeasureWidget;

// The picture view of the picture page, with the drawing canvas laid over it. Every fit hands the
// zoom and the picture's place to the canvas and to the shapes' metrics, so annotations stay on
// the picture whatever resizes it.
class LuMImageWidget : public LuImageWidget
{
    Q_OBJECT
public:
    explicit LuMImageWidget(QWidget *parent = nullptr);

    void fitImage() override;

    LuMeasureWidget *canvas = nullptr;
};
