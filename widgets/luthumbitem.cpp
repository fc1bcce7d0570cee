/*
 * Builds one gallery entry: a picture cell stacked directly over its name, with no spacing or
 * margins, and the children's click, remove and rename signals passed on as the entry's own.
 */
#include "luthumbitem.h"

#include "luthumbimage.h"
#include "luthumblabel.h"
#include "uiscale.h"

#include <QVBoxLayout>

LuThumbItem::LuThumbItem(const bool &showLabel, QWidget *parent) : QWidget(parent)
{
    image = new LuThumbImage(this);
    label = new LuThumbLabel(this);
    label->setFixedHeight(WRT(45));
    // A hidden label takes no room in the layout, yet it still exists and stays connected.
    if (!showLabel)
        label->hide();

    connect(image, &LuThumbImage::imageClicked, this, &LuThumbItem::itemImageClicked);
    connect(image, &LuThumbImage::imageRemoved, this, &LuThumbItem::itemImageRemoved);
    connect(label, &LuThumbLabel::textChanged, this, &LuThumbItem::itemTextChanged);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
    layout->addWidget(label);
}
