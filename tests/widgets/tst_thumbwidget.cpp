#include "gridcells.h"
#include "heldreads.h"
#include "lufonttable.h"
#include "lulistwidget.h"
#include "lureadlimits.h"
#include "lutablewidget.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumblabel.h"
#include "luthumbwidget.h"
#include "uiscale.h"

#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QColor entryColour(int i)
{
    return QColor::fromHsv((i * 37) % 360, 200, 220);
}

// Small pictures of distinct colours, so a side-list row shows which entry it belongs to.
QList<LuPictureEntry> makeEntries(int n)
{
    QList<LuPictureEntry> entries;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    for (int i = 0; i < n; ++i) {
        const QString path = QStringLiteral("%1/e%2.png").arg(folder).arg(i);
        if (!QFile::exists(path)) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(entryColour(i));
            image.save(path);
        }
        entries << LuPictureEntry(path, QStringLiteral("e%1").arg(i));
    }
    return entries;
}

void fill(LuThumbWidget &gallery, int n, int rows = 2, int columns = 4)
{
    gallery.setGrid(rows, columns);
    gallery.horizontalSpacing = 20;
    gallery.verticalSpacing = 20;
    for (const LuPictureEntry &entry : makeEntries(n))
        gallery.addThumb(entry);
    gallery.setPage(0);
}

// The names fill() gives its first `n` entries.
QStringList entryNames(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("e%1").arg(i);
    return names;
}

// A gallery of `entries` on screen at a child's window size, showing page `page`.
void showFilled(LuThumbWidget &gallery, int entries, int page)
{
    gallery.resize(1600, 900);
    fill(gallery, entries);
    gallery.setPage(page);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
}

QString nameOf(QWidget *widget)
{
    auto *item = qobject_cast<LuThumbItem *>(widget);
    return item ? item->label->label->text() : QStringLiteral("?");
}

// Checks that entry i sits on page i / pageSize in its cell, with the expected name, that every
// page but the last is full, and that row i of the side list shows entry i's picture.
QString placementFault(LuThumbWidget &gallery, const QStringList &names)
{
    if (gallery.count != names.size() || gallery.items.size() != names.size())
        return QStringLiteral("count %1, items %2, expected %3")
            .arg(gallery.count)
            .arg(gallery.items.size())
            .arg(names.size());
    const int pageSize = gallery.pageSize;
    const int pageCount = qMax(1, (names.size() + pageSize - 1) / pageSize);
    if (gallery.pages->count() != pageCount)
        return QStringLiteral("%1 pages, expected %2").arg(gallery.pages->count()).arg(pageCount);
    for (int i = 0; i < names.size(); ++i) {
        auto *page = qobject_cast<LuListWidget *>(gallery.pages->widget(i / pageSize));
        const int cell = i % pageSize;
        QWidget *placed = widgetIn(page, cell / gallery.columns, cell % gallery.columns);
        if (placed != gallery.items.at(i) || nameOf(placed) != names.at(i))
            return QStringLiteral("entry %1: %2 in its cell, expected %3")
                .arg(i)
                .arg(nameOf(placed), names.at(i));
        auto *small = qobject_cast<LuThumbImage *>(gallery.sideList->widgetAt(i));
        if (!small || small->image != gallery.items.at(i)->image->image)
            return QStringLiteral("side list row %1 does not show entry %1").arg(i);
    }
    if (gallery.sideList->rowCount() != names.size())
        return QStringLiteral("side list has %1 rows").arg(gallery.sideList->rowCount());
    for (int p = 0; p < gallery.pages->count(); ++p) {
        auto *page = qobject_cast<LuListWidget *>(gallery.pages->widget(p));
        const int filled = qMin(pageSize, names.size() - p * pageSize);
        const int last = filled - 1;
        if (page->lastRow * gallery.columns + page->lastColumn != last)
            return QStringLiteral("page %1 ends at (%2, %3)")
                .arg(p)
                .arg(page->lastRow)
                .arg(page->lastColumn);
    }
    return QString();
}

// The entry's number in makeEntries(), from its name.
int entryNumber(LuThumbItem *item)
{
    return nameOf(item).mid(1).toInt();
}

// The picture cell of an entry shows its own picture.
bool showsOwnPicture(LuThumbItem *item)
{
    const QImage &image = item->image->image;
    return !image.isNull() && image.pixel(20, 15) == entryColour(entryNumber(item)).rgb();
}

// Counts the paints of some widgets.
class PaintCount : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The pointer comes onto the remove button and clicks it: an entry that has just moved under a
// still pointer takes no click.
void clickRemove(LuThumbItem *item)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(item->image, &enter);
    QPushButton *button = item->image->removeButton;
    QTest::mouseMove(button, QPoint(1, 1));
    QTest::mouseMove(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The middle of an entry's remove button, in the gallery's coordinates.
QPoint removeButtonSpot(LuThumbWidget &gallery, LuThumbItem *item)
{
    LuThumbImage *cell = item->image;
    return cell->mapTo(&gallery, QPoint(cell->width() - WRT(8) - WRT(18), WRT(8) + WRT(18)));
}

// A left click at a place of the gallery's window as the window system reports it, `after`
// milliseconds after the last click made here: within the double-click interval the toolkit makes
// the second press a double-click.
void clickAt(LuThumbWidget &gallery, QPoint at, int after)
{
    static ulong time = 5000000;
    time += after;
    QWindow *window = gallery.windowHandle();
    const QPoint global = gallery.mapToGlobal(at);
    qt_handleMouseEvent(window, at, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, time);
    qt_handleMouseEvent(window, at, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, time + 1);
    QCoreApplication::processEvents();
}

} // namespace

class TestThumbWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void placement();
    void pageButtons();
    void emptyGallery();
    void removal_data();
    void removal();
    void addAfterRemoval();
    void clicksReportIndex();
    void sideListClickWhileScrolled();
    void rename();
    void refusedRenameShowsOldName();
    void closedWhileEditing();
    void notEditable();
    void layoutSizes();

    void largeGalleryBuildsWhatIsShown();
    void sideListRowsComeWithTheirPictures();
    void fastClicksRemoveOne();
    void clicksUnderAStillPointer_data();
    void clicksUnderAStillPointer();
    void noFocusNoSelection();
    void namesArePlainText();

    void windowAnswersWhileAPageFills();
    void readsOutOfViewAreGivenUp();
    void removalWhileAPageFills();
    void slowFilesLetTheOthersThrough();
    void readsStopWhenTold_data();
    void readsStopWhenTold();
    void timeWaitingForRoomDoesNotCount();
    void cellPastItsTimeIsReadAgain_data();
    void cellPastItsTimeIsReadAgain();
    void quitEndsOnlyTheReadsUnderWay();
    // Stops the loader for good: the last test.
    void quitStopsReads();
};

void TestThumbWidget::initTestCase()
{
    LuFontTable::instance().load();
}

void TestThumbWidget::placement()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    fill(gallery, 9);
    const QStringList names = entryNames(9);
    const QString fault = placementFault(gallery, names);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(gallery.openPage, gallery.pages->widget(1));

    auto *page = qobject_cast<LuListWidget *>(gallery.pages->widget(0));
    QCOMPARE(page->horizontalSpacing, 20);
    QCOMPARE(page->verticalSpacing, 20);
    auto *small = qobject_cast<LuThumbImage *>(gallery.sideList->widgetAt(0));
    QCOMPARE(small->size(), QSize(120, 120));
    QVERIFY(!small->fitWhole);
    QCOMPARE(small->frameColor, QColor(Qt::white));
    QVERIFY(!small->removable);
    QCOMPARE(gallery.sideList->rowHeight(0), 140);
    // Nothing is read before the entry or its small thumbnail is painted; then once, for both.
    QVERIFY(gallery.items.at(0)->image->image.isNull());
    small->grab();
    QTRY_VERIFY(!gallery.items.at(0)->image->image.isNull());
    QCOMPARE(gallery.items.at(0)->image->image.pixel(20, 15), entryColour(0).rgb());
    QCOMPARE(small->image, gallery.items.at(0)->image->image);
    QVERIFY(gallery.items.at(1)->image->image.isNull());
}

void TestThumbWidget::pageButtons()
{
    LuThumbWidget gallery(false, QStringLiteral("SAMPLES"));
    fill(gallery, 9);
    QCOMPARE(gallery.pages->count(), 2);
    QCOMPARE(gallery.pages->currentIndex(), 0);
    QVERIFY(!gallery.leftButton->isEnabled());
    QVERIFY(gallery.rightButton->isEnabled());

    QTest::mouseClick(gallery.rightButton, Qt::LeftButton);
    QCOMPARE(gallery.pages->currentIndex(), 1);
    QVERIFY(gallery.leftButton->isEnabled());
    QVERIFY(!gallery.rightButton->isEnabled());

    gallery.onRightBtnClicked();
    QCOMPARE(gallery.pages->currentIndex(), 1);

    QTest::mouseClick(gallery.leftButton, Qt::LeftButton);
    QCOMPARE(gallery.pages->currentIndex(), 0);
    QVERIFY(!gallery.leftButton->isEnabled());
    gallery.onLeftBtnClick();
    QCOMPARE(gallery.pages->currentIndex(), 0);

    gallery.setPage(5);
    gallery.setPage(-1);
    QCOMPARE(gallery.pages->currentIndex(), 0);

    LuThumbWidget middle(false, QString());
    fill(middle, 17);
    middle.setPage(1);
    QVERIFY(middle.leftButton->isEnabled());
    QVERIFY(middle.rightButton->isEnabled());
}

void TestThumbWidget::emptyGallery()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    fill(gallery, 0);
    QCOMPARE(gallery.pages->count(), 0);
    QVERIFY(gallery.leftButton->isEnabled());
    QVERIFY(gallery.rightButton->isEnabled());
    gallery.onLeftBtnClick();
    gallery.onRightBtnClicked();
    QCOMPARE(gallery.pages->count(), 0);
    QCOMPARE(gallery.sideList->rowCount(), 0);
}

void TestThumbWidget::removal_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("shownPage");
    QTest::addColumn<QList<int>>("removals");
    QTest::addColumn<int>("expectedShown");
    QTest::addColumn<bool>("leftEnabled");
    QTest::addColumn<bool>("rightEnabled");

    QTest::newRow("entry 3 of 10") << 10 << 0 << QList<int>{3} << 0 << false << true;
    QTest::newRow("only entry of the shown last page")
        << 9 << 1 << QList<int>{8} << 0 << false << false;
    QTest::newRow("first page empties the shown last page")
        << 9 << 1 << QList<int>{0} << 0 << false << false;
    QTest::newRow("three pages to two, last shown")
        << 17 << 2 << QList<int>{0} << 1 << true << false;
    QTest::newRow("three pages to two, first shown")
        << 17 << 0 << QList<int>{10} << 0 << false << true;
    QTest::newRow("only entry of the gallery") << 1 << 0 << QList<int>{0} << 0 << false << false;
    QTest::newRow("several in a row")
        << 12 << 0 << QList<int>{11, 0, 5, 5, 0} << 0 << false << false;
    QTest::newRow("everything") << 9 << 0 << QList<int>{8, 7, 6, 5, 4, 3, 2, 1, 0} << 0 << false
                                << false;
}

