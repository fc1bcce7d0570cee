/*
 * Qt Test cases for the picture display page (LuDisplayWidget): its layout at several scale
 * factors, the live and still variants, the save and cancel buttons, freezing live frames once
 * editing starts, what cancel undoes, reading pictures away from the window thread, the compare
 * view, the text editor after a refit and names shown as plain text. Each test builds a page
 * through makePage(live, panel) or StillPage, drives it by mouse clicks or direct slot calls, and
 * checks widget state. Read tests hold or block reads through HeldReads or
 * LuThumbLoader::setBeforeRead. Each hook must be removed only after the loader is idle, because
 * the hook refers to the test's local variables.
 */
#include "displaypagetest.h"

#include "heldreads.h"
#include "luborder.h"
#include "lufonttable.h"
#include "lupanelwidget.h"
#include "lureadlimits.h"
#include "lushape.h"
#include "lustringtable.h"
#include "lutexteditpanel.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumbwidget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// QTest runs initTestCase first, then each private slot in declaration order, with the _data slots
// feeding rows to their partner slots.
class TestDisplayWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void layout_data();
    void layout();
    void sideColumnHoldsAdjustmentPanelOnlyLive();
    void editButtons();

    void framesFlowOnlyWhileRunning();
    void barActionsFreeze_data();
    void barActionsFreeze();
    void editingBeforeFirstFrameKeepsTheNextFrame();
    void firstUndoableChangeFreezes();

    void cancelLiveDropsAnnotations();
    void cancelStillUndoesEverything();
    void cancelUnchecksCurrentAction();

    void openFileKeepsPathOfUnreadableFile();
    void pictureReadsOffTheWindowThread();
    void askedPictureGoesAheadOfCells();
    void askedPictureTakesTheRoomCellsHold();
    void laterCompareChoiceReplacesOneOnItsWay();
    void pageGoesWhileItsPictureReads();
    void pictureOpensPastReadsThatHang();
    void fitFeedsCanvasAndMetrics();
    void textEditorFollowsItsBoxOnRefit();
    void namesShowAsTyped();
};

void TestDisplayWidget::initTestCase()
{
    // layout() checks that the save and cancel labels match non-empty table text, so the tables
    // must be loaded before any other slot runs.
    loadTables();
}

void TestDisplayWidget::layout_data()
{
    // Each row gives a scale factor, whether the page is live, and the expected side column width
    // and layout gap in pixels at that scale.
    QTest::addColumn<float>("scale");
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("gap");

    QTest::newRow("still, scale 1") << 1.0f << false << 330 << 10;
    QTest::newRow("live, scale 1") << 1.0f << true << 330 << 10;
    // Sizes scale and then truncate: at 2/3 the column is 330 × 2/3 = 220 and the gap is 10 × 2/3
    // ≈ 6.67, which becomes 6.
    QTest::newRow("still, scale 2/3") << float(2.0 / 3.0) << false << 220 << 6;
}

