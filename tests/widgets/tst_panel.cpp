/*
 * Tests a titled panel, its ribbon head and a column that stacks panels inside a drawn box. Sizes
 * come from the global uiScale, which cleanup resets to 1 after every test so that one case's
 * scale cannot leak into the next. The panel spreads the head across its full width and places the
 * content directly below it, inset on both sides. An empty title hides the head and lets the
 * content start at the top. Content widgets live in a vertical layout created by setContent.
 * Inserting and removing work only once that layout exists, and removing hides a widget while
 * leaving it a child of the content area.
 */
#include "lupanel.h"
#include "lupanelwidget.h"
#include "panelhead.h"
#include "uiscale.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

class TestPanel : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { uiScale = 1.0f; }
    void ribbonSizes_data();
    void ribbonSizes();
    void ribbonPainting();
    void emptyTitleHidesRibbon();
    void setContentHidesEarlierWidgets();
    void insertAndRemoveNeedContentLayout();
    void insertAndRemove();
    void columnBox();
};

void TestPanel::ribbonSizes_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("ribbon");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("corner");
    QTest::addColumn<int>("contentInset");
    // At scale 1 the ribbon is 45 high, with a 30 band, 15 corners and a 30 inset; at 2/3 every
    // length is two thirds of that: 30, 20, 10 and 20.
    QTest::newRow("1") << 1.0f << 45 << 30 << 15 << 30;
    QTest::newRow("2/3") << float(2.0 / 3.0) << 30 << 20 << 10 << 20;
}

void TestPanel::ribbonSizes()
{
    QFETCH(float, scale);
    QFETCH(int, ribbon);
    QFETCH(int, band);
    QFETCH(int, corner);
    QFETCH(int, contentInset);
    uiScale = scale;

    LuPanel panel(QStringLiteral("TITLE"));
    auto *child = new QWidget;
    // A fixed height stops the child from filling the panel, so only its position and width are
    // under test.
    child->setFixedHeight(50);
    panel.setContent(child);
    panel.resize(225, 300);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // The head spans the whole panel width, and the content begins right at its bottom edge.
    QCOMPARE(panel.head->height(), ribbon);
    QCOMPARE(panel.head->width(), panel.width());
    QCOMPARE(panel.head->titleLabel->height(), band);
    QCOMPARE(panel.head->cornerSize, corner);
    // mapTo gives the child's left edge in panel coordinates, which must equal the inset; the
    // width check shows the same inset on the right.
    const QPoint origin = child->mapTo(&panel, QPoint(0, 0));
    QCOMPARE(origin.x(), contentInset);
    QCOMPARE(panel.content->geometry().top(), ribbon);
    QCOMPARE(child->width(), panel.width() - 2 * contentInset);
}

void TestPanel::ribbonPainting()
{
    PanelHead head;
    head.titleLabel->setText(QStringLiteral("TITLE"));
    head.resize(200, 45);
    const QImage image = head.grab().toImage();
    // y 2 lies in the band along the top of the strip, which is painted bright red.
    QCOMPARE(image.pixelColor(100, 2), QColor(239, 32, 41));
    // Each corner triangle has its right angle under the band, 15 in from the edge.
    QCOMPARE(image.pixelColor(12, 33), QColor(128, 0, 0));
    QCOMPARE(image.pixelColor(200 - 13, 33), QColor(128, 0, 0));
    // Outside the triangles and between them the strip stays clear.
    QVERIFY(image.pixelColor(2, 43) != QColor(128, 0, 0));
    QVERIFY(image.pixelColor(100, 40) != QColor(128, 0, 0));
    QVERIFY(image.pixelColor(100, 40) != QColor(239, 32, 41));
}

void TestPanel::emptyTitleHidesRibbon()
{
    // Braces keep this from parsing as a function declaration, which LuPanel panel(QString())
    // would be.
    LuPanel panel{QString()};
    auto *child = new QWidget;
    panel.setContent(child);
    panel.resize(225, 200);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.head->isHidden());
    // With the head hidden, the content starts at y 0.
    QCOMPARE(child->mapTo(&panel, QPoint(0, 0)).y(), 0);

    // setTitle shows the head again with the new text, and an empty title hides it once more.
    panel.setTitle(QStringLiteral("TOOLS"));
    QVERIFY(panel.head->isVisible());
    QCOMPARE(panel.head->titleLabel->text(), QStringLiteral("TOOLS"));
    panel.setTitle(QString());
    QVERIFY(panel.head->isHidden());
}

