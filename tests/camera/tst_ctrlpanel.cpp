/*
 * Qt Test suite that drives a LuCtrlPanel's four adjustment rows (hue, saturation, brightness,
 * contrast), each a slider paired with a line edit, through setParams, setCtrlEnabled, typing,
 * slider moves and the default button. It checks the widgets, the panel's per-row default and
 * availability fields, and the value signals that come out. Helpers in the anonymous namespace
 * build camera parameter tables and gather each row's widgets and fields into a Row. Recorder logs
 * every value signal in arrival order, and typeInto plays a user replacing a field's text. Each
 * test builds its own panel, and cleanup puts back the global scale and locale that some tests
 * change.
 */
#include "luctrlpanel.h"
#include "lufonttable.h"
#include "lustringtable.h"
#include "panelhead.h"
#include "uiscale.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using ValueSignal = void (LuCtrlPanel::*)(long);

// Builds an offered parameter from range, default and current value; for example, param(-180, 180,
// 7, 25) should give a slider spanning -180..180 at 25 with a remembered default of 7, as
// loadsEachRowFromItsEntry checks.
LuCameraParam param(qint32 minimum, qint32 maximum, qint32 defaultValue, qint32 value)
{
    LuCameraParam p;
    p.available = true;
    p.minimum = minimum;
    p.maximum = maximum;
    p.defaultValue = defaultValue;
    p.value = value;
    return p;
}

// A camera offering all four parameters alike.
LuCameraParams allOffered(const LuCameraParam &p)
{
    // The table starts value-initialised, and the loop below overwrites all four entries with the
    // same parameter.
    LuCameraParams params{};
    for (int entry : {LuParamHue, LuParamSaturation, LuParamBrightness, LuParamContrast})
        params[entry] = p;
    return params;
}

// One adjustment row as the tests see it, in the panel's order hue, saturation, brightness,
// contrast.
struct Row
{
    // Matches the name Recorder logs for this row's signal, so expected lists can be written with
    // row names.
    QString name;
    // Index into LuCameraParams that this row is expected to read from.
    int entry;
    QSlider *slider;
    QLineEdit *edit;
    // Points at the panel's own field, so reading through it shows the panel's state after each
    // call; the pointer is only valid while the panel lives.
    int *defaultValue;
    bool *available;
};

// Rows are returned in the panel's fixed order, so an index from a _data table picks the same row
// everywhere; the raw pointers must not outlive the panel passed in.
std::array<Row, 4> rowsOf(LuCtrlPanel &panel)
{
    return {{
        {"hue", LuParamHue, panel.hueSlider, panel.hueEdit, &panel.hueDefault, &panel.hueAvailable},
        {"saturation", LuParamSaturation, panel.saturationSlider, panel.saturationEdit,
         &panel.saturationDefault, &panel.saturationAvailable},
        {"bright", LuParamBrightness, panel.brightSlider, panel.brightEdit, &panel.brightDefault,
         &panel.brightAvailable},
        {"contrast", LuParamContrast, panel.contrastSlider, panel.contrastEdit,
         &panel.contrastDefault, &panel.contrastAvailable},
    }};
}

// Every value signal of the panel, in the order they arrive.
class Recorder : public QObject
{
public:
    // Each of the four signals gets its own lambda carrying the row name, so sent interleaves all
    // rows in the exact order they fire; with this as context, the connections end with the
    // recorder. Creating it before setParams counts signals from loading, and creating it after
    // ignores them.
    explicit Recorder(LuCtrlPanel *panel)
    {
        const QPair<QString, ValueSignal> signalsByName[] = {
            {"hue", &LuCtrlPanel::hueValueChanged},
            {"saturation", &LuCtrlPanel::saturationValueChanged},
            {"bright", &LuCtrlPanel::brightValueChanged},
            {"contrast", &LuCtrlPanel::contrastValueChanged},
        };
        for (const auto &s : signalsByName) {
            // Copied into a local so the lambda captures the name by value rather than the loop
            // element.
            const QString name = s.first;
            connect(panel, s.second, this,
                    [this, name](long value) { sent << qMakePair(name, value); });
        }
    }

    // Pairs of row name and value, one per emitted signal.
    QList<QPair<QString, long>> sent;
};