void TestDisplayWidget::layout()
{
    QFETCH(float, scale);
    QFETCH(bool, live);
    QFETCH(int, column);
    QFETCH(int, gap);
    ScaleGuard guard(scale);
    // Only the live page is handed an adjustment panel, matching what
    // sideColumnHoldsAdjustmentPanelOnlyLive expects of each variant.
    auto page = makePage(live, live ? new LuPanel(QStringLiteral("adjust")) : nullptr);

    auto *pageLayout = qobject_cast<QHBoxLayout *>(page->layout());
    QVERIFY(pageLayout);
    // The row holds three items: the side column, the middle column and a spacer at index 2. The
    // spacer has the same width as the side column, which keeps the middle column between two
    // equal widths.
    QCOMPARE(pageLayout->count(), 3);
    QCOMPARE(pageLayout->spacing(), gap);
    QCOMPARE(pageLayout->contentsMargins(), QMargins(gap, gap, gap, gap));

    QWidget *side = pageLayout->itemAt(0)->widget();
    QWidget *spacer = pageLayout->itemAt(2)->widget();
    QVERIFY(qobject_cast<LuPanelWidget *>(side));
    QCOMPARE(side->width(), column);
    QCOMPARE(spacer->width(), column);
    QCOMPARE(side->geometry().left(), gap);
    // right() is width - 1 for a rect that reaches the edge, so subtracting the gap checks that
    // the right margin matches the left one.
    QCOMPARE(spacer->geometry().right(), page->width() - 1 - gap);

    // The middle column: bar, picture row, buttons; picture above its title.
    QVERIFY(page->measureBar->geometry().bottom() < page->imageView->geometry().top());
    QVERIFY(page->imageView->geometry().bottom() < page->titleLabel->geometry().top());
    // int() truncates like the layout does, so at scale 2/3 the title is 20 pixels high and the
    // save button is 90 × 30.
    QCOMPARE(page->titleLabel->height(), int(30 * scale));
    QCOMPARE(page->saveButton->size(), QSize(int(135 * scale), int(45 * scale)));
    QCOMPARE(page->saveButton->parentWidget()->height(), int(45 * scale));
    // Before any compare choice the picture row holds only the main picture.
    QCOMPARE(page->pictureRow->count(), 1);

    // The two wide buttons: teal, white Lilita One text, the icon named by the page.
    for (QPushButton *button : {page->saveButton, page->cancelButton}) {
        QVERIFY(button->styleSheet().contains(QStringLiteral("rgb(3, 161, 169)")));
        const QList<QLabel *> labels = button->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.at(0)->size(), QSize(int(24 * scale), int(24 * scale)));
    }
    // The test relies on findChildren returning the icon label first and the text label second for
    // each wide button.
    QVERIFY(page->saveButton->findChildren<QLabel *>().at(0)->styleSheet().contains(
        QStringLiteral(":/images/main/ok.svg")));
    QCOMPARE(page->saveButton->findChildren<QLabel *>().at(1)->text(),
             LuStringTable::instance().text("id_save"));
    QCOMPARE(page->cancelButton->findChildren<QLabel *>().at(1)->text(),
             LuStringTable::instance().text("id_cancel"));
    // Without this check, an empty table would make both label comparisons pass trivially, because
    // an empty string would equal an empty string.
    QVERIFY(!LuStringTable::instance().text("id_save").isEmpty());

    // Cancel to the left of save once both show.
    page->setEditButtonsVisible(true);
    QApplication::processEvents();
    page->layout()->activate();
    page->saveButton->parentWidget()->layout()->activate();
    QVERIFY(page->cancelButton->geometry().right() < page->saveButton->geometry().left());
}

void TestDisplayWidget::sideColumnHoldsAdjustmentPanelOnlyLive()
{
    auto *adjust = new LuPanel(QStringLiteral("adjust"));
    // A fixed height gives the adjustment panel a known share of the column, so the live editor
    // panel must come out shorter than the still one.
    adjust->setFixedHeight(200);
    auto live = makePage(true, adjust);
    QCOMPARE(live->ctrlPanel, adjust);
    QVERIFY(live->isAncestorOf(adjust));
    auto *liveColumn = live->findChild<LuPanelWidget *>();
    QCOMPARE(liveColumn->columnLayout->indexOf(adjust), 0);
    QCOMPARE(liveColumn->columnLayout->indexOf(live->propPanel), 1);
    QVERIFY(adjust->geometry().bottom() < live->propPanel->geometry().top());

    // A still page keeps a panel handed in by mistake out of sight; its editor panel fills the
    // column.
    auto *stray = new LuPanel(QStringLiteral("stray"));
    // A still page reparents the stray panel but keeps it hidden, and leaves ctrlPanel null.
    auto still = makePage(false, stray);
    QCOMPARE(stray->parentWidget(), still.get());
    QVERIFY(!stray->isVisible());
    QVERIFY(!still->ctrlPanel);
    auto *stillColumn = still->findChild<LuPanelWidget *>();
    QCOMPARE(stillColumn->columnLayout->count(), 1);
    // With nothing else in the column, the editor panel takes the full column height less the
    // margin at the top and bottom.
    QCOMPARE(still->propPanel->height(), stillColumn->height() - 2 * stillColumn->margin);
    QVERIFY(live->propPanel->height() < still->propPanel->height());

    // Everything starts hidden and empty; the bar starts switched off.
    LuDisplayWidget fresh(false, nullptr);
    for (LuToolButton *button : fresh.measureBar->buttons)
        QVERIFY(!button->isEnabled());
    QVERIFY(fresh.propWidget->isHidden());
    QVERIFY(fresh.saveButton->isHidden() && fresh.cancelButton->isHidden());
    QVERIFY(!fresh.currentPalette && !fresh.compareColumn);
    QVERIFY(panelTitle(fresh).isEmpty());
}

