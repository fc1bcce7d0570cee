#include "luctrlpanel.h"

#include "lufonttable.h"
#include "lunumberfield.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

LuCtrlPanel::LuCtrlPanel(QWidget *parent) : LuPanel(LuStringTable::instance().text("id_cs"), parent)
{
    initUi();
    for (QSlider *slider : {hueSlider, saturationSlider, brightSlider, contrastSlider})
        slider->setEnabled(false);
    for (QLineEdit *edit : {hueEdit, saturationEdit, brightEdit, contrastEdit})
        edit->setEnabled(false);
    defButton->setEnabled(false);
}

LuCtrlPanel::~LuCtrlPanel()
{
    // Once this destructor has run the panel is only a QWidget, yet its fields still live; when
    // the window goes with a field in focus, that field reports the end of its edit to slots that
    // no longer exist.
    const QList<QObject *> descendants = findChildren<QObject *>();
    for (QObject *child : descendants)
        child->disconnect(this);
}

void LuCtrlPanel::initUi()
{
    const QFont captionFont = LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0);
    const LuStringTable &strings = LuStringTable::instance();

    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);

    const auto addRow = [&](const char *key, QLabel *&label, QSlider *&slider, QLineEdit *&edit) {
        label = new QLabel(strings.text(key), this);
        label->setFont(captionFont);

        slider = new QSlider(Qt::Horizontal, this);
        setSliderStyle(slider);

        auto *field = new LuNumberField(this);
        field->showValue(0);
        edit = field;
        edit->setFont(captionFont);
        edit->setFixedWidth(WRT(60));
        edit->setAlignment(Qt::AlignRight);

        auto *head = new QHBoxLayout;
        head->setContentsMargins(0, 0, 0, 0);
        head->addWidget(label);
        head->addStretch(1);
        head->addWidget(edit);

        rows->addLayout(head);
        rows->addWidget(slider);
    };
    addRow("id_cs_hue", hueLabel, hueSlider, hueEdit);
    addRow("id_cs_sat", saturationLabel, saturationSlider, saturationEdit);
    addRow("id_cs_bright", brightLabel, brightSlider, brightEdit);
    addRow("id_cs_contrast", contrastLabel, contrastSlider, contrastEdit);

    defButton = new QPushButton(strings.text("id_cs_def"), this);
    defButton->setFixedHeight(WRT(36));
    defButton->setFlat(true);
    defButton->setFont(LuFontTable::instance().font(FontLilitaOneRegular, TextSize18, 0));
    defButton->setStyleSheet(
        QStringLiteral("QPushButton{background-color:%1;color:white;border-radius:5px;}")
            .arg(QStringLiteral("rgb(3, 161, 169)")));
    connect(defButton, &QPushButton::clicked, this, &LuCtrlPanel::onDefBtnClicked);

    auto *outer = new QVBoxLayout;
    outer->setSpacing(WRT(8));
    outer->setContentsMargins(WRT(15), 0, WRT(15), 0);
    outer->addLayout(rows);
    outer->addWidget(defButton);
    content->setLayout(outer);
}

void LuCtrlPanel::setSliderStyle(QSlider *slider)
{
    // Handle size, margins and radius stay fixed pixels; the border, the part radii and the groove
    // follow the scale as real numbers.
    const float border = 3 * uiScale;
    const float groove = 6 * uiScale;
    slider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal{border:none;height:%4px;}"
                       "QSlider::handle:horizontal{background-color:%1;width:14px;margin-top:-7px;"
                       "margin-bottom:-7px;border:%3px solid %2;border-radius:9px;}"
                       "QSlider::sub-page:horizontal{background-color:%1;border-radius:%3px;}"
                       "QSlider::add-page:horizontal{background-color:rgba(0, 0, 0, 0.3);"
                       "border-radius:%3px;}")
            .arg(QStringLiteral("rgb(93, 78, 141)"), QStringLiteral("rgb(248, 206, 129)"))
            .arg(border)
            .arg(groove));
}

void LuCtrlPanel::setParams(const LuCameraParams &params)
{
    const LuCameraParam &hue = params[LuParamHue];
    const LuCameraParam &saturation = params[LuParamSaturation];
    const LuCameraParam &bright = params[LuParamBrightness];
    const LuCameraParam &contrast = params[LuParamContrast];

    hueAvailable = hue.available;
    saturationAvailable = saturation.available;
    brightAvailable = bright.available;
    contrastAvailable = contrast.available;
    setCtrlEnabled(true);

    if (hueAvailable)
        loadRow(hue, hueSlider, hueEdit, hueDefault, &LuCtrlPanel::onHueSliderValueChanged,
                &LuCtrlPanel::onHueEditFinished);
    if (saturationAvailable)
        loadRow(saturation, saturationSlider, saturationEdit, saturationDefault,
                &LuCtrlPanel::onSaturationSliderValueChanged,
                &LuCtrlPanel::onSaturationEditFinished);
    if (brightAvailable)
        loadRow(bright, brightSlider, brightEdit, brightDefault,
                &LuCtrlPanel::onBrightSliderValueChanged, &LuCtrlPanel::onBrightEditFinished);
    if (contrastAvailable)
        loadRow(contrast, contrastSlider, contrastEdit, contrastDefault,
                &LuCtrlPanel::onContrastSliderValueChanged, &LuCtrlPanel::onContrastEditFinished);
}

