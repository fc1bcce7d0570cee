#pragma once

#include <QWidget>

class QLineEdit;
class QSlider;

// The line-width section of the shape property editor: a number field from 1 to 20 and a slider.
class LuMeasureLineWidthWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuMeasureLineWidthWidget(QWidget *parent);
    ~LuMeasureLineWidthWidget() override;

    // Shows a width in the field and on the slider without sending it.
    void showWidth(const int &width);

    QLineEdit *widthEdit = nullptr;
    QSlider *widthSlider = nullptr;

signals:
    void widthChanged(int width);

private slots:
    void onLineEditFinished();
    void onSliderMoved();
};
