/*
 * Tests the shape property editor, LuMeasurePropWidget, which stacks colour, line-style,
 * line-width and font sections and passes their changes on as its own signals. Most tests load
 * values through the set* methods, then act as a user would: clicking swatches, dragging sliders,
 * typing in fields, or choosing buttons and combo items. EditorSignals logs every editor signal as
 * text, so a test compares the whole sequence at once. The setters for colour, style, width and
 * size are expected to stay silent, while setFontFamily reports a real change once. ReportingPage
 * and FocusTaker rebuild a page teardown to check that a field finishing its edit then does not
 * reach the dying page.
 */
#include "lufonttable.h"
#include "lumeasurecolorwidget.h"
#include "lumeasurefontwidget.h"
#include "lumeasurelinestylewidget.h"
#include "lumeasurelinewidthwidget.h"
#include "lumeasurepropwidget.h"
#include "lumeasurewidget.h"
#include "lushape.h"
#include "luthumbimage.h"
#include "scaleguard.h"
#include "uiscale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtTest>

#include <climits>

namespace {

// Named colours of the ten swatches in grid order. QColor(name) resolves each one, so index i here
// matches swatches.at(i); for example, 3 is "orange".
const QStringList swatchNames{"red",    "green", "blue",  "orange", "yellow",
                              "purple", "pink",  "black", "white",  "gray"};

// Every signal of the editor, as "name value" in order.
class EditorSignals
{
public:
    // Every connection uses m_context as its receiver. Destroying the EditorSignals object
    // therefore disconnects all five, even when the editor outlives it.
    explicit EditorSignals(LuMeasurePropWidget *editor)
    {
        // Colours are logged through name(), the #rrggbb form, so alpha does not appear.
        QObject::connect(editor, &LuMeasurePropWidget::colorChanged, &m_context,
                         [this](QColor c) { seen << "color " + c.name(); });
        QObject::connect(editor, &LuMeasurePropWidget::lineStyleChanged, &m_context,
                         [this](int v) { seen << QStringLiteral("style %1").arg(v); });
        QObject::connect(editor, &LuMeasurePropWidget::lineWidthChanged, &m_context,
                         [this](int v) { seen << QStringLiteral("width %1").arg(v); });
        QObject::connect(editor, &LuMeasurePropWidget::fontFamilyChanged, &m_context,
                         [this](int v) { seen << QStringLiteral("family %1").arg(v); });
        QObject::connect(editor, &LuMeasurePropWidget::fontSizeChanged, &m_context,
                         [this](int v) { seen << QStringLiteral("size %1").arg(v); });
    }
    // Grows in emission order. Tests compare it whole or clear it.
    QStringList seen;

private:
    QObject m_context;
};

// Returns the index of the single selected swatch, -1 when none is selected, and -2 as soon as a
// second one is found. One compare therefore checks exclusivity as well.
int selectedSwatch(const LuMeasureColorWidget *section)
{
    int found = -1;
    for (int i = 0; i < section->swatches.size(); ++i) {
        if (section->swatches.at(i)->selected) {
            if (found != -1)
                return -2; // more than one
            found = i;
        }
    }
    return found;
}

// Drags the handle as a child would: the slider is down while its position changes.
void dragTo(QSlider *slider, int position)
{
    // Lowering the slider at the end emits sliderReleased, and the setSliderPosition in between
    // runs while the slider is down. Together these are the signals a handle drag produces.
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);
}

} // namespace

// Built before the editor, so it goes first when the page's children are destroyed, taking the
// focus away from the field being edited as it goes.
class FocusTaker : public QWidget
{
public:
    using QWidget::QWidget;
    // A focused QLineEdit answers the loss of focus with editingFinished, so the editor sees a
    // finished edit while its page is being destroyed.
    ~FocusTaker() override
    {
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    }
};

// A page that takes the editor's reports in a slot of its own, as the picture page does.
class ReportingPage : public QWidget
{
    Q_OBJECT
public:
    ReportingPage(bool inPanel, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new FocusTaker(this));
        editor = new LuMeasurePropWidget(this);
        if (inPanel) {
            // The picture page hands the editor to a side panel after building it.
            auto *panel = new QWidget(this);
            auto *panelLayout = new QVBoxLayout(panel);
            panelLayout->addWidget(editor);
            layout->addWidget(panel);
        } else {
            layout->addWidget(editor);
        }
        // Only the two number signals are connected, because those are what the field edits in
        // pageTornDownWithEditedField produce.
        connect(editor, &LuMeasurePropWidget::lineWidthChanged, this, &ReportingPage::onReport);
        connect(editor, &LuMeasurePropWidget::fontSizeChanged, this, &ReportingPage::onReport);
    }
    // The destructor body runs before QWidget's destructor deletes the children. Any report
    // counted after this flag is set came from the teardown.
    ~ReportingPage() override { tornDown = true; }

    // Counts into reportsWhileTornDown once the destructor has started, and into reports
    // otherwise.
    void onReport(int) { (tornDown ? reportsWhileTornDown : reports)++; }

    LuMeasurePropWidget *editor = nullptr;
    // Static, so the counts survive the page's deletion and can be read afterwards. Each row
    // resets them.
    static inline bool tornDown = false;
    static inline int reports = 0;
    static inline int reportsWhileTornDown = 0;
};