void TestThumbWidget::removal()
{
    QFETCH(int, entries);
    QFETCH(int, shownPage);
    QFETCH(QList<int>, removals);
    QFETCH(int, expectedShown);
    QFETCH(bool, leftEnabled);
    QFETCH(bool, rightEnabled);

    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    showFilled(gallery, entries, shownPage);
    QSignalSpy removed(&gallery, &LuThumbWidget::thumbRemoved);

    QStringList names = entryNames(entries);
    for (int index : removals) {
        QPointer<LuThumbItem> item = gallery.items.at(index);
        clickRemove(item);
        QVERIFY(!item);
        names.removeAt(index);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.takeFirst().at(0).toInt(), index);
        const QString fault = placementFault(gallery, names);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCOMPARE(gallery.pages->currentIndex(), expectedShown);
    QCOMPARE(gallery.leftButton->isEnabled(), leftEnabled);
    QCOMPARE(gallery.rightButton->isEnabled(), rightEnabled);

    // The entries that moved keep reporting their new index.
    QSignalSpy clicked(&gallery, &LuThumbWidget::thumbClicked);
    for (int i = 0; i < gallery.items.size(); ++i)
        QTest::mousePress(gallery.items.at(i)->image, Qt::LeftButton);
    QCOMPARE(clicked.count(), gallery.items.size());
    for (int i = 0; i < clicked.count(); ++i)
        QCOMPARE(clicked.at(i).at(0).toInt(), i);
}

void TestThumbWidget::addAfterRemoval()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    fill(gallery, 10);
    const QList<LuPictureEntry> more = makeEntries(12);
    clickRemove(gallery.items.at(3));
    gallery.addThumb(more.at(10));
    QStringList names{"e0", "e1", "e2", "e4", "e5", "e6", "e7", "e8", "e9", "e10"};
    QString fault = placementFault(gallery, names);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // An emptied gallery fills its remaining first page again.
    while (!gallery.items.isEmpty())
        clickRemove(gallery.items.first());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gallery.addThumb(more.at(11));
    fault = placementFault(gallery, {"e11"});
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestThumbWidget::clicksReportIndex()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    fill(gallery, 10);
    QSignalSpy clicked(&gallery, &LuThumbWidget::thumbClicked);
    QTest::mousePress(gallery.items.at(9)->image, Qt::LeftButton);
    QTest::mousePress(gallery.items.at(2)->image, Qt::RightButton);
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(0).at(0).toInt(), 9);
    QCOMPARE(clicked.at(1).at(0).toInt(), 2);

    // A stranger's signal is ignored.
    LuThumbItem stranger(true);
    connect(&stranger, &LuThumbItem::itemImageClicked, &gallery, &LuThumbWidget::onThumbClicked);
    connect(&stranger, &LuThumbItem::itemImageRemoved, &gallery, &LuThumbWidget::onThumbRemoved);
    QSignalSpy removed(&gallery, &LuThumbWidget::thumbRemoved);
    QTest::mousePress(stranger.image, Qt::LeftButton);
    stranger.image->removeButton->click();
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(gallery.count, 10);
    gallery.removeThumb(10);
    gallery.removeThumb(-1);
    QCOMPARE(gallery.count, 10);
}

void TestThumbWidget::sideListClickWhileScrolled()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    gallery.resize(1600, 900);
    fill(gallery, 12);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
    QSignalSpy clicked(&gallery, &LuThumbWidget::thumbClicked);

    QTRY_VERIFY(gallery.sideList->verticalScrollBar()->maximum() >= 3);
    gallery.sideList->verticalScrollBar()->setValue(3);
    QCoreApplication::processEvents();
    QWidget *row5 = gallery.sideList->widgetAt(5);
    QVERIFY(row5->isVisible());
    QTest::mousePress(row5, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 5);

    // After a removal the rows below move up and report their new index.
    clickRemove(gallery.items.at(1));
    QCoreApplication::processEvents();
    QWidget *formerSix = gallery.sideList->widgetAt(5);
    QVERIFY(formerSix->isVisible());
    QTest::mousePress(formerSix, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(1).at(0).toInt(), 5);
}

void TestThumbWidget::rename()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    fill(gallery, 3);
    QSignalSpy renamed(&gallery, &LuThumbWidget::thumbRenamed);
    LuThumbLabel *label = gallery.items.at(2)->label;

    label->setEditing(true);
    label->onEditFinished();
    QCOMPARE(renamed.count(), 0);

    label->setEditing(true);
    label->lineEdit->setText(QStringLiteral("a/b"));
    label->onEditFinished();
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).toInt(), 2);
    QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("a/b"));
}

void TestThumbWidget::refusedRenameShowsOldName()
{
    QWidget window;
    auto *gallery = new LuThumbWidget(true, QStringLiteral("MY LIBRARY"), &window);
    auto *elsewhere = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(gallery);
    layout->addWidget(elsewhere);
    window.resize(1600, 900);
    fill(*gallery, 9);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // An owner whose file system refuses the new name puts the old one back at once.
    QSignalSpy renamed(gallery, &LuThumbWidget::thumbRenamed);
    connect(gallery, &LuThumbWidget::thumbRenamed, gallery, [gallery](int index, const QString &) {
        gallery->setThumbName(index, QStringLiteral("e%1").arg(index));
    });

    LuThumbLabel *label = gallery->items.at(1)->label;
    QTest::mouseDClick(label, Qt::LeftButton);
    QVERIFY(label->lineEdit->isVisible());
    QTRY_VERIFY(label->lineEdit->hasFocus());
    label->lineEdit->selectAll();
    QTest::keyClicks(label->lineEdit, QStringLiteral("taken"));
    QTest::keyClick(label->lineEdit, Qt::Key_Return);

    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("taken"));
    QCOMPARE(label->label->text(), QStringLiteral("e1"));
    QVERIFY(label->lineEdit->isHidden());
    // The editor loses the focus after it hid; that second end of the edit reports nothing.
    elsewhere->setFocus();
    QCoreApplication::processEvents();
    QVERIFY(!label->lineEdit->hasFocus());
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(label->label->text(), QStringLiteral("e1"));

    gallery->setThumbName(9, QStringLiteral("x"));
    gallery->setThumbName(-1, QStringLiteral("x"));
}

