/*
 * Lays out a fixed grid of cells, each holding a plain container with its own horizontal layout,
 * and widgets go into those layouts rather than into the table's cells. lastRow and lastColumn
 * mark the last filled cell in reading order, starting at (0, -1) for an empty grid. appendWidget
 * and nextCell step one cell past that mark. takeWidgetAt moves every later widget back one cell
 * and steps the mark back, emitting listEmpty when it passes the first cell.
 */
#include "lulistwidget.h"

#include <QHBoxLayout>
#include <QHeaderView>

LuListWidget::LuListWidget(int rows, int columns, QWidget *parent) : QTableWidget(parent)
{
    setStyleSheet(QStringLiteral("border:none;background-color:transparent"));
    setRowCount(rows);
    setColumnCount(columns);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Stretch on both headers shares the viewport equally among rows and columns, so with the
    // scroll bars off the whole grid always fits.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    // A page shows no current cell: with the focus it would draw a box on one entry.
    setFocusPolicy(Qt::NoFocus);

    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // cellWidget therefore returns this container, which nextCell hands out as a parent.
            auto *container = new QWidget(viewport());
            new QHBoxLayout(container);
            setCellWidget(r, c, container);
        }
    }
}

QHBoxLayout *LuListWidget::cellLayout(int row, int column) const
{
    QWidget *container = cellWidget(row, column);
    return container ? qobject_cast<QHBoxLayout *>(container->layout()) : nullptr;
}

QWidget *LuListWidget::takeFromCell(int row, int column)
{
    QHBoxLayout *layout = cellLayout(row, column);
    if (!layout)
        return nullptr;
    // Only the first item is taken: a cell holds one widget.
    QLayoutItem *item = layout->takeAt(0);
    if (!item)
        return nullptr;
    QWidget *widget = item->widget();
    // Deleting the layout item leaves the widget alive; it stays a child of the container.
    delete item;
    return widget;
}

void LuListWidget::placeInCell(QWidget *widget, int row, int column)
{
    QHBoxLayout *layout = cellLayout(row, column);
    if (!layout)
        return;
    // Half the spacing on each side, so two neighbouring cells together give the full spacing.
    const int h = horizontalSpacing / 2;
    const int v = verticalSpacing / 2;
    layout->setContentsMargins(h, v, h, v);
    layout->addWidget(widget);
}

QWidget *LuListWidget::nextCell() const
{
    int row = lastRow;
    int column = lastColumn + 1;
    if (column >= columnCount()) {
        column = 0;
        ++row;
    }
    return row < rowCount() ? cellWidget(row, column) : nullptr;
}

void LuListWidget::appendWidget(QWidget *widget)
{
    if (!widget)
        return;
    int row = lastRow;
    int column = lastColumn + 1;
    if (column >= columnCount()) {
        column = 0;
        ++row;
    }
    // On a full grid the widget is not placed and the mark stays where it was.
    if (row >= rowCount())
        return;
    placeInCell(widget, row, column);
    lastRow = row;
    lastColumn = column;
}

void LuListWidget::setWidgetAt(QWidget *widget, const int &row, const int &column)
{
    if (!widget || row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    placeInCell(widget, row, column);
    // The mark moves to this cell even when earlier cells are empty.
    lastRow = row;
    lastColumn = column;
}

QWidget *LuListWidget::takeWidgetAt(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    // An empty cell must leave the run alone: closing up over it would drop the last filled cell.
    QHBoxLayout *layout = cellLayout(row, column);
    if (!layout || layout->count() == 0 || !layout->itemAt(0)->widget())
        return nullptr;
    QWidget *taken = takeFromCell(row, column);

    const int columns = columnCount();
    const int last = lastRow * columns + lastColumn;
    // With 3 columns, the last filled cell at (1, 1) is number 4; taking (0, 1) moves cells 2, 3
    // and 4 into 1, 2 and 3.
    for (int n = row * columns + column + 1; n <= last; ++n) {
        if (QWidget *moved = takeFromCell(n / columns, n % columns)) {
            const int before = n - 1;
            cellLayout(before / columns, before % columns)->addWidget(moved);
        }
    }

    // From (1, 0) the mark wraps back to (0, 2); from (0, 0) it returns to (0, -1), so the next
    // append fills (0, 0).
    if (--lastColumn < 0) {
        lastColumn = columns - 1;
        if (--lastRow < 0) {
            lastRow = 0;
            lastColumn = -1;
            emit listEmpty();
        }
    }
    return taken;
}