class TestMeasurePropWidget : public QObject
{
    Q_OBJECT
private slots:
    // The font table feeds the family combo, which sectionsAsBuilt expects to hold 16 entries.
    void initTestCase();

    void sectionsAsBuilt();
    void numberSetters_data();
    void numberSetters();
    void sliderDrag_data();
    void sliderDrag();
    void mouseDragOnHandle();
    void sliderChangesThatAreNoDrag();
    void fieldFinished_data();
    void fieldFinished();
    void leavingFieldShowsValueInForce_data();
    void leavingFieldShowsValueInForce();
    void pickingColours();
    void setColor_data();
    void setColor();
    void offPaletteColourThenFormerSwatch();
    void lineStyles();
    void fontFamily();
    void shapeValuesCauseNoEdits();
    void sizes_data();
    void sizes();
    void drawnSwatches();
    void pageTornDownWithEditedField_data();
    void pageTornDownWithEditedField();
};

void TestMeasurePropWidget::initTestCase()
{
    LuFontTable::instance().load();
}

void TestMeasurePropWidget::sectionsAsBuilt()
{
    LuMeasurePropWidget editor(nullptr);
    // A new editor holds no valid colour and zero for every number until a setter runs.
    QVERIFY(!editor.color.isValid());
    QCOMPARE(editor.lineStyle, 0);
    QCOMPARE(editor.lineWidth, 0);
    QCOMPARE(editor.fontFamily, 0);
    QCOMPARE(editor.fontSize, 0);

    // The sections sit in one box layout, in the order colour, line style, line width, font.
    auto *column = qobject_cast<QBoxLayout *>(editor.layout());
    QCOMPARE(column->indexOf(editor.colorWidget), 0);
    QCOMPARE(column->indexOf(editor.lineStyleWidget), 1);
    QCOMPARE(column->indexOf(editor.lineWidthWidget), 2);
    QCOMPARE(column->indexOf(editor.fontWidget), 3);

    // Five swatches to a row, in the order of their names.
    LuMeasureColorWidget *colours = editor.colorWidget;
    QCOMPARE(colours->swatches.size(), 10);
    QVERIFY(!colours->currentSwatch);
    auto *grid = colours->findChild<QGridLayout *>();
    for (int i = 0; i < 10; ++i) {
        LuThumbImage *swatch = colours->swatches.at(i);
        QCOMPARE(swatch->backgroundColor, QColor(swatchNames.at(i)));
        QVERIFY(swatch->selectable);
        QVERIFY(!swatch->selected);
        QCOMPARE(swatch->frameColor, QColor(Qt::white));
        int row, col, rs, cs;
        grid->getItemPosition(grid->indexOf(swatch), &row, &col, &rs, &cs);
        // Swatch i lies at column i%5, row i/5. For example, index 7 ("black") is at column 2, row
        // 1.
        QCOMPARE(QPoint(col, row), QPoint(i % 5, i / 5));
    }

    QStringList captions;
    for (QLabel *label : editor.findChildren<QLabel *>())
        if (!label->text().isEmpty())
            captions << label->text();
    // Captions are searched among all non-empty labels, so the check does not depend on which
    // label holds which text.
    for (const char *text : {"Color", "Line Type", "Solid", "Dashed", "Dotted", "Line Width",
                             "Font Family", "Font Size"})
        QVERIFY2(captions.contains(QLatin1String(text)), text);

    QButtonGroup *group = editor.lineStyleWidget->buttonGroup;
    QVERIFY(group->exclusive());
    QCOMPARE(group->buttons().size(), 3);
    for (int id = 0; id < 3; ++id)
        QVERIFY(group->button(id)->isCheckable());

    QComboBox *families = editor.fontWidget->familyCombo;
    // The font enum values index the combo items directly. FontArial is the item reading "Arial",
    // and so on.
    QCOMPARE(families->count(), 16);
    QCOMPARE(families->itemText(FontArial), QStringLiteral("Arial"));
    QCOMPARE(families->itemText(FontLilitaOneRegular), QStringLiteral("Lilita One Regular"));
    QCOMPARE(families->itemText(FontQuicksandMedium), QStringLiteral("Quicksand Medium"));
    QCOMPARE(families->itemText(FontQuicksandSemiBold), QStringLiteral("Quicksand Semi Bold"));

    QSlider *width = editor.lineWidthWidget->widthSlider;
    // The sliders work in tenths of the shown number. Width runs 10..200 against the field's
    // 1..20, and size runs 80..500 against 8..50.
    QCOMPARE(QPoint(width->minimum(), width->maximum()), QPoint(10, 200));
    QSlider *size = editor.fontWidget->sizeSlider;
    QCOMPARE(QPoint(size->minimum(), size->maximum()), QPoint(80, 500));
    auto *widthRange =
        qobject_cast<const QIntValidator *>(editor.lineWidthWidget->widthEdit->validator());
    auto *sizeRange = qobject_cast<const QIntValidator *>(editor.fontWidget->sizeEdit->validator());
    QCOMPARE(QPoint(widthRange->bottom(), widthRange->top()), QPoint(1, 20));
    QCOMPARE(QPoint(sizeRange->bottom(), sizeRange->top()), QPoint(8, 50));
}

