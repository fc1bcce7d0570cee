/*
 * Builds and drives a section pairing a validated number field with a slider that counts ten steps
 * per unit. The section widgets read and write both controls only through these free functions, so
 * the field and the slider stay matched. Numbers come in through showNumber. They go out through
 * takeFieldNumber after an edit or takeSliderNumber after a drag, and each call brings the other
 * control into line.
 */
#include "lumeasurenumber.h"

#include "lufonttable.h"
#include "lunumberfield.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <climits>

int sliderValueOf(const int &number)
{
    // For 20 this gives 200; for 300000000 the product 3000000000 passes INT_MAX and comes back as
    // INT_MAX.
    return int(qBound<qint64>(INT_MIN, qint64(number) * sliderStepsPerUnit, INT_MAX));
}

QVBoxLayout *buildNumberSection(QWidget *owner, const QString &caption, int bottom, int top,
                                const QString &sliderStyleSheet, QLineEdit **field,
                                QSlider **slider)
{
    const QFont font = LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0);
    auto *label = new QLabel(caption, owner);
    label->setFont(font);

    auto *edit = new LuNumberField(owner);
    edit->setFont(font);
    edit->setFixedWidth(WRT(60));
    edit->setAlignment(Qt::AlignRight);
    // The validator is parented to the owner, so it lives as long as the section.
    edit->setValidator(new QIntValidator(bottom, top, owner));

    auto *head = new QHBoxLayout;
    head->addWidget(label);
    head->addStretch(0);
    head->addWidget(edit);

    auto *bar = new QSlider(Qt::Horizontal, owner);
    // With bottom 1 and top 20 the slider runs from 10 to 200.
    bar->setRange(bottom * sliderStepsPerUnit, top * sliderStepsPerUnit);
    bar->setStyleSheet(sliderStyleSheet);

    // This layout has no parent; the owner installs it with setLayout, and the head row added to
    // it becomes its child.
    auto *layout = new QVBoxLayout;
    layout->addLayout(head);
    layout->addWidget(bar);
    layout->setSpacing(WRT(8));
    layout->setContentsMargins(0, 0, 0, 0);
    *field = edit;
    *slider = bar;
    return layout;
}

void showNumber(QLineEdit *field, QSlider *slider, const int &number)
{
    LuNumberField::of(field)->showValue(number);
    // setValue does not emit sliderMoved, so showing a number sends no report back.
    slider->setValue(sliderValueOf(number));
}

// The field's validator lets a finished edit through only for a number within its range.
int takeFieldNumber(QLineEdit *field, QSlider *slider)
{
    // The explicit base 10 reads "07" as 7.
    const int number = field->text().toInt(nullptr, 10);
    LuNumberField::of(field)->setValueInForce(number);
    // The slider snaps to the typed number, for example 7 to position 70.
    slider->setValue(sliderValueOf(number));
    return number;
}

// The slider reports a drag before it takes the new value; its position is already the new one.
int takeSliderNumber(QLineEdit *field, QSlider *slider)
{
    // Integer division drops the part below a unit: position 157 gives 15, and the slider stays at
    // 157 rather than snapping to 150.
    const int number = slider->sliderPosition() / sliderStepsPerUnit;
    LuNumberField::of(field)->showValue(number);
    return number;
}

QString measureSliderStyleSheet(int grooveHeight, int handleWidth, int handleMargin,
                                int handleBorder, int handleRadius, int partRadius)
{
    // The arguments fill %1 to %8 in order. The first colour fills the handle and the filled part
    // of the groove, and the second colour borders the handle. Negative handle margins, like the
    // ones the line width section passes, let the handle stand above and below the groove.
    return QStringLiteral("QSlider::groove:horizontal{border:none;height:%3px;}"
                          "QSlider::handle:horizontal{background-color:%1;width:%4px;"
                          "margin-top:%5px;margin-bottom:%5px;border:%6px solid %2;"
                          "border-radius:%7px;}"
                          "QSlider::sub-page:horizontal{background-color:%1;border-radius:%8px;}"
                          "QSlider::add-page:horizontal{background-color:rgba(0, 0, 0, 0.3);"
                          "border-radius:%8px;}")
        .arg(QStringLiteral("rgb(93, 78, 141)"), QStringLiteral("rgb(248, 206, 129)"),
             QString::number(grooveHeight), QString::number(handleWidth),
             QString::number(handleMargin), QString::number(handleBorder),
             QString::number(handleRadius), QString::number(partRadius));
}