// Plays a user replacing a field's text and finishing with Return; QTest delivers the keys
// synchronously, so results can be checked right after the call.
void typeInto(QLineEdit *edit, const QString &text)
{
    // Cleared first, so that typing nothing leaves the field empty.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    // Return is what finishes the edit: fieldEditSendsOnce expects exactly one signal from it, and
    // fieldIgnoresUnacceptableText expects none when the validator refuses the text.
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// QTest runs each private slot as a test in declaration order, feeding every _data slot's rows to
// the slot of the same name; initTestCase runs once first and cleanup after each test function.
class TestCtrlPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void beforeAnyCamera();
    void loadsEachRowFromItsEntry_data();
    void loadsEachRowFromItsEntry();
    void sliderMoveSendsOnce_data();
    void sliderMoveSendsOnce();
    void fieldEditSendsOnce_data();
    void fieldEditSendsOnce();
    void fieldIgnoresUnacceptableText();
    void leavingFieldShowsValueInForce_data();
    void leavingFieldShowsValueInForce();
    void teardownWithFieldInFocus_data();
    void teardownWithFieldInFocus();
    void fieldReadsGroupSeparators_data();
    void fieldReadsGroupSeparators();
    void secondCameraReloadsQuietly();
    void defaultButton();
    void defaultButtonKeepsUnavailableRowsDefaults();
    void enabling();
    void sizes_data();
    void sizes();
    void painting();
};

void TestCtrlPanel::initTestCase()
{
    // Both tables are loaded once, because beforeAnyCamera and sizes compare texts and fonts
    // against their entries.
    LuStringTable::instance().load();
    LuFontTable::instance().load();
}

void TestCtrlPanel::cleanup()
{
    // sizes changes uiScale and fieldReadsGroupSeparators changes the default locale; both are put
    // back after every test function so later tests see scale 1 and the C locale.
    uiScale = 1.0f;
    QLocale::setDefault(QLocale::c());
}

void TestCtrlPanel::beforeAnyCamera()
{
    // A panel that has never had setParams called.
    LuCtrlPanel panel;
    const LuStringTable &strings = LuStringTable::instance();
    // Guards the title comparison against passing with both sides empty if the string table gave
    // nothing.
    QVERIFY(!strings.text("id_cs").isEmpty());
    QCOMPARE(panel.head->titleLabel->text(), strings.text("id_cs"));
    QCOMPARE(panel.hueLabel->text(), strings.text("id_cs_hue"));
    QCOMPARE(panel.saturationLabel->text(), strings.text("id_cs_sat"));
    QCOMPARE(panel.brightLabel->text(), strings.text("id_cs_bright"));
    QCOMPARE(panel.contrastLabel->text(), strings.text("id_cs_contrast"));
    QCOMPARE(panel.defButton->text(), strings.text("id_cs_def"));
    for (const QString &text :
         {panel.hueLabel->text(), panel.saturationLabel->text(), panel.brightLabel->text(),
          panel.contrastLabel->text(), panel.defButton->text()})
        QVERIFY(!text.isEmpty());

    for (const Row &row : rowsOf(panel)) {
        QVERIFY2(!row.slider->isEnabled(), qPrintable(row.name));
        QVERIFY(!row.edit->isEnabled());
        // Before any camera each field shows 0, its default is 0 and the row is unavailable.
        QCOMPARE(row.edit->text(), QStringLiteral("0"));
        QCOMPARE(*row.defaultValue, 0);
        QVERIFY(!*row.available);
        QCOMPARE(row.slider->orientation(), Qt::Horizontal);
        // Vertical alignment bits are masked off, so only the horizontal right alignment is
        // checked.
        QCOMPARE(row.edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    }
    QVERIFY(!panel.defButton->isEnabled());

    // Without a table nothing is on offer, so enabling wakes only the button.
    panel.setCtrlEnabled(true);
    for (const Row &row : rowsOf(panel))
        QVERIFY(!row.slider->isEnabled() && !row.edit->isEnabled());
    QVERIFY(panel.defButton->isEnabled());
}

void TestCtrlPanel::loadsEachRowFromItsEntry_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("hue") << 0;
    QTest::newRow("saturation") << 1;
    QTest::newRow("brightness") << 2;
    QTest::newRow("contrast") << 3;
}

