// The program's number fields when the child presses Enter: those of the adjustment panel and
// those of the shape property editor, which share their field.

#include "luctrlpanel.h"
#include "lufonttable.h"
#include "lumeasurefontwidget.h"
#include "lumeasurelinewidthwidget.h"
#include "lumeasurepropwidget.h"
#include "lustringtable.h"

#include <QLineEdit>
#include <QSlider>
#include <QtTest>

namespace {

enum Place
{
    AdjustmentField, // hue, -180 to 180, at 25
    LineWidthField,  // 1 to 20, at 4
    FontSizeField    // 8 to 50, at 24
};

} // namespace

class TestNumberFields : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void enterShowsValueInForce_data();
    void enterShowsValueInForce();
};

void TestNumberFields::initTestCase()
{
    LuStringTable::instance().load();
    LuFontTable::instance().load();
}

void TestNumberFields::enterShowsValueInForce_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QStringList>("sent");

    for (const int key : {int(Qt::Key_Enter), int(Qt::Key_Return)}) {
        // Each of the nine cases below is added twice, once for each key, giving eighteen rows
        // whose names end in "Enter" or "Return".
        const char *name = key == Qt::Key_Enter ? "Enter" : "Return";
        // A refused entry, whether out of range (500 past 180) or emptied, sends nothing, and the
        // field goes back to the value in force, so "shown" and "slider" stay at 25.
        QTest::addRow("adjustment field, 500, %s", name) << int(AdjustmentField) << key << "500"
                                                         << "25" << 25 << QStringList();
        QTest::addRow("adjustment field, emptied, %s", name) << int(AdjustmentField) << key << ""
                                                             << "25" << 25 << QStringList();
        QTest::addRow("adjustment field, 40, %s", name) << int(AdjustmentField) << key << "40"
                                                        << "40" << 40 << QStringList{"hue 40"};
        // The line width and font size sliders hold ten times the field's value: width 4 is 40 and
        // width 12 is 120. Hue's slider holds the value itself.
        QTest::addRow("line width field, 25, %s", name) << int(LineWidthField) << key << "25"
                                                        << "4" << 40 << QStringList();
        QTest::addRow("line width field, 0, %s", name) << int(LineWidthField) << key << "0"
                                                       << "4" << 40 << QStringList();
        QTest::addRow("line width field, 12, %s", name) << int(LineWidthField) << key << "12"
                                                        << "12" << 120 << QStringList{"width 12"};
        QTest::addRow("font size field, 99, %s", name) << int(FontSizeField) << key << "99"
                                                       << "24" << 240 << QStringList();
        QTest::addRow("font size field, 7, %s", name) << int(FontSizeField) << key << "7"
                                                      << "24" << 240 << QStringList();
        QTest::addRow("font size field, 30, %s", name) << int(FontSizeField) << key << "30"
                                                       << "30" << 300 << QStringList{"size 30"};
    }
}

// Refused text left shown after Enter would be a number that neither the slider nor the camera or
// the shape has; accepted text goes on to them as before.
void TestNumberFields::enterShowsValueInForce()
{
    QFETCH(int, place);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, slider);
    QFETCH(QStringList, sent);

    LuCtrlPanel panel;
    LuCameraParams params{};
    params[LuParamHue] = {true, -180, 180, 0, 25};
    // The hue entry gives the -180 to 180 range and the current value 25 that the enum notes. The
    // editor starts at width 4 and size 24.
    panel.setParams(params);
    LuMeasurePropWidget editor(nullptr);
    editor.setLineWidth(4);
    editor.setFontSize(24);

    // Every signal is recorded in the order it arrives. Comparing with "sent" therefore checks
    // that an accepted value is sent exactly once and a refused one not at all.
    QStringList seen;
    connect(&panel, &LuCtrlPanel::hueValueChanged, this,
            [&seen](long value) { seen << QString("hue %1").arg(value); });
    connect(&editor, &LuMeasurePropWidget::lineWidthChanged, this,
            [&seen](int value) { seen << QString("width %1").arg(value); });
    connect(&editor, &LuMeasurePropWidget::fontSizeChanged, this,
            [&seen](int value) { seen << QString("size %1").arg(value); });

    // The field and its slider are chosen together by place, so each row checks one matching pair.
    QLineEdit *field = place == AdjustmentField  ? panel.hueEdit
                       : place == LineWidthField ? editor.lineWidthWidget->widthEdit
                                                 : editor.fontWidget->sizeEdit;
    QSlider *bar = place == AdjustmentField  ? panel.hueSlider
                   : place == LineWidthField ? editor.lineWidthWidget->widthSlider
                                             : editor.fontWidget->sizeSlider;
    // Emptying the field first makes the typed text replace the old value instead of adding to it.
    // In the emptied row, Enter is pressed on an empty field.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    // This confirms the field took every keystroke, so what follows tests Enter's handling of the
    // text and not a filtered input.
    QCOMPARE(field->text(), typed);
    QTest::keyClick(field, Qt::Key(key));

    // After Enter, refused text must be replaced: "99" in the font size field shows "24" again.
    QCOMPARE(field->text(), shown);
    QCOMPARE(bar->value(), slider);
    QCOMPARE(seen, sent);
}

QTEST_MAIN(TestNumberFields)
#include "tst_numberfields.moc"