void TestDisplayWidget::editButtons()
{
    auto page = makePage(false);
    // Values repeat so that setting the same visibility twice in a row is checked to change
    // nothing.
    for (bool show : {true, true, false, false, true}) {
        page->setEditButtonsVisible(show);
        QCOMPARE(page->saveButton->isHidden(), !show);
        QCOMPARE(page->cancelButton->isHidden(), !show);
    }
}

void TestDisplayWidget::framesFlowOnlyWhileRunning()
{
    auto page = makePage(true);
    // While the page is not editing, each frame replaces the picture. The line tool freezes the
    // page on red, and cancel lets blue through again.
    sendFrame(*page, Qt::red);
    QCOMPARE(shownColor(*page), QColor(Qt::red));

    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
    QVERIFY(editing(*page));
    sendFrame(*page, Qt::blue);
    QCOMPARE(shownColor(*page), QColor(Qt::red));

    QTest::mouseClick(page->cancelButton, Qt::LeftButton);
    QVERIFY(!editing(*page));
    sendFrame(*page, Qt::blue);
    QCOMPARE(shownColor(*page), QColor(Qt::blue));
}

void TestDisplayWidget::barActionsFreeze_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("freezes");

    QTest::newRow("compare checked") << int(BarCompare) << true << false;
    QTest::newRow("compare unchecked") << int(BarCompare) << false << false;
    QTest::newRow("print") << int(BarPrint) << false << false;
    QTest::newRow("none") << int(BarNone) << false << false;
    QTest::newRow("line") << int(BarLine) << false << true;
    QTest::newRow("shape checked") << int(BarShape) << true << true;
    QTest::newRow("shape unchecked") << int(BarShape) << false << true;
    QTest::newRow("sticker unchecked") << int(BarSticker) << false << true;
    QTest::newRow("select unchecked") << int(BarSelect) << false << true;
    QTest::newRow("undo") << int(BarUndo) << false << true;
}

void TestDisplayWidget::barActionsFreeze()
{
    QFETCH(int, index);
    QFETCH(bool, checked);
    QFETCH(bool, freezes);

    auto page = makePage(true);
    int previews = 0;
    // Counts preview calls instead of running a preview, so only the print row should see exactly
    // one.
    page->runPrintPreview = [&previews](QWidget *) { ++previews; };
    sendFrame(*page, Qt::red);
    // Calling the slot directly lets a row pass any checked state, including unchecked states for
    // tools that a click would check.
    page->onBarActionClicked(index, checked);
    QCOMPARE(editing(*page), freezes);
    sendFrame(*page, Qt::green);
    QCOMPARE(shownColor(*page), freezes ? QColor(Qt::red) : QColor(Qt::green));
    QCOMPARE(previews, index == BarPrint ? 1 : 0);
}

void TestDisplayWidget::editingBeforeFirstFrameKeepsTheNextFrame()
{
    auto page = makePage(true);
    // Editing starts before any frame has come, so the page has no picture yet.
    QTest::mouseClick(barButton(*page, BarArrow), Qt::LeftButton);
    QVERIFY(editing(*page));
    QVERIFY(page->imageView->image.isNull());

    // The first frame after editing starts is still shown, because there is nothing to keep. The
    // frame after it is held back like any other.
    sendFrame(*page, Qt::red);
    QCOMPARE(shownColor(*page), QColor(Qt::red));
    sendFrame(*page, Qt::green);
    QCOMPARE(shownColor(*page), QColor(Qt::red));

    int failures = 0;
    // Both hooks replace interaction: the save path is fixed inside a temporary directory that is
    // removed when the test returns, and failures are counted.
    page->reportSaveFailure = [&failures](const QString &) { ++failures; };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.JPG"));
    page->askSavePath = [&path](const QString &) { return path; };
    page->onSaveBtnClicked();
    QCOMPARE(failures, 0);
    QVERIFY(!editing(*page));
    // Reading the file back as a non-null image shows that the save wrote the kept red frame to
    // disk.
    QVERIFY(!QImage(path).isNull());
}