void TestPanel::setContentHidesEarlierWidgets()
{
    LuPanel panel(QStringLiteral("T"));
    QList<QWidget *> earlier;
    // setContent creates the layout; the two inserts at index 1 then bring it to three items.
    panel.setContent(new QWidget);
    for (int i = 0; i < 2; ++i) {
        auto *w = new QWidget;
        panel.insertContentWidget(w, 1);
    }
    for (int i = 0; i < panel.content->layout()->count(); ++i)
        earlier << panel.content->layout()->itemAt(i)->widget();
    QCOMPARE(earlier.size(), 3);

    auto *fresh = new QWidget;
    panel.setContent(fresh);
    // After setContent with a new widget, that widget is the only layout item; the earlier widgets
    // are hidden but still children of the content area.
    QCOMPARE(panel.content->layout()->count(), 1);
    QCOMPARE(panel.content->layout()->itemAt(0)->widget(), fresh);
    QVERIFY(!fresh->isHidden());
    for (QWidget *w : earlier) {
        QVERIFY(w->isHidden());
        QCOMPARE(w->parentWidget(), panel.content);
    }
    auto *layout = qobject_cast<QVBoxLayout *>(panel.content->layout());
    QVERIFY(layout);
    // The content layout spaces its items 15 apart and insets them 15 on the left and right, with
    // no top or bottom margin.
    QCOMPARE(layout->spacing(), 15);
    QCOMPARE(layout->contentsMargins(), QMargins(15, 0, 15, 0));
}

void TestPanel::insertAndRemoveNeedContentLayout()
{
    LuPanel panel(QStringLiteral("T"));
    QWidget outside;
    // Before any setContent the content area has no layout, so the insert is refused: the widget
    // stays hidden and without a parent.
    outside.hide();
    panel.insertContentWidget(&outside, 0);
    QVERIFY(outside.isHidden());
    QCOMPARE(outside.parentWidget(), nullptr);
    QCOMPARE(panel.content->layout(), nullptr);
    // Both calls get a null widget; the test only requires that they return.
    panel.insertContentWidget(nullptr, 0);
    panel.removeContentWidget(nullptr);
}

void TestPanel::insertAndRemove()
{
    LuPanel panel(QStringLiteral("T"));
    auto *first = new QWidget;
    auto *second = new QWidget;
    panel.setContent(first);
    // Index 0 places the new widget before the content that was set first.
    panel.insertContentWidget(second, 0);
    QCOMPARE(panel.content->layout()->itemAt(0)->widget(), second);
    QVERIFY(!second->isHidden());

    // Removing takes the widget out of the layout and hides it, but keeps it under the content
    // area so that it can be inserted again.
    panel.removeContentWidget(second);
    QVERIFY(second->isHidden());
    QCOMPARE(second->parentWidget(), panel.content);
    QCOMPARE(panel.content->layout()->count(), 1);
    // Back again, as the picture page swaps its palettes.
    panel.insertContentWidget(second, 1);
    QCOMPARE(panel.content->layout()->itemAt(1)->widget(), second);
    QVERIFY(!second->isHidden());

    // A widget that is not in the list is still hidden.
    auto *stranger = new QWidget(panel.content);
    // stranger is a child of the content area but not a layout item; removing it hides it and
    // leaves the count at 2.
    panel.removeContentWidget(stranger);
    QVERIFY(stranger->isHidden());
    QCOMPARE(panel.content->layout()->count(), 2);
}

void TestPanel::columnBox()
{
    LuPanelWidget column;
    auto *panel = new LuPanel(QStringLiteral("GALLERY"));
    auto *child = new QWidget;
    child->setFixedHeight(100);
    panel->setContent(child);
    column.addPanel(panel, 0, Qt::Alignment());
    column.resize(225, 400);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));

    // The column places the panel 15 below its top and across its full 225 width.
    QCOMPARE(panel->geometry().topLeft(), QPoint(0, 15));
    QCOMPARE(panel->width(), 225);

    const QImage image = column.grab().toImage();
    // The box is filled with a light orange and outlined with a darker orange; (112, 380) and (30,
    // 380) lie inside the box.
    const QColor fill(248, 206, 129);
    const QColor line(249, 173, 46);
    QCOMPARE(image.pixelColor(112, 380), fill);
    QCOMPARE(image.pixelColor(30, 380), fill);
    // The box spans x 16 to W - 16 and y 1 to H - 1 with a 2 pixel orange line.
    QCOMPARE(image.pixelColor(16, 200), line);
    QCOMPARE(image.pixelColor(225 - 17, 200), line);
    QCOMPARE(image.pixelColor(112, 1), line);
    QCOMPARE(image.pixelColor(112, 398), line);
    // x 10 lies left of the box's line at 16, so it is not filled.
    QVERIFY(image.pixelColor(10, 380) != fill);
    // The ribbon reaches past the box on both sides.
    QCOMPARE(image.pixelColor(3, 15 + 5), QColor(239, 32, 41));
    QCOMPARE(image.pixelColor(222, 15 + 5), QColor(239, 32, 41));
}

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