void TestThumbWidget::closedWhileEditing()
{
    // Tearing the window down hides it, and the open name editor then finishes its edit with a
    // changed name; that report must not reach the gallery while it is being destroyed.
    auto *gallery = new LuThumbWidget(true, QStringLiteral("MY LIBRARY"));
    gallery->resize(1600, 900);
    fill(*gallery, 3);
    gallery->show();
    QApplication::setActiveWindow(gallery);
    QVERIFY(QTest::qWaitForWindowActive(gallery));

    LuThumbLabel *label = gallery->items.at(1)->label;
    QTest::mouseDClick(label, Qt::LeftButton);
    QTRY_VERIFY(label->lineEdit->hasFocus());
    label->lineEdit->setText(QStringLiteral("half typed"));
    delete gallery;
}

void TestThumbWidget::notEditable()
{
    LuThumbWidget gallery(false, QStringLiteral("SAMPLES"));
    gallery.resize(1600, 900);
    fill(gallery, 2);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
    LuThumbItem *item = gallery.items.at(0);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(item->image, &enter);
    QVERIFY(item->image->removeButton->isHidden());
    QTest::mouseDClick(item->label, Qt::LeftButton);
    QVERIFY(item->label->lineEdit->isHidden());

    LuThumbWidget editable(true, QString());
    fill(editable, 1);
    QVERIFY(editable.items.at(0)->image->removable);
    QVERIFY(editable.items.at(0)->label->editable);
}

void TestThumbWidget::layoutSizes()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    gallery.resize(1600, 900);
    fill(gallery, 9);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));

    QWidget *side = gallery.sideList->parentWidget()->parentWidget()->parentWidget();
    QCOMPARE(side->geometry(), QRect(30, 30, 225, 900 - 60));
    QCOMPARE(gallery.leftButton->size(), QSize(48, 48));
    // The buttons sit at the right end of the row above the pages.
    QCOMPARE(gallery.rightButton->geometry().right(), 1600 - 30 - 1);
    QCOMPARE(gallery.leftButton->geometry().right(), gallery.rightButton->x() - 15 - 1);
    QCOMPARE(gallery.pages->geometry().top(), 30 + 48 + 15);
    QCOMPARE(gallery.pages->geometry().bottom(), 900 - 30 - 180 - 1);
    QCOMPARE(gallery.pages->x(), 30 + 225 + 30);

    // Round buttons: accent while enabled, grey while disabled.
    const QImage right = gallery.rightButton->grab().toImage();
    const QImage left = gallery.leftButton->grab().toImage();
    QCOMPARE(right.pixelColor(24, 3), QColor(3, 161, 169));
    QCOMPARE(left.pixelColor(24, 3), QColor(194, 194, 194));
}

void TestThumbWidget::largeGalleryBuildsWhatIsShown()
{
    // 2 x 2 pages: the first few pages get their widgets at once, the rest when they are shown.
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    fill(gallery, 100, 2, 2);
    QCOMPARE(gallery.count, 100);
    QCOMPARE(gallery.items.size(), 100);
    QCOMPARE(gallery.sideList->rowCount(), 100);
    QCOMPARE(gallery.pageCount(), 25);
    const int madeAtOnce = gallery.pages->count();
    QVERIFY(madeAtOnce >= 1 && madeAtOnce < 25);
    QVERIFY(gallery.items.at(99) == nullptr);
    QVERIFY(gallery.rightButton->isEnabled());

    // Paging to the end makes every page on the way, in order.
    for (int p = 1; p < 25; ++p)
        QTest::mouseClick(gallery.rightButton, Qt::LeftButton);
    QCOMPARE(gallery.pages->currentIndex(), 24);
    QCOMPARE(gallery.pages->count(), 25);
    QVERIFY(!gallery.rightButton->isEnabled());
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("e%1").arg(i);
    for (int i = 0; i < 100; ++i) {
        auto *page = qobject_cast<LuListWidget *>(gallery.pages->widget(i / 4));
        QCOMPARE(widgetIn(page, (i % 4) / 2, i % 2), gallery.items.at(i));
        QCOMPARE(nameOf(gallery.items.at(i)), names.at(i));
    }

    // A removal among built pages while later ones are not built yet: the next entry without
    // widgets moves into the free cell, and indices stay those of the entries.
    LuThumbWidget partly(true, QStringLiteral("MY LIBRARY"));
    fill(partly, 100, 2, 2);
    partly.setPage(12);
    const int built = 13 * 4;
    QVERIFY(partly.items.at(built - 1) != nullptr);
    QVERIFY(partly.items.at(built) == nullptr);
    QSignalSpy removed(&partly, &LuThumbWidget::thumbRemoved);
    QSignalSpy clicked(&partly, &LuThumbWidget::thumbClicked);
    clickRemove(partly.items.at(3));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 3);
    QCOMPARE(partly.count, 99);
    QCOMPARE(partly.sideList->rowCount(), 99);
    names.removeAt(3);
    QCOMPARE(nameOf(partly.items.at(built - 1)), names.at(built - 1));
    QVERIFY(partly.items.at(built) == nullptr);
    partly.setPage(24);
    QCOMPARE(partly.pages->count(), 25);
    for (int i = 0; i < 99; ++i) {
        auto *page = qobject_cast<LuListWidget *>(partly.pages->widget(i / 4));
        QCOMPARE(widgetIn(page, (i % 4) / 2, i % 2), partly.items.at(i));
        QCOMPARE(nameOf(partly.items.at(i)), names.at(i));
    }
    QTest::mousePress(partly.items.at(98)->image, Qt::LeftButton);
    QCOMPARE(clicked.last().at(0).toInt(), 98);
}