void TestMeasurePropWidget::numberSetters_data()
{
    QTest::addColumn<bool>("width");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("slider");

    // The slider gets ten times the value, clamped to its range, while the field and the stored
    // number keep the value as given. Width 0 shows "0", yet the slider stays at its bottom end of
    // 10.
    QTest::newRow("width 5") << true << 5 << 50;
    QTest::newRow("width 20") << true << 20 << 200;
    QTest::newRow("width 0 keeps slider at its end") << true << 0 << 10;
    // Extreme values must land on the slider's ends: 200 for INT_MAX and 10 for INT_MIN.
    QTest::newRow("huge width") << true << INT_MAX << 200;
    QTest::newRow("very negative width") << true << INT_MIN << 10;
    QTest::newRow("size 12") << false << 12 << 120;
    QTest::newRow("size 50") << false << 50 << 500;
    QTest::newRow("huge size") << false << INT_MAX << 500;
}

void TestMeasurePropWidget::numberSetters()
{
    QFETCH(bool, width);
    QFETCH(int, value);
    QFETCH(int, slider);

    LuMeasurePropWidget editor(nullptr);
    EditorSignals spy(&editor);
    if (width)
        editor.setLineWidth(value);
    else
        editor.setFontSize(value);

    QLineEdit *field = width ? editor.lineWidthWidget->widthEdit : editor.fontWidget->sizeEdit;
    QSlider *bar = width ? editor.lineWidthWidget->widthSlider : editor.fontWidget->sizeSlider;
    QCOMPARE(width ? editor.lineWidth : editor.fontSize, value);
    QCOMPARE(field->text(), QString::number(value));
    QCOMPARE(bar->value(), slider);
    // Setters emit nothing, so loading values into the editor causes no edit.
    QCOMPARE(spy.seen, QStringList());
}

void TestMeasurePropWidget::sliderDrag_data()
{
    QTest::addColumn<bool>("width");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("number");

    // The drag position is divided by ten with the remainder dropped. Positions 70, 75 and 79 all
    // give width 7, 125 gives size 12, and the bottom position 10 gives width 1.
    QTest::newRow("width 70") << true << 70 << 7;
    QTest::newRow("width 75") << true << 75 << 7;
    QTest::newRow("width 79") << true << 79 << 7;
    QTest::newRow("width at the top") << true << 200 << 20;
    QTest::newRow("width at the bottom") << true << 10 << 1;
    QTest::newRow("size 125") << false << 125 << 12;
    QTest::newRow("size at the top") << false << 500 << 50;
}

void TestMeasurePropWidget::sliderDrag()
{
    QFETCH(bool, width);
    QFETCH(int, position);
    QFETCH(int, number);

    LuMeasurePropWidget editor(nullptr);
    // The starting values differ from every row's result, so a missed update shows.
    editor.setLineWidth(3);
    editor.setFontSize(30);
    EditorSignals spy(&editor);
    QSlider *bar = width ? editor.lineWidthWidget->widthSlider : editor.fontWidget->sizeSlider;
    dragTo(bar, position);

    // The number follows where the handle went, not where it was.
    QLineEdit *field = width ? editor.lineWidthWidget->widthEdit : editor.fontWidget->sizeEdit;
    QCOMPARE(field->text(), QString::number(number));
    const QString expected = QString(width ? "width %1" : "size %1").arg(number);
    // Exactly one signal comes for the whole drag, carrying the number where the handle was
    // released.
    QCOMPARE(spy.seen, QStringList{expected});
    QCOMPARE(width ? editor.lineWidth : editor.fontSize, number);
}

