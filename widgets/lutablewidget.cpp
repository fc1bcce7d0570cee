/*
 * Uses a table as a grid of widget cells, filled left to right and then top to bottom. lastRow and
 * lastColumn mark the last appended cell. appendCell and appendCells advance them and add rows
 * through appendRows. appendWidget puts a widget in the container that appendCell prepared, or in
 * a new one. The view's own scroll bars are turned off. A child QScrollBar, laid over the right
 * edge, mirrors the hidden vertical bar in both directions through three slots, and the enter and
 * leave events show and hide it.
 */
#include "lutablewidget.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>

LuTableWidget::LuTableWidget(const int &columns, QWidget *parent) : QTableWidget(parent)
{
    setStyleSheet(QStringLiteral("border:none;background-color:transparent"));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Every column gets an equal share of the width.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    scrollBar = new QScrollBar(Qt::Vertical, this);
    // The bar starts with nothing to scroll until the hidden bar reports a range, so enterEvent
    // leaves it hidden.
    scrollBar->setRange(0, 0);
    scrollBar->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{background-color:transparent;border:none;width:12px;margin:0px 0px "
        "0px "
        "0px;padding:2px;}QScrollBar::handle:vertical{background-color:rgba(0, 0, 0, "
        "0.25);border-radius:4px;}QScrollBar::handle:vertical:hover {background-color:rgba(0, 0, "
        "0, 0.4);}QScrollBar::sub-page:vertical "
        "{background-color:transparent;}QScrollBar::add-page:"
        "vertical {background-color:transparent;}QScrollBar::sub-line:vertical "
        "{height:0px;}QScrollBar::add-line:vertical {height:0px;}"));
    // The two bars feed each other. The loop stops because a QScrollBar emits valueChanged only
    // when its value actually changes.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &LuTableWidget::onScrollRangeChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LuTableWidget::onScrollValueChanged);
    connect(scrollBar, &QScrollBar::valueChanged, this, &LuTableWidget::onCustomScrollValueChanged);
    scrollBar->hide();

    // This layout holds only the scroll bar, aligned to the right, so the bar lies over the cells.
    auto *overlay = new QHBoxLayout(this);
    overlay->setContentsMargins(0, 0, 0, 0);
    overlay->addWidget(scrollBar, 1, Qt::AlignRight);

    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setFocusPolicy(Qt::NoFocus);
    setColumnCount(columns);
}

void LuTableWidget::appendWidget(QWidget *widget)
{
    // preparedCell is used once and then cleared. A later appendWidget with no appendCell before
    // it makes a new cell of its own.
    QWidget *container = preparedCell ? preparedCell : appendCell(widget->height());
    preparedCell = nullptr;
    // The cast relies on makeCell having given every container a QHBoxLayout.
    static_cast<QHBoxLayout *>(container->layout())->addWidget(widget, 0, Qt::AlignCenter);
}

QWidget *LuTableWidget::appendCell(const int &widgetHeight, const bool &withContainer)
{
    // With 3 columns, the first call moves lastColumn from -1 to 0 and adds row 0. The fourth call
    // reaches 3, so it moves to row 1, column 0, and adds a row.
    if (++lastColumn >= columnCount()) {
        ++lastRow;
        lastColumn = 0;
    }
    if (lastColumn == 0)
        appendRows(1, widgetHeight);
    if (!withContainer)
        return nullptr;
    // The last row, not lastRow: an owner may have removed rows, which leaves lastRow ahead.
    preparedCell = makeCell(rowCount() - 1, lastColumn);
    return preparedCell;
}

void LuTableWidget::appendCells(const int &count, const int &widgetHeight)
{
    // This counts only the cells that start a row. From lastColumn -1 with 3 columns, 7 cells land
    // in columns 0, 1, 2, 0, 1, 2, 0, which makes 3 rows.
    int rows = 0;
    for (int i = 0; i < count; ++i) {
        if (++lastColumn >= columnCount()) {
            ++lastRow;
            lastColumn = 0;
        }
        if (lastColumn == 0)
            ++rows;
    }
    appendRows(rows, widgetHeight);
}

void LuTableWidget::appendRows(int rows, int widgetHeight)
{
    if (rows <= 0)
        return;
    // Rows of one height, as every owner makes them, take the default height instead of one of
    // their own: sizing each row of a long list one by one costs more than the row.
    const int height = widgetHeight + rowPadding;
    // The first rows set the default height. For example, a widget height of 100 and a padding of
    // 20 make rows of 120. Later rows of 120 skip the per-row loop, while any other height sets
    // each new row separately.
    if (rowCount() == 0)
        verticalHeader()->setDefaultSectionSize(height);
    const int first = rowCount();
    setRowCount(first + rows);
    if (height != verticalHeader()->defaultSectionSize()) {
        for (int row = first; row < first + rows; ++row)
            setRowHeight(row, height);
    }
}

QWidget *LuTableWidget::makeCell(const int &row, const int &column)
{
    // A cell outside the table gives null. A cell that already has a container returns it, so
    // repeated calls make only one.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    if (QWidget *container = cellWidget(row, column))
        return container;
    auto *container = new QWidget(viewport());
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    setCellWidget(row, column, container);
    return container;
}

QWidget *LuTableWidget::widgetAt(const int &n) const
{
    const int columns = columnCount();
    if (n < 0 || columns <= 0)
        return nullptr;
    // Cells are counted row by row. For example, n = 7 with 3 columns is row 2, column 1. The
    // widget returned is the first item of the container's layout, the one appendWidget added.
    const int row = n / columns;
    if (row >= rowCount())
        return nullptr;
    QWidget *container = cellWidget(row, n % columns);
    if (!container || !container->layout() || container->layout()->count() == 0)
        return nullptr;
    return container->layout()->itemAt(0)->widget();
}

void LuTableWidget::onScrollRangeChanged(int minimum, int maximum)
{
    scrollBar->setRange(minimum, maximum);
    // For example, a maximum of 900 and a bar 300 high give a page step of (900 + 300) * 3 / 4 =
    // 900.
    scrollBar->setPageStep((maximum + scrollBar->height()) * 3 / 4);
}

void LuTableWidget::onScrollValueChanged(int value)
{
    // Any scroll shows the bar, even without the pointer over the list; leaveEvent hides it again.
    if (scrollBar->isHidden())
        scrollBar->show();
    scrollBar->setValue(value);
}

void LuTableWidget::onCustomScrollValueChanged(int value)
{
    verticalScrollBar()->setValue(value);
}

void LuTableWidget::enterEvent(QEvent *event)
{
    // The bar shows only when there is something to scroll.
    if (scrollBar->maximum() != 0)
        scrollBar->show();
    QTableWidget::enterEvent(event);
}

void LuTableWidget::leaveEvent(QEvent *event)
{
    scrollBar->hide();
    QTableWidget::leaveEvent(event);
}
