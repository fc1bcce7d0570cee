/*
 * Wires a number section for widths 1 to 20 to widthChanged. A finished edit in the field or a
 * drag of the slider each reports the new width. showWidth sets both controls without reporting.
 */
#include "lumeasurelinewidthwidget.h"

#include "lumeasurenumber.h"
#include "uiscale.h"

#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

LuMeasureLineWidthWidget::LuMeasureLineWidthWidget(QWidget *parent) : QWidget(parent)
{
    setLayout(buildNumberSection(
        this, QStringLiteral("Line Width"), 1, 20,
        measureSliderStyleSheet(WRT(6), WRT(22), WRT(-10), WRT(3), WRT(14), WRT(3)), &widthEdit,
        &widthSlider));
    connect(widthEdit, &QLineEdit::editingFinished, this,
            &LuMeasureLineWidthWidget::onLineEditFinished);
    // Uses sliderMoved rather than valueChanged, so only a drag by the user reports; the setValue
    // calls made by showWidth and by a finished edit stay silent.
    connect(widthSlider, &QSlider::sliderMoved, this, &LuMeasureLineWidthWidget::onSliderMoved);
}

// The field and the slider go after this object's own part; a field losing the focus then would
// report into it.
LuMeasureLineWidthWidget::~LuMeasureLineWidthWidget()
{
    widthEdit->disconnect(this);
    widthSlider->disconnect(this);
}

void LuMeasureLineWidthWidget::showWidth(const int &width)
{
    showNumber(widthEdit, widthSlider, width);
}

void LuMeasureLineWidthWidget::onLineEditFinished()
{
    emit widthChanged(takeFieldNumber(widthEdit, widthSlider));
}

void LuMeasureLineWidthWidget::onSliderMoved()
{
    emit widthChanged(takeSliderNumber(widthEdit, widthSlider));
}
