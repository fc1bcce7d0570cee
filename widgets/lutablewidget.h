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
};
