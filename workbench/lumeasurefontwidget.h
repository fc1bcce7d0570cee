#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QSlider;

// The font section of the shape property editor: the family chooser, and the size as a number
// field from 8 to 50 with a slider.
class LuMeasureFontWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuMeasureFontWidget(QWidget *parent);
    ~LuMeasureFontWidget() override;

    // Makes a known family current; the chooser then reports the change itself.
    void showFamily(const int &family);
    // Shows a size in the field and on the slider without sending it.
    void showSize(const int &size);

    QComboBox *familyCombo = nullptr;
    QLineEdit *sizeEdit = nullptr;
    QSlider *sizeSlider = nullptr;

signals:
    void familyChanged(int family);
    void sizeChanged(int size);

private slots:
    void onComboIndexChanged(int index);
    void onLineEditFinished();
    void onSliderMoved();
};
