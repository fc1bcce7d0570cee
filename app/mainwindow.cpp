#include "mainwindow.h"

#include "uiscale.h"

MainWindow::MainWindow(float scale, QWidget *parent) : QWidget(parent)
{
    uiScale = scale;
}