void TestDisplayWidget::firstUndoableChangeFreezes()
{
    auto page = makePage(true);
    sendFrame(*page, Qt::red);
    // The 8 × 8 yellow clipboard image makes the paste an undoable change without using any bar
    // button.
    QGuiApplication::clipboard()->setImage(solidPicture(8, 8, Qt::yellow));

    page->imageView->canvas->onPasteAction();
    QVERIFY(editing(*page));
    // The paste both enables undo and freezes the page, so the green frame that follows is not
    // shown.
    QVERIFY(barButton(*page, BarUndo)->isEnabled());
    sendFrame(*page, Qt::green);
    QCOMPARE(shownColor(*page), QColor(Qt::red));
}

void TestDisplayWidget::cancelLiveDropsAnnotations()
{
    auto page = makePage(true);
    sendFrame(*page, Qt::red);
    LuMeasureWidget *canvas = page->imageView->canvas;
    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
    QTest::mouseClick(barButton(*page, BarArrow), Qt::LeftButton);
    // A border change is made too, yet only two shapes exist: the border is not counted among the
    // shapes.
    canvas->setBorder(2);
    QCOMPARE(canvas->shapes.size(), 2);

    QTest::mouseClick(page->cancelButton, Qt::LeftButton);
    // On a live page cancel discards the shapes and the whole undo history, so undo and redo both
    // go dark.
    QVERIFY(canvas->shapes.isEmpty());
    QCOMPARE(canvas->undoStack->count(), 0);
    QVERIFY(!barButton(*page, BarUndo)->isEnabled());
    QVERIFY(!barButton(*page, BarRedo)->isEnabled());
    QVERIFY(!editing(*page));
}

void TestDisplayWidget::cancelStillUndoesEverything()
{
    const QImage picture = solidPicture(40, 30, Qt::darkCyan);
    StillPage still(QStringLiteral("still.png"), picture);
    QVERIFY(still.page);
    LuDisplayWidget *page = still.page.get();
    QCOMPARE(page->filePath, still.path);
    LuMeasureWidget *canvas = page->imageView->canvas;

    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
    canvas->setColor(Qt::blue); // the new line is selected
    canvas->setBorder(3);
    // Three undo commands: adding the line, recolouring it while it is selected, and setting the
    // border.
    QCOMPARE(canvas->undoStack->count(), 3);
    QVERIFY(editing(*page));

    QTest::mouseClick(page->cancelButton, Qt::LeftButton);
    QVERIFY(canvas->shapes.isEmpty());
    QCOMPARE(canvas->border->borderIndex, 0);
    QCOMPARE(canvas->undoStack->count(), 0);
    // Converted to RGB32 to match the format of the source picture, so cancel is checked to
    // restore the original pixels.
    QCOMPARE(page->imageView->image.convertToFormat(QImage::Format_RGB32), picture);
    QVERIFY(!editing(*page));
}

void TestDisplayWidget::cancelUnchecksCurrentAction()
{
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, BarShape), Qt::LeftButton);
    QVERIFY(barButton(*page, BarShape)->isChecked());
    // The spy is created after the click, so it records only the signal that cancel emits.
    QSignalSpy spy(page->measureBar, &LuMeasureBar::barActionClicked);

    page->onCancelBtnClicked();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), int(BarShape));
    // Cancel reports the current action as unchecked, in the same form a user click on its button
    // would take.
    QCOMPARE(spy.at(0).at(1).toBool(), false);
    QVERIFY(!barButton(*page, BarShape)->isChecked());
    QVERIFY(!editing(*page));
}

void TestDisplayWidget::openFileKeepsPathOfUnreadableFile()
{
    auto page = makePage(false);
    const QString missing = QDir::temp().filePath(QStringLiteral("no-such-picture.jpg"));
    // The file does not exist: the page still records the path and, unlike a page whose picture is
    // still reading, accepts a tool afterwards.
    openPicture(*page, missing);
    QCOMPARE(page->filePath, missing);
    QVERIFY(page->imageView->image.isNull());
    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
    QVERIFY(editing(*page));
}

