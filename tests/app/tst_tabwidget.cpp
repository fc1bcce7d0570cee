#include "lucontentwidget.h"
#include "lumeasurewidget.h"
#include "lutabitem.h"
#include "lutabwidget.h"
#include "uiscale.h"

#include <QtTest>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPushButton>

namespace {

LuContentWidget *pageOf(const LuTabWidget &tabs)
{
    return qobject_cast<LuContentWidget *>(tabs.currentPage());
}

int livePages(const LuTabWidget &tabs)
{
    return tabs.findChildren<LuContentWidget *>().size();
}

QPushButton *menuButtonOf(const LuTabWidget &tabs)
{
    for (QPushButton *button : tabs.findChildren<QPushButton *>())
        if (!qobject_cast<LuContentWidget *>(button->parentWidget()))
            return button;
    return nullptr;
}

} // namespace

class TestTabWidget : public QObject
{
    Q_OBJECT
private slots:
    void switchingReplacesThePage();
    void oldPageGoesBeforeTheNext();
    void sameIndexKeepsThePage();
    void closingOpensNone();
    void tabPressSelects_data();
    void tabPressSelects();
    void colourBarShowsTheSection();
    void tabShape();
    void menuButtonAsksForTheMenu();
    void pageLeftWhileItsMenuRuns();
    void pageGoesOnceItsHandlerReturned();
    void pageDialogEndsBeforeThePageGoes();
};

void TestTabWidget::switchingReplacesThePage()
{
    LuTabWidget tabs;
    tabs.selectPage(PageCamera);
    QPointer<LuContentWidget> camera = pageOf(tabs);
    QVERIFY(camera);
    QCOMPARE(camera->pageIndex, int(PageCamera));
    QCOMPARE(camera->pageColor, luPageColor(PageCamera));

    tabs.selectPage(PageLibrary);

    QVERIFY(camera.isNull());
    QCOMPARE(tabs.currentPageIndex(), int(PageLibrary));
    QCOMPARE(pageOf(tabs)->pageIndex, int(PageLibrary));
    QCOMPARE(livePages(tabs), 1);
}

void TestTabWidget::oldPageGoesBeforeTheNext()
{
    LuTabWidget tabs;
    tabs.selectPage(PageCamera);
    int pagesWhenOldWent = -1;
    connect(pageOf(tabs), &QObject::destroyed, this,
            [&tabs, &pagesWhenOldWent] { pagesWhenOldWent = livePages(tabs); });

    tabs.selectPage(PageSample);

    QCOMPARE(pagesWhenOldWent, 0);
    QCOMPARE(livePages(tabs), 1);
}

void TestTabWidget::sameIndexKeepsThePage()
{
    LuTabWidget tabs;
    tabs.selectPage(PageSlide);
    LuContentWidget *slide = pageOf(tabs);
    slide->rightButton->show();

    tabs.selectPage(PageSlide);
    tabs.onTabItemClicked(PageSlide);

    QCOMPARE(pageOf(tabs), slide);
    QVERIFY(!slide->rightButton->isHidden());
    QCOMPARE(livePages(tabs), 1);
}

void TestTabWidget::closingOpensNone()
{
    LuTabWidget tabs;
    tabs.selectPage(-1);
    QCOMPARE(tabs.currentPageIndex(), -1);
    QCOMPARE(livePages(tabs), 0);

    tabs.selectPage(PageMicroscope);
    QPointer<LuContentWidget> first = pageOf(tabs);
    tabs.selectPage(-1);
    QVERIFY(first.isNull());
    QVERIFY(!tabs.currentPage());
    QCOMPARE(tabs.currentPageIndex(), -1);

    // Back from the menu to the same section: a fresh page.
    tabs.selectPage(PageMicroscope);
    QVERIFY(pageOf(tabs));
    QCOMPARE(livePages(tabs), 1);
}

void TestTabWidget::tabPressSelects_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("button");

    QTest::newRow("microscope, left") << 0 << int(Qt::LeftButton);
    QTest::newRow("slide, right") << 1 << int(Qt::RightButton);
    QTest::newRow("camera, middle") << 2 << int(Qt::MiddleButton);
    QTest::newRow("sample, left") << 3 << int(Qt::LeftButton);
    QTest::newRow("library, right") << 4 << int(Qt::RightButton);
}

void TestTabWidget::tabPressSelects()
{
    QFETCH(int, index);
    QFETCH(int, button);

    LuTabWidget tabs;
    tabs.selectPage(index == PageCamera ? PageSample : PageCamera);
    const QList<LuTabItem *> items = tabs.findChildren<LuTabItem *>();
    QCOMPARE(items.size(), LuPageCount);

    QTest::mousePress(items.at(index), Qt::MouseButton(button));

    QCOMPARE(tabs.currentPageIndex(), index);
    QCOMPARE(pageOf(tabs)->pageIndex, index);
}

void TestTabWidget::colourBarShowsTheSection()
{
    LuTabWidget tabs;
    tabs.resize(1920, 900);
    tabs.selectPage(PageSlide);
    // Below the top margin of 30 and the header row of 51 lies the bar of 9.
    const QPoint inBar(960, 30 + 51 + 4);
    QCOMPARE(tabs.grab().toImage().pixelColor(inBar), luPageColor(PageSlide));

    tabs.selectPage(PageLibrary);
    QCOMPARE(tabs.grab().toImage().pixelColor(inBar), luPageColor(PageLibrary));
}