void TestMeasurePropWidget::mouseDragOnHandle()
{
    LuMeasurePropWidget editor(nullptr);
    editor.resize(300, 700);
    editor.setLineWidth(1);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    EditorSignals spy(&editor);

    QSlider *bar = editor.lineWidthWidget->widthSlider;
    // The style option is filled as QSlider itself would fill it, so the style reports where the
    // handle is drawn for the current value.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    const QRect handle =
        bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
    QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
    // The move is sent directly with the left button held. It goes 50 px past the slider's right
    // end, so the handle pins at the maximum.
    QMouseEvent move(QEvent::MouseMove, QPointF(bar->width() + 50, handle.center().y()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() + 50, handle.center().y()));

    // One report at the end of the drag: 200/10 = 20.
    QCOMPARE(spy.seen, QStringList{"width 20"});
    QCOMPARE(editor.lineWidthWidget->widthEdit->text(), QStringLiteral("20"));
    QCOMPARE(bar->value(), 200);
}

void TestMeasurePropWidget::sliderChangesThatAreNoDrag()
{
    LuMeasurePropWidget editor(nullptr);
    editor.setLineWidth(5);
    editor.setFontSize(20);
    EditorSignals spy(&editor);

    QSlider *width = editor.lineWidthWidget->widthSlider;
    // A page step, an arrow key and setValue all move a slider without pressing it. None of them
    // may change the field or the stored number, or emit anything.
    width->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QTest::keyClick(width, Qt::Key_Right);
    QSlider *size = editor.fontWidget->sizeSlider;
    size->setValue(400);

    // Confirms the width slider did move from 50, so the silence checked below is not because
    // nothing happened.
    QVERIFY(width->value() > 50);
    QCOMPARE(spy.seen, QStringList());
    QCOMPARE(editor.lineWidthWidget->widthEdit->text(), QStringLiteral("5"));
    QCOMPARE(editor.fontWidget->sizeEdit->text(), QStringLiteral("20"));
    QCOMPARE(editor.lineWidth, 5);
}

void TestMeasurePropWidget::fieldFinished_data()
{
    QTest::addColumn<bool>("width");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("signals_");
    QTest::addColumn<int>("slider");

    // Return commits a value inside the validator's range and moves the slider to ten times it, so
    // 12 gives 120.
    QTest::newRow("width 12") << true << "12" << QStringList{"width 12"} << 120;
    QTest::newRow("width 1") << true << "1" << QStringList{"width 1"} << 10;
    // A refused entry (0, empty, or 25 for width; 7 for size) emits nothing. The slider keeps ten
    // times the earlier value: 4 gives 40 and 24 gives 240.
    QTest::newRow("width 0 refused") << true << "0" << QStringList{} << 40;
    QTest::newRow("empty width refused") << true << "" << QStringList{} << 40;
    QTest::newRow("width 25 refused") << true << "25" << QStringList{} << 40;
    QTest::newRow("size 8") << false << "8" << QStringList{"size 8"} << 80;
    QTest::newRow("size 50") << false << "50" << QStringList{"size 50"} << 500;
    QTest::newRow("size 7 refused") << false << "7" << QStringList{} << 240;
}

void TestMeasurePropWidget::fieldFinished()
{
    QFETCH(bool, width);
    QFETCH(QString, typed);
    QFETCH(QStringList, signals_);
    QFETCH(int, slider);

    LuMeasurePropWidget editor(nullptr);
    editor.setLineWidth(4);
    editor.setFontSize(24);
    EditorSignals spy(&editor);
    QLineEdit *field = width ? editor.lineWidthWidget->widthEdit : editor.fontWidget->sizeEdit;
    // Cleared first, so the typed text replaces the old value instead of being appended to it.
    field->clear();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);

    QCOMPARE(spy.seen, signals_);
    QSlider *bar = width ? editor.lineWidthWidget->widthSlider : editor.fontWidget->sizeSlider;
    QCOMPARE(bar->value(), slider);
}

void TestMeasurePropWidget::leavingFieldShowsValueInForce_data()
{
    QTest::addColumn<bool>("width");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // After the focus leaves, refused text is replaced by the value in force, 24 or 4, while an
    // acceptable 30 stays as typed.
    QTest::newRow("size above range") << false << "99" << "24";
    QTest::newRow("size below range") << false << "7" << "24";
    QTest::newRow("size emptied") << false << "" << "24";
    QTest::newRow("width above range") << true << "25" << "4";
    QTest::newRow("width zero") << true << "0" << "4";
    QTest::newRow("width emptied") << true << "" << "4";
    QTest::newRow("acceptable size stays") << false << "30" << "30";
}

