/*
 * Exercises the measure toolbar, LuMeasureBar, both as a widget on its own and inside the picture
 * page. The helpers at the top reduce the bar's button container to index lists. They also turn a
 * signal spy into a compact "(index,checked)" string, so each data-driven test can compare a whole
 * outcome in one QCOMPARE. Each test row builds a fresh bar. LiveBar wraps the enable, undo and
 * redo calls that make every button take clicks. initTestCase loads the string and font tables
 * first, because the captions checked in buttonsAsBuilt come from the string table.
 */
#include "displaypagetest.h"
#include "lushape.h"

#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Indices of the buttons built as checkable. buttonsAsBuilt compares each button's isCheckable
// against membership here. In the click rows, the remaining buttons act as one-shot commands that
// leave currentIndex at -1.
const QList<int> checkableButtons{BarShape, BarPen, BarSticker, BarBorder, BarSelect, BarCompare};

// The signals a spy caught, as "(index,checked)" in order.
QString emitted(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << QStringLiteral("(%1,%2)")
                   .arg(args.at(0).toInt())
                   .arg(args.at(1).toBool() ? "true" : "false");
    // Entries are joined with single spaces, so two signals read as "(2,false) (5,true)". An empty
    // spy gives an empty string, which the tables use to mean that no signal was emitted.
    return out.join(QLatin1Char(' '));
}

// The buttons for which `state` holds, by value.
QList<int> buttonsWhere(const LuMeasureBar &bar, bool (QAbstractButton::*state)() const)
{
    QList<int> out;
    // `state` is a pointer to a const member function, so one loop serves both isChecked and
    // isEnabled. The result follows the container's iteration order, which buttonsAsBuilt checks
    // to be ascending.
    for (LuToolButton *b : bar.buttons)
        if ((b->*state)())
            out << b->index;
    return out;
}

QList<int> checkedButtons(const LuMeasureBar &bar)
{
    return buttonsWhere(bar, &QAbstractButton::isChecked);
}

QList<int> enabledButtons(const LuMeasureBar &bar)
{
    return buttonsWhere(bar, &QAbstractButton::isEnabled);
}

// Builds the ascending list BarLine..BarPrint minus the given indices. allButtonsBut({}) is every
// button. allButtonsBut({BarUndo, BarRedo}) is the enabled set of a bar switched on with no
// history.
QList<int> allButtonsBut(std::initializer_list<int> left)
{
    QList<int> out;
    for (int i = BarLine; i <= BarPrint; ++i)
        if (!QList<int>(left).contains(i))
            out << i;
    return out;
}

// The icon is taken as the first QLabel child that findChildren reports, and the caption as the
// second. With no label child the result is nullptr.
QLabel *iconOf(LuToolButton *button)
{
    const QList<QLabel *> labels = button->findChildren<QLabel *>();
    return labels.isEmpty() ? nullptr : labels.first();
}

QLabel *captionOf(LuToolButton *button)
{
    const QList<QLabel *> labels = button->findChildren<QLabel *>();
    return labels.size() < 2 ? nullptr : labels.at(1);
}

// Real mouse clicks go through the bar's own click handling one after another. In "select after
// two", shape and then sticker are clicked before the click under test.
void clickAll(LuMeasureBar &bar, const QList<int> &indices)
{
    for (int i : indices)
        QTest::mouseClick(bar.buttons.value(i), Qt::LeftButton);
}

// A bar switched on with undo and redo possible, so every button takes clicks.
struct LiveBar
{
    // Enabling the bar alone leaves undo and redo disabled, as enabledStates shows. A disabled
    // button ignores mouseClick, so both history flags are set as well.
    LiveBar()
    {
        bar.setBarEnabled(true);
        bar.setCanUndo(true);
        bar.setCanRedo(true);
    }
    // Built without a parent, so it is a top-level widget that lives and dies with the struct.
    LuMeasureBar bar{nullptr};
};

} // namespace

class TestMeasureBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void buttonsAsBuilt();
    void clicks_data();
    void clicks();
    void setCurrentAction_data();
    void setCurrentAction();
    void nestedCallSeesOldAction();
    void enabledStates_data();
    void enabledStates();
    void shortcuts_data();
    void shortcuts();
    void shortcutsChangeCanvasAtOnce_data();
    void shortcutsChangeCanvasAtOnce();
    void sizes_data();
    void sizes();
    void drawnColours();
};

// Runs once before every test. buttonsAsBuilt expects each caption key to give non-empty text from
// LuStringTable.
void TestMeasureBar::initTestCase()
{
    LuStringTable::instance().load();
    LuFontTable::instance().load();
}

void TestMeasureBar::buttonsAsBuilt()
{
    LuMeasureBar bar(nullptr);
    // A fresh bar already has every button, but none is current, enabled or checked.
    QCOMPARE(bar.buttons.keys(), allButtonsBut({}));
    QCOMPARE(bar.currentIndex, int(BarNone));
    QVERIFY(enabledButtons(bar).isEmpty());
    QVERIFY(checkedButtons(bar).isEmpty());

    // Both arrays are indexed by button value, so they must stay in the order BarLine..BarPrint.
    // Index i picks both the icon file name and the string key.
    const char *names[] = {"line",   "arrow",  "shape", "text", "pen",     "sticker",
                           "border", "select", "undo",  "redo", "compare", "print"};
    const char *keys[] = {"id_mb_line", "id_mb_arrow",   "id_mb_shape",   "id_mb_text",
                          "id_mb_pen",  "id_mb_sticker", "id_mb_border",  "id_mb_select",
                          "id_mb_undo", "id_mb_redo",    "id_mb_compare", "id_mb_print"};
    // The frame is found by object name. The sizes test finds it the same way to check its style
    // sheet and width.
    QWidget *frame = bar.findChild<QWidget *>(QStringLiteral("measureBar"));
    QVERIFY(frame);
    for (int i = BarLine; i <= BarPrint; ++i) {
        LuToolButton *button = bar.buttons.value(i);
        QCOMPARE(button->index, i);
        QCOMPARE(button->isCheckable(), checkableButtons.contains(i));
        const QString icon = QStringLiteral(":/images/main/measure/%1.svg").arg(names[i]);
        QVERIFY2(QFile::exists(icon), qPrintable(icon));
        // The icon is applied as a style sheet on the first label, so the comparison is on the
        // exact sheet text built from the resource path.
        QCOMPARE(iconOf(button)->styleSheet(), QStringLiteral("image:url(%1);").arg(icon));
        const QString caption = LuStringTable::instance().text(keys[i]);
        QVERIFY2(!caption.isEmpty(), keys[i]);
        QCOMPARE(captionOf(button)->text(), caption);
        // In value order inside the frame, so the frame is as wide as the buttons.
        QCOMPARE(frame->layout()->indexOf(button), i);
    }
    // Only undo and redo carry key sequences. The shortcuts test presses exactly these two.
    QCOMPARE(bar.buttons.value(BarUndo)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    QCOMPARE(bar.buttons.value(BarRedo)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
}

void TestMeasureBar::clicks_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<int>("click");
    QTest::addColumn<QString>("signals_");
    QTest::addColumn<int>("current");

    // Columns are: buttons clicked beforehand, the button clicked, the signals seen during that
    // click, and the resulting currentIndex. A checkable button clicked from nothing reports
    // itself with true and becomes current.
    QTest::newRow("shape from none") << QList<int>{} << 2 << "(2,true)" << 2;
    // Clicking the current checkable button again reports index 2 with false twice and leaves
    // nothing current.
    QTest::newRow("shape again") << QList<int>{2} << 2 << "(2,false) (2,false)" << -1;
    QTest::newRow("sticker over shape") << QList<int>{2} << 5 << "(2,false) (5,true)" << 5;
    // A non-checkable button such as line (0) first reports the current action, pen (4), as off.
    // It then reports itself with false, and currentIndex ends at -1.
    QTest::newRow("line over pen") << QList<int>{4} << 0 << "(4,false) (0,false)" << -1;
    QTest::newRow("line with none") << QList<int>{} << 0 << "(0,false)" << -1;
    QTest::newRow("undo over select") << QList<int>{7} << 8 << "(7,false) (8,false)" << -1;
    QTest::newRow("compare over border") << QList<int>{6} << 10 << "(6,false) (10,true)" << 10;
    QTest::newRow("print with none") << QList<int>{} << 11 << "(11,false)" << -1;
    // After shape and then sticker, only sticker (5) is still current. The click on select
    // therefore reports 5 as off, not 2.
    QTest::newRow("select after two") << QList<int>{2, 5} << 7 << "(5,false) (7,true)" << 7;
}

void TestMeasureBar::clicks()
{
    QFETCH(QList<int>, before);
    QFETCH(int, click);
    QFETCH(QString, signals_);
    QFETCH(int, current);

    LiveBar live;
    LuMeasureBar &bar = live.bar;
    clickAll(bar, before);
    // The spy is created after the setup clicks, so only signals from the tested click are
    // recorded.
    QSignalSpy spy(&bar, &LuMeasureBar::barActionClicked);
    QTest::mouseClick(bar.buttons.value(click), Qt::LeftButton);

    QCOMPARE(emitted(spy), signals_);
    QCOMPARE(bar.currentIndex, current);
    // At most one button is checked: the current one, or none when currentIndex is -1.
    QCOMPARE(checkedButtons(bar), current == -1 ? QList<int>{} : QList<int>{current});
}

void TestMeasureBar::setCurrentAction_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("signals_");
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("checked");

    // Unlike a click, setCurrentAction reports only the action it replaces, and never the new one.
    // Setting the action that is already current reports nothing at all.
    QTest::newRow("sticker over shape") << 2 << 5 << "(2,false)" << 5 << QList<int>{5};
    QTest::newRow("sticker again") << 5 << 5 << "" << 5 << QList<int>{5};
    QTest::newRow("none with none") << -1 << -1 << "" << -1 << QList<int>{};
    QTest::newRow("none over select") << 7 << -1 << "(7,false)" << -1 << QList<int>{};
    QTest::newRow("shape from none") << -1 << 2 << "" << 2 << QList<int>{2};
    // A button that cannot be checked is current without a checked button.
    QTest::newRow("line over shape") << 2 << 0 << "(2,false)" << 0 << QList<int>{};
    // An index that names no button changes nothing, rather than reaching for a missing button.
    QTest::newRow("past the last button") << 2 << 12 << "" << 2 << QList<int>{2};
    // A negative index other than -1 is ignored too, leaving pen (4) current.
    QTest::newRow("below none") << 4 << -2 << "" << 4 << QList<int>{4};
}

