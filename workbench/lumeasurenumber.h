#pragma once

#include <QString>

class QLineEdit;
class QSlider;
class QVBoxLayout;
class QWidget;

// The number sections of the shape property editor (line width, font size): a caption with a
// number field beside it over a slider that keeps ten steps for each unit of the number.
constexpr int sliderStepsPerUnit = 10;

// The slider value of a number, computed wide so that no number can overflow it; the slider keeps
// it within its range.
int sliderValueOf(const int &number);

// Builds the caption, the field for numbers from `bottom` to `top` and the slider, all children
// of `owner`, and returns their layout for the owner to place.
QVBoxLayout *buildNumberSection(QWidget *owner, const QString &caption, int bottom, int top,
                                const QString &sliderStyleSheet, QLineEdit **field,
                                QSlider **slider);

// The three ways a section's field and slider change together; the last two return the number to
// report.
void showNumber(QLineEdit *field, QSlider *slider, const int &number);
int takeFieldNumber(QLineEdit *field, QSlider *slider);
int takeSliderNumber(QLineEdit *field, QSlider *slider);

// The look of both sliders; the lengths are in device pixels.
QString measureSliderStyleSheet(int grooveHeight, int handleWidth, int handleMargin,
                                int handleBorder, int handleRadius, int partRadius);
