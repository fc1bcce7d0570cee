#pragma once

#include <QPushButton>

class LuMeasureBar;

// One button of the annotation bar: an icon over a caption.
class LuToolButton : public QPushButton
{
    Q_OBJECT
public:
    LuToolButton(int index, const QString &iconPath, const QString &caption, LuMeasureBar *parent);

    int index;
};