// A field left with text its validator refuses must not show a number the shape does not have.
void TestMeasurePropWidget::leavingFieldShowsValueInForce()
{
    QFETCH(bool, width);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    // A second line edit in the same window gives the focus somewhere to go.
    QWidget window;
    auto *editor = new LuMeasurePropWidget(&window);
    auto *elsewhere = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(editor);
    layout->addWidget(elsewhere);
    editor->setLineWidth(4);
    editor->setFontSize(24);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus changes take effect only in an active window, so the test waits for activation.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QLineEdit *field = width ? editor->lineWidthWidget->widthEdit : editor->fontWidget->sizeEdit;
    field->setFocus();
    QVERIFY(field->hasFocus());
    // The old text is removed through key events, so the field holds an edit in progress when it
    // loses the focus.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);
    elsewhere->setFocus();
    QVERIFY(!field->hasFocus());
    QCOMPARE(field->text(), shown);
}

void TestMeasurePropWidget::pickingColours()
{
    LuMeasurePropWidget editor(nullptr);
    editor.setColor(QColor(Qt::red));
    EditorSignals spy(&editor);
    LuMeasureColorWidget *colours = editor.colorWidget;
    // Indices follow swatchNames: 0 is red and 2 is blue.
    LuThumbImage *red = colours->swatches.at(0);
    LuThumbImage *blue = colours->swatches.at(2);

    QTest::mouseClick(blue, Qt::LeftButton);
    QVERIFY(!red->selected);
    QVERIFY(blue->selected);
    QCOMPARE(colours->currentSwatch, blue);
    // Only the click reports, because the earlier setColor(red) was silent. Blue is logged as
    // #0000ff.
    QCOMPARE(spy.seen, QStringList{"color #0000ff"});
    QCOMPARE(editor.color, QColor("blue"));

    // A second click on the swatch that is already current emits nothing and keeps exactly one
    // swatch selected.
    QTest::mouseClick(blue, Qt::LeftButton);
    QCOMPARE(spy.seen, QStringList{"color #0000ff"});
    QCOMPARE(selectedSwatch(colours), 2);
}

void TestMeasurePropWidget::setColor_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("swatch");

    // Neither alpha nor the way a colour was specified prevents a match. A 128-alpha blue and an
    // HSV-built blue both select swatch 2.
    QTest::newRow("red") << QColor(Qt::red) << 0;
    QTest::newRow("half-transparent blue") << QColor(0, 0, 255, 128) << 2;
    QTest::newRow("gray") << QColor("gray") << 9;
    QTest::newRow("white") << QColor(Qt::white) << 8;
    QTest::newRow("blue as hsv") << QColor::fromHsv(240, 255, 255) << 2;
    // "green" is the darker web green, not the full green.
    QTest::newRow("full green is off the palette") << QColor(0, 255, 0) << -1;
    QTest::newRow("no colour") << QColor() << -1;
}

void TestMeasurePropWidget::setColor()
{
    QFETCH(QColor, colour);
    QFETCH(int, swatch);

    // Each row starts from no colour, from red and from black, so the result must not depend on
    // which swatch was current before.
    for (int before : {-1, 0, 7}) {
        LuMeasurePropWidget editor(nullptr);
        if (before != -1)
            editor.setColor(QColor(swatchNames.at(before)));
        EditorSignals spy(&editor);
        editor.setColor(colour);

        // The editor stores the colour exactly as given, even when no swatch matches it or it is
        // invalid.
        QCOMPARE(editor.color, colour);
        QCOMPARE(selectedSwatch(editor.colorWidget), swatch);
        QCOMPARE(editor.colorWidget->currentSwatch,
                 swatch == -1 ? nullptr : editor.colorWidget->swatches.at(swatch));
        QCOMPARE(spy.seen, QStringList());
    }
}

// A colour that no swatch has leaves none current, so picking the swatch that was current before
// is a change the child makes and is reported.
void TestMeasurePropWidget::offPaletteColourThenFormerSwatch()
{
    LuMeasurePropWidget editor(nullptr);
    editor.setColor(QColor("orange"));
    // The off-palette colour must deselect orange and clear currentSwatch.
    editor.setColor(QColor(10, 20, 30));
    QCOMPARE(selectedSwatch(editor.colorWidget), -1);

    EditorSignals spy(&editor);
    // Index 3 is orange, logged as #ffa500.
    QTest::mouseClick(editor.colorWidget->swatches.at(3), Qt::LeftButton);
    QCOMPARE(spy.seen, QStringList{"color #ffa500"});
    QCOMPARE(editor.color, QColor("orange"));
    QCOMPARE(selectedSwatch(editor.colorWidget), 3);
}

