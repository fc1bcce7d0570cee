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
        QCOMPARE(LuFontTable::instance().familyCount(), 16);
    }
    void cleanup() { uiScale = 1.0f; }

    void editorKeepsMarkupAsTyped();
    void editorFontSetters();
    void editorDeletesItselfOnClose();
};

void TestTextEditPanel::editorKeepsMarkupAsTyped()
{
    QWidget parent;
    const QString typed = QStringLiteral("<b>bold?</b> &amp; 1 < 2");
    auto *editor = new LuTextEditPanel(typed, &parent);
    QCOMPARE(editor->toPlainText(), typed);
    QCOMPARE(editor->lineWrapMode(), QTextEdit::NoWrap);
    QVERIFY(editor->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(editor->parentWidget(), &parent);
    QCOMPARE(editor->metaObject()->className(), "LuTextEditPanel");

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
    editor->setFont(fonts.pixelFont(FontQuicksandMedium, 12));

    editor->setFontFamily(FontLilitaOneRegular);
    QCOMPARE(editor->font().family(), fonts.pixelFont(FontLilitaOneRegular, 12).family());
    QCOMPARE(editor->font().pixelSize(), fonts.pixelFont(FontLilitaOneRegular, 12).pixelSize());

    editor->setFontSize(30);
    QCOMPARE(editor->font().family(), fonts.pixelFont(FontLilitaOneRegular, 30).family());
    QCOMPARE(editor->font().pixelSize(), fonts.pixelFont(FontLilitaOneRegular, 30).pixelSize());
    QCOMPARE(editor->font().pixelSize(), 45);
}

void TestTextEditPanel::editorDeletesItselfOnClose()
{
    QWidget parent;
    QPointer<LuTextEditPanel> editor = new LuTextEditPanel(QStringLiteral("x"), &parent);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(editor.isNull());
}

QTEST_MAIN(TestTextEditPanel)
#include "tst_texteditpanel.moc"
