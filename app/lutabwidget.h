#pragma once

#include <QList>
#include <QWidget>

class LuContentWidget;
class LuTabItem;
class QLabel;
class QStackedWidget;

// The header with the logo, the menu button and the five section tabs, and below it the one page
// that is open. Choosing another section destroys the open page before the next one is built.
class LuTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuTabWidget(QWidget *parent = nullptr);

    // Opens the page of a section; -1 closes the open page and opens none.
    void selectPage(const int &index);

    int currentPageIndex() const { return currentIndex; }
    QWidget *currentPage() const;

signals:
    void menuClicked();

public slots:
    void onTabItemClicked(int index);

private:
    LuContentWidget *createPage(int index);

    int currentIndex = -1;
    QList<LuTabItem *> tabs;
    QStackedWidget *pageStack;
    QLabel *colourBar;
};
