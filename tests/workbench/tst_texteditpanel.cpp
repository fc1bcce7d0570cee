/*
 * Tests the editor that lies over a text box: it keeps typed markup as plain text, takes its fonts
 * from the shared font table scaled by the global uiScale, deletes itself when closed, and places
 * itself inset inside a box but clipped to its parent. initTestCase loads the font table once for
 * every test, and cleanup puts uiScale back so one test's scale cannot leak into the next. Each
 * test parents its editor to a QWidget on the stack, which deletes the editor when the test ends.
 */
#include "lufonttable.h"
#include "lutexteditpanel.h"
#include "uiscale.h"

#include <QPointer>
#include <QtTest>

// The editor the canvas lays over a text box while the child types.
class TestTextEditPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        LuFontTable::instance().load();
        // The font test picks families by the table's constants, so all 16 families must be loaded
        // before any test runs.
        QCOMPARE(LuFontTable::instance().familyCount(), 16);
    }
    // editorFontSetters sets uiScale to 1.5; resetting it here keeps every other test at unit
    // scale.
    void cleanup() { uiScale = 1.0f; }

    void editorKeepsMarkupAsTyped();
    void editorFontSetters();
    void editorDeletesItselfOnClose();
    void editorLiesOverItsBox_data();
    void editorLiesOverItsBox();
};

void TestTextEditPanel::editorKeepsMarkupAsTyped()
{
    QWidget parent;
    // A tag, an entity and a bare '<' together: any reading as HTML would change what toPlainText
    // returns.
    const QString typed = QStringLiteral("<b>bold?</b> &amp; 1 < 2");
    auto *editor = new LuTextEditPanel(typed, &parent);
    QCOMPARE(editor->toPlainText(), typed);
    QCOMPARE(editor->lineWrapMode(), QTextEdit::NoWrap);
    QVERIFY(editor->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(editor->parentWidget(), &parent);
    QCOMPARE(editor->metaObject()->className(), "LuTextEditPanel");

    // The colour must be set in the Active, Inactive and Disabled groups alike, so the text keeps
    // it when the editor loses focus or is disabled.
    editor->setTextColor(Qt::blue);
    QCOMPARE(editor->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::blue));
    QCOMPARE(editor->palette().color(QPalette::Inactive, QPalette::Text), QColor(Qt::blue));
    QCOMPARE(editor->palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::blue));
}

void TestTextEditPanel::editorFontSetters()
{
    uiScale = 1.5f;
    QWidget parent;
    auto *editor = new LuTextEditPanel(QString(), &parent);
    const LuFontTable &fonts = LuFontTable::instance();
    // A known starting size of 12 lets setFontFamily be checked for keeping the size while it
    // swaps the family.
    editor->setFont(fonts.pixelFont(FontQuicksandMedium, 12));

    editor->setFontFamily(FontLilitaOneRegular);
    QCOMPARE(editor->font().family(), fonts.pixelFont(FontLilitaOneRegular, 12).family());
    QCOMPARE(editor->font().pixelSize(), fonts.pixelFont(FontLilitaOneRegular, 12).pixelSize());

    editor->setFontSize(30);
    QCOMPARE(editor->font().family(), fonts.pixelFont(FontLilitaOneRegular, 30).family());
    QCOMPARE(editor->font().pixelSize(), fonts.pixelFont(FontLilitaOneRegular, 30).pixelSize());
    // The table scales sizes by uiScale: 30 at a scale of 1.5 gives 45 pixels.
    QCOMPARE(editor->font().pixelSize(), 45);
}

void TestTextEditPanel::editorDeletesItselfOnClose()
{
    QWidget parent;
    // QPointer turns null when the editor is destroyed, so its deletion can be checked without
    // touching freed memory.
    QPointer<LuTextEditPanel> editor = new LuTextEditPanel(QStringLiteral("x"), &parent);
    editor->close();
    // With WA_DeleteOnClose, close() only schedules the deletion; delivering DeferredDelete events
    // carries it out without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor.isNull());
}

void TestTextEditPanel::editorLiesOverItsBox_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<QRect>("expected");
    // A canvas of 420 x 340 pixels.
    QTest::newRow("inside") << QRectF(110, 120, 200, 100) << QRect(115, 125, 190, 90);
    // Inset by 5, the box is 15.4, 25.6, 89.7 by 40.2, and each value rounds to the nearest whole
    // pixel.
    QTest::newRow("rounded") << QRectF(10.4, 20.6, 99.7, 50.2) << QRect(15, 26, 90, 40);
    // The inset box spans x -39 to 151; clipped at 0, it keeps its right edge and is 151 wide.
    QTest::newRow("past the left edge") << QRectF(-44, 60, 200, 100) << QRect(0, 65, 151, 90);
    QTest::newRow("past the top edge") << QRectF(50, -30, 200, 100) << QRect(55, 0, 190, 65);
    // The inset box would end at 495 and 375; the canvas cuts it to 420 and 340, giving 115 by 55.
    QTest::newRow("past the right and bottom edges")
        << QRectF(300, 280, 200, 100) << QRect(305, 285, 115, 55);
    // The inset box spans -95 to 595, so both sides are clipped and it takes the canvas's full
    // width.
    QTest::newRow("wider than the canvas") << QRectF(-100, 50, 700, 100) << QRect(0, 55, 420, 90);
}

// Over the box, 5 pixels inside it on every side, but never past the canvas's edges.
void TestTextEditPanel::editorLiesOverItsBox()
{
    QFETCH(QRectF, box);
    QFETCH(QRect, expected);
    QWidget canvas;
    canvas.resize(420, 340);
    auto *editor = new LuTextEditPanel(QString(), &canvas);
    // The box is in the parent's coordinates, which are the canvas's here.
    editor->placeOver(box);
    QCOMPARE(editor->geometry(), expected);
}

QTEST_MAIN(TestTextEditPanel)
#include "tst_texteditpanel.moc"