void TestMeasureBar::setCurrentAction()
{
    QFETCH(int, before);
    QFETCH(int, index);
    QFETCH(QString, signals_);
    QFETCH(int, current);
    QFETCH(QList<int>, checked);

    // The bar is not enabled here. setCurrentAction is expected to work even while every button is
    // disabled.
    LuMeasureBar bar(nullptr);
    bar.setCurrentAction(before);
    QSignalSpy spy(&bar, &LuMeasureBar::barActionClicked);
    bar.setCurrentAction(index);

    QCOMPARE(emitted(spy), signals_);
    QCOMPARE(bar.currentIndex, current);
    QCOMPARE(checkedButtons(bar), checked);

    // The next action still replaces whatever is current.
    spy.clear();
    bar.setCurrentAction(BarSelect);
    // The follow-up call reports whatever the row left current. For "past the last button" that is
    // the untouched `before`, giving "(2,false)". Rows that end with none current expect an empty
    // string.
    const QString given = current == -1 ? QString() : QStringLiteral("(%1,false)").arg(current);
    QCOMPARE(emitted(spy), given);
    QCOMPARE(checkedButtons(bar), QList<int>{BarSelect});
}

// The page may set the action again while the bar reports the old one; the bar still holds the
// old action then and reports it a second time.
void TestMeasureBar::nestedCallSeesOldAction()
{
    LuMeasureBar bar(nullptr);
    bar.setCurrentAction(BarShape);
    QList<int> seen;
    int nested = 0;
    // The handler records currentIndex at each report. On the first report of shape it re-enters
    // setCurrentAction(BarNone); the `nested` counter stops further re-entry.
    connect(&bar, &LuMeasureBar::barActionClicked, &bar, [&](int index, bool) {
        seen << bar.currentIndex;
        if (index == BarShape && nested++ == 0)
            bar.setCurrentAction(BarNone);
    });
    QSignalSpy spy(&bar, &LuMeasureBar::barActionClicked);
    // Trace: switching shape to sticker reports (2,false). The handler's inner call still finds
    // shape current and reports (2,false) again. The outer call then completes, so sticker ends
    // current and the inner reset has no lasting effect.
    bar.setCurrentAction(BarSticker);

    QCOMPARE(emitted(spy), QStringLiteral("(2,false) (2,false)"));
    QCOMPARE(seen, (QList<int>{BarShape, BarShape}));
    QCOMPARE(bar.currentIndex, int(BarSticker));
    QCOMPARE(checkedButtons(bar), QList<int>{BarSticker});
}

