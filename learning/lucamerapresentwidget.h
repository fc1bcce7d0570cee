#pragma once

#include "lupresentwidget.h"

// The digital-camera page of the microscope section: the camera's picture with the connection guide
// on its left and a hint line whose link the desktop opens.
class LuCameraPresentWidget : public LuPresentWidget
{
    Q_OBJECT
public:
    explicit LuCameraPresentWidget(QWidget *parent = nullptr);

public slots:
    void openLink(const QString &link);
};
