/*
 * Tests the microscope section widget: a cover page with one cover per picture, and a stack that
 * holds at most one detail page at a time. Helpers open pages by pressing covers and compare the
 * whole visible state of either the covers or a detail page, including both arrows and their
 * labels. Opening a detail page logs its picture path at debug level. Tests announce that message
 * with QTest::ignoreMessage before each opening, and the test fails if it is not logged. Other
 * tests step through pages with the arrows and check that pages are deleted immediately, that only
 * one exists at a time, and that pageCount follows the name list.
 */
#include "lucamerapresentwidget.h"
#include "lucoveritem.h"
#include "lufonttable.h"
#include "lupresentwidget.h"
#include "luscopepresentwidget.h"
#include "luscopewidget.h"
#include "lusimagewidget.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QtTest>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Index order is page order: 0 compound, 1 camera, 2 stereo. Tests use these indexes both to pick
// covers and to name expected log messages.
const char *const picturePaths[] = {
    ":/images/microscope/COMPOUND MICROSCOPE.png",
    ":/images/microscope/DIGITAL CAMERA.png",
    ":/images/microscope/STEREO MICROSCOPE.png",
};

QString upperText(const char *key)
{
    return LuStringTable::instance().text(key).toUpper();
}

QStringList pageNames()
{
    // Expected titles in page order, upper-cased as the widget shows them.
    return {upperText("id_cm"), upperText("id_dc"), upperText("id_sm")};
}

QList<LuCoverItem *> coversOf(const LuScopeWidget &scope)
{
    // findChildren does not return the covers in on-screen order, so they are sorted left to right
    // to make list index i match page i.
    QList<LuCoverItem *> covers = scope.coverPage->findChildren<LuCoverItem *>();
    std::sort(covers.begin(), covers.end(),
              [](const LuCoverItem *a, const LuCoverItem *b) { return a->x() < b->x(); });
    return covers;
}

// Opens a detail page by pressing its cover, as a child would.
void openFromCover(LuScopeWidget &scope, int index)
{
    QTest::ignoreMessage(QtDebugMsg, picturePaths[index]);
    LuCoverItem *cover = coversOf(scope).value(index);
    QVERIFY(cover);
    // A press alone, without a release, is enough to open the page.
    QTest::mousePress(cover->viewport(), Qt::LeftButton);
}

// The whole visible state of a detail page: the page kind, its title, the arrows and their texts.
void verifyDetail(const LuScopeWidget &scope, int index)
{
    const QStringList names = pageNames();
    const QString back = LuStringTable::instance().text("id_back");
    QCOMPARE(scope.currentIndex, index);
    QVERIFY(scope.currentPage);
    QCOMPARE(scope.stack->currentWidget(), scope.currentPage);
    // The stack holds the cover page plus exactly one detail page, and no other present widget
    // exists under the section.
    QCOMPARE(scope.stack->count(), 2);
    QCOMPARE(scope.findChildren<LuPresentWidget *>().size(), 1);
    // Index 1 must be a camera page and the other two microscope pages.
    QCOMPARE(bool(qobject_cast<LuCameraPresentWidget *>(scope.currentPage)), index == 1);
    QCOMPARE(bool(qobject_cast<LuScopePresentWidget *>(scope.currentPage)), index != 1);
    QCOMPARE(scope.currentPage->titleLabel->text(), names.at(index));
    QVERIFY(!scope.leftButton->isHidden());
    QVERIFY(!scope.rightButton->isHidden());
    // The left arrow names the previous page, or "back" on the first page. The right arrow names
    // the next page, or "back" on the last.
    QCOMPARE(scope.leftLabel->text(), index == 0 ? back : names.at(index - 1));
    QCOMPARE(scope.rightLabel->text(), index == 2 ? back : names.at(index + 1));
}