void TestMeasureBar::enabledStates_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("enabled");

    const QList<int> all = allButtonsBut({});
    QTest::newRow("as built") << QStringList{} << QList<int>{};
    // Switching on enables everything except the history buttons until undo or redo is allowed.
    QTest::newRow("on, empty history") << QStringList{"on"} << allButtonsBut({BarUndo, BarRedo});
    QTest::newRow("on, then undo") << QStringList{"on", "undo+"} << allButtonsBut({BarRedo});
    // The undo flag takes effect even while the bar is off, so only undo is enabled.
    QTest::newRow("undo while off") << QStringList{"undo+"} << QList<int>{BarUndo};
    QTest::newRow("redo before on") << QStringList{"redo+", "on"} << allButtonsBut({BarUndo});
    QTest::newRow("undo withdrawn")
        << QStringList{"on", "undo+", "redo+", "undo-"} << allButtonsBut({BarUndo});
    // Switching off disables every button, history buttons included.
    QTest::newRow("off again") << QStringList{"on", "undo+", "off"} << QList<int>{};
    // Switching off keeps the undo and redo flags, so switching back on enables every button.
    QTest::newRow("off keeps history") << QStringList{"undo+", "redo+", "off", "on"} << all;
}

void TestMeasureBar::enabledStates()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, enabled);

    LuMeasureBar bar(nullptr);
    for (const QString &step : steps) {
        // Each step is a tiny script word applied in order. "on" and "off" toggle the bar.
        // "undo+", "undo-", "redo+" and "redo-" set the history flags.
        if (step == QLatin1String("on") || step == QLatin1String("off"))
            bar.setBarEnabled(step == QLatin1String("on"));
        else if (step.startsWith(QLatin1String("undo")))
            bar.setCanUndo(step.endsWith(QLatin1Char('+')));
        else
            bar.setCanRedo(step.endsWith(QLatin1Char('+')));
    }
    QCOMPARE(enabledButtons(bar), enabled);
}

void TestMeasureBar::shortcuts_data()
{
    QTest::addColumn<bool>("canUndo");
    QTest::addColumn<bool>("canRedo");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("signals_");

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("undo") << true << false << ctrl << "(8,false)";
    QTest::newRow("redo") << false << true << ctrlShift << "(9,false)";
    // With undo impossible, Ctrl+Z must neither emit a signal nor leave the undo button shown as
    // pressed.
    QTest::newRow("undo not possible") << false << true << ctrl << "";
    QTest::newRow("redo not possible") << true << false << ctrlShift << "";
}