void TestThumbWidget::sideListRowsComeWithTheirPictures()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    gallery.resize(1600, 900);
    fill(gallery, 100);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
    QSignalSpy clicked(&gallery, &LuThumbWidget::thumbClicked);

    // Only what is shown is read: the first page and the rows in view.
    QTRY_VERIFY(!gallery.items.at(0)->image->image.isNull());
    QVERIFY(gallery.items.at(8)->image->image.isNull());
    QVERIFY(gallery.sideList->widgetAt(99) == nullptr);

    QScrollBar *bar = gallery.sideList->verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    auto *last = qobject_cast<LuThumbImage *>(gallery.sideList->widgetAt(99));
    QVERIFY(last);
    QTRY_VERIFY(!last->image.isNull());
    QCOMPARE(last->image.pixel(20, 15), entryColour(99).rgb());
    QTest::mousePress(last, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 99);

    // The entry made later shows the picture its small thumbnail read, without reading again.
    gallery.setPage(12);
    QCOMPARE(gallery.items.at(99)->image->image, last->image);
}

void TestThumbWidget::fastClicksRemoveOne()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    gallery.resize(1600, 900);
    fill(gallery, 6);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));
    QSignalSpy removed(&gallery, &LuThumbWidget::thumbRemoved);
    QWindow *window = gallery.windowHandle();

    // The pointer comes onto the remove button of the first entry.
    LuThumbImage *first = gallery.items.at(0)->image;
    const QPoint onButton =
        first->mapTo(&gallery, QPoint(first->width() - WRT(8) - WRT(18), WRT(8) + WRT(18)));
    const QPoint global = gallery.mapToGlobal(onButton);
    QCursor::setPos(global);
    QTRY_VERIFY(first->removeButton->isVisible());

    // Two clicks on that spot within the double-click interval, as a child clicks fast: the next
    // entry slides under the pointer in between, its button showing.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    int time = 1000000;
    auto click = [&](int at) {
        qt_handleMouseEvent(window, onButton, global, Qt::LeftButton, Qt::LeftButton,
                            QEvent::MouseButtonPress, Qt::NoModifier, at);
        qt_handleMouseEvent(window, onButton, global, Qt::NoButton, Qt::LeftButton,
                            QEvent::MouseButtonRelease, Qt::NoModifier, at + 1);
    };
    click(time);
    QCOMPARE(removed.count(), 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    LuThumbImage *next = gallery.items.at(0)->image;
    QCOMPARE(nameOf(gallery.items.at(0)), QStringLiteral("e1"));
    QTRY_VERIFY(next->removeButton->isVisible());
    QCOMPARE(next->removeButton->geometry().contains(next->mapFrom(&gallery, onButton)), true);
    click(time + interval / 4);
    QCoreApplication::processEvents();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(gallery.count, 5);

    // Once the pointer has left and come back, the button takes its click.
    QCursor::setPos(gallery.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::processEvents();
    QCursor::setPos(global);
    QTRY_VERIFY(next->removeButton->isVisible());
    click(time + 10 * interval);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(nameOf(gallery.items.at(0)), QStringLiteral("e2"));
}

void TestThumbWidget::clicksUnderAStillPointer_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("shownPage");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QString>("next");

    // The page empties, and the first page comes in under the pointer before the second click.
    QTest::newRow("double-click on the only entry of the last page") << 9 << 1 << 8 << 2 << "e0";
    QTest::newRow("double-click, the next entry slides in") << 10 << 0 << 3 << 2 << "e4";
    QTest::newRow("five fast clicks") << 6 << 0 << 0 << 5 << "e1";
    QTest::newRow("five fast clicks on the last page") << 17 << 2 << 16 << 5 << "e8";
}

// A child clicks fast on a remove button and keeps the pointer still: one picture goes. Whatever
// moved in under the pointer takes clicks again as soon as the pointer moves, even a little.
void TestThumbWidget::clicksUnderAStillPointer()
{
    QFETCH(int, entries);
    QFETCH(int, shownPage);
    QFETCH(int, clicked);
    QFETCH(int, clicks);
    QFETCH(QString, next);

    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    showFilled(gallery, entries, shownPage);
    QSignalSpy removed(&gallery, &LuThumbWidget::thumbRemoved);
    QSignalSpy opened(&gallery, &LuThumbWidget::thumbClicked);
    QStringList names = entryNames(entries);

    LuThumbImage *cell = gallery.items.at(clicked)->image;
    const QPoint spot = removeButtonSpot(gallery, gallery.items.at(clicked));
    QTest::mouseMove(&gallery, QPoint(5, 5));
    QTest::mouseMove(&gallery, spot);
    QTRY_VERIFY(cell->removeButton->isVisible());

    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    for (int i = 0; i < clicks; ++i)
        clickAt(gallery, spot, i == 0 ? 10 * interval : interval / 4);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), clicked);
    QCOMPARE(opened.count(), 0);
    names.removeAt(clicked);
    QString fault = placementFault(gallery, names);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // The entry now under the pointer shows its button; a move of two pixels inside it, and the
    // next quick click removes that entry.
    const int under = names.indexOf(next);
    QVERIFY(under >= 0);
    LuThumbImage *nextCell = gallery.items.at(under)->image;
    QCOMPARE(removeButtonSpot(gallery, gallery.items.at(under)), spot);
    QTRY_VERIFY(nextCell->removeButton->isVisible());
    const QPoint nudged = spot + QPoint(2, 1);
    QVERIFY(nextCell->removeButton->geometry().contains(nextCell->mapFrom(&gallery, nudged)));
    QTest::mouseMove(&gallery, nudged);
    clickAt(gallery, nudged, interval / 4);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(1).at(0).toInt(), under);
    names.removeAt(under);
    fault = placementFault(gallery, names);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // That removal holds whatever came in after it, as the first one did.
    clickAt(gallery, nudged, interval / 4);
    clickAt(gallery, nudged, 10 * interval);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(opened.count(), 0);
    QCOMPARE(gallery.count, entries - 2);
}

