/*
 * Tests a fixed grid of widget cells and a scrolling table built on it. The grid fills in reading
 * order. Taking a widget closes the gap, so every later widget moves back one cell, and
 * lastRow/lastColumn follow the last filled cell. That position is column -1 once the grid is
 * empty, and listEmpty is then emitted. Widgets are named by letter so that cellNames can compare
 * the whole grid as one list. The table tests check row heights and lookup by flat index. They
 * also check a slim scroll bar that mirrors the view's vertical bar, hides when the pointer leaves
 * and shows while there is range to scroll.
 */
#include "gridcells.h"
#include "lulistwidget.h"
#include "lutablewidget.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QtTest>

namespace {

// The names of the grid's cells in reading order, "-" for an empty cell.
QStringList cellNames(LuListWidget *list)
{
    QStringList names;
    for (int r = 0; r < list->rowCount(); ++r) {
        for (int c = 0; c < list->columnCount(); ++c) {
            // A null widget counts as an empty cell and becomes "-", so empty cells keep their
            // place in the comparison.
            QWidget *w = widgetIn(list, r, c);
            names << (w ? w->objectName() : QStringLiteral("-"));
        }
    }
    return names;
}

QWidget *named(const QString &name, QWidget *parent = nullptr)
{
    auto *w = new QWidget(parent);
    // The object name is what cellNames reports for the cell that holds this widget.
    w->setObjectName(name);
    return w;
}

} // namespace

class TestListWidget : public QObject
{
    Q_OBJECT
private slots:
    void takeClosesUp_data();
    void takeClosesUp();
    void takeOnlyWidgetEmptiesGrid();
    void appendToFullGridPlacesNothing();
    void takeWithoutWidget_data();
    void takeWithoutWidget();
    void cellMargins();

    void tableRowsAndWidgetAt();
    void scrollRangeGivesPageStep();
    void slimBarFollowsPointerAndScrolling();
    void slimBarScrollsView();
};

void TestListWidget::takeClosesUp_data()
{
    QTest::addColumn<int>("filled");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("lastRow");
    QTest::addColumn<int>("lastColumn");

    // In a 2 by 3 grid holding A B C / D - -, taking B at (0,1) moves C and D back one cell, so
    // the last filled cell becomes (0,2).
    QTest::newRow("middle of first row")
        << 4 << 0 << 1 << "B" << QStringList{"A", "C", "D", "-", "-", "-"} << 0 << 2;
    // Before the take the grid is A B C / D E -; D crosses the row break from (1,0) to (0,2), and
    // E moves from (1,1) to (1,0).
    QTest::newRow("across the row break")
        << 5 << 0 << 0 << "A" << QStringList{"B", "C", "D", "E", "-", "-"} << 1 << 0;
    // Taking the last filled cell moves nothing; the last position steps back over the row break
    // from (1,0) to (0,2).
    QTest::newRow("last filled cell")
        << 4 << 1 << 0 << "D" << QStringList{"A", "B", "C", "-", "-", "-"} << 0 << 2;
    // With every cell filled, the freed cell is (1,2) and the last filled one becomes (1,1).
    QTest::newRow("full grid") << 6 << 0 << 2 << "C" << QStringList{"A", "B", "D", "E", "F", "-"}
                               << 1 << 1;
}

void TestListWidget::takeClosesUp()
{
    QFETCH(int, filled);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, taken);
    QFETCH(QStringList, after);
    QFETCH(int, lastRow);
    QFETCH(int, lastColumn);

    // Two rows of three columns, filled with A, B, C and so on in reading order.
    LuListWidget list(2, 3);
    QSignalSpy empty(&list, &LuListWidget::listEmpty);
    for (int i = 0; i < filled; ++i)
        list.appendWidget(named(QString(QChar('A' + i))));

    // takeWidgetAt hands the widget back to the caller; the unique_ptr deletes it at the end of
    // the test.
    std::unique_ptr<QWidget> widget(list.takeWidgetAt(row, column));
    QVERIFY(widget);
    QCOMPARE(widget->objectName(), taken);
    QCOMPARE(cellNames(&list), after);
    QCOMPARE(list.lastRow, lastRow);
    QCOMPARE(list.lastColumn, lastColumn);
    // listEmpty stays silent while any widget remains.
    QCOMPARE(empty.count(), 0);
}