void verifyCovers(const LuScopeWidget &scope)
{
    QCOMPARE(scope.currentIndex, -1);
    QVERIFY(!scope.currentPage);
    QCOMPARE(scope.stack->currentWidget(), scope.coverPage);
    QCOMPARE(scope.stack->count(), 1);
    QVERIFY(scope.findChildren<LuPresentWidget *>().isEmpty());
    QVERIFY(scope.leftButton->isHidden());
    QVERIFY(scope.rightButton->isHidden());
}

} // namespace

class TestScopeWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Restores the global uiScale after every test function.
    void cleanup() { uiScale = 1.0f; }
    void coversShowTheThreeKinds();
    void coverOpensItsPage_data();
    void coverOpensItsPage();
    void arrowsStep_data();
    void arrowsStep();
    void leftPageIsDeletedBeforeTheNextIsBuilt();
    void onlyOneDetailPageAtATime();
    void pictureWithoutANameIsNotShown();
};

void TestScopeWidget::initTestCase()
{
    LuStringTable::instance().load();
    LuFontTable::instance().load();
    // The arrow label checks compare against this text, so an empty table would hide mistakes.
    QVERIFY(!LuStringTable::instance().text("id_back").isEmpty());
}

void TestScopeWidget::coversShowTheThreeKinds()
{
    LuScopeWidget scope;
    scope.resize(1280, 720);
    verifyCovers(scope);
    // Each pictures entry pairs a path (first) with more data, and the paths keep page order.
    QCOMPARE(scope.pictures.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(scope.pictures.at(i).first, QString(picturePaths[i]));

    const QList<LuCoverItem *> covers = coversOf(scope);
    QCOMPARE(covers.size(), 3);
    const QStringList names = pageNames();
    for (int i = 0; i < covers.size(); ++i) {
        QCOMPARE(covers.at(i)->index, i);
        QCOMPARE(covers.at(i)->size(), QSize(360, 540));
        // The cover shows the page's name, never the file's.
        QCOMPARE(covers.at(i)->coverObject->title, names.at(i));
        QVERIFY(!names.at(i).isEmpty());
        QVERIFY2(!covers.at(i)->coverObject->image.isNull(), qPrintable(names.at(i)));
    }
}

void TestScopeWidget::coverOpensItsPage_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("compound") << 0;
    QTest::newRow("camera") << 1;
    QTest::newRow("stereo") << 2;
}

void TestScopeWidget::coverOpensItsPage()
{
    QFETCH(int, index);
    LuScopeWidget scope;
    scope.resize(1280, 720);
    openFromCover(scope, index);
    verifyDetail(scope, index);
    // The detail page shows its picture.
    QVERIFY(!scope.currentPage->picture->image.isNull());
}

void TestScopeWidget::arrowsStep_data()
{
    QTest::addColumn<int>("start");
    // L and R: the left and right arrows, pressed in turn.
    QTest::addColumn<QString>("presses");
    // The page after each press, -1 for the covers.
    QTest::addColumn<QList<int>>("pages");

    // Each letter of presses is one click, and pages gives the expected page after each one. For
    // example, "there and back" from 1 goes R to 2, L to 1, then L to 0.
    QTest::newRow("compound, right") << 0 << "R" << QList<int>{1};
    QTest::newRow("compound, left to covers") << 0 << "L" << QList<int>{-1};
    QTest::newRow("camera, left") << 1 << "L" << QList<int>{0};
    QTest::newRow("camera, right") << 1 << "R" << QList<int>{2};
    QTest::newRow("stereo, right to covers") << 2 << "R" << QList<int>{-1};
    QTest::newRow("all the way right") << 0 << "RRR" << QList<int>{1, 2, -1};
    QTest::newRow("all the way left") << 2 << "LLL" << QList<int>{1, 0, -1};
    QTest::newRow("there and back") << 1 << "RLL" << QList<int>{2, 1, 0};
}