void TestMeasureBar::shortcuts()
{
    QFETCH(bool, canUndo);
    QFETCH(bool, canRedo);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, signals_);

    LuMeasureBar bar(nullptr);
    bar.setBarEnabled(true);
    bar.setCanUndo(canUndo);
    bar.setCanRedo(canRedo);
    // Pen is made current so that a shortcut's click visibly ends it. Every expected string
    // therefore begins with "(4,false)".
    bar.setCurrentAction(BarPen);
    bar.show();
    // The key reaches the button's shortcut only while the bar's window is active.
    QApplication::setActiveWindow(&bar);
    QVERIFY(QTest::qWaitForWindowActive(&bar));
    // Focus goes to the line button, which has no shortcut of its own.
    bar.buttons.value(BarLine)->setFocus();

    QSignalSpy spy(&bar, &LuMeasureBar::barActionClicked);
    QTest::keyClick(&bar, Qt::Key_Z, modifiers);
    if (signals_.isEmpty()) {
        QVERIFY(!bar.buttons.value(BarUndo)->isDown() && !bar.buttons.value(BarRedo)->isDown());
        QVERIFY(spy.isEmpty());
        return;
    }
    // The shortcut clicks at once, before any timer could run; the click gives up the pen first,
    // like any other click. The button shows the press and lets it go a moment later.
    QCOMPARE(emitted(spy), "(4,false) " + signals_);
    // Row strings begin with "(8" for undo and "(9" for redo.
    LuToolButton *button = bar.buttons.value(signals_.startsWith("(8") ? BarUndo : BarRedo);
    QVERIFY(button->isDown());
    // QTRY_VERIFY keeps running the event loop until the delayed release lets the button up.
    QTRY_VERIFY(!button->isDown());
    // Letting the shown press go emits nothing further.
    QCOMPARE(emitted(spy), "(4,false) " + signals_);

    // A press of the pointer while the key's press is shown is not let go under it: its release
    // still clicks.
    spy.clear();
    QTest::keyClick(&bar, Qt::Key_Z, modifiers);
    QTest::mousePress(button, Qt::LeftButton);
    // The 200 ms wait gives the key's delayed release time to run while the mouse is still held.
    // The button must stay down through it.
    QTest::qWait(200);
    QVERIFY(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton);
    // Both the key click and the mouse release report. Pen was already ended by the first
    // shortcut, so no "(4,false)" comes first.
    QCOMPARE(emitted(spy), signals_ + " " + signals_);
}

void TestMeasureBar::shortcutsChangeCanvasAtOnce_data()
{
    QTest::addColumn<bool>("undoneFirst");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("shapesAfter");

    QTest::newRow("undo") << false << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
    QTest::newRow("redo") << true << (Qt::ControlModifier | Qt::ShiftModifier) << 1;
}

// On the picture page, the key has changed the canvas by the time its event returns, as a click
// on the button would.
void TestMeasureBar::shortcutsChangeCanvasAtOnce()
{
    QFETCH(bool, undoneFirst);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, shapesAfter);

    // Opens a plain 64×48 gray picture in a picture page. The test stops if no page was built.
    StillPage still(QStringLiteral("still.png"), solidPicture(64, 48, Qt::gray));
    QVERIFY(still.page);
    LuDisplayWidget &page = *still.page;
    QApplication::setActiveWindow(&page);
    QVERIFY(QTest::qWaitForWindowActive(&page));
    LuMeasureWidget *canvas = page.imageView->canvas;
    // One line shape gives the history a single step. The redo row undoes it first, so there is
    // something to redo.
    canvas->addNewShape(ShapeLine, nullptr);
    if (undoneFirst)
        canvas->undo();

    QTest::keyClick(&page, Qt::Key_Z, modifiers);
    // The count is checked straight after keyClick returns, with no waiting: undo leaves 0 shapes
    // and redo restores 1.
    QCOMPARE(canvas->shapes.size(), shapesAfter);
}

