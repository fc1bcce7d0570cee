#include "lubackgroundwidget.h"
#include "lucontentwidget.h"
#include "lufonttable.h"
#include "lulaunchwidget.h"
#include "lumenuitem.h"
#include "lumenuwidget.h"
#include "lustringtable.h"
#include "lutabwidget.h"
#include "mainwindow.h"
#include "uiscale.h"

#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// The window after the start button, on the start menu.
class Flow
{
public:
    MainWindow window{1.0f};

    Flow()
    {
        window.setFixedSize(1920, 1080);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel *startText =
            window.findChild<LuLaunchWidget *>()->findChild<QPushButton *>()->findChild<QLabel *>();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          startText->mapTo(&window, startText->rect().center()));
    }

    // The page declares no meta-object of its own, so it is found by name, not by type.
    LuBackgroundWidget *background() const
    {
        return static_cast<LuBackgroundWidget *>(
            window.findChild<QWidget *>(QStringLiteral("bgWidget")));
    }
    LuMenuWidget *menu() const { return window.findChild<LuMenuWidget *>(); }
    LuTabWidget *tabs() const { return window.findChild<LuTabWidget *>(); }
    QWidget *shown() const { return background()->pageStack()->currentWidget(); }

    void choose(int index)
    {
        QTest::mousePress(menu()->findChildren<LuMenuItem *>().at(index)->viewport(),
                          Qt::LeftButton);
    }

    void backToMenu()
    {
        QPushButton *menuButton = nullptr;
        // The one button of the header: every other button belongs to the open page.
        QWidget *page = tabs()->currentPage();
        for (QPushButton *button : tabs()->findChildren<QPushButton *>())
            if (!page || !page->isAncestorOf(button))
                menuButton = button;
        menuButton->click();
    }

    // The background's mode matches what it shows: full beside the menu, compact beside a page.
    bool onMenu() const
    {
        return shown() == menu() && !background()->isCompact() &&
               background()->pageStack()->indexOf(tabs()) < 0;
    }
    bool onPage(int index) const
    {
        return tabs() && shown() == tabs() && background()->isCompact() &&
               tabs()->currentPageIndex() == index &&
               qobject_cast<LuContentWidget *>(tabs()->currentPage())->pageIndex == index;
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { uiScale = 1.0f; }
    void storesTheScale();
    void startLeavesTheLaunchScreen();
    void pagesComeAndGo();
    void oneMenuConnection();
};

void TestMainWindow::initTestCase()
{
    LuStringTable::instance().load();
    LuFontTable::instance().load();
}

void TestMainWindow::storesTheScale()
{
    MainWindow window(2.0f / 3.0f);
    QCOMPARE(uiScale, 2.0f / 3.0f);
    // Built after the scale was stored: the start button is 360 x 90 scaled.
    QCOMPARE(window.findChild<LuLaunchWidget *>()->findChild<QPushButton *>()->size(),
             QSize(240, 60));
}

void TestMainWindow::startLeavesTheLaunchScreen()
{
    Flow flow;
    QVERIFY(!flow.window.findChild<LuLaunchWidget *>());
    auto *stack = qobject_cast<QStackedWidget *>(flow.window.centralWidget());
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->currentWidget(), flow.background());
    QVERIFY(flow.onMenu());
    QVERIFY(!flow.tabs());
}

void TestMainWindow::pagesComeAndGo()
{
    Flow flow;
    flow.choose(PageCamera);
    QVERIFY(flow.onPage(PageCamera));
    QPointer<LuTabWidget> tabs = flow.tabs();
    QPointer<QWidget> camera = tabs->currentPage();

    tabs->selectPage(PageLibrary);
    QVERIFY(camera.isNull());
    QVERIFY(flow.onPage(PageLibrary));
    QPointer<QWidget> library = tabs->currentPage();

    flow.backToMenu();
    QVERIFY(library.isNull());
    QVERIFY(flow.onMenu());
    QVERIFY(tabs);
    QVERIFY(tabs->isHidden());

    flow.choose(PageLibrary);
    QCOMPARE(flow.tabs(), tabs.data());
    QVERIFY(flow.onPage(PageLibrary));
    QVERIFY(tabs->currentPage());
}

// A second connection would run the return twice and leave the menu beside a compact background.
void TestMainWindow::oneMenuConnection()
{
    Flow flow;
    for (int index : {int(PageSample), int(PageMicroscope), int(PageSlide), int(PageSample)}) {
        flow.choose(index);
        QVERIFY(flow.onPage(index));
        flow.backToMenu();
        QVERIFY(flow.onMenu());
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