void TestListWidget::takeOnlyWidgetEmptiesGrid()
{
    LuListWidget list(2, 3);
    QSignalSpy empty(&list, &LuListWidget::listEmpty);
    list.appendWidget(named("A"));

    std::unique_ptr<QWidget> widget(list.takeWidgetAt(0, 0));
    QCOMPARE(widget->objectName(), QStringLiteral("A"));
    QCOMPARE(empty.count(), 1);
    // With the only widget gone the last position is (0,-1), one before the first cell, so the
    // next append lands at (0,0).
    QCOMPARE(list.lastRow, 0);
    QCOMPARE(list.lastColumn, -1);

    list.appendWidget(named("B"));
    QCOMPARE(cellNames(&list), (QStringList{"B", "-", "-", "-", "-", "-"}));
}

void TestListWidget::appendToFullGridPlacesNothing()
{
    LuListWidget list(2, 3);
    for (int i = 0; i < 6; ++i)
        list.appendWidget(named(QString(QChar('A' + i))));
    // A stack widget: after the append fails it must still have no parent, and the last position
    // stays at the final cell (1,2).
    QWidget extra;
    extra.setObjectName("G");
    list.appendWidget(&extra);
    QCOMPARE(cellNames(&list), (QStringList{"A", "B", "C", "D", "E", "F"}));
    QCOMPARE(extra.parentWidget(), nullptr);
    QCOMPARE(list.lastRow, 1);
    QCOMPARE(list.lastColumn, 2);
}

void TestListWidget::takeWithoutWidget_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // A and B fill (0,0) and (0,1), so (0,2) is the first empty cell.
    QTest::newRow("empty cell after the run") << 0 << 2;
    QTest::newRow("empty second row") << 1 << 0;
    // Rows and columns outside the 2 by 3 grid, on either side, must be refused.
    QTest::newRow("row outside") << 2 << 0;
    QTest::newRow("column outside") << 0 << 3;
    QTest::newRow("negative") << -1 << 0;
}

void TestListWidget::takeWithoutWidget()
{
    QFETCH(int, row);
    QFETCH(int, column);
    LuListWidget list(2, 3);
    QSignalSpy empty(&list, &LuListWidget::listEmpty);
    list.appendWidget(named("A"));
    list.appendWidget(named("B"));

    // A refused take returns null and changes nothing: not the cells, not the last position and
    // not the listEmpty signal.
    QCOMPARE(list.takeWidgetAt(row, column), nullptr);
    QCOMPARE(cellNames(&list), (QStringList{"A", "B", "-", "-", "-", "-"}));
    QCOMPARE(list.lastRow, 0);
    QCOMPARE(list.lastColumn, 1);
    QCOMPARE(empty.count(), 0);
}

void TestListWidget::cellMargins()
{
    LuListWidget list(2, 3);
    list.horizontalSpacing = 20;
    list.verticalSpacing = 15;
    list.appendWidget(named("A"));
    list.setWidgetAt(named("B"), 0, 1);
    for (int c = 0; c < 2; ++c) {
        // Each cell's layout is inset by half of each spacing: 20 gives 10 on the left and right,
        // and 15 gives 7 on the top and bottom after integer halving.
        QCOMPARE(list.cellWidget(0, c)->layout()->contentsMargins(), QMargins(10, 7, 10, 7));
    }
    // setWidgetAt at (0,1), after A was appended at (0,0), moves the last position to column 1.
    QCOMPARE(list.lastColumn, 1);
}