namespace {

// Pixels of the accent colour the working sign is drawn in.
int accentPixels(QWidget *widget)
{
    // The grab is converted to RGB32 so that pixelColor reads plain RGB whatever format the grab
    // produced.
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The teal rgb(3, 161, 169) named in the button style sheets falls inside these bounds
            // (3 < 60, 161 > 130, 169 > 140). The bool adds 0 or 1 per pixel.
            count += c.red() < 60 && c.green() > 130 && c.blue() > 140;
        }
    return count;
}

} // namespace

// A large picture takes a second or more to decode: the page is there at once, shows that it is
// working and takes no tool until the picture has come.
void TestDisplayWidget::pictureReadsOffTheWindowThread()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("slow.png"));
    QVERIFY(solidPicture(64, 48, Qt::red).save(file));
    // The holder is set up before the page opens the file, so the read of that file starts but
    // cannot finish until release().
    HeldReads reads({file});
    auto page = makePage(false);
    // The page is exposed first so the grab below draws what is on screen while the read is held.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));

    page->openFile(file);
    QCOMPARE(page->filePath, file);
    QVERIFY(page->imageView->image.isNull());
    // The read starts asynchronously, so QTRY polls until the file appears, exactly once, in the
    // list of started reads.
    QTRY_COMPARE(reads.startedReads(), QStringList{file});
    // No held read ran on the window thread, which is what lets the page stay responsive while a
    // read is held.
    QCOMPARE(reads.readsOnMainThread(), 0);
    QVERIFY(page->imageView->isReading());
    QVERIFY(accentPixels(page->imageView) > 50);
    // While the picture is reading the page takes no tool, so this click does not start editing.
    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
    QVERIFY(!editing(*page));

    reads.release();
    QTRY_VERIFY(!page->imageView->isReading());
    QCOMPARE(shownColor(*page), QColor(Qt::red));
    // Once the picture has come, no pixel in the accent range remains, so the working sign is
    // gone.
    QCOMPARE(accentPixels(page->imageView), 0);
    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
    QVERIFY(editing(*page));
}

// A gallery busy with slow files never keeps the picture the child opened waiting.
void TestDisplayWidget::askedPictureGoesAheadOfCells()
{
    QTemporaryDir dir;
    LuThumbWidget gallery(false, QStringLiteral("MY LIBRARY"));
    // A 2 × 4 grid shows eight of the sixteen cells on page 0. Every cell read is held, and the
    // wait for at least two started reads makes sure the loader is busy before the page asks for
    // its picture.
    gallery.setGrid(2, 4);
    QStringList cells;
    for (int i = 0; i < 16; ++i) {
        cells << dir.filePath(QStringLiteral("cell%1.png").arg(i));
        QVERIFY(solidPicture(40, 30, Qt::blue).save(cells.last()));
        gallery.addThumb(LuPictureEntry(cells.last(), QString::number(i)));
    }
    const QString file = dir.filePath(QStringLiteral("asked.png"));
    QVERIFY(solidPicture(64, 48, Qt::green).save(file));
    HeldReads reads(cells);
    gallery.setPage(0);
    gallery.resize(1280, 720);
    gallery.show();
    QTRY_VERIFY(reads.startedReads().size() >= 2);

    auto page = makePage(false);
    page->openFile(file);
    QTRY_VERIFY(!page->imageView->isReading());
    QCOMPARE(shownColor(*page), QColor(Qt::green));
    // The first cell still has no image, so the asked picture finished while the cell reads were
    // still held.
    QVERIFY(gallery.items.at(0)->image->image.isNull());
}