void TestThumbWidget::noFocusNoSelection()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    gallery.resize(1600, 900);
    fill(gallery, 9);
    gallery.show();
    QApplication::setActiveWindow(&gallery);
    QVERIFY(QTest::qWaitForWindowActive(&gallery));

    // A light-blue box of the focus or a selection: the style's highlight.
    const QColor highlight = gallery.palette().color(QPalette::Highlight);
    auto highlighted = [&highlight](QWidget *page) {
        const QImage shot = page->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.red() - highlight.red()) < 24 &&
                    qAbs(c.green() - highlight.green()) < 24 &&
                    qAbs(c.blue() - highlight.blue()) < 24)
                    ++n;
            }
        }
        return n;
    };

    QTest::mouseClick(gallery.rightButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    QWidget *page1 = gallery.pages->currentWidget();
    // A click between the cells, where the page itself takes it.
    QTest::mouseClick(qobject_cast<QAbstractScrollArea *>(page1)->viewport(), Qt::LeftButton,
                      Qt::NoModifier, QPoint(2, 2));
    QTest::keyClick(page1, Qt::Key_Right);
    QCOMPARE(highlighted(page1), 0);
    QVERIFY(!page1->hasFocus());
    QVERIFY(!gallery.rightButton->hasFocus() && !gallery.leftButton->hasFocus());

    // Removing the last entry of a page leaves no empty box behind.
    clickRemove(gallery.items.at(8));
    QCoreApplication::processEvents();
    QCOMPARE(gallery.pages->currentIndex(), 0);
    QTest::mouseClick(
        qobject_cast<QAbstractScrollArea *>(gallery.pages->currentWidget())->viewport(),
        Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(highlighted(gallery.pages->currentWidget()), 0);

    LuThumbWidget single(true, QString());
    single.resize(1600, 900);
    fill(single, 1);
    single.show();
    QVERIFY(QTest::qWaitForWindowExposed(&single));
    clickRemove(single.items.at(0));
    QCoreApplication::processEvents();
    QTest::mouseClick(qobject_cast<QAbstractScrollArea *>(single.pages->widget(0))->viewport(),
                      Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QCOMPARE(highlighted(single.pages->widget(0)), 0);
}

void TestThumbWidget::namesArePlainText()
{
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    gallery.setGrid(1, 1);
    const QString markup = QStringLiteral("<font color=red size=7>BIG");
    gallery.addThumb(LuPictureEntry(QStringLiteral("/nowhere/x.png"), markup));
    gallery.setPage(0);
    QLabel *label = gallery.items.at(0)->label->label;
    label->resize(400, 45);
    const QImage shot = label->grab().toImage();
    // The name shows as typed: no red and no large text.
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            QVERIFY2(!(c.red() > 150 && c.green() < 80 && c.blue() < 80), "red text");
        }
    }
    QCOMPARE(label->text(), markup);
    QVERIFY(label->sizeHint().width() > QFontMetrics(label->font()).horizontalAdvance("BIG") * 3);
}

// The pictures of a page are on their way for as long as the disk takes; meanwhile the window
// paints, turns pages both ways, and each picture shows in its own cell once it has come.
void TestThumbWidget::windowAnswersWhileAPageFills()
{
    HeldReads reads;
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    showFilled(gallery, 20, 0);
    QTRY_VERIFY(!reads.startedReads().isEmpty());
    for (int i = 0; i < 8; ++i)
        QVERIFY(gallery.items.at(i)->image->image.isNull());

    QVERIFY(!gallery.grab().isNull());
    QTest::mouseClick(gallery.rightButton, Qt::LeftButton);
    QCOMPARE(gallery.pages->currentIndex(), 1);
    QTest::mouseClick(gallery.rightButton, Qt::LeftButton);
    QCOMPARE(gallery.pages->currentIndex(), 2);
    QVERIFY(!gallery.rightButton->isEnabled());
    QTest::mouseClick(gallery.leftButton, Qt::LeftButton);
    QCOMPARE(gallery.pages->currentIndex(), 1);
    QVERIFY(!gallery.pages->currentWidget()->grab().isNull());
    QCOMPARE(reads.readsOnMainThread(), 0);

    reads.release();
    for (int i = 8; i < 16; ++i)
        QTRY_VERIFY2(showsOwnPicture(gallery.items.at(i)), qPrintable(nameOf(gallery.items.at(i))));
    QTest::mouseClick(gallery.leftButton, Qt::LeftButton);
    for (int i = 0; i < 8; ++i)
        QTRY_VERIFY2(showsOwnPicture(gallery.items.at(i)), qPrintable(nameOf(gallery.items.at(i))));
    QCOMPARE(reads.readsOnMainThread(), 0);
}