void TestListWidget::tableRowsAndWidgetAt()
{
    // With the argument 3, the test expects seven widgets to make three rows.
    LuTableWidget table(3);
    QList<QWidget *> widgets;
    for (int i = 0; i < 7; ++i) {
        auto *w = new QWidget;
        w->setFixedSize(40, 30 + 10 * i);
        widgets << w;
        table.appendWidget(w);
    }
    QCOMPARE(table.rowCount(), 3);
    // Widget i is 30 + 10 * i high. Each expected row height is 20 more than the height of the
    // row's first widget: widgets 0, 3 and 6 are 30, 60 and 90 high.
    QCOMPARE(table.rowHeight(0), 30 + 20);
    QCOMPARE(table.rowHeight(1), 60 + 20);
    QCOMPARE(table.rowHeight(2), 90 + 20);
    // widgetAt takes a flat index in append order; an index past the seventh widget, or below
    // zero, gives null.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(table.widgetAt(i), widgets.at(i));
    QCOMPARE(table.widgetAt(7), nullptr);
    QCOMPARE(table.widgetAt(9), nullptr);
    QCOMPARE(table.widgetAt(-1), nullptr);
}

void TestListWidget::scrollRangeGivesPageStep()
{
    LuTableWidget table(1);
    table.scrollBar->resize(12, 400);
    // The slim bar copies the range set on the view's own vertical bar. For a 400 pixel bar over a
    // range of 300, the test expects a page step of 525.
    table.verticalScrollBar()->setRange(0, 300);
    QCOMPARE(table.scrollBar->minimum(), 0);
    QCOMPARE(table.scrollBar->maximum(), 300);
    QCOMPARE(table.scrollBar->pageStep(), 525);
}

void TestListWidget::slimBarFollowsPointerAndScrolling()
{
    LuTableWidget table(1);
    table.resize(200, 300);
    auto *cell = new QWidget;
    cell->setFixedSize(100, 100);
    table.appendWidget(cell);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    // One 100 pixel cell in a 300 pixel view leaves nothing to scroll, so entering keeps the slim
    // bar hidden.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&table, &enter);
    QVERIFY(table.scrollBar->isHidden());

    for (int i = 0; i < 9; ++i) {
        auto *w = new QWidget;
        w->setFixedSize(100, 100);
        table.appendWidget(w);
    }
    // The layout grows only after later events, so wait until the view has a range, then check
    // that the slim bar mirrors it.
    QTRY_VERIFY(table.verticalScrollBar()->maximum() > 0);
    QCOMPARE(table.scrollBar->maximum(), table.verticalScrollBar()->maximum());

    const QPoint centre = table.viewport()->rect().center();
    // One notch down (-120) over the viewport scrolls the view; the slim bar shows and takes the
    // same value.
    QWheelEvent wheel(centre, table.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table.viewport(), &wheel);
    QVERIFY(table.verticalScrollBar()->value() > 0);
    QVERIFY(table.scrollBar->isVisible());
    QCOMPARE(table.scrollBar->value(), table.verticalScrollBar()->value());

    // Leaving hides the bar, and entering again shows it now that there is a range.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&table, &leave);
    QVERIFY(table.scrollBar->isHidden());
    QApplication::sendEvent(&table, &enter);
    QVERIFY(table.scrollBar->isVisible());
    // The bar floats over the right edge of the cells.
    QCOMPARE(table.scrollBar->geometry().right(), table.width() - 1);
}

void TestListWidget::slimBarScrollsView()
{
    LuTableWidget table(1);
    table.resize(200, 300);
    for (int i = 0; i < 10; ++i) {
        auto *w = new QWidget;
        w->setFixedSize(100, 100);
        table.appendWidget(w);
    }
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // Wait for a maximum above 2 so that setting 2 is not clamped; the view's own bar must then
    // follow the slim bar.
    QTRY_VERIFY(table.scrollBar->maximum() > 2);
    table.scrollBar->setValue(2);
    QCOMPARE(table.verticalScrollBar()->value(), 2);
}

QTEST_MAIN(TestListWidget)
#include "tst_listwidget.moc"