// A cell being decoded holds all the memory that reads may take at once: the picture the child
// opens does not wait for it; the cell makes room and is read again afterwards.
void TestDisplayWidget::askedPictureTakesTheRoomCellsHold()
{
    QTemporaryDir dir;
    const QString cellFile = dir.filePath(QStringLiteral("cell.png"));
    const QString file = dir.filePath(QStringLiteral("asked.png"));
    QVERIFY(solidPicture(40, 30, Qt::blue).save(cellFile));
    QVERIFY(solidPicture(64, 48, Qt::green).save(file));
    std::atomic<int> cellReads{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> gaveWay{false};
    LuThumbLoader::setBeforeRead([&](const QString &path) {
        // The post-increment sees 0 only on the first read of the cell file, so only that read
        // holds. cellReads still counts every read, which lets the end of the test expect exactly
        // two.
        if (path != cellFile || cellReads++ > 0)
            return;
        // The first read holds all the room there is, as a large picture being decoded does,
        // until it is told to stop, as the bounded input tells a decoder.
        const LuRead::BudgetShare share;
        // If the whole budget cannot be claimed, the hook returns without holding. holding then
        // stays false and the wait below fails.
        if (!LuRead::affordable(LuPictureReader::readBudget, 4, 1))
            return;
        holding = true;
        // The ten-second cap ends the loop even if no stop is ever requested, so a failure cannot
        // hang the run.
        const QDeadlineTimer limit(10000);
        while (!LuReadToken::stopRequested() && !limit.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Recorded so the test can tell a stop that made the read give way from one caused by the
        // time limit.
        gaveWay = LuReadToken::current() && LuReadToken::current()->madeToGiveWay();
    });
    // The guard waits for the loader to go idle before clearing the hook, because the hook refers
    // to these locals by reference. Declared after the atomics, it is destroyed before them, and
    // it also runs when a QVERIFY returns early.
    const auto unhook = qScopeGuard([] {
        LuThumbLoader::instance()->waitForIdle();
        LuThumbLoader::setBeforeRead(nullptr);
    });
    LuThumbImage cell;
    cell.resize(100, 100);
    cell.setSource(cellFile, false, false);
    cell.loadImage();
    QTRY_VERIFY(holding);

    auto page = makePage(false);
    page->openFile(file);
    QTRY_VERIFY_WITH_TIMEOUT(!page->imageView->isReading(), 5000);
    QCOMPARE(shownColor(*page), QColor(Qt::green));
    QVERIFY(gaveWay);
    QTRY_VERIFY(!cell.image.isNull());
    QCOMPARE(cell.image.pixelColor(0, 0), QColor(Qt::blue));
    // Two reads of the cell: the first gave up its room to the asked picture, and the second
    // produced the blue image.
    QCOMPARE(cellReads.load(), 2);
}

// A compare choice made while the one before is still being read shows; the earlier one, when it
// comes, does not take its place.
void TestDisplayWidget::laterCompareChoiceReplacesOneOnItsWay()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.png"));
    const QString second = dir.filePath(QStringLiteral("b.png"));
    QVERIFY(solidPicture(30, 20, Qt::magenta).save(first));
    QVERIFY(solidPicture(50, 20, Qt::cyan).save(second));
    // Only the first choice is held, so the second can finish while the first is still on its way.
    HeldReads reads({first});
    auto page = makePage(false);
    const LuPictureEntry a(first, QStringLiteral("Onion"));
    const LuPictureEntry b(second, QStringLiteral("Pollen"));
    page->showCompare(&a);
    QTRY_COMPARE(reads.startedReads(), QStringList{first});
    page->showCompare(&b);
    // The compare column holds the picture view at index 0 and the name label at index 1.
    auto *view = qobject_cast<LuImageWidget *>(page->compareColumn->itemAt(0)->widget());
    QVERIFY(view);
    QTRY_VERIFY(!view->isReading());
    QCOMPARE(view->image.size(), QSize(50, 20));
    reads.release();
    // After the loader is idle, processEvents lets anything the finished read posted to this
    // thread arrive before the size is checked again. A size of 50 × 20 means the later choice was
    // kept.
    QVERIFY(LuThumbLoader::instance()->waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(view->image.size(), QSize(50, 20));
    QCOMPARE(qobject_cast<QLabel *>(page->compareColumn->itemAt(1)->widget())->text(),
             QStringLiteral("Pollen"));
}

// BACK while the picture is still on its way: the page goes, and its picture with it.
void TestDisplayWidget::pageGoesWhileItsPictureReads()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("slow.png"));
    QVERIFY(solidPicture(64, 48, Qt::red).save(file));
    HeldReads reads({file});
    auto page = makePage(false);
    page->openFile(file);
    const LuPictureEntry entry(file, QStringLiteral("Slow"));
    page->showCompare(&entry);
    // Two reads of the same file are started, one for the main picture and one for the compare
    // view.
    QTRY_COMPARE(reads.startedReads().size(), 2);
    // The page is destroyed while both reads are held. The test has no checks after this point: it
    // passes when releasing the reads and processing what they post completes.
    page.reset();
    reads.release();
    QVERIFY(LuThumbLoader::instance()->waitForIdle());
    QCoreApplication::processEvents();
}