// A page the child leaves while its pictures are on their way gives their reads up: nothing of
// them reaches its cells, which are not painted either, until the child comes back. Side-list rows
// give theirs up as they are scrolled out of view. And a gallery that goes while its pictures are
// on their way gets none of them.
void TestThumbWidget::readsOutOfViewAreGivenUp()
{
    HeldReads reads;
    auto *gallery = new LuThumbWidget(true, QStringLiteral("MY LIBRARY"));
    showFilled(*gallery, 100, 0);
    QTRY_VERIFY(!reads.startedReads().isEmpty());

    // Rows far down the side list come into view, are painted and ask for their pictures, and
    // are scrolled away again, as is the start of the list.
    QScrollBar *bar = gallery->sideList->verticalScrollBar();
    gallery->sideList->scrollTo(gallery->sideList->model()->index(60, 0),
                                QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    auto *farRow = qobject_cast<LuThumbImage *>(gallery->sideList->widgetAt(60));
    QVERIFY(farRow);
    PaintCount farPaints;
    farRow->installEventFilter(&farPaints);
    farRow->update();
    QTRY_VERIFY(farPaints.paints > 0);
    QVERIFY(farRow->image.isNull());
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    QVERIFY(farRow->visibleRegion().isEmpty());
    QVERIFY(gallery->sideList->widgetAt(0)->visibleRegion().isEmpty());

    PaintCount leftPaints;
    QList<LuThumbImage *> left{farRow};
    for (int i = 0; i < 8; ++i) {
        left << gallery->items.at(i)->image;
        left.last()->installEventFilter(&leftPaints);
    }
    QTest::mouseClick(gallery->rightButton, Qt::LeftButton);
    reads.release();
    for (int i = 8; i < 16; ++i)
        QTRY_VERIFY(showsOwnPicture(gallery->items.at(i)));
    QVERIFY(LuThumbLoader::instance()->waitForIdle());
    QCoreApplication::processEvents();
    for (LuThumbImage *cell : qAsConst(left))
        QVERIFY(cell->image.isNull());
    QCOMPARE(leftPaints.paints, 0);

    QTest::mouseClick(gallery->leftButton, Qt::LeftButton);
    for (int i = 0; i < 8; ++i)
        QTRY_VERIFY(showsOwnPicture(gallery->items.at(i)));
    QVERIFY(leftPaints.paints > 0);

    // The next pages' pictures are on their way when the gallery goes.
    HeldReads more;
    QTest::mouseClick(gallery->rightButton, Qt::LeftButton);
    QTest::mouseClick(gallery->rightButton, Qt::LeftButton);
    QTRY_VERIFY(!more.startedReads().isEmpty());
    delete gallery;
    more.release();
    QVERIFY(LuThumbLoader::instance()->waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(reads.readsOnMainThread() + more.readsOnMainThread(), 0);
}

// A remove button clicked before the pictures have come takes out exactly the entry clicked; the
// entries that move up keep their own pictures as they arrive, in their entries and side-list
// rows alike.
void TestThumbWidget::removalWhileAPageFills()
{
    HeldReads reads;
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    showFilled(gallery, 12, 0);
    QTRY_VERIFY(!reads.startedReads().isEmpty());
    QSignalSpy removed(&gallery, &LuThumbWidget::thumbRemoved);

    QStringList names = entryNames(12);
    clickRemove(gallery.items.at(3));
    clickRemove(gallery.items.at(7));
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(0).at(0).toInt(), 3);
    QCOMPARE(removed.at(1).at(0).toInt(), 7);
    names.removeAt(3);
    names.removeAt(7);
    QString fault = placementFault(gallery, names);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    reads.release();
    for (int i = 0; i < 8; ++i)
        QTRY_VERIFY2(showsOwnPicture(gallery.items.at(i)), qPrintable(names.at(i)));
    QTest::mouseClick(gallery.rightButton, Qt::LeftButton);
    for (int i = 8; i < 10; ++i)
        QTRY_VERIFY2(showsOwnPicture(gallery.items.at(i)), qPrintable(names.at(i)));
    fault = placementFault(gallery, names);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(reads.readsOnMainThread(), 0);
}

// A few files that take their time (a slow disk, a huge or hostile picture) hold every thread the
// loader has; the other pictures of the page come all the same.
void TestThumbWidget::slowFilesLetTheOthersThrough()
{
    const QList<LuPictureEntry> entries = makeEntries(8);
    QStringList slow;
    for (int i = 0; i < 5; ++i)
        slow << entries.at(i).first;
    HeldReads reads(slow);
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    showFilled(gallery, 8, 0);
    for (int i = 5; i < 8; ++i)
        QTRY_VERIFY2(showsOwnPicture(gallery.items.at(i)), qPrintable(nameOf(gallery.items.at(i))));
    for (int i = 0; i < 5; ++i)
        QVERIFY(gallery.items.at(i)->image->image.isNull());
    reads.release();
    for (int i = 0; i < 5; ++i)
        QTRY_VERIFY2(showsOwnPicture(gallery.items.at(i)), qPrintable(nameOf(gallery.items.at(i))));
}

namespace {

// A file that tells its read to stop once a quarter of a megabyte has been taken from it: the
// decoder is then well into the picture's data.
class StoppingFile : public QBuffer
{
public:
    std::function<void()> stop;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (given >= 256 * 1024 && stop) {
            stop();
            stop = nullptr;
        }
        const qint64 got = QBuffer::readData(data, maxSize);
        given += qMax<qint64>(got, 0);
        return got;
    }

private:
    qint64 given = 0;
};

// A TIFF picture whose data is one Deflate strip: the TIFF library takes the whole strip, megabytes
// of it, in one read of its file, as it does for any picture written in a single strip.
QByteArray oneStripTiff(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray samples;
    for (int y = 0; y < rgb.height(); ++y)
        samples.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    // A zlib stream, without the length the toolkit puts before it.
    const QByteArray strip = qCompress(samples, 1).mid(4);
    QByteArray tiff;
    QDataStream out(&tiff, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 entries = 10;
    const quint32 bitsAt = 8 + 2 + entries * 12 + 4;
    const quint32 stripAt = bitsAt + 6;
    out << quint8('I') << quint8('I') << quint16(42) << quint32(8) << quint16(entries);
    const auto entry = [&out](quint16 tag, quint16 type, quint32 count, quint32 value) {
        out << tag << type << count << value;
    };
    const quint16 shortType = 3;
    const quint16 longType = 4;
    entry(256, longType, 1, quint32(rgb.width()));
    entry(257, longType, 1, quint32(rgb.height()));
    entry(258, shortType, 3, bitsAt);
    entry(259, shortType, 1, 8); // Deflate
    entry(262, shortType, 1, 2); // RGB
    entry(273, longType, 1, stripAt);
    entry(277, shortType, 1, 3);
    entry(278, longType, 1, quint32(rgb.height()));
    entry(279, longType, 1, quint32(strip.size()));
    entry(284, shortType, 1, 1);
    out << quint32(0) << quint16(8) << quint16(8) << quint16(8);
    out.writeRawData(strip.constData(), strip.size());
    return tiff;
}

} // namespace

void TestThumbWidget::readsStopWhenTold_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("stop");
    for (const char *format : {"PNG", "JPG", "BMP", "TIFF", "TIFF in one strip"}) {
        QTest::addRow("%s, going on", format) << QByteArray(format) << 0;
        QTest::addRow("%s, cancelled", format) << QByteArray(format) << 1;
        QTest::addRow("%s, past its time", format) << QByteArray(format) << 2;
    }
}

