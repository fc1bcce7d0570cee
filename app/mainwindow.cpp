/*
 * Holds the pages in one stack: it starts on the launch page, then onGetStarted swaps it for the
 * background page holding the start menu. onMenuItemSelected shows the tab widget with the chosen
 * section, and onMenuClicked closes that section and returns to the menu. Each switch calls
 * toggleCompact, so the background is in full mode beside the menu and compact beside the tabs.
 * onGetStarted has to run first, since it creates the background and menu pages that the other
 * slots use.
 */
#include "mainwindow.h"

#include "lubackgroundwidget.h"
#include "lulaunchwidget.h"
#include "lumenuwidget.h"
#include "lutabwidget.h"
#include "uiscale.h"

#include <QStackedWidget>

MainWindow::MainWindow(float scale, QWidget *parent) : QMainWindow(parent)
{
    // Set before any page is built, since the page constructors read uiScale.
    uiScale = scale;

    stack = new QStackedWidget(this);
    setCentralWidget(stack);

    launchPage = new LuLaunchWidget(this);
    connect(launchPage, &LuLaunchWidget::getStarted, this, &MainWindow::onGetStarted);
    stack->addWidget(launchPage);
    stack->setCurrentWidget(launchPage);
}

void MainWindow::onGetStarted()
{
    backgroundPage = new LuBackgroundWidget(this);
    stack->addWidget(backgroundPage);
    stack->setCurrentWidget(backgroundPage);

    // Runs inside the start button's click; the button goes with its page at once.
    stack->removeWidget(launchPage);
    delete launchPage;
    launchPage = nullptr;

    menuPage = new LuMenuWidget(this);
    connect(menuPage, &LuMenuWidget::menuItemSelected, this, &MainWindow::onMenuItemSelected);
    backgroundPage->pageStack()->addWidget(menuPage);
    backgroundPage->pageStack()->setCurrentWidget(menuPage);

    // The background starts compact, so this switches it to the full mode beside the menu.
    backgroundPage->toggleCompact();
}

void MainWindow::onMenuItemSelected(int index)
{
    // The tab widget is built once and kept across visits to the menu.
    if (!tabPage)
        tabPage = new LuTabWidget(this);
    // onMenuClicked takes this connection down again, so there is one while the tab bar is shown.
    connect(tabPage, &LuTabWidget::menuClicked, this, &MainWindow::onMenuClicked);
    tabPage->selectPage(index);
    backgroundPage->pageStack()->addWidget(tabPage);
    backgroundPage->pageStack()->setCurrentWidget(tabPage);
    backgroundPage->toggleCompact();
}

void MainWindow::onMenuClicked()
{
    if (tabPage) {
        // Index -1 takes the open section off the screen and leaves none; the tab widget stays, as
        // a child of the window, for the next choice.
        tabPage->selectPage(-1);
        backgroundPage->pageStack()->removeWidget(tabPage);
        disconnect(tabPage, &LuTabWidget::menuClicked, this, &MainWindow::onMenuClicked);
    }
    backgroundPage->pageStack()->setCurrentWidget(menuPage);
    backgroundPage->toggleCompact();
}
