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
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <limits>
#include <utility>

namespace {

// A slider that knows whether the place it takes comes from the pointer: dragged there, or set
// where a click lands. Every other change of place (keys, the wheel, a click or a hold on the
// groove beside the handle) is a move, also while the handle is held.
class CtrlSlider : public QSlider
{
public:
    explicit CtrlSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent) {}

    bool pointing() const { return m_pointing; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        const QScopedValueRollback<bool> pointing(m_pointing, true);
        QSlider::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QScopedValueRollback<bool> pointing(m_pointing, true);
        QSlider::mouseMoveEvent(event);
    }

private:
    bool m_pointing = false;
};

} // namespace

LuCtrlPanel::LuCtrlPanel(QWidget *parent) : LuPanel(LuStringTable::instance().text("id_cs"), parent)
{
    initUi();
    rows[0] = {hueSlider, hueEdit, &LuCtrlPanel::hueValueChanged};
    rows[1] = {saturationSlider, saturationEdit, &LuCtrlPanel::saturationValueChanged};
    rows[2] = {brightSlider, brightEdit, &LuCtrlPanel::brightValueChanged};
    rows[3] = {contrastSlider, contrastEdit, &LuCtrlPanel::contrastValueChanged};
    for (RowState &row : rows) {
        row.slider->setEnabled(false);
        row.edit->setEnabled(false);
        RowState *state = &row;
        auto *slider = static_cast<CtrlSlider *>(row.slider);
        // Told before the slider takes its new place, which the action has already worked out: a
        // change follows only when that place differs from the value.
        connect(slider, &QAbstractSlider::actionTriggered, this, [state, slider](int action) {
            const bool pointed = action == QAbstractSlider::SliderMove && slider->pointing();
            state->movedBy = qint64(slider->sliderPosition()) - slider->value();
            state->moving = !pointed && state->movedBy != 0;
        });
        // While dragged the handle stays under the pointer; let go, it shows what the camera took.
        connect(slider, &QAbstractSlider::sliderReleased, this,
                [this, state] { showInForce(*state); });
    }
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

        slider = new CtrlSlider(this);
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
        loadRow(hue, rows[0], hueDefault, &LuCtrlPanel::onHueSliderValueChanged,
                &LuCtrlPanel::onHueEditFinished);
    if (saturationAvailable)
        loadRow(saturation, rows[1], saturationDefault,
                &LuCtrlPanel::onSaturationSliderValueChanged,
                &LuCtrlPanel::onSaturationEditFinished);
    if (brightAvailable)
        loadRow(bright, rows[2], brightDefault, &LuCtrlPanel::onBrightSliderValueChanged,
                &LuCtrlPanel::onBrightEditFinished);
    if (contrastAvailable)
        loadRow(contrast, rows[3], contrastDefault, &LuCtrlPanel::onContrastSliderValueChanged,
                &LuCtrlPanel::onContrastEditFinished);
}

void LuCtrlPanel::loadRow(const LuCameraParam &param, RowState &row, int &defaultValue,
                          SliderSlot sliderSlot, EditSlot editSlot)
{
    QSlider *slider = row.slider;
    QLineEdit *edit = row.edit;
    row.minimum = param.minimum;
    row.maximum = param.maximum;
    // The slider's own arithmetic takes maximum - minimum as an int; a wider range would put the
    // handle and the pointer in the wrong places.
    row.halved = qint64(param.maximum) - param.minimum > std::numeric_limits<int>::max();
    row.inForce = param.value;
    row.moving = false;
    row.stride = 0;
    {
        // Loading shows the camera its own values, so it sends nothing: not when a later camera
        // finds the row already wired, and not the value clamped between the old range and the new.
        const QSignalBlocker blocker(slider);
        slider->setMinimum(toSlider(row, param.minimum));
        slider->setMaximum(toSlider(row, param.maximum));
        slider->setValue(toSlider(row, param.value));
    }

    // Each camera brings its own range; the previous camera's validator is of no further use.
    const QValidator *previous = edit->validator();
    edit->setValidator(new QIntValidator(param.minimum, param.maximum, this));
    if (previous && previous->parent() == this)
        delete previous;
    LuNumberField *field = LuNumberField::of(edit);
    field->showValue(param.value);
    // Wide enough for every number of the range, whole: a field that scrolls shows the last
    // digits of a long number as if they were all of it.
    int width = WRT(60);
    for (const qint32 value : {param.minimum, param.maximum, param.value})
        width = qMax(width, field->widthToShow(QString::number(value)));
    edit->setFixedWidth(width);
    defaultValue = param.defaultValue;

    connect(slider, &QSlider::valueChanged, this, sliderSlot, Qt::UniqueConnection);
    connect(edit, &QLineEdit::editingFinished, this, editSlot, Qt::UniqueConnection);
}

LuCtrlPanel::RowState *LuCtrlPanel::rowOf(int entry)
{
    switch (entry) {
    case LuParamHue:
        return &rows[0];
    case LuParamSaturation:
        return &rows[1];
    case LuParamBrightness:
        return &rows[2];
    case LuParamContrast:
        return &rows[3];
    default:
        return nullptr;
    }
}

void LuCtrlPanel::noteRefused(int entry)
{
    if (RowState *row = rowOf(entry))
        row->refused = true;
}