void TestCtrlPanel::loadsEachRowFromItsEntry()
{
    // Row index 0..3 selects the single entry this run offers.
    QFETCH(int, row);
    LuCtrlPanel panel;
    Recorder recorder(&panel);
    const auto rows = rowsOf(panel);

    LuCameraParams params{};
    // Only one entry is set; the three others must stay at 0 and disabled, which shows each row
    // reads its own entry and not a neighbour's.
    params[rows[row].entry] = param(-180, 180, 7, 25);
    panel.setParams(params);

    for (int i = 0; i < 4; ++i) {
        const Row &r = rows[i];
        if (i == row) {
            QVERIFY(*r.available);
            QVERIFY(r.slider->isEnabled() && r.edit->isEnabled());
            QCOMPARE(r.slider->minimum(), -180);
            QCOMPARE(r.slider->maximum(), 180);
            QCOMPARE(r.slider->value(), 25);
            QCOMPARE(r.edit->text(), QStringLiteral("25"));
            QCOMPARE(*r.defaultValue, 7);
            // The field's validator range must equal the parameter's range, here -180..180.
            const auto *validator = qobject_cast<const QIntValidator *>(r.edit->validator());
            QVERIFY(validator);
            QCOMPARE(validator->bottom(), -180);
            QCOMPARE(validator->top(), 180);
        } else {
            QVERIFY2(!*r.available, qPrintable(r.name));
            QVERIFY(!r.slider->isEnabled() && !r.edit->isEnabled());
            QCOMPARE(r.slider->value(), 0);
            QCOMPARE(r.edit->text(), QStringLiteral("0"));
            QCOMPARE(*r.defaultValue, 0);
        }
    }
    QVERIFY(panel.defButton->isEnabled());
    // The recorder was attached before setParams, so an empty log shows that loading a camera
    // emits no value signal.
    QVERIFY(recorder.sent.isEmpty());
}

void TestCtrlPanel::sliderMoveSendsOnce_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");
    QTest::newRow("hue") << 0 << -90;
    QTest::newRow("saturation") << 1 << 70;
    QTest::newRow("brightness") << 2 << 33;
    QTest::newRow("contrast") << 3 << 150;
}

void TestCtrlPanel::sliderMoveSendsOnce()
{
    QFETCH(int, row);
    QFETCH(int, value);
    LuCtrlPanel panel;
    const auto rows = rowsOf(panel);
    panel.setParams(allOffered(param(-180, 180, 0, 50)));
    // Attached after loading, so only the move below is logged.
    Recorder recorder(&panel);

    // A programmatic setValue is enough: the field follows and exactly one signal carries the new
    // value.
    rows[row].slider->setValue(value);
    QCOMPARE(rows[row].edit->text(), QString::number(value));
    QCOMPARE(recorder.sent, (QList<QPair<QString, long>>{{rows[row].name, long(value)}}));

    // A drag step by step sends every step, each once.
    recorder.sent.clear();
    // Each single step adds 1, so for the hue row -90 becomes -89 and then -88, logged as two
    // separate signals in that order.
    rows[row].slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    rows[row].slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(recorder.sent, (QList<QPair<QString, long>>{{rows[row].name, long(value + 1)},
                                                         {rows[row].name, long(value + 2)}}));
    QCOMPARE(rows[row].edit->text(), QString::number(value + 2));
}

void TestCtrlPanel::fieldEditSendsOnce_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    // Each row gives the text typed and the number it must turn into; leading zeros and a plus
    // sign are read as the plain number.
    QTest::newRow("hue") << 0 << "40" << 40;
    QTest::newRow("hue negative") << 0 << "-175" << -175;
    QTest::newRow("saturation") << 1 << "150" << 150;
    QTest::newRow("brightness leading zero") << 2 << "07" << 7;
    QTest::newRow("contrast plus sign") << 3 << "+60" << 60;
    // Typing the value it already has still reaches the camera.
    QTest::newRow("unchanged") << 3 << "50" << 50;
}

void TestCtrlPanel::fieldEditSendsOnce()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(int, value);
    LuCtrlPanel panel;
    const auto rows = rowsOf(panel);
    panel.setParams(allOffered(param(-180, 180, 0, 50)));
    Recorder recorder(&panel);

    typeInto(rows[row].edit, typed);
    QCOMPARE(rows[row].slider->value(), value);
    // The field is rewritten in plain form, so "07" shows as "7" and "+60" as "60".
    QCOMPARE(rows[row].edit->text(), QString::number(value));
    QCOMPARE(recorder.sent, (QList<QPair<QString, long>>{{rows[row].name, long(value)}}));
}