void TestMeasurePropWidget::lineStyles()
{
    LuMeasurePropWidget editor(nullptr);
    QButtonGroup *group = editor.lineStyleWidget->buttonGroup;
    const auto checkedId = [group] { return group->checkedId(); };

    EditorSignals spy(&editor);
    // Setting the style checks its button silently.
    editor.setLineStyle(LineDotted);
    QCOMPARE(checkedId(), int(LineDotted));
    QCOMPARE(spy.seen, QStringList());

    // A click on dashed switches the exclusive group and reports 1, the id of LineDashed.
    QTest::mouseClick(group->button(LineDashed), Qt::LeftButton);
    QCOMPARE(checkedId(), int(LineDashed));
    QVERIFY(!group->button(LineSolid)->isChecked() && !group->button(LineDotted)->isChecked());
    QCOMPARE(spy.seen, QStringList{"style 1"});
    QCOMPARE(editor.lineStyle, 1);

    // Ids with no button, here 3 and -1, are stored but leave the checked button as it was. The
    // log stays at the one earlier entry.
    for (int unknown : {3, -1}) {
        editor.setLineStyle(unknown);
        QCOMPARE(editor.lineStyle, unknown);
        QCOMPARE(checkedId(), int(LineDashed));
    }
    QCOMPARE(spy.seen, QStringList{"style 1"});
}

void TestMeasurePropWidget::fontFamily()
{
    LuMeasurePropWidget editor(nullptr);
    QComboBox *families = editor.fontWidget->familyCombo;
    EditorSignals spy(&editor);

    // Unlike the other setters, setFontFamily reports once when the family changes. Setting the
    // same family again adds nothing.
    editor.setFontFamily(FontQuicksandMedium);
    QCOMPARE(families->currentText(), QStringLiteral("Quicksand Medium"));
    const QStringList once{QStringLiteral("family %1").arg(FontQuicksandMedium)};
    QCOMPARE(spy.seen, once);
    editor.setFontFamily(FontQuicksandMedium);
    QCOMPARE(spy.seen, once);

    for (int unknown : {16, -1}) {
        editor.setFontFamily(unknown);
        QCOMPARE(editor.fontFamily, unknown);
        QCOMPARE(families->currentIndex(), int(FontQuicksandMedium));
    }

    // Choosing in the combo reports the new index, and FontComicSans is 2.
    spy.seen.clear();
    families->setCurrentIndex(FontComicSans);
    QCOMPARE(spy.seen, QStringList{"family 2"});
    QCOMPARE(editor.fontFamily, int(FontComicSans));
}

// Loading a shape's values into the editor, as the picture page does on every selection, must not
// turn into edits of that shape; the child's own choices must.
void TestMeasurePropWidget::shapeValuesCauseNoEdits()
{
    LuMeasureWidget canvas(nullptr);
    LuMeasurePropWidget editor(nullptr);
    // Editor signals go straight to the canvas setters. Choices made in the editor therefore
    // become undo entries, as the count of 2 at the end shows.
    connect(&editor, &LuMeasurePropWidget::colorChanged, &canvas, &LuMeasureWidget::setColor);
    connect(&editor, &LuMeasurePropWidget::lineStyleChanged, &canvas,
            &LuMeasureWidget::setLineStyle);
    connect(&editor, &LuMeasurePropWidget::lineWidthChanged, &canvas,
            &LuMeasureWidget::setLineWidth);
    connect(&editor, &LuMeasurePropWidget::fontFamilyChanged, &canvas,
            &LuMeasureWidget::setFontFamily);
    connect(&editor, &LuMeasurePropWidget::fontSizeChanged, &canvas, &LuMeasureWidget::setFontSize);
    // Each selection loads the selected shape's five values back into the editor.
    connect(&canvas, &LuMeasureWidget::shapeSelected, &editor, [&editor](LuShape *shape) {
        if (!shape)
            return;
        editor.setColor(shape->color);
        editor.setLineStyle(shape->lineStyle);
        editor.setLineWidth(shape->lineWidth);
        editor.setFontFamily(shape->fontFamily);
        editor.setFontSize(shape->fontSize);
    });

    LuShapeStyle first;
    first.color = QColor(Qt::blue);
    first.lineStyle = LineDashed;
    first.lineWidth = 7;
    first.fontFamily = FontComicSans;
    first.fontSize = 30;
    // Both shapes are text shapes whose styles differ in every field, so each change of selection
    // changes every editor value.
    LuShape *text = LuMeasureWidget::createShape(ShapeText, &first);
    LuShapeStyle second;
    second.color = QColor(40, 50, 60);
    second.lineStyle = LineDotted;
    second.lineWidth = 3;
    second.fontFamily = FontQuicksandBold;
    second.fontSize = 9;
    LuShape *line = LuMeasureWidget::createShape(ShapeText, &second);
    canvas.addShape(text);
    canvas.addShape(line);

    // Selecting text, then line, then text again changes every value each time. None of these
    // loads may add to the undo stack or alter either shape.
    for (LuShape *shape : {text, line, text}) {
        canvas.selectShape(shape);
        QCOMPARE(canvas.undoStack->count(), 0);
        QCOMPARE(editor.color, shape->color);
        QCOMPARE(editor.lineStyleWidget->buttonGroup->checkedId(), shape->lineStyle);
        QCOMPARE(editor.lineWidthWidget->widthEdit->text(), QString::number(shape->lineWidth));
        QCOMPARE(editor.fontWidget->familyCombo->currentIndex(), shape->fontFamily);
        QCOMPARE(editor.fontWidget->sizeEdit->text(), QString::number(shape->fontSize));
    }
    QCOMPARE(text->color, QColor(Qt::blue));
    QCOMPARE(text->fontFamily, int(FontComicSans));

    // Two real choices, the red swatch and Arial, make two undo entries. They touch only text, the
    // shape selected last, and leave line's colour alone.
    QTest::mouseClick(editor.colorWidget->swatches.at(0), Qt::LeftButton);
    editor.fontWidget->familyCombo->setCurrentIndex(FontArial);
    QCOMPARE(canvas.undoStack->count(), 2);
    QCOMPARE(text->color, QColor("red"));
    QCOMPARE(text->fontFamily, int(FontArial));
    QCOMPARE(line->color, QColor(40, 50, 60));
}