void LuCtrlPanel::showValueInForce(int entry, long value)
{
    RowState *row = rowOf(entry);
    if (!row)
        return;
    row->inForce = qint32(value);
    LuNumberField::of(row->edit)->showValue(row->inForce);
    // A handle put back under a dragging pointer would be dragged off again at once, and each
    // time the camera would be sent another value.
    if (!row->slider->isSliderDown())
        showInForce(*row);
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

int LuCtrlPanel::toSlider(const RowState &row, qint32 value) const
{
    if (!row.halved)
        return value;
    // Rounded down for negative values too, so that each slider place stands for two values.
    const auto place = [](qint64 v) { return (v - (v & 1)) / 2; };
    // The slider's ends stand for the range's ends alone: a value beside an end that shared the
    // end's place could not be moved onto the end, by keys, the wheel or a drag.
    if (value <= row.minimum)
        return int(place(row.minimum));
    if (value >= row.maximum)
        return int(place(row.maximum));
    return int(qBound(place(row.minimum) + 1, place(value), place(row.maximum) - 1));
}

qint32 LuCtrlPanel::toValue(const RowState &row, int position) const
{
    if (!row.halved)
        return position;
    // The ends of the slider are the ends of the range, odd or not.
    if (position <= row.slider->minimum())
        return row.minimum;
    if (position >= row.slider->maximum())
        return row.maximum;
    return qint32(qBound<qint64>(row.minimum, qint64(position) * 2, row.maximum));
}

void LuCtrlPanel::send(RowState &row, qint32 value)
{
    // Taken as it is unless the camera answers with another.
    row.inForce = value;
    LuNumberField::of(row.edit)->showValue(value);
    emit(this->*row.valueSignal)(value);
}

void LuCtrlPanel::showInForce(RowState &row)
{
    const QSignalBlocker blocker(row.slider);
    row.slider->setValue(toSlider(row, row.inForce));
}

void LuCtrlPanel::sliderMoved(RowState &row, int val)
{
    const bool moving = std::exchange(row.moving, false);
    const qint32 from = row.inForce;
    qint32 target = toValue(row, val);

    // The camera takes the value it has nearest to the one asked, which for a control whose steps
    // are larger than the slider's is the one it left. A move asks on, twice as far each time,
    // until the camera takes its next value that way or the end of the range is asked for. A place
    // pointed at, a drag's or a typed one, is the camera's to round and stays where it rounds to.
    if (moving) {
        const int direction = row.movedBy > 0 ? 1 : -1;
        const qint64 end = direction > 0 ? row.maximum : row.minimum;
        // A move starts from the value in force, the key's or the wheel's way, also when a held
        // handle stands elsewhere, as far as the slider went.
        if ((qint64(target) - from) * direction <= 0) {
            const qint64 reach =
                qAbs(qint64(target) - toValue(row, int(qint64(val) - row.movedBy)));
            target = qint32(qBound<qint64>(row.minimum, from + direction * qMax<qint64>(reach, 1),
                                           row.maximum));
        }
        // The step the camera took last time it had to be asked on is asked for at once: one value
        // sent, not a dozen, however large the camera's steps are.
        if (row.stride > 0 && (qint64(target) - from) * direction < row.stride)
            target =
                qint32(qBound<qint64>(row.minimum, from + direction * row.stride, row.maximum));
        // A camera that refused the value (a busy control) stays where it was for no step of its
        // own: asking on would take it further than the move, and its step would be taken as
        // that far for good.
        row.refused = false;
        send(row, target);
        qint64 distance = qint64(target) - from;
        bool askedOn = false;
        while (distance * direction > 0 && (qint64(row.inForce) - from) * direction <= 0 &&
               target != end && !row.refused) {
            distance *= 2;
            target = qint32(qBound<qint64>(row.minimum, from + distance, row.maximum));
            send(row, target);
            askedOn = true;
        }
        // Asked on twice as far each time, the camera takes its next value before it could pass
        // it, so the distance is one of its steps (less from a value off its steps).
        const qint64 moved = (qint64(row.inForce) - from) * direction;
        if (askedOn && moved > 0 && !row.refused)
            row.stride = moved;
    } else {
        send(row, target);
    }
    if (!row.slider->isSliderDown())
        showInForce(row);
}

void LuCtrlPanel::editFinished(RowState &row)
{
    QLineEdit *edit = row.edit;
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
    row.moving = false;
    send(row, number);
    showInForce(row);
}

void LuCtrlPanel::resetRow(RowState &row, int defaultValue)
{
    row.moving = false;
    send(row, defaultValue);
    showInForce(row);
}

void LuCtrlPanel::onHueSliderValueChanged(int val)
{
    sliderMoved(rows[0], val);
}

void LuCtrlPanel::onHueEditFinished()
{
    editFinished(rows[0]);
}

void LuCtrlPanel::onSaturationSliderValueChanged(int val)
{
    sliderMoved(rows[1], val);
}

void LuCtrlPanel::onSaturationEditFinished()
{
    editFinished(rows[1]);
}

void LuCtrlPanel::onBrightSliderValueChanged(int val)
{
    sliderMoved(rows[2], val);
}

void LuCtrlPanel::onBrightEditFinished()
{
    editFinished(rows[2]);
}

void LuCtrlPanel::onContrastSliderValueChanged(int val)
{
    sliderMoved(rows[3], val);
}

void LuCtrlPanel::onContrastEditFinished()
{
    editFinished(rows[3]);
}

void LuCtrlPanel::onDefBtnClicked()
{
    resetRow(rows[0], hueDefault);
    resetRow(rows[2], brightDefault);
    resetRow(rows[1], saturationDefault);
    resetRow(rows[3], contrastDefault);
}
