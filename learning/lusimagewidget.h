#pragma once

#include "luimagewidget.h"

class LuScopeGraphWidget;

// A picture view carrying the transparent part overlay, which covers it entirely and gets the
// view's fit after every fit, so both convert between widget and picture pixels the same way.
class LuSImageWidget : public LuImageWidget
{
    Q_OBJECT
public:
    explicit LuSImageWidget(QWidget *parent = nullptr);

    LuScopeGraphWidget *graphWidget = nullptr;

    void fitImage() override;
};
