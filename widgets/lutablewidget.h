#pragma once

#include <QTableWidget>

class QScrollBar;

// A list of cells that grows by rows as widgets are appended. The view's own scroll bars stay off;
// a slim bar floats over the right edge while the pointer is over the list or it scrolls.
class LuTableWidget : public QTableWidget
{
    Q_OBJECT
public:
    LuTableWidget(const int &columns, QWidget *parent = nullptr);

    void appendWidget(QWidget *widget);
    // Appends the cell of a widget of this height ahead of the widget and returns its container:
    // a widget built with the container as its parent is then placed by appendWidget without
    // being moved to another parent. Without a container the cell stays empty, for a widget that
    // is made only when the cell comes into view (makeCell).
    QWidget *appendCell(const int &widgetHeight, const bool &withContainer = true);
    // Appends `count` cells without containers at once, as many calls of appendCell(widgetHeight,
    // false) would, in a single change of the table: for a long list, one row at a time costs
    // more than the rows.
    void appendCells(const int &count, const int &widgetHeight);
    // The container of an existing cell, made now if the cell has none.
    QWidget *makeCell(const int &row, const int &column);
    QWidget *widgetAt(const int &n) const;

    int lastRow = 0;
    int lastColumn = -1;
    int rowPadding = 20;
    QScrollBar *scrollBar = nullptr;

public slots:
    void onScrollRangeChanged(int minimum, int maximum);
    void onScrollValueChanged(int value);
    void onCustomScrollValueChanged(int value);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void appendRows(int rows, int widgetHeight);

    QWidget *preparedCell = nullptr;
};