// A disk that has stopped answering holds the reads of its pictures however they are told to
// stop. The child goes BACK from two of them, and from the compare view's, and opens a picture
// from elsewhere: it opens all the same, and so does another in the compare view.
void TestDisplayWidget::pictureOpensPastReadsThatHang()
{
    QTemporaryDir dir;
    QStringList hanging;
    for (const char *name : {"a.png", "b.png", "c.png"}) {
        hanging << dir.filePath(QLatin1String(name));
        QVERIFY(solidPicture(30, 20, Qt::magenta).save(hanging.last()));
    }
    const QString answering = dir.filePath(QStringLiteral("d.png"));
    QVERIFY(solidPicture(50, 20, Qt::cyan).save(answering));
    std::mutex mutex;
    std::condition_variable woken;
    bool diskBack = false;
    std::atomic<int> held{0};
    // Reads of the three hanging files block here until diskBack is set. Reads of other files pass
    // straight through.
    LuThumbLoader::setBeforeRead([&](const QString &path) {
        if (!hanging.contains(path))
            return;
        std::unique_lock<std::mutex> lock(mutex);
        // held is atomic so the window thread can read it without taking the mutex. Each held read
        // adds one.
        ++held;
        // The predicate form of wait ignores spurious wakeups, so only diskBack lets a read go.
        woken.wait(lock, [&] { return diskBack; });
    });
    // diskBack is set under the mutex so that no waiting read can miss the change. Only then are
    // all reads woken and awaited, and the hook is cleared once none can still run it.
    const auto cleanup = qScopeGuard([&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            diskBack = true;
        }
        woken.notify_all();
        LuThumbLoader::instance()->waitForIdle();
        LuThumbLoader::setBeforeRead(nullptr);
        QCoreApplication::processEvents();
    });
    for (int i = 0; i < 2; ++i) {
        auto page = makePage(false);
        page->openFile(hanging.at(i));
        // Each page is destroyed at the end of its iteration while its read stays blocked, as
        // going BACK would do.
        QTRY_COMPARE(held.load(), i + 1);
    }
    auto page = makePage(false);
    const LuPictureEntry stuck(hanging.at(2), QStringLiteral("Onion"));
    page->showCompare(&stuck);
    QTRY_COMPARE(held.load(), 3);
    page.reset();

    page = makePage(false);
    page->openFile(answering);
    // Three reads are still blocked here, so the answering picture only opens if its read is not
    // stuck behind them.
    QTRY_VERIFY_WITH_TIMEOUT(!page->imageView->isReading(), 5000);
    QCOMPARE(page->imageView->image.size(), QSize(50, 20));
    const LuPictureEntry other(answering, QStringLiteral("Pollen"));
    page->showCompare(&other);
    auto *view = qobject_cast<LuImageWidget *>(page->compareColumn->itemAt(0)->widget());
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isReading(), 5000);
    QCOMPARE(view->image.size(), QSize(50, 20));
}