void TestCtrlPanel::fieldIgnoresUnacceptableText()
{
    LuCtrlPanel panel;
    LuCameraParams params{};
    // Hue covers -180..180 at 25; saturation covers 10..200 at 100.
    params[LuParamHue] = param(-180, 180, 0, 25);
    params[LuParamSaturation] = param(10, 200, 100, 100);
    panel.setParams(params);
    Recorder recorder(&panel);

    // Above the top, a lone minus and empty text are each refused by Return; the slider stays at
    // 25 after every attempt.
    for (const QString &typed : {QStringLiteral("500"), QStringLiteral("-"), QString()}) {
        typeInto(panel.hueEdit, typed);
        QCOMPARE(panel.hueSlider->value(), 25);
    }
    // Below the lowest value the field cannot finish.
    typeInto(panel.saturationEdit, QStringLiteral("5"));
    QCOMPARE(panel.saturationSlider->value(), 100);
    // None of the four refused attempts sent anything.
    QVERIFY(recorder.sent.isEmpty());
}

// How the edit in progress is ended in leavingFieldShowsValueInForce.
enum Leave
{
    LeaveByFocus,  // the child clicks elsewhere
    LeaveByDisable // the camera goes while the child types
};

void TestCtrlPanel::leavingFieldShowsValueInForce_data()
{
    // Columns: the range, the value loaded, where the slider stands before typing, the text typed
    // without Return, how the field is left, the text it must show afterwards and the hue values
    // sent.
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("slid"); // where the slider was moved first, or the loaded value
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("leave");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QList<long>>("sent");

    // Most rows expect nothing sent, because the refused text never applies.
    const QList<long> none;
    QTest::newRow("above the range")
        << 0 << 255 << 100 << 100 << "999" << int(LeaveByFocus) << "100" << none;
    QTest::newRow("a minus alone")
        << -180 << 180 << 25 << 25 << "-" << int(LeaveByFocus) << "25" << none;
    QTest::newRow("nothing") << -180 << 180 << 25 << 25 << "" << int(LeaveByFocus) << "25" << none;
    QTest::newRow("below the range")
        << 10 << 200 << 100 << 100 << "5" << int(LeaveByFocus) << "100" << none;
    // Loaded at 25, the slider is moved to 60, which sends 60; "-" is then typed and focus leaves,
    // so the field falls back to 60 and only the slider's 60 is logged.
    QTest::newRow("after a slider move")
        << -180 << 180 << 25 << 60 << "-" << int(LeaveByFocus) << "60" << QList<long>{60};
    // The driver was given the remembered value as stored, outside the range.
    QTest::newRow("remembered outside the range")
        << -180 << 180 << 500 << 500 << "999" << int(LeaveByFocus) << "500" << none;
    QTest::newRow("an acceptable number applies")
        << -180 << 180 << 25 << 25 << "40" << int(LeaveByFocus) << "40" << QList<long>{40};
    QTest::newRow("camera gone while typing a number")
        << -180 << 180 << 25 << 25 << "40" << int(LeaveByDisable) << "25" << none;
    QTest::newRow("camera gone while typing a minus")
        << -180 << 180 << 25 << 25 << "-" << int(LeaveByDisable) << "25" << none;
}

void TestCtrlPanel::leavingFieldShowsValueInForce()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, loaded);
    QFETCH(int, slid);
    QFETCH(QString, typed);
    QFETCH(int, leave);
    QFETCH(QString, shown);
    QFETCH(QList<long>, sent);

    QWidget window;
    auto *panel = new LuCtrlPanel(&window);
    // A second field in the same window gives focus somewhere to go; focus only moves within an
    // active window, hence the show, activation and wait below.
    auto *elsewhere = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(panel);
    layout->addWidget(elsewhere);
    LuCameraParams params{};
    params[LuParamHue] = param(minimum, maximum, 0, loaded);
    // Contrast is loaded too, so the last check can show that leaving the hue field left other
    // fields alone.
    params[LuParamContrast] = param(minimum, maximum, 0, loaded);
    panel->setParams(params);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QList<long> hueSent;
    // Connected after setParams but before the slider move, so a move to slid is logged while
    // loading is not.
    connect(panel, &LuCtrlPanel::hueValueChanged, this,
            [&hueSent](long value) { hueSent << value; });
    // When slid equals loaded the slider is not touched and nothing is sent before typing.
    if (slid != loaded)
        panel->hueSlider->setValue(slid);
    panel->hueEdit->setFocus();
    QVERIFY(panel->hueEdit->hasFocus());
    panel->hueEdit->selectAll();
    QTest::keyClick(panel->hueEdit, Qt::Key_Backspace);
    // No Return is pressed, so the edit stays unfinished until the field is left below.
    QTest::keyClicks(panel->hueEdit, typed);
    QCOMPARE(panel->hueEdit->text(), typed);

    if (leave == LeaveByFocus)
        elsewhere->setFocus();
    else
        panel->setCtrlEnabled(false);
    QVERIFY(!panel->hueEdit->hasFocus());
    QCOMPARE(panel->hueEdit->text(), shown);
    QCOMPARE(hueSent, sent);
    // The other fields were not touched.
    QCOMPARE(panel->contrastEdit->text(), QString::number(loaded));
}

