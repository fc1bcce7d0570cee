#pragma once

#include <QWidget>

// The start menu: the logo and title above five cards, one per section.
class LuMenuWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuMenuWidget(QWidget *parent = nullptr);

signals:
    void menuItemSelected(int index);
};