// The child types while the window is resized, or the compare view takes half the row: the editor
// stays over the text box it edits.
void TestDisplayWidget::textEditorFollowsItsBoxOnRefit()
{
    StillPage still(QStringLiteral("text.png"), solidPicture(400, 300, Qt::white));
    QVERIFY(still.page);
    LuDisplayWidget &page = *still.page;
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    LuMeasureWidget *canvas = page.imageView->canvas;
    canvas->addNewShape(ShapeText, nullptr);
    LuShape *text = canvas->selectedShape;
    QVERIFY(text && text->kind == ShapeText);
    // Maps the text shape's bounding rect from picture coordinates to the canvas. For example, at
    // scale 0.5 with imageRect at (100, 50), a box at (40, 20) of size 80 × 30 lands at (120, 60)
    // with size 40 × 15.
    const auto boxOnCanvas = [&] {
        const QRectF r = text->boundingRect();
        return QRectF(canvas->imageRect.topLeft() + r.topLeft() * canvas->scale,
                      r.size() * canvas->scale)
            .toRect();
    };
    // Clicking the centre of the box opens the text editor over it, and the editor must lie inside
    // the mapped box.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, boxOnCanvas().center());
    QVERIFY(canvas->textEditor);
    const QRect before = canvas->textEditor->geometry();
    QVERIFY(boxOnCanvas().contains(before));

    // The resize changes the fit, so the editor has to move. It must still lie inside the box
    // mapped with the new scale and offset.
    page.resize(1800, 1000);
    QApplication::processEvents();
    QVERIFY(canvas->textEditor);
    QVERIFY(canvas->textEditor->geometry() != before);
    // On failure the message gives the editor's geometry, to compare with the box.
    QVERIFY2(boxOnCanvas().contains(canvas->textEditor->geometry()),
             qPrintable(QStringLiteral("editor %1,%2 %3x%4")
                            .arg(canvas->textEditor->x())
                            .arg(canvas->textEditor->y())
                            .arg(canvas->textEditor->width())
                            .arg(canvas->textEditor->height())));
}

void TestDisplayWidget::fitFeedsCanvasAndMetrics()
{
    auto page = makePage(true);
    // A 200 × 100 frame gives the fit a known picture size, which is echoed in the shared canvas
    // metrics.
    sendFrame(*page, Qt::red, 200, 100);
    LuMImageWidget *view = page->imageView;
    LuMeasureWidget *canvas = view->canvas;
    QCOMPARE(canvas->geometry(), view->rect());
    QCOMPARE(canvas->scale, view->scale);
    // The canvas draws over the picture at the same place: imageRect is the view's offset together
    // with its fitted size.
    QCOMPARE(canvas->imageRect, QRectF(view->offset, QSizeF(view->fitSize)));
    QCOMPARE(LuCanvasMetrics::instance().imageWidth, 200);
    QCOMPARE(LuCanvasMetrics::instance().imageHeight, 100);
    QCOMPARE(LuCanvasMetrics::instance().scale, view->scale);

    // A resize goes through the same fit.
    const double before = view->scale;
    // The new size differs enough to change the fit, and canvas, view and shared metrics must all
    // agree afterwards.
    page->resize(900, 600);
    QApplication::processEvents();
    QVERIFY(view->scale != before);
    QCOMPARE(canvas->scale, view->scale);
    QCOMPARE(canvas->imageRect, QRectF(view->offset, QSizeF(view->fitSize)));
    QCOMPARE(LuCanvasMetrics::instance().scale, view->scale);
}

// A file may be named like markup; the page shows the name as it is, in its own colour.
void TestDisplayWidget::namesShowAsTyped()
{
    // If the name were read as rich text, BIG would be drawn large and red and the tags would not
    // appear.
    const QString markup = QStringLiteral("<font color=red size=7>BIG");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.png"));
    QVERIFY(solidPicture(30, 20, Qt::white).save(file));
    auto page = makePage(false);
    page->titleLabel->setText(markup);
    const LuPictureEntry entry(file, markup);
    page->showCompare(&entry);
    QApplication::processEvents();
    auto *name = qobject_cast<QLabel *>(page->compareColumn->itemAt(1)->widget());
    QVERIFY(name);

    for (QLabel *label : {page->titleLabel, name}) {
        // The label must be wider than the text "<font", which holds only when the tags themselves
        // are laid out as text.
        QVERIFY(label->sizeHint().width() >
                label->fontMetrics().horizontalAdvance(QStringLiteral("<font")));
        const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        bool red = false;
        // Both loops stop at the first strongly red pixel. One is enough to show that the markup's
        // colour was applied.
        for (int y = 0; y < shot.height() && !red; ++y)
            for (int x = 0; x < shot.width() && !red; ++x) {
                const QColor c = shot.pixelColor(x, y);
                red = c.red() > 180 && c.green() < 80 && c.blue() < 80;
            }
        // The label's object name in the failure message tells which of the two labels showed red.
        QVERIFY2(!red, qPrintable(label->objectName()));
    }
}

// QTEST_MAIN supplies main() with an application object. The moc include is needed because this
// Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestDisplayWidget)
#include "tst_displaywidget.moc"
