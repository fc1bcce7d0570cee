#pragma once

#include <QWidget>

class LuThumbImage;
class LuThumbLabel;

// One gallery entry: a picture cell above its name, forwarding both children's signals.
class LuThumbItem : public QWidget
{
    Q_OBJECT
public:
    LuThumbItem(const bool &showLabel, QWidget *parent = nullptr);

    LuThumbImage *image = nullptr;
    LuThumbLabel *label = nullptr;

signals:
    void itemImageClicked();
    void itemImageRemoved();
    void itemTextChanged(QString text);
};