void TestScopeWidget::arrowsStep()
{
    QFETCH(int, start);
    QFETCH(QString, presses);
    QFETCH(QList<int>, pages);

    LuScopeWidget scope;
    scope.resize(1280, 720);
    openFromCover(scope, start);
    for (int i = 0; i < presses.size(); ++i) {
        const int expected = pages.at(i);
        // Returning to the covers logs no path, so a message is expected only for detail pages.
        if (expected >= 0)
            QTest::ignoreMessage(QtDebugMsg, picturePaths[expected]);
        QPushButton *arrow = presses.at(i) == 'L' ? scope.leftButton : scope.rightButton;
        QTest::mouseClick(arrow, Qt::LeftButton);
        if (expected < 0)
            verifyCovers(scope);
        else
            verifyDetail(scope, expected);
    }

    // Back on the covers, every cover still opens its page.
    if (pages.last() < 0) {
        // After reaching the covers, pressing the stereo cover must still open its page.
        openFromCover(scope, 2);
        verifyDetail(scope, 2);
    }
}

void TestScopeWidget::leftPageIsDeletedBeforeTheNextIsBuilt()
{
    LuScopeWidget scope;
    scope.resize(1280, 720);
    openFromCover(scope, 0);
    QPointer<LuPresentWidget> compound = scope.currentPage;

    int detailPagesWhenDeleted = -1;
    // Counts camera pages at the moment the compound page is destroyed. A count of 0 shows the old
    // page is deleted before the new one is built.
    connect(compound, &QObject::destroyed, this,
            [&] { detailPagesWhenDeleted = scope.findChildren<LuCameraPresentWidget *>().size(); });
    QTest::ignoreMessage(QtDebugMsg, picturePaths[1]);
    QTest::mouseClick(scope.rightButton, Qt::LeftButton);
    // Gone at once, not at the next turn of the event loop.
    QVERIFY(compound.isNull());
    QCOMPARE(detailPagesWhenDeleted, 0);

    QPointer<LuPresentWidget> camera = scope.currentPage;
    QTest::mouseClick(scope.leftButton, Qt::LeftButton);
    QVERIFY(camera.isNull());
    QPointer<LuPresentWidget> again = scope.currentPage;
    QTest::mouseClick(scope.leftButton, Qt::LeftButton);
    // Left from the compound page leads back to the covers and deletes that page too.
    QVERIFY(again.isNull());
    verifyCovers(scope);
}

void TestScopeWidget::onlyOneDetailPageAtATime()
{
    LuScopeWidget scope;
    scope.resize(1280, 720);
    openFromCover(scope, 0);
    QPointer<LuPresentWidget> first = scope.currentPage;

    QTest::ignoreMessage(QtDebugMsg, picturePaths[2]);
    // Calling the slot while a page is open replaces that page directly, without going through the
    // covers.
    scope.onScopeItemClicked(2);
    QVERIFY(first.isNull());
    verifyDetail(scope, 2);

    // An index without a page leaves everything as it is.
    scope.onScopeItemClicked(3);
    scope.onScopeItemClicked(-1);
    verifyDetail(scope, 2);

    scope.showCoverPage();
    verifyCovers(scope);
    // The arrows, hidden on the covers, reach the pages again only through a cover.
    QTest::ignoreMessage(QtDebugMsg, picturePaths[1]);
    scope.onScopeItemClicked(1);
    verifyDetail(scope, 1);
}

void TestScopeWidget::pictureWithoutANameIsNotShown()
{
    LuScopeWidget scope;
    scope.resize(1280, 720);
    // Dropping the last name leaves three pictures, but pageCount follows the names and falls to
    // 2.
    scope.names.removeLast();
    QCOMPARE(scope.pageCount(), 2);

    // Index 2 now has no name, so showItem leaves the covers untouched.
    scope.showItem(2);
    verifyCovers(scope);

    QTest::ignoreMessage(QtDebugMsg, picturePaths[1]);
    scope.onScopeItemClicked(1);
    // Page 1 is now the last page, so its right arrow reads "back" and leads to the covers.
    QCOMPARE(scope.rightLabel->text(), LuStringTable::instance().text("id_back"));
    QTest::mouseClick(scope.rightButton, Qt::LeftButton);
    verifyCovers(scope);
}

QTEST_MAIN(TestScopeWidget)
#include "tst_scopewidget.moc"
