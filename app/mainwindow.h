#pragma once

#include <QMainWindow>

class LuBackgroundWidget;
class LuLaunchWidget;
class LuMenuWidget;
class LuTabWidget;
class QStackedWidget;

// The program's window. It starts on the launch screen and then alternates between the start menu
// and the tab bar with one page, both shown on the background page.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Stores the scale that every widget of the program reads while it is built.
    explicit MainWindow(float scale, QWidget *parent = nullptr);

public slots:
    void onGetStarted();
    void onMenuItemSelected(int index);
    void onMenuClicked();

private:
    QStackedWidget *stack;
    LuLaunchWidget *launchPage = nullptr;
    LuBackgroundWidget *backgroundPage = nullptr;
    LuMenuWidget *menuPage = nullptr;
    LuTabWidget *tabPage = nullptr;
};
