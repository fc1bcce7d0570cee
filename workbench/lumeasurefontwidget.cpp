/*
 * Lays out the font section of the property editor and turns its edits into familyChanged and
 * sizeChanged signals. The family chooser reports every change of its current index, including one
 * made by showFamily. The size is sent only from the user's own edits, a finished field or a
 * dragged slider. Each is read through the shared number helpers, so the field and the slider show
 * the same value.
 */
#include "lumeasurefontwidget.h"

#include "lufonttable.h"
#include "lumeasurenumber.h"
#include "uiscale.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

LuMeasureFontWidget::LuMeasureFontWidget(QWidget *parent) : QWidget(parent)
{
    const QFont font = LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0);

    auto *familyCaption = new QLabel(QStringLiteral("Font Family"), this);
    familyCaption->setFont(font);
    familyCombo = new QComboBox(this);
    // The position of each name is its family index in the font table.
    familyCombo->addItems({"Arial", "Brush Script MT", "Comic Sans MS", "Helvetica", "Symbol",
                           "Times New Roman", "Awesome Brands Regular", "Awesome Pro Light",
                           "Awesome Pro Regular", "Awesome Pro Solid", "Lilita One Regular",
                           "Quicksand Bold", "Quicksand Light", "Quicksand Medium",
                           "Quicksand Regular", "Quicksand Semi Bold"});
    // The string form of the connection picks the chooser's int signal by its signature.
    connect(familyCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboIndexChanged(int)));

    auto *familyLayout = new QVBoxLayout;
    familyLayout->addWidget(familyCaption, 0, Qt::AlignLeft);
    familyLayout->addWidget(familyCombo);
    familyLayout->setSpacing(WRT(8));
    familyLayout->setContentsMargins(0, 0, 0, 0);

    // The font-size slider's lengths are fixed pixels at every scale.
    QVBoxLayout *sizeLayout =
        buildNumberSection(this, QStringLiteral("Font Size"), 8, 50,
                           measureSliderStyleSheet(4, 14, -7, 2, 9, 2), &sizeEdit, &sizeSlider);
    connect(sizeEdit, &QLineEdit::editingFinished, this, &LuMeasureFontWidget::onLineEditFinished);
    // sliderMoved comes only from the user dragging the slider, not from a value set in code, so
    // showSize can move the slider without sending a size.
    connect(sizeSlider, &QSlider::sliderMoved, this, &LuMeasureFontWidget::onSliderMoved);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(familyLayout);
    layout->addLayout(sizeLayout);
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The field and the slider go after this object's own part; a field losing the focus then would
// report into it.
LuMeasureFontWidget::~LuMeasureFontWidget()
{
    familyCombo->disconnect(this);
    sizeEdit->disconnect(this);
    sizeSlider->disconnect(this);
}

void LuMeasureFontWidget::showFamily(const int &family)
{
    // An index outside the sixteen names is ignored, and setting the index that is already current
    // changes nothing, so neither case sends familyChanged.
    if (family >= 0 && family < familyCombo->count())
        familyCombo->setCurrentIndex(family);
}

void LuMeasureFontWidget::showSize(const int &size)
{
    showNumber(sizeEdit, sizeSlider, size);
}

void LuMeasureFontWidget::onComboIndexChanged(int index)
{
    emit familyChanged(index);
}

void LuMeasureFontWidget::onLineEditFinished()
{
    emit sizeChanged(takeFieldNumber(sizeEdit, sizeSlider));
}

void LuMeasureFontWidget::onSliderMoved()
{
    emit sizeChanged(takeSliderNumber(sizeEdit, sizeSlider));
}
