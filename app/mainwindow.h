#pragma once

#include <QWidget>

class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(float scale, QWidget *parent = nullptr);
};