void TestCtrlPanel::teardownWithFieldInFocus_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a number") << "40";
    QTest::newRow("a refused text") << "-";
}

// A window closed with a field in focus ends the field's edit while the panel is being destroyed;
// nothing may reach the panel's slots, or its signals, from there.
void TestCtrlPanel::teardownWithFieldInFocus()
{
    QFETCH(QString, typed);
    // A top-level panel on the heap, so it can be deleted directly while its field still has
    // focus.
    auto *panel = new LuCtrlPanel;
    LuCameraParams params{};
    params[LuParamHue] = param(-180, 180, 0, 25);
    panel->setParams(params);
    panel->show();
    QApplication::setActiveWindow(panel);
    QVERIFY(QTest::qWaitForWindowActive(panel));
    panel->hueEdit->setFocus();
    QTest::keyClicks(panel->hueEdit, typed);

    QList<long> sent;
    // The receiver is a separate object that outlives the panel, so a signal emitted while the
    // panel is being destroyed would still be logged.
    QObject receiver;
    connect(panel, &LuCtrlPanel::hueValueChanged, &receiver,
            [&sent](long value) { sent << value; });
    // The typed text is still unfinished, so deleting the panel ends the edit during its
    // destruction.
    delete panel;
    // Delivers any events left queued by the deletion before checking that nothing arrived.
    QCoreApplication::processEvents();
    QVERIFY(sent.isEmpty());
}

void TestCtrlPanel::fieldReadsGroupSeparators_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    // In each locale the typed text uses that locale's group separator for 1500.
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "1,500";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "1.500";
}

// Cameras with hue from -2000 to 2000 exist; a field that accepts "1,500" must not send 0.
void TestCtrlPanel::fieldReadsGroupSeparators()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    // Changes the default locale that validators and number parsing use from here on; cleanup
    // restores C.
    QLocale::setDefault(locale);
    LuCtrlPanel panel;
    LuCameraParams params{};
    params[LuParamHue] = param(-2000, 2000, 0, 0);
    panel.setParams(params);
    Recorder recorder(&panel);

    typeInto(panel.hueEdit, typed);
    QCOMPARE(panel.hueSlider->value(), 1500);
    // The separator is dropped when the field is rewritten.
    QCOMPARE(panel.hueEdit->text(), QStringLiteral("1500"));
    QCOMPARE(recorder.sent, (QList<QPair<QString, long>>{{"hue", 1500L}}));
}