void TestMeasurePropWidget::sizes_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("swatch");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("styleButton");
    QTest::addColumn<QString>("widthSheet");

    // At scale 2/3 each length is the scale-1 value times 2/3 with the fraction dropped. Swatch 36
    // becomes 24, field 60 becomes 40 and button 30 becomes 20; in the sheet, handle width 22
    // becomes 14 and margin 10 becomes 6.
    QTest::newRow("scale 1") << 1.0f << 36 << 60 << 30
                             << "height:6px;}QSlider::handle:horizontal{background-color:rgb(93, "
                                "78, 141);width:22px;margin-top:-10px;margin-bottom:-10px;"
                                "border:3px solid rgb(248, 206, 129);border-radius:14px;}"
                                "QSlider::sub-page:horizontal{background-color:rgb(93, 78, 141);"
                                "border-radius:3px;}";
    QTest::newRow("scale 2/3") << 2.0f / 3.0f << 24 << 40 << 20
                               << "height:4px;}QSlider::handle:horizontal{background-color:rgb(93, "
                                  "78, 141);width:14px;margin-top:-6px;margin-bottom:-6px;"
                                  "border:2px solid rgb(248, 206, 129);border-radius:9px;}"
                                  "QSlider::sub-page:horizontal{background-color:rgb(93, 78, "
                                  "141);border-radius:2px;}";
}

void TestMeasurePropWidget::sizes()
{
    QFETCH(float, scale);
    QFETCH(int, swatch);
    QFETCH(int, field);
    QFETCH(int, styleButton);
    QFETCH(QString, widthSheet);

    // The editor is built after the guard, so its sizes come from the row's scale.
    ScaleGuard guard(scale);
    LuMeasurePropWidget editor(nullptr);
    QCOMPARE(editor.colorWidget->swatches.first()->size(), QSize(swatch, swatch));
    // Both number fields share the same width.
    QCOMPARE(editor.lineWidthWidget->widthEdit->width(), field);
    QCOMPARE(editor.fontWidget->sizeEdit->width(), field);
    QCOMPARE(editor.lineStyleWidget->buttonGroup->button(0)->height(), styleButton);
    QVERIFY2(editor.lineWidthWidget->widthSlider->styleSheet().contains(widthSheet),
             qPrintable(editor.lineWidthWidget->widthSlider->styleSheet()));
    // The font-size slider's lengths are fixed pixels at every scale.
    QCOMPARE(editor.fontWidget->sizeSlider->styleSheet(),
             QStringLiteral(
                 "QSlider::groove:horizontal{border:none;height:4px;}QSlider::handle:horizontal{"
                 "background-color:rgb(93, 78, 141);width:14px;margin-top:-7px;margin-bottom:-"
                 "7px;border:2px solid rgb(248, 206, 129);border-radius:9px;}QSlider::sub-page:"
                 "horizontal{background-color:rgb(93, 78, 141);border-radius:2px;}QSlider::add-"
                 "page:horizontal{background-color:rgba(0, 0, 0, 0.3);border-radius:2px;}"));
}

