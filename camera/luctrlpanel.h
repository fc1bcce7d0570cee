#pragma once

#include "lucamera.h"
#include "lupanel.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The side panel with which the child adjusts the camera picture: hue, saturation, brightness and
// contrast, each with a caption, a number field and a slider, and a button back to the driver's
// defaults. It knows nothing of the camera: the camera page fills it and wires its signals.
class LuCtrlPanel : public LuPanel
{
    Q_OBJECT
public:
    explicit LuCtrlPanel(QWidget *parent = nullptr);
    ~LuCtrlPanel() override;

    void setParams(const LuCameraParams &params);
    void setCtrlEnabled(bool on);
    // Shows the value the camera works with in the row of a parameter table entry, without
    // sending it back.
    void showValueInForce(int entry, long value);
    // The camera took none of the value last sent in the row of a parameter table entry.
    void noteRefused(int entry);
    void initUi();
    void setSliderStyle(QSlider *slider);

    QLabel *hueLabel = nullptr;
    QSlider *hueSlider = nullptr;
    QLineEdit *hueEdit = nullptr;
    QLabel *saturationLabel = nullptr;
    QSlider *saturationSlider = nullptr;
    QLineEdit *saturationEdit = nullptr;
    QLabel *brightLabel = nullptr;
    QSlider *brightSlider = nullptr;
    QLineEdit *brightEdit = nullptr;
    QLabel *contrastLabel = nullptr;
    QSlider *contrastSlider = nullptr;
    QLineEdit *contrastEdit = nullptr;
    QPushButton *defButton = nullptr;
    int hueDefault = 0;
    int saturationDefault = 0;
    int brightDefault = 0;
    int contrastDefault = 0;
    bool hueAvailable = false;
    bool saturationAvailable = false;
    bool brightAvailable = false;
    bool contrastAvailable = false;

signals:
    void hueValueChanged(long value);
    void saturationValueChanged(long value);
    void brightValueChanged(long value);
    void contrastValueChanged(long value);

private slots:
    void onHueSliderValueChanged(int val);
    void onHueEditFinished();
    void onSaturationSliderValueChanged(int val);
    void onSaturationEditFinished();
    void onBrightSliderValueChanged(int val);
    void onBrightEditFinished();
    void onContrastSliderValueChanged(int val);
    void onContrastEditFinished();
    void onDefBtnClicked();

private:
    using ValueSignal = void (LuCtrlPanel::*)(long);
    using SliderSlot = void (LuCtrlPanel::*)(int);
    using EditSlot = void (LuCtrlPanel::*)();

    // What a row knows of its parameter beyond its widgets.
    struct RowState
    {
        QSlider *slider = nullptr;
        QLineEdit *edit = nullptr;
        ValueSignal valueSignal = nullptr;
        qint32 minimum = 0;
        qint32 maximum = 0;
        // The slider holds values halved when the range is wider than its int can span.
        bool halved = false;
        // The value the camera works with, as far as the panel has heard.
        qint32 inForce = 0;
        // The slider's change under way is a move (keys, wheel, a click on the groove) rather than
        // a place the child points at.
        bool moving = false;
        // How far, and which way, the slider's change under way takes it.
        qint64 movedBy = 0;
        // How far the camera's value went when a move last had to ask on; 0 until then.
        qint64 stride = 0;
        // The camera took none of the value last sent: it stays where it was for another reason
        // than its steps.
        bool refused = false;
    };

    RowState *rowOf(int entry);

    void loadRow(const LuCameraParam &param, RowState &row, int &defaultValue,
                 SliderSlot sliderSlot, EditSlot editSlot);
    void sliderMoved(RowState &row, int val);
    void editFinished(RowState &row);
    void resetRow(RowState &row, int defaultValue);
    void send(RowState &row, qint32 value);
    void showInForce(RowState &row);
    int toSlider(const RowState &row, qint32 value) const;
    qint32 toValue(const RowState &row, int position) const;

    RowState rows[4];
};