void LuCtrlPanel::loadRow(const LuCameraParam &param, QSlider *slider, QLineEdit *edit,
                          int &defaultValue, SliderSlot sliderSlot, EditSlot editSlot)
{
    {
        // Loading shows the camera its own values, so it sends nothing: not when a later camera
        // finds the row already wired, and not the value clamped between the old range and the new.
        const QSignalBlocker blocker(slider);
        slider->setMinimum(param.minimum);
        slider->setMaximum(param.maximum);
        slider->setValue(param.value);
    }

    // Each camera brings its own range; the previous camera's validator is of no further use.
    const QValidator *previous = edit->validator();
    edit->setValidator(new QIntValidator(param.minimum, param.maximum, this));
    if (previous && previous->parent() == this)
        delete previous;
    LuNumberField::of(edit)->showValue(param.value);
    defaultValue = param.defaultValue;

    connect(slider, &QSlider::valueChanged, this, sliderSlot, Qt::UniqueConnection);
    connect(edit, &QLineEdit::editingFinished, this, editSlot, Qt::UniqueConnection);
}

void LuCtrlPanel::showValueInForce(int entry, long value)
{
    QSlider *slider = nullptr;
    QLineEdit *edit = nullptr;
    switch (entry) {
    case LuParamHue:
        slider = hueSlider;
        edit = hueEdit;
        break;
    case LuParamSaturation:
        slider = saturationSlider;
        edit = saturationEdit;
        break;
    case LuParamBrightness:
        slider = brightSlider;
        edit = brightEdit;
        break;
    case LuParamContrast:
        slider = contrastSlider;
        edit = contrastEdit;
        break;
    default:
        return;
    }
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(int(value));
    }
    LuNumberField::of(edit)->showValue(int(value));
}

void LuCtrlPanel::setCtrlEnabled(bool on)
{
    const auto enableRow = [on](QSlider *slider, QLineEdit *edit, bool available) {
        slider->setEnabled(on && available);
        edit->setEnabled(on && available);
    };
    enableRow(hueSlider, hueEdit, hueAvailable);
    enableRow(saturationSlider, saturationEdit, saturationAvailable);
    enableRow(brightSlider, brightEdit, brightAvailable);
    enableRow(contrastSlider, contrastEdit, contrastAvailable);
    defButton->setEnabled(on);
}

void LuCtrlPanel::sliderMoved(QLineEdit *edit, int val, ValueSignal valueSignal)
{
    LuNumberField::of(edit)->showValue(val);
    emit(this->*valueSignal)(val);
}

void LuCtrlPanel::editFinished(QSlider *slider, QLineEdit *edit, ValueSignal valueSignal)
{
    // The validator accepts what its locale writes, group separators included ("1,000"), so the
    // text is read the same way; a plain base-10 read would turn such a text into 0.
    // A field disabled while the child was typing in it (its camera went) reports its text on the
    // way out; nothing receives it any more, so the field keeps showing what was in force.
    if (!edit->isEnabled()) {
        LuNumberField::of(edit)->showValueInForce();
        return;
    }
    const QValidator *validator = edit->validator();
    const QLocale locale = validator ? validator->locale() : QLocale();
    bool ok = false;
    const int number = locale.toInt(edit->text(), &ok);
    if (!ok) {
        LuNumberField::of(edit)->showValueInForce();
        return;
    }

    // Moving the slider here must not report the same edit a second time through its own slot.
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(number);
    }
    LuNumberField::of(edit)->showValue(number);
    emit(this->*valueSignal)(number);
}

void LuCtrlPanel::resetRow(QSlider *slider, int defaultValue, SliderSlot sliderSlot)
{
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(defaultValue);
    }
    (this->*sliderSlot)(defaultValue);
}

void LuCtrlPanel::onHueSliderValueChanged(int val)
{
    sliderMoved(hueEdit, val, &LuCtrlPanel::hueValueChanged);
}

void LuCtrlPanel::onHueEditFinished()
{
    editFinished(hueSlider, hueEdit, &LuCtrlPanel::hueValueChanged);
}

void LuCtrlPanel::onSaturationSliderValueChanged(int val)
{
    sliderMoved(saturationEdit, val, &LuCtrlPanel::saturationValueChanged);
}

void LuCtrlPanel::onSaturationEditFinished()
{
    editFinished(saturationSlider, saturationEdit, &LuCtrlPanel::saturationValueChanged);
}

void LuCtrlPanel::onBrightSliderValueChanged(int val)
{
    sliderMoved(brightEdit, val, &LuCtrlPanel::brightValueChanged);
}

void LuCtrlPanel::onBrightEditFinished()
{
    editFinished(brightSlider, brightEdit, &LuCtrlPanel::brightValueChanged);
}

void LuCtrlPanel::onContrastSliderValueChanged(int val)
{
    sliderMoved(contrastEdit, val, &LuCtrlPanel::contrastValueChanged);
}

void LuCtrlPanel::onContrastEditFinished()
{
    editFinished(contrastSlider, contrastEdit, &LuCtrlPanel::contrastValueChanged);
}

void LuCtrlPanel::onDefBtnClicked()
{
    resetRow(hueSlider, hueDefault, &LuCtrlPanel::onHueSliderValueChanged);
    resetRow(brightSlider, brightDefault, &LuCtrlPanel::onBrightSliderValueChanged);
    resetRow(saturationSlider, saturationDefault, &LuCtrlPanel::onSaturationSliderValueChanged);
    resetRow(contrastSlider, contrastDefault, &LuCtrlPanel::onContrastSliderValueChanged);
}