void TestMeasurePropWidget::drawnSwatches()
{
    LuMeasurePropWidget editor(nullptr);
    // Purple is swatch 5 and is made current. Its neighbour, pink (6), is not current.
    editor.setColor(QColor("purple"));
    editor.setLineStyle(LineDashed);
    editor.resize(320, 700);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    LuThumbImage *purple = editor.colorWidget->swatches.at(5);
    LuThumbImage *pink = editor.colorWidget->swatches.at(6);
    const QImage chosen = purple->grab().toImage();
    const QImage other = pink->grab().toImage();
    const int mid = purple->height() / 2;
    // The centre of the swatch shows its colour.
    QCOMPARE(QColor(chosen.pixel(mid, mid)), QColor("purple"));
    // The left edge must be dark (lightness under 60) on the selected swatch and light (over 200)
    // on the unselected one.
    QCOMPARE(QColor(chosen.pixel(0, mid)).lightness() < 60, true);
    QCOMPARE(QColor(other.pixel(0, mid)).lightness() > 200, true);

    // Each line-type button shows its picture: one line, five dashes, eight dots.
    const int runs[] = {1, 5, 8};
    for (int id = 0; id < 3; ++id) {
        QAbstractButton *button = editor.lineStyleWidget->buttonGroup->button(id);
        QLabel *icon = button->findChildren<QLabel *>().first();
        const QImage picture = icon->grab().toImage();
        int found = 0;
        bool inside = false;
        for (int x = 0; x < picture.width(); ++x) {
            // `found` grows only at a light-to-dark step along the middle row, so each dash or dot
            // counts once whatever its width.
            const bool dark = QColor(picture.pixel(x, picture.height() / 2)).lightness() < 120;
            found += dark && !inside;
            inside = dark;
        }
        QCOMPARE(found, runs[id]);
    }
}

void TestMeasurePropWidget::pageTornDownWithEditedField_data()
{
    QTest::addColumn<bool>("fontSize");
    QTest::addColumn<bool>("inPanel");
    QTest::addColumn<bool>("pageIsWindow");
    // A window gives up the focus as it closes, before its children go; a page inside a window
    // loses it when one of its children takes it away.
    QTest::newRow("window, line width") << false << false << true;
    QTest::newRow("window, font size") << true << false << true;
    QTest::newRow("window, editor moved into a panel") << false << true << true;
    QTest::newRow("inside a window, line width") << false << false << false;
    QTest::newRow("inside a window, editor moved into a panel") << false << true << false;
}

// The field reports its number when it loses the focus while the page's children go; nothing
// of that may reach the page, whose own part is already gone (the sanitizers report the call).
void TestMeasurePropWidget::pageTornDownWithEditedField()
{
    QFETCH(bool, fontSize);
    QFETCH(bool, inPanel);
    QFETCH(bool, pageIsWindow);
    // The counters are static, so each row resets them before building its page.
    ReportingPage::tornDown = false;
    ReportingPage::reports = 0;
    ReportingPage::reportsWhileTornDown = 0;

    QWidget window;
    // With pageIsWindow the page is a top-level window. Otherwise it is laid out inside `window`.
    auto *page = new ReportingPage(inPanel, pageIsWindow ? nullptr : &window);
    QWidget *shown = pageIsWindow ? static_cast<QWidget *>(page) : &window;
    if (!pageIsWindow)
        (new QVBoxLayout(&window))->addWidget(page);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    shown->activateWindow();
    // The starting values (2 and 12) differ from the typed 9, so the field holds a real change.
    LuMeasurePropWidget *editor = page->editor;
    editor->setLineWidth(2);
    editor->setFontSize(12);
    QLineEdit *field = fontSize ? editor->fontWidget->sizeEdit : editor->lineWidthWidget->widthEdit;
    // Spying on the section's own signal proves the field did report once. A zero count on the
    // page then means the report was kept from the page, not that nothing happened.
    QSignalSpy fieldReports(fontSize ? static_cast<QObject *>(editor->fontWidget)
                                     : static_cast<QObject *>(editor->lineWidthWidget),
                            fontSize ? SIGNAL(sizeChanged(int)) : SIGNAL(widthChanged(int)));
    field->setFocus();
    QVERIFY(field->hasFocus());
    field->selectAll();
    // Typing 9 over the selected text leaves an unfinished edit. Nine lies inside both validators'
    // ranges (1..20 and 8..50).
    QTest::keyClicks(field, QStringLiteral("9"));

    // Deleting the page sets tornDown, then destroys its children, FocusTaker first, so the field
    // loses the focus during this teardown.
    delete page;

    // Exactly one report from the field, and none of it reached the page's slot.
    QCOMPARE(fieldReports.count(), 1);
    QCOMPARE(ReportingPage::reportsWhileTornDown, 0);
}

QTEST_MAIN(TestMeasurePropWidget)
#include "tst_measurepropwidget.moc"
