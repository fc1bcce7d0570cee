#pragma once

#include <QList>
#include <QWidget>

class LuContentWidget;
class LuTabItem;
class QLabel;
class QStackedWidget;

// The header with the logo, the menu button and the five section tabs, and below it the one page
// that is open. Choosing another section destroys the open page before the next one is built.
//
// The choice usually arrives from inside an event handler, and the page may be below it on the
// call stack (a click that reached the menu button while one of the page's widgets waited in a
// loop of its own). So while events are being handled, the old page only leaves the screen at
// once; it is destroyed, and the next page built, when control is back in the event loop that
// delivered the choice.
class LuTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuTabWidget(QWidget *parent = nullptr);
    ~LuTabWidget() override;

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
    // Destroys the pages that left and builds the page of the current index when there is none.
    void settlePages();
    void scheduleSettle();

    // Pages taken off the screen and waiting to be destroyed, and what tells when that is safe.
    QList<QWidget *> leavingPages;
    QObject *settleToken = nullptr;

    int currentIndex = -1;
    QList<LuTabItem *> tabs;
    QStackedWidget *pageStack;
    QLabel *colourBar;
};
