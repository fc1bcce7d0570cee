#include "lucontentwidget.h"
#include "lutabitem.h"
#include "lutabwidget.h"
#include "uiscale.h"

#include <QtTest>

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

QTEST_MAIN(TestTabWidget)
#include "tst_tabwidget.moc"