void TestCtrlPanel::secondCameraReloadsQuietly()
{
    LuCtrlPanel panel;
    // Attached before both loads, so any signal from either setParams would be logged.
    Recorder recorder(&panel);
    LuCameraParams first{};
    first[LuParamHue] = param(-180, 180, 0, 150);
    first[LuParamSaturation] = param(0, 200, 100, 180);
    first[LuParamBrightness] = param(-100, 100, 0, -20);
    first[LuParamContrast] = param(0, 200, 100, 90);
    panel.setParams(first);
    // Disabled between cameras; the second setParams must enable its offered rows again, as the
    // loop below checks.
    panel.setCtrlEnabled(false);

    // The old values lie outside the new ranges, which forces the sliders to clamp on the way.
    LuCameraParams second{};
    // The old values fall outside the new ranges: hue 150 is above the new top of 100, brightness
    // -20 below the new bottom of 0, and contrast 90 below 300.
    second[LuParamHue] = param(-2000, 100, 5, -1500);
    second[LuParamSaturation] = param(0, 128, 64, 30);
    second[LuParamBrightness] = param(0, 255, 128, 200);
    second[LuParamContrast] = param(300, 400, 350, 310);
    panel.setParams(second);
    // Even with the sliders clamping while ranges and values change, no signal leaks out.
    QVERIFY(recorder.sent.isEmpty());

    const auto rows = rowsOf(panel);
    for (const Row &r : rows) {
        const LuCameraParam &p = second[r.entry];
        QVERIFY(r.slider->isEnabled() && r.edit->isEnabled());
        QCOMPARE(r.slider->minimum(), p.minimum);
        QCOMPARE(r.slider->maximum(), p.maximum);
        QCOMPARE(r.slider->value(), p.value);
        QCOMPARE(r.edit->text(), QString::number(p.value));
        QCOMPARE(*r.defaultValue, p.defaultValue);
        const auto *validator = qobject_cast<const QIntValidator *>(r.edit->validator());
        QCOMPARE(validator->bottom(), p.minimum);
        QCOMPARE(validator->top(), p.maximum);
    }
    // The earlier camera's validators do not pile up.
    QCOMPARE(panel.findChildren<QIntValidator *>().size(), 4);

    // Still one connection per row.
    panel.brightSlider->setValue(201);
    typeInto(panel.contrastEdit, QStringLiteral("320"));
    // 201 and 320 lie inside the second camera's ranges of 0..255 and 300..400, and each shows up
    // once, so reloading did not add second connections.
    QCOMPARE(recorder.sent, (QList<QPair<QString, long>>{{"bright", 201L}, {"contrast", 320L}}));
}

void TestCtrlPanel::defaultButton()
{
    LuCtrlPanel panel;
    LuCameraParams params{};
    // Hue moves from 100 to default 10, saturation from 0 to 100, brightness from 50 to -5, while
    // contrast already sits at its default 100.
    params[LuParamHue] = param(-180, 180, 10, 100);
    params[LuParamSaturation] = param(0, 200, 100, 0);
    params[LuParamBrightness] = param(-100, 100, -5, 50);
    params[LuParamContrast] = param(0, 200, 100, 100);
    panel.setParams(params);
    // Attached after loading, so only the button's signals are logged.
    Recorder recorder(&panel);

    QTest::mouseClick(panel.defButton, Qt::LeftButton);
    // Brightness before saturation; a row already at its default is sent all the same.
    QCOMPARE(recorder.sent,
             (QList<QPair<QString, long>>{
                 {"hue", 10L}, {"bright", -5L}, {"saturation", 100L}, {"contrast", 100L}}));
    // After the click every slider and field shows its row's default.
    for (const Row &r : rowsOf(panel)) {
        QCOMPARE(r.slider->value(), *r.defaultValue);
        QCOMPARE(r.edit->text(), QString::number(*r.defaultValue));
    }
}

void TestCtrlPanel::defaultButtonKeepsUnavailableRowsDefaults()
{
    LuCtrlPanel panel;
    LuCameraParams first{};
    // The first camera offers only saturation, with default 100 and value 150.
    first[LuParamSaturation] = param(0, 200, 100, 150);
    panel.setParams(first);

    LuCameraParams second{};
    second[LuParamHue] = param(-180, 180, 0, 30);
    // The second camera offers only hue, so saturation is disabled but keeps showing the first
    // camera's 150.
    panel.setParams(second);
    QVERIFY(!panel.saturationSlider->isEnabled());
    QCOMPARE(panel.saturationEdit->text(), QStringLiteral("150"));

    Recorder recorder(&panel);
    QTest::mouseClick(panel.defButton, Qt::LeftButton);
    // Every row is still sent, including the three unavailable ones: saturation with the 100
    // remembered from the first camera, brightness and contrast with the 0 they have never changed
    // from.
    QCOMPARE(recorder.sent,
             (QList<QPair<QString, long>>{
                 {"hue", 0L}, {"bright", 0L}, {"saturation", 100L}, {"contrast", 0L}}));
    // The unavailable saturation row is moved to its remembered default too.
    QCOMPARE(panel.saturationSlider->value(), 100);
    QCOMPARE(panel.saturationEdit->text(), QStringLiteral("100"));
    QCOMPARE(panel.brightEdit->text(), QStringLiteral("0"));
}

