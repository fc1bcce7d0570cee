#pragma once

#include <QWidget>

class LuPopoverWidget;
class QHBoxLayout;
class QLabel;

// The four-step guide for connecting the digital camera: a caption, two framed pictures and a
// speech bubble in the step's colour on each row.
class CameraInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CameraInfoWidget(QWidget *parent = nullptr);

    QLabel *titleLabel;

    // Steps 1 to 4; any other step gives an empty row.
    QHBoxLayout *createStepRow(int step);
    QWidget *createPictureCell(const QString &colour, const QString &picture);
    LuPopoverWidget *createStepPopover(const QString &text, const QColor &colour,
                                       const int &arrowPosition);
};
