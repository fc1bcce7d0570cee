#pragma once

#include <QTableWidget>

class QHBoxLayout;

// A fixed grid of rows x columns cells filled in reading order. Taking a widget out closes the run
// up behind it, so the filled cells always start at (0, 0) without gaps.
class LuListWidget : public QTableWidget
{
    Q_OBJECT
public:
    LuListWidget(int rows, int columns, QWidget *parent = nullptr);

    void appendWidget(QWidget *widget);
    void setWidgetAt(QWidget *widget, const int &row, const int &column);
    // The caller owns the returned widget (it stays a child of its old cell until placed or
    // deleted).
    QWidget *takeWidgetAt(int row, int column);
    // The container of the cell that appendWidget fills next, or null when the grid is full. A
    // widget built with it as parent is placed without being moved to another parent.
    QWidget *nextCell() const;

    int lastRow = 0;
    int lastColumn = -1;
    int horizontalSpacing = 0;
    int verticalSpacing = 0;

signals:
    void listEmpty();

private:
    QHBoxLayout *cellLayout(int row, int column) const;
    QWidget *takeFromCell(int row, int column);
    void placeInCell(QWidget *widget, int row, int column);
};