// A camera that offers only hue and contrast.
void TestCtrlPanel::enabling()
{
    LuCtrlPanel panel;
    LuCameraParams params{};
    params[LuParamHue] = param(-180, 180, 0, 40);
    params[LuParamContrast] = param(0, 200, 100, 130);
    panel.setParams(params);

    // Checked twice: after loading and again after re-enabling.
    const auto onlyHueAndContrast = [&panel] {
        QVERIFY(panel.hueSlider->isEnabled() && panel.hueEdit->isEnabled());
        QVERIFY(panel.contrastSlider->isEnabled() && panel.contrastEdit->isEnabled());
        QVERIFY(!panel.saturationSlider->isEnabled() && !panel.saturationEdit->isEnabled());
        QVERIFY(!panel.brightSlider->isEnabled() && !panel.brightEdit->isEnabled());
        QVERIFY(panel.defButton->isEnabled());
    };
    onlyHueAndContrast();
    // A row that was never offered gets no validator.
    QCOMPARE(panel.saturationEdit->validator(), nullptr);

    // Disabling turns off every row and the button alike.
    panel.setCtrlEnabled(false);
    for (const Row &r : rowsOf(panel))
        QVERIFY2(!r.slider->isEnabled() && !r.edit->isEnabled(), qPrintable(r.name));
    QVERIFY(!panel.defButton->isEnabled());
    // The last camera's values stay on show.
    QCOMPARE(panel.hueEdit->text(), QStringLiteral("40"));
    QCOMPARE(panel.contrastSlider->value(), 130);

    // Enabling again wakes only the rows the camera offered, so the panel keeps availability
    // across being disabled.
    panel.setCtrlEnabled(true);
    onlyHueAndContrast();
}

void TestCtrlPanel::sizes_data()
{
    // Each row gives the scale and the expected field width, button height, layout spacing, side
    // inset, handle border and groove height in pixels.
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("inset");
    QTest::addColumn<QString>("border");
    QTest::addColumn<QString>("groove");
    QTest::newRow("1") << 1.0f << 60 << 36 << 8 << 15 << "3"
                       << "6";
    // At 2/3 every size is two thirds of the scale-1 value: 60 becomes 40 and 36 becomes 24, and 8
    // × 2/3 ≈ 5.3 is expected as 5.
    QTest::newRow("2/3") << float(2.0 / 3.0) << 40 << 24 << 5 << 10 << "2"
                         << "4";
}

void TestCtrlPanel::sizes()
{
    QFETCH(float, scale);
    QFETCH(int, field);
    QFETCH(int, button);
    QFETCH(int, spacing);
    QFETCH(int, inset);
    QFETCH(QString, border);
    QFETCH(QString, groove);
    // Set before the panel is built so its widgets take the scale; cleanup sets it back to 1.
    uiScale = scale;

    LuCtrlPanel panel;
    // Height comes from the panel's own size hint, so the layout checks below use its natural
    // height.
    panel.resize(WRT(330), panel.sizeHint().height());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // Only the groove height and the border width vary with the scale; handle width, handle
    // margins and handle radius stay fixed.
    const QString sheet =
        QStringLiteral("QSlider::groove:horizontal{border:none;height:%1px;}"
                       "QSlider::handle:horizontal{background-color:rgb(93, 78, 141);width:14px;"
                       "margin-top:-7px;margin-bottom:-7px;border:%2px solid rgb(248, 206, 129);"
                       "border-radius:9px;}"
                       "QSlider::sub-page:horizontal{background-color:rgb(93, 78, 141);"
                       "border-radius:%2px;}"
                       "QSlider::add-page:horizontal{background-color:rgba(0, 0, 0, 0.3);"
                       "border-radius:%2px;}")
            .arg(groove, border);
    const QFont caption = LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0);
    for (const Row &r : rowsOf(panel)) {
        QCOMPARE(r.slider->styleSheet(), sheet);
        QCOMPARE(r.edit->width(), field);
        QCOMPARE(r.edit->font().toString(), caption.toString());
        // Both ends of the row line up with the button, two insets in from the panel's sides.
        QCOMPARE(r.slider->mapTo(&panel, QPoint(0, 0)).x(), 2 * inset);
        // At scale 1 with inset 15 the slider starts at x = 30 and is 60 px narrower than the
        // panel.
        QCOMPARE(r.slider->width(), panel.width() - 4 * inset);
        QCOMPARE(r.edit->mapTo(&panel, QPoint(r.edit->width(), 0)).x(), panel.width() - 2 * inset);
    }
    QCOMPARE(panel.hueLabel->font().toString(), caption.toString());
    QCOMPARE(panel.defButton->height(), button);
    QCOMPARE(panel.defButton->font().toString(),
             LuFontTable::instance().font(FontLilitaOneRegular, TextSize18, 0).toString());
    QVERIFY(panel.defButton->isFlat());
    QCOMPARE(panel.defButton->styleSheet(),
             QStringLiteral("QPushButton{background-color:rgb(3, 161, 169);color:white;"
                            "border-radius:5px;}"));
    QCOMPARE(panel.defButton->mapTo(&panel, QPoint(0, 0)).x(), 2 * inset);

    // The layout of the panel's content widget; its left and right margins give one inset of each
    // side.
    auto *outer = qobject_cast<QVBoxLayout *>(panel.content->layout());
    QVERIFY(outer);
    QCOMPARE(outer->spacing(), spacing);
    QCOMPARE(outer->contentsMargins(), QMargins(inset, 0, inset, 0));
    // The rows sit tight on each other; only the button keeps its distance.
    const int contrastBottom =
        panel.contrastSlider->mapTo(&panel, QPoint(0, panel.contrastSlider->height())).y();
    // The button's top sits exactly one spacing below the contrast slider's bottom edge.
    QCOMPARE(panel.defButton->mapTo(&panel, QPoint(0, 0)).y(), contrastBottom + spacing);
    // The saturation field starts at or above the hue slider's bottom edge, so the rows touch or
    // overlap instead of being spaced.
    QCOMPARE(panel.saturationEdit->mapTo(&panel, QPoint(0, 0)).y() <=
                 panel.hueSlider->mapTo(&panel, QPoint(0, panel.hueSlider->height())).y(),
             true);
}