void TestMeasureBar::sizes_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("buttonWidth");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("frameBorder");

    // At scale 2/3 every length is the scale-1 value times 2/3 with the fraction dropped. Height
    // 80 becomes 53, button 75 becomes 50, icon 32 becomes 21, border 3 becomes 2 and radius 6
    // becomes 4.
    QTest::newRow("scale 1") << 1.0f << 80 << 75 << 32
                             << "border:3px solid rgb(93, 78, 141);"
                                "border-radius:6px;";
    QTest::newRow("scale 2/3") << 2.0f / 3.0f << 53 << 50 << 21
                               << "border:2px solid rgb(93, 78, 141);border-radius:4px;";
}

void TestMeasureBar::sizes()
{
    QFETCH(float, scale);
    QFETCH(int, height);
    QFETCH(int, buttonWidth);
    QFETCH(int, icon);
    QFETCH(QString, frameBorder);

    // The bar is built after the guard, so it is sized under the row's scale.
    ScaleGuard guard(scale);
    QWidget page;
    page.resize(1400, 200);
    auto *bar = new LuMeasureBar(&page);
    // Only the width is set and the bar's own height is kept, so the check below sees the height
    // the bar chose.
    bar->setGeometry(0, 0, 1400, bar->height());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    QCOMPARE(bar->height(), height);
    QWidget *frame = bar->findChild<QWidget *>(QStringLiteral("measureBar"));
    QVERIFY(frame->styleSheet().contains(frameBorder));
    // The frame is inset by margin on each side. At scale 1: margin is 3, the frame is 12·75+6 =
    // 906 wide, and each button is 80−6 = 74 tall.
    const int margin = int(3 * scale);
    QCOMPARE(frame->width(), 12 * buttonWidth + 2 * margin);
    // Centred in the bar.
    QVERIFY(qAbs(frame->x() - (1400 - frame->width() - frame->x())) <= 1);
    for (LuToolButton *button : bar->buttons) {
        QCOMPARE(button->width(), buttonWidth);
        QCOMPARE(button->height(), height - 2 * margin);
        QCOMPARE(iconOf(button)->size(), QSize(icon, icon));
    }
}

void TestMeasureBar::drawnColours()
{
    LiveBar live;
    LuMeasureBar &bar = live.bar;
    bar.resize(1000, bar.height());
    // Sticker is made current, so the capture shows one current button beside non-current ones.
    bar.setCurrentAction(BarSticker);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    const QImage shot = bar.grab().toImage();
    const auto colourAt = [&](LuToolButton *button, int x, int y) {
        // Pixels come from one grab of the whole bar. Button-local points are mapped to bar
        // coordinates before reading.
        return QColor(shot.pixel(button->mapTo(&bar, QPoint(x, y))));
    };
    LuToolButton *sticker = bar.buttons.value(BarSticker);
    LuToolButton *pen = bar.buttons.value(BarPen);
    // Point (2,2) lies in each button's background. The current button and the others must show
    // two different colours there.
    QCOMPARE(colourAt(sticker, 2, 2), QColor(93, 78, 141));
    QCOMPARE(colourAt(pen, 2, 2), QColor(128, 112, 182));

    // Every icon draws something of its own over the frame's colour.
    for (LuToolButton *button : bar.buttons) {
        QLabel *icon = iconOf(button);
        const QImage picture = icon->grab().toImage();
        int painted = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                painted += QColor(picture.pixel(x, y)) != QColor(128, 112, 182) &&
                           QColor(picture.pixel(x, y)) != QColor(93, 78, 141);
        // More than an eighth of the icon area must be painted, for example over 128 pixels for a
        // 32×32 icon. A failure names the button index.
        QVERIFY2(painted > picture.width() * picture.height() / 8,
                 qPrintable(QString::number(button->index)));
    }
}

QTEST_MAIN(TestMeasureBar)
#include "tst_measurebar.moc"