// Every decoder stops as the read's token tells it, in the middle of the picture: a cell read
// past its time, or one cancelled, ends instead of working on through its file.
void TestThumbWidget::readsStopWhenTold()
{
    QFETCH(QByteArray, format);
    QFETCH(int, stop);
    // Noise, so that every format takes megabytes.
    QImage picture(1000, 1000, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (seed >> 8);
        }
    }
    StoppingFile file;
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (format == "TIFF in one strip")
        QVERIFY(file.write(oneStripTiff(picture)) > 0);
    else
        QVERIFY(picture.save(&file, format.constData(), 100));
    QVERIFY(file.size() > 1024 * 1024);
    QVERIFY(file.seek(0));
    LuReadToken token;
    if (stop == 1)
        file.stop = [&token] { token.cancel(); };
    else if (stop == 2)
        file.stop = [&token] { token.setDeadline(QDeadlineTimer(0)); };
    const LuReadToken::Scope scope(&token);
    QCOMPARE(LuPictureReader::read(&file).isNull(), stop != 0);
}

// A cell read waits for room in the memory that reads share while others are decoded (a page of
// large pictures): that wait is no part of the time it is given.
void TestThumbWidget::timeWaitingForRoomDoesNotCount()
{
    std::atomic<bool> holding{false};
    std::atomic<bool> done{false};
    std::thread other([&] {
        const LuRead::BudgetShare share;
        if (!LuRead::affordable(LuPictureReader::readBudget, 4, 1))
            return;
        holding = true;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    QTRY_VERIFY(holding);
    bool gotRoom = false;
    bool stopped = true;
    {
        LuReadToken token;
        token.setDeadline(QDeadlineTimer(100));
        const LuReadToken::Scope scope(&token);
        const LuRead::BudgetShare share;
        // The other read ends well after this one's own time would have run out.
        std::thread end([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            done = true;
        });
        gotRoom = LuRead::affordable(1024, 4, 1);
        stopped = token.stopped();
        end.join();
    }
    done = true;
    other.join();
    QVERIFY(gotRoom);
    QVERIFY(!stopped);
}

void TestThumbWidget::cellPastItsTimeIsReadAgain_data()
{
    QTest::addColumn<bool>("useExifThumbnail");
    QTest::addColumn<int>("readsOutOfTime");
    for (const bool exif : {false, true}) {
        const char *pass = exif ? "EXIF preview pass" : "picture";
        QTest::addRow("%s, slow once", pass) << exif << 1;
        QTest::addRow("%s, slow twice", pass) << exif << 2;
    }
}

// A disk slow enough for a cell read to run out of time says nothing about the picture: the cell
// is not told it cannot be read and nothing is kept for it. It is tried once more at once; after
// that it waits until it is shown again, and then shows its picture.
void TestThumbWidget::cellPastItsTimeIsReadAgain()
{
    QFETCH(bool, useExifThumbnail);
    QFETCH(int, readsOutOfTime);
    // A file of its own: nothing read before is kept for it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("slow.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(path));
    std::atomic<int> reads{0};
    LuThumbLoader::setBeforeRead([&reads, path, readsOutOfTime](const QString &read) {
        if (read == path && reads++ < readsOutOfTime)
            LuReadToken::current()->setDeadline(QDeadlineTimer(0));
    });
    const auto unhook = qScopeGuard([] {
        LuThumbLoader::instance()->waitForIdle();
        LuThumbLoader::setBeforeRead(nullptr);
    });
    LuThumbImage cell;
    cell.resize(80, 60);
    cell.setSource(path, useExifThumbnail, false);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));
    QTRY_VERIFY(reads.load() >= qMin(readsOutOfTime + 1, 2));
    QVERIFY(LuThumbLoader::instance()->waitForIdle(10000));
    QCoreApplication::processEvents();
    QCOMPARE(reads.load(), 2);
    if (readsOutOfTime > 1) {
        QVERIFY(cell.image.isNull());
        cell.hide();
        cell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cell));
    }
    QTRY_VERIFY(!cell.image.isNull());
    QCOMPARE(reads.load(), readsOutOfTime + 1);
    QCOMPARE(cell.image.pixelColor(cell.image.width() / 2, cell.image.height() / 2),
             QColor(Qt::darkCyan));
}

// The reads under way when the event loop is told to quit stop; a loop run again afterwards (as
// a test does) reads its pictures as before.
void TestThumbWidget::quitEndsOnlyTheReadsUnderWay()
{
    auto reads = std::make_unique<HeldReads>();
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    showFilled(gallery, 8, 0);
    QTRY_VERIFY(reads->startedReads().size() >= 2);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    QVERIFY(LuThumbLoader::instance()->waitForIdle(1000));
    QCoreApplication::processEvents();
    for (int i = 0; i < 8; ++i)
        QVERIFY(gallery.items.at(i)->image->image.isNull());
    reads.reset();

    gallery.hide();
    gallery.show();
    for (int i = 0; i < 8; ++i)
        QTRY_VERIFY2(showsOwnPicture(gallery.items.at(i)), qPrintable(nameOf(gallery.items.at(i))));
}

// Quitting stops every read under way at once, and hands nothing more to the window.
void TestThumbWidget::quitStopsReads()
{
    HeldReads reads;
    LuThumbWidget gallery(true, QStringLiteral("MY LIBRARY"));
    showFilled(gallery, 20, 0);
    QTRY_VERIFY(reads.startedReads().size() >= 2);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(LuThumbLoader::shutDown(1000));
    QVERIFY(clock.elapsed() < 1000);
    QCoreApplication::processEvents();
    for (int i = 0; i < 8; ++i)
        QVERIFY(gallery.items.at(i)->image->image.isNull());
}

QTEST_MAIN(TestThumbWidget)
#include "tst_thumbwidget.moc"