// At scale 1 a tab is 225 x 51 and runs through (6, 6), (6, 51), (219, 51) and (197, 6).
void TestTabWidget::tabShape()
{
    LuTabWidget tabs;
    tabs.resize(1920, 900);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    LuTabItem *tab = tabs.findChildren<LuTabItem *>().at(PageCamera);
    QCOMPARE(tab->size(), QSize(225, 51));

    const QImage shot = tab->grab().toImage();
    const QColor green = luPageColor(PageCamera);
    QCOMPARE(shot.pixelColor(20, 40), green);
    QCOMPARE(shot.pixelColor(205, 48), green);
    QCOMPARE(shot.pixelColor(185, 12), green);
    QVERIFY(shot.pixelColor(222, 8) != green);
    QVERIFY(shot.pixelColor(1, 1) != green);
}

void TestTabWidget::menuButtonAsksForTheMenu()
{
    LuTabWidget tabs;
    tabs.selectPage(PageSample);
    QSignalSpy menu(&tabs, &LuTabWidget::menuClicked);
    QPushButton *button = menuButtonOf(tabs);
    QVERIFY(button);
    QCOMPARE(button->size(), QSize(120, 45));

    button->click();

    QCOMPARE(menu.count(), 1);
}

// A child's fast clicks: a right press on the live picture opens the canvas's menu, and the Menu
// button is clicked while that menu is still up. Under the sanitizers this catches the page being
// freed while the press is still being delivered to its canvas.
void TestTabWidget::pageLeftWhileItsMenuRuns()
{
    LuTabWidget tabs;
    connect(&tabs, &LuTabWidget::menuClicked, &tabs, [&tabs] { tabs.selectPage(-1); });
    tabs.resize(1920, 1080);
    tabs.selectPage(PageCamera);
    tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tabs));
    QPointer<LuContentWidget> page = pageOf(tabs);
    auto *canvas = page->findChild<LuMeasureWidget *>();
    QVERIFY(canvas);
    QVERIFY(canvas->isVisible() && !canvas->rect().isEmpty());

    bool menuWasUp = false;
    QTimer::singleShot(0, &tabs, [&] {
        menuWasUp = qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr;
        QTest::mouseClick(menuButtonOf(tabs), Qt::LeftButton);
    });
    // Through the window, as the system delivers it: the press and then its context-menu event.
    const QPoint where = canvas->mapTo(&tabs, canvas->rect().center());
    QTest::mousePress(tabs.windowHandle(), Qt::RightButton, Qt::NoModifier, where);
    QTRY_VERIFY(page.isNull());
    QTest::mouseRelease(tabs.windowHandle(), Qt::RightButton, Qt::NoModifier, where);

    QVERIFY(menuWasUp);
    QCOMPARE(tabs.currentPageIndex(), -1);
    QCOMPARE(livePages(tabs), 0);
}

// A choice made while the event loop hands out an event leaves the page alive until the handler
// has returned, and still destroys it before the next page is built.
void TestTabWidget::pageGoesOnceItsHandlerReturned()
{
    LuTabWidget tabs;
    tabs.selectPage(PageSlide);
    QPointer<LuContentWidget> slide = pageOf(tabs);
    int pagesWhenOldWent = -1;
    connect(slide, &QObject::destroyed, this,
            [&tabs, &pagesWhenOldWent] { pagesWhenOldWent = livePages(tabs); });

    bool aliveInHandler = false;
    bool hiddenInHandler = false;
    QEventLoop loop;
    QTimer::singleShot(0, slide, [&] {
        tabs.selectPage(PageSample);
        aliveInHandler = !slide.isNull();
        hiddenInHandler = slide && slide->isHidden() && !tabs.currentPage();
    });
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pageOf(tabs))
            loop.quit();
    });
    poll.start(0);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();

    QVERIFY(aliveInHandler);
    QVERIFY(hiddenInHandler);
    QVERIFY(slide.isNull());
    QCOMPARE(pagesWhenOldWent, 0);
    QVERIFY(pageOf(tabs));
    QCOMPARE(pageOf(tabs)->pageIndex, int(PageSample));
    QCOMPARE(tabs.currentPageIndex(), int(PageSample));
    QCOMPARE(livePages(tabs), 1);
}

// A page whose dialog runs its own loop (a save dialog, a message box) is left from inside that
// loop: the dialog ends and returns to its caller before the page goes.
void TestTabWidget::pageDialogEndsBeforeThePageGoes()
{
    LuTabWidget tabs;
    tabs.selectPage(PageLibrary);
    QPointer<LuContentWidget> page = pageOf(tabs);

    bool pageAliveAfterDialog = false;
    QEventLoop loop;
    QTimer::singleShot(0, page, [&] {
        QPointer<QDialog> dialog = new QDialog(page);
        QTimer::singleShot(0, &tabs, [&tabs] { tabs.selectPage(-1); });
        dialog->exec();
        pageAliveAfterDialog = !page.isNull();
    });
    connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();

    QVERIFY(pageAliveAfterDialog);
    QVERIFY(page.isNull());
    QCOMPARE(livePages(tabs), 0);
}

QTEST_MAIN(TestTabWidget)
#include "tst_tabwidget.moc"