void TestCtrlPanel::painting()
{
    LuCtrlPanel panel;
    LuCameraParams params{};
    // Value 50 in a 0..100 range puts the handle at the middle of the slider's width.
    params[LuParamHue] = param(0, 100, 0, 50);
    panel.setParams(params);
    // A fixed 330 px width, since cleanup has set the scale back to 1.
    panel.resize(330, panel.sizeHint().height());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    const QImage image = panel.grab().toImage();
    const QSlider *slider = panel.hueSlider;
    const QPoint origin = slider->mapTo(&panel, QPoint(0, 0));
    // The vertical centre of the slider, where the groove and handle are drawn.
    const int midY = origin.y() + slider->height() / 2;
    const QColor purple(93, 78, 141);
    const QColor handleRing(248, 206, 129);

    // Left of the handle the filled part, right of it the dimmed groove.
    QCOMPARE(image.pixelColor(origin.x() + slider->width() / 4, midY), purple);
    const QColor rest = image.pixelColor(origin.x() + slider->width() * 3 / 4, midY);
    // Sampled at the slider's top edge, away from the groove, to compare against the panel's
    // background.
    const QColor background = image.pixelColor(origin.x() + slider->width() * 3 / 4, origin.y());
    QVERIFY(rest != purple);
    // The dimmed part must be more than 40 lightness units darker than the background behind it,
    // and the message shows both colours when it is not.
    QVERIFY2(rest.lightness() < background.lightness() - 40,
             qPrintable(QString("%1 vs %2").arg(rest.name(), background.name())));

    // The handle in the middle of the groove, ringed on both sides along the groove.
    const int handleX = origin.x() + slider->width() / 2;
    int ringPixels = 0;
    // Scans 31 pixels across the handle and counts only exact matches with the ring colour, so
    // blended edge pixels do not count.
    for (int x = handleX - 15; x <= handleX + 15; ++x)
        ringPixels += image.pixelColor(x, midY) == handleRing;
    QVERIFY(ringPixels >= 4);
    // The handle's centre itself is filled with the same purple as the filled part of the groove.
    QCOMPARE(image.pixelColor(handleX, midY), purple);

    // The default button is filled with the accent colour.
    const QPoint button = panel.defButton->mapTo(&panel, QPoint(6, panel.defButton->height() / 2));
    QCOMPARE(image.pixelColor(button), QColor(3, 161, 169));
}

// Creates the application and runs the test object's slots; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCtrlPanel)
#include "tst_ctrlpanel.moc"
