#include "lumeasurepropwidget.h"

#include "lumeasurecolorwidget.h"
#include "lumeasurefontwidget.h"
#include "lumeasurelinestylewidget.h"
#include "lumeasurelinewidthwidget.h"
#include "uiscale.h"

#include <QVBoxLayout>

LuMeasurePropWidget::LuMeasurePropWidget(QWidget *parent) : QWidget(parent)
{
    colorWidget = new LuMeasureColorWidget(this);
    lineStyleWidget = new LuMeasureLineStyleWidget(this);
    lineWidthWidget = new LuMeasureLineWidthWidget(this);
    fontWidget = new LuMeasureFontWidget(this);

    connect(colorWidget, &LuMeasureColorWidget::colorChanged, this,
            &LuMeasurePropWidget::onColorChanged);
    connect(lineStyleWidget, &LuMeasureLineStyleWidget::styleChanged, this,
            &LuMeasurePropWidget::onLineStyleChanged);
    connect(lineWidthWidget, &LuMeasureLineWidthWidget::widthChanged, this,
            &LuMeasurePropWidget::onLineWidthChanged);
    connect(fontWidget, &LuMeasureFontWidget::familyChanged, this,
            &LuMeasurePropWidget::onFontFamilyChanged);
    connect(fontWidget, &LuMeasureFontWidget::sizeChanged, this,
            &LuMeasurePropWidget::onFontSizeChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(colorWidget);
    layout->addWidget(lineStyleWidget);
    layout->addWidget(lineWidthWidget);
    layout->addWidget(fontWidget);
    layout->addStretch(0);
    layout->setSpacing(WRT(15));
    layout->setContentsMargins(0, 0, 0, 0);
}

void LuMeasurePropWidget::setColor(const QColor &value)
{
    color = value;
    colorWidget->showColor(value);
}

void LuMeasurePropWidget::setLineStyle(const int &value)
{
    lineStyle = value;
    lineStyleWidget->showStyle(value);
}

void LuMeasurePropWidget::setLineWidth(const int &value)
{
    lineWidth = value;
    lineWidthWidget->showWidth(value);
}

void LuMeasurePropWidget::setFontFamily(const int &value)
{
    fontFamily = value;
    fontWidget->showFamily(value);
}

void LuMeasurePropWidget::setFontSize(const int &value)
{
    fontSize = value;
    fontWidget->showSize(value);
}

void LuMeasurePropWidget::onColorChanged(QColor value)
{
    color = value;
    emit colorChanged(value);
}

void LuMeasurePropWidget::onLineStyleChanged(int value)
{
    lineStyle = value;
    emit lineStyleChanged(value);
}

void LuMeasurePropWidget::onLineWidthChanged(int value)
{
    lineWidth = value;
    emit lineWidthChanged(value);
}

void LuMeasurePropWidget::onFontFamilyChanged(int value)
{
    fontFamily = value;
    emit fontFamilyChanged(value);
}

void LuMeasurePropWidget::onFontSizeChanged(int value)
{
    fontSize = value;
    emit fontSizeChanged(value);
}
