/*
 * Tests of the display page's bar palettes (shape, sticker, border and compare) and of the
 * property editor panel above the canvas. Each test builds a fresh still page with
 * makePage(false), clicks bar buttons or palette cells, then checks which palette is current,
 * which editor sections show, and what the canvas and its undo stack hold. The page follows the
 * canvas's selection, so selecting a shape by code also moves the bar button, palette and panel
 * title. The compare tests write pictures into the library folder with addLibraryPicture, and
 * cleanup removes that folder after every test.
 */
#include "displaypagetest.h"

#include "luborder.h"
#include "lufonttable.h"
#include "lumeasurecolorwidget.h"
#include "lumeasurefontwidget.h"
#include "lumeasurelinestylewidget.h"
#include "lumeasurelinewidthwidget.h"
#include "lushape.h"
#include "lustringtable.h"
#include "lutablewidget.h"
#include "luthumbimage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Looks the key up in the string table loaded by initTestCase, so an expected title is whatever
// text the table gives for that key.
QString text(const char *key)
{
    return LuStringTable::instance().text(key);
}

// Which editor sections show, as "c l w f" letters for colour, line style, line width and font.
QString sections(const LuDisplayWidget &page)
{
    const LuMeasurePropWidget *editor = page.propWidget;
    QString out;
    // isHidden is true only for a widget hidden explicitly, so the letters do not depend on
    // whether the page is on screen; the fixed order makes "clw" mean every section but the font.
    out += editor->colorWidget->isHidden() ? QString() : QStringLiteral("c");
    out += editor->lineStyleWidget->isHidden() ? QString() : QStringLiteral("l");
    out += editor->lineWidthWidget->isHidden() ? QString() : QStringLiteral("w");
    out += editor->fontWidget->isHidden() ? QString() : QStringLiteral("f");
    return out;
}

LuThumbImage *cell(LuTableWidget *palette, int n)
{
    return qobject_cast<LuThumbImage *>(palette->widgetAt(n));
}

// Writes a small picture into the library with the given age in minutes.
void addLibraryPicture(const QString &name, int minutesOld)
{
    // mkpath makes the folder on the first picture; cleanup removes it after each test.
    QDir().mkpath(libraryPath());
    const QString path = libraryPath() + QLatin1Char('/') + name;
    QVERIFY(solidPicture(32, 24, Qt::darkGreen).save(path));
    QFile file(path);
    // setFileTime needs an open file, so the file is reopened after saving.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The time is set back by whole minutes, so tests can order pictures: minutesOld 30 sets the
    // time 1800 seconds before now, behind one saved with 1.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesOld),
                             QFileDevice::FileModificationTime));
}

// The tests take the last list as the library list; when sample pictures exist there is a samples
// list before it.
QList<LuTableWidget *> compareLists(const LuDisplayWidget &page)
{
    return page.comparePalette->findChildren<LuTableWidget *>();
}

} // namespace

// QTest runs the private slots in declaration order and calls cleanup after each one; a slot
// ending in _data supplies rows for the slot of the same name.
class TestDisplayWidgetPalettes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void paletteShapes_data();
    void paletteShapes();

    void shapeButtonShowsDefaults();
    void editorValueGoesToNextPaletteShape();
    void selectionSwitchesPanel();
    void textShowsColourAndFont();
    void penStaysCheckedWhileSelecting();
    void lineWhileComparingClosesCompare();
    void stickerPaletteAddsStickers();
    void uncheckedPaletteStaysUntilReplaced();
    void borderPaletteFollowsCanvas();
    void borderCellClicks();

    void comparePaletteLists();
    void compareCellsSelectOne();
    void uncheckingCompareClosesEverything();
    void closeButtonUnchecksCompare();
};

void TestDisplayWidgetPalettes::initTestCase()
{
    // Runs once before every test, so text() lookups and the palettes' contents are available
    // throughout.
    loadTables();
}

void TestDisplayWidgetPalettes::cleanup()
{
    // Each page reads the library when its compare palette is built, so leftover pictures would
    // change the next test's lists.
    QDir(libraryPath()).removeRecursively();
}

void TestDisplayWidgetPalettes::paletteShapes_data()
{
    // rowPadding and fixedHeight are the unscaled values; a fixedHeight of -1 skips the height
    // checks, as for the sticker palette.
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("firstIndex");
    QTest::addColumn<int>("rowPadding");
    QTest::addColumn<int>("fixedHeight");
    QTest::addColumn<QString>("title");

    // The shape palette's cells carry indexes from 2, so cell i has index i + 2.
    QTest::newRow("shape") << int(BarShape) << 8 << 2 << 12 << 120 << text("id_mb_shape");
    QTest::newRow("sticker") << int(BarSticker) << 50 << 0 << 12 << -1 << text("id_mb_sticker");
    QTest::newRow("border") << int(BarBorder) << 10 << 0 << 10 << 120 << text("id_mb_border");
}

void TestDisplayWidgetPalettes::paletteShapes()
{
    QFETCH(int, action);
    QFETCH(int, cells);
    QFETCH(int, firstIndex);
    QFETCH(int, rowPadding);
    QFETCH(int, fixedHeight);
    QFETCH(QString, title);

    // With the scale at two thirds, expected sizes are the data's values scaled and truncated by
    // int(): rowPadding 12 gives 8, 10 gives 6, and height 120 gives 80.
    ScaleGuard guard(2.0f / 3.0f);
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, action), Qt::LeftButton);
    auto *palette = qobject_cast<LuTableWidget *>(page->currentPalette);
    QVERIFY(palette);
    QCOMPARE(panelTitle(*page), title);
    QVERIFY(!title.isEmpty());
    QCOMPARE(palette->columnCount(), 5);
    QCOMPARE(palette->rowPadding, int(rowPadding * 2.0f / 3.0f));
    if (fixedHeight > 0) {
        QCOMPARE(palette->minimumHeight(), int(fixedHeight * 2.0f / 3.0f));
        QCOMPARE(palette->maximumHeight(), int(fixedHeight * 2.0f / 3.0f));
    }
    // Rows round up over five columns: 8 cells give 2 rows, 50 give 10, and 10 give 2.
    QCOMPARE(palette->rowCount(), (cells + 4) / 5);
    for (int i = 0; i < cells; ++i) {
        LuThumbImage *c = cell(palette, i);
        QVERIFY(c);
        QCOMPARE(c->index, i + firstIndex);
        // Cells stay 30 by 30 even though the padding and height are scaled.
        QCOMPARE(c->size(), QSize(30, 30));
    }
    QVERIFY(!cell(palette, cells));
    // Above the editor, which is always the panel's last widget.
    auto *content = qobject_cast<QVBoxLayout *>(page->propPanel->content->layout());
    QCOMPARE(content->indexOf(palette), 0);
    QCOMPARE(content->indexOf(page->propWidget), content->count() - 1);
}

void TestDisplayWidgetPalettes::shapeButtonShowsDefaults()
{
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, BarShape), Qt::LeftButton);
    // The editor opens with red, solid, width 1, and no font section for shapes.
    QCOMPARE(page->currentPalette, page->shapePalette);
    QVERIFY(!page->propWidget->isHidden());
    QCOMPARE(page->propWidget->color, QColor(Qt::red));
    QCOMPARE(page->propWidget->lineStyle, int(LineSolid));
    QCOMPARE(page->propWidget->lineWidth, 1);
    QCOMPARE(sections(*page), QStringLiteral("clw"));

    LuMeasureWidget *canvas = page->imageView->canvas;
    // Clicking cell 2 adds a rectangle that takes the editor's current values.
    QTest::mouseClick(cell(page->shapePalette, 2), Qt::LeftButton);
    QCOMPARE(canvas->shapes.size(), 1);
    LuShape *rect = canvas->shapes.first();
    QCOMPARE(rect->kind, int(ShapeRect));
    QCOMPARE(rect->color, QColor(Qt::red));
    QCOMPARE(rect->lineStyle, int(LineSolid));
    QCOMPARE(rect->lineWidth, 1);
    // The new shape comes back selected and keeps the palette and the button.
    QCOMPARE(canvas->selectedShape, rect);
    QVERIFY(barButton(*page, BarShape)->isChecked());
    QCOMPARE(page->currentPalette, page->shapePalette);
}

void TestDisplayWidgetPalettes::editorValueGoesToNextPaletteShape()
{
    auto page = makePage(false);
    LuMeasureWidget *canvas = page->imageView->canvas;
    QTest::mouseClick(barButton(*page, BarShape), Qt::LeftButton);
    // With nothing selected, the colour only sets the style of the next shape, so the undo stack
    // stays empty.
    emit page->propWidget->colorWidget->colorChanged(QColor(Qt::blue));
    QCOMPARE(canvas->undoStack->count(), 0);

    QTest::mouseClick(cell(page->shapePalette, 0), Qt::LeftButton);
    QCOMPARE(canvas->shapes.size(), 1);
    QCOMPARE(canvas->shapes.first()->kind, int(ShapeCircle));
    QCOMPARE(canvas->shapes.first()->color, QColor(Qt::blue));

    // With the circle selected the same relay changes it, as one undoable step.
    emit page->propWidget->colorWidget->colorChanged(QColor(Qt::green));
    QCOMPARE(canvas->shapes.first()->color, QColor(Qt::green));
    // Two entries: one for adding the circle and one for the colour change.
    QCOMPARE(canvas->undoStack->count(), 2);
}

void TestDisplayWidgetPalettes::selectionSwitchesPanel()
{
    auto page = makePage(false);
    LuMeasureWidget *canvas = page->imageView->canvas;
    LuShapeStyle style;
    style.color = Qt::green;
    style.lineStyle = LineDashed;
    style.lineWidth = 3;
    // Adding a shape by code selects it, and the page follows the selection back to the shape
    // button and palette.
    canvas->addNewShape(ShapeCircle, &style);
    QVERIFY(barButton(*page, BarShape)->isChecked());
    QCOMPARE(page->currentPalette, page->shapePalette);
    QCOMPARE(page->propWidget->color, QColor(Qt::green));
    QCOMPARE(page->propWidget->lineStyle, int(LineDashed));
    QCOMPARE(page->propWidget->lineWidth, 3);

    // A null style gives the line the default style; a line does not belong to the shape palette,
    // so the bar drops to BarNone and the title becomes the line's name.
    canvas->addNewShape(ShapeLine, nullptr);
    LuShape *line = canvas->selectedShape;
    QVERIFY(line && line->kind == ShapeLine);
    QVERIFY(!barButton(*page, BarShape)->isChecked());
    QCOMPARE(page->measureBar->currentIndex, int(BarNone));
    QVERIFY(!page->currentPalette);
    QVERIFY(page->shapePalette->isHidden());
    QCOMPARE(panelTitle(*page), line->name);
    QCOMPARE(sections(*page), QStringLiteral("clw"));
    QCOMPARE(page->propWidget->color, line->color);
    QVERIFY(!page->propWidget->isHidden());

    // Selecting nothing hides the editor and clears the title.
    canvas->selectShape(nullptr);
    QVERIFY(page->propWidget->isHidden());
    QVERIFY(panelTitle(*page).isEmpty());
}

void TestDisplayWidgetPalettes::textShowsColourAndFont()
{
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, BarText), Qt::LeftButton);
    LuShape *shape = page->imageView->canvas->selectedShape;
    QVERIFY(shape && shape->kind == ShapeText);
    // A text shape shows colour and font, but neither line style nor width.
    QCOMPARE(sections(*page), QStringLiteral("cf"));
    QCOMPARE(page->propWidget->fontFamily, shape->fontFamily);
    QCOMPARE(page->propWidget->fontSize, shape->fontSize);
}

void TestDisplayWidgetPalettes::penStaysCheckedWhileSelecting()
{
    auto page = makePage(false);
    LuMeasureWidget *canvas = page->imageView->canvas;
    canvas->addNewShape(ShapeLine, nullptr);
    LuShape *line = canvas->selectedShape;
    QTest::mouseClick(barButton(*page, BarPen), Qt::LeftButton);
    // Pen mode and its button survive both selecting a shape and clearing the selection.
    QVERIFY(canvas->penMode);
    canvas->selectShape(line);
    QVERIFY(barButton(*page, BarPen)->isChecked());
    canvas->selectShape(nullptr);
    QVERIFY(barButton(*page, BarPen)->isChecked());
    QVERIFY(canvas->penMode);
}

void TestDisplayWidgetPalettes::lineWhileComparingClosesCompare()
{
    // One library picture, so the library list has a cell 0 to click.
    addLibraryPicture(QStringLiteral("IMG_1.png"), 1);
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, BarCompare), Qt::LeftButton);
    QVERIFY(page->comparePalette);
    QTest::mouseClick(cell(compareLists(*page).last(), 0), Qt::LeftButton);
    QVERIFY(page->compareColumn);

    // The spy records each barActionClicked as (action, checked).
    QSignalSpy spy(page->measureBar, &LuMeasureBar::barActionClicked);
    QTest::mouseClick(barButton(*page, BarLine), Qt::LeftButton);
    // Choosing the line first ends compare, then runs the line action: the compare column closes,
    // the row keeps only the page's picture, and one line is added.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0), (QList<QVariant>{int(BarCompare), false}));
    QCOMPARE(spy.at(1), (QList<QVariant>{int(BarLine), false}));
    QVERIFY(!page->compareColumn);
    QCOMPARE(page->pictureRow->count(), 1);
    QCOMPARE(page->imageView->canvas->shapes.size(), 1);
}

void TestDisplayWidgetPalettes::stickerPaletteAddsStickers()
{
    auto page = makePage(false);
    LuMeasureWidget *canvas = page->imageView->canvas;
    QTest::mouseClick(barButton(*page, BarSticker), Qt::LeftButton);
    // The sticker palette lists 50 entries, each a pair whose second member is the shown name.
    QCOMPARE(page->stampEntries.size(), 50);
    QCOMPARE(page->stampEntries.first().second, QStringLiteral("00_happyface"));
    QVERIFY(page->propWidget->isHidden());
    QCOMPARE(cell(page->stampPalette, 0)->backgroundColor, QColor(Qt::white));

    QTest::mouseClick(cell(page->stampPalette, 8), Qt::LeftButton);
    QCOMPARE(canvas->shapes.size(), 1);
    LuShape *sticker = canvas->shapes.first();
    QCOMPARE(sticker->kind, int(ShapeStamp));
    // The sticker's text is the first member of the entry behind the clicked cell.
    QCOMPARE(sticker->text, page->stampEntries.at(8).first);
    // Selected, it keeps the sticker button and palette, with no editor.
    QCOMPARE(canvas->selectedShape, sticker);
    QVERIFY(barButton(*page, BarSticker)->isChecked());
    QCOMPARE(page->currentPalette, page->stampPalette);
    QVERIFY(page->propWidget->isHidden());
}

void TestDisplayWidgetPalettes::uncheckedPaletteStaysUntilReplaced()
{
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, BarSticker), Qt::LeftButton);
    // A second click unchecks the button, but the palette stays current until another replaces it.
    QTest::mouseClick(barButton(*page, BarSticker), Qt::LeftButton);
    QVERIFY(!barButton(*page, BarSticker)->isChecked());
    QCOMPARE(page->currentPalette, page->stampPalette);

    QTest::mouseClick(barButton(*page, BarBorder), Qt::LeftButton);
    QCOMPARE(page->currentPalette, page->borderPalette);
    QVERIFY(page->stampPalette->isHidden());
    // The replaced palette is hidden but keeps its parent, so it can be shown again.
    QVERIFY(page->stampPalette->parentWidget());
}

void TestDisplayWidgetPalettes::borderPaletteFollowsCanvas()
{
    auto page = makePage(false);
    LuMeasureWidget *canvas = page->imageView->canvas;
    // Border pattern 3 is set before the palette opens; opening it must mark cell 3 and select the
    // border shape.
    canvas->setBorder(3);
    canvas->selectShape(nullptr);
    QTest::mouseClick(barButton(*page, BarBorder), Qt::LeftButton);

    LuThumbImage *fourth = cell(page->borderPalette, 3);
    QCOMPARE(page->currentBorderItem, fourth);
    QVERIFY(fourth->selected);
    QCOMPARE(canvas->selectedShape, static_cast<LuShape *>(canvas->border));
    QVERIFY(barButton(*page, BarBorder)->isChecked());
    QCOMPARE(page->propWidget->color, canvas->border->color);
    QCOMPARE(page->propWidget->lineWidth, canvas->border->lineWidth);
    // A border shows only colour and width.
    QCOMPARE(sections(*page), QStringLiteral("cw"));
}

void TestDisplayWidgetPalettes::borderCellClicks()
{
    auto page = makePage(false);
    LuMeasureWidget *canvas = page->imageView->canvas;
    QTest::mouseClick(barButton(*page, BarBorder), Qt::LeftButton);
    // With no border set, cell 0 is the marked one.
    LuThumbImage *none = cell(page->borderPalette, 0);
    QCOMPARE(page->currentBorderItem, none);

    QTest::mouseClick(none, Qt::LeftButton);
    // Choosing the pattern the border already has adds no undo entry.
    QCOMPARE(canvas->undoStack->count(), 0);

    LuThumbImage *fifth = cell(page->borderPalette, 5);
    QTest::mouseClick(fifth, Qt::LeftButton);
    QCOMPARE(canvas->undoStack->count(), 1);
    // Cell 5 sets pattern 5 as one undoable step and moves the mark from cell 0.
    QCOMPARE(canvas->border->borderIndex, 5);
    QVERIFY(fifth->selected);
    QVERIFY(!none->selected);

    // Undo moves the pattern back but not the palette; choosing the pattern the border already
    // has records nothing.
    canvas->undo();
    QCOMPARE(canvas->border->borderIndex, 0);
    QCOMPARE(page->currentBorderItem, fifth);
    // After the undo the border is at 0 again, so clicking cell 0 records nothing but moves the
    // mark back.
    QTest::mouseClick(none, Qt::LeftButton);
    QCOMPARE(canvas->undoStack->count(), 1);
    QCOMPARE(page->currentBorderItem, none);
    QVERIFY(!fifth->selected);
}

void TestDisplayWidgetPalettes::comparePaletteLists()
{
    // Made 30 minutes ago, then 1 minute ago; the text file is no picture and must be left out of
    // the list.
    addLibraryPicture(QStringLiteral("IMG_20210707120000.JPG"), 30);
    addLibraryPicture(QStringLiteral("newest.png"), 1);
    QFile notes(libraryPath() + QStringLiteral("/notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, BarCompare), Qt::LeftButton);
    QCOMPARE(panelTitle(*page), text("id_mb_compare"));
    QCOMPARE(page->currentPalette, page->comparePalette);
    QVERIFY(page->propWidget->isHidden());

    QCOMPARE(page->libraryEntries.size(), 2);
    // Entries are newest first, named by the file name without its suffix.
    QCOMPARE(page->libraryEntries.at(0).second, QStringLiteral("newest"));
    QCOMPARE(page->libraryEntries.at(1).second, QStringLiteral("IMG_20210707120000"));

    // The samples lie next to the program's folder; each shows without its number.
    QDir samples(QCoreApplication::applicationDirPath());
    // The samples list exists only when that folder is found and holds at least one file.
    const bool haveSamples = samples.cdUp() && samples.cd(QStringLiteral("sample")) &&
                             !samples.entryList(QDir::Files).isEmpty();
    const QStringList files =
        haveSamples ? samples.entryList(QDir::Files, QDir::Name) : QStringList();
    QCOMPARE(page->sampleEntries.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(page->sampleEntries.at(i).first, samples.filePath(files.at(i)));
        // The shown name drops the first three characters and turns underscores into spaces:
        // "01_a_b.png" gives "a b".
        QCOMPARE(
            page->sampleEntries.at(i).second,
            QFileInfo(files.at(i)).baseName().mid(3).replace(QLatin1Char('_'), QLatin1Char(' ')));
    }
    QCOMPARE(compareLists(*page).size(), haveSamples ? 2 : 1);
    LuTableWidget *library = compareLists(*page).last();
    // The library list's height limit is 240 at this scale.
    QCOMPARE(library->maximumHeight(), 240);
    QCOMPARE(cell(library, 0)->fitWhole, false);
    QVERIFY(cell(library, 0)->selectable);
    // Two pictures, so there is no third cell.
    QVERIFY(!cell(library, 2));

    // Read once: a picture saved afterwards does not join this page's palette.
    addLibraryPicture(QStringLiteral("later.png"), 0);
    // Unchecking and checking again shows the same palette without reading the folder again.
    QTest::mouseClick(barButton(*page, BarCompare), Qt::LeftButton);
    QTest::mouseClick(barButton(*page, BarCompare), Qt::LeftButton);
    QCOMPARE(page->libraryEntries.size(), 2);
}

void TestDisplayWidgetPalettes::compareCellsSelectOne()
{
    // "second" is newer, so the library lists it first.
    addLibraryPicture(QStringLiteral("first.png"), 2);
    addLibraryPicture(QStringLiteral("second.png"), 1);
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, BarCompare), Qt::LeftButton);
    const QList<LuTableWidget *> lists = compareLists(*page);
    LuThumbImage *a = cell(lists.first(), 0);
    // When a samples list exists, a is its first cell and b is the library's first cell
    // ("second"); otherwise a and b are the library's two cells, and b is "first".
    LuThumbImage *b = cell(lists.last(), lists.size() > 1 ? 0 : 1);

    QTest::mouseClick(a, Qt::LeftButton);
    QCOMPARE(page->currentCompareItem, a);
    QVERIFY(page->compareColumn);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(page->currentCompareItem, b);
    QVERIFY(!a->selected);
    QVERIFY(b->selected);
    // Choosing another cell replaces the compare picture, so the row still holds two: the page's
    // picture and one compare view.
    QCOMPARE(page->pictureRow->count(), 2);
    // The compare column holds the view at item 0 and its name label at item 1.
    auto *name = qobject_cast<QLabel *>(page->compareColumn->itemAt(1)->widget());
    QCOMPARE(name->text(), lists.size() > 1 ? page->libraryEntries.at(0).second
                                            : page->libraryEntries.at(1).second);
}

void TestDisplayWidgetPalettes::uncheckingCompareClosesEverything()
{
    addLibraryPicture(QStringLiteral("only.png"), 1);
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, BarCompare), Qt::LeftButton);
    LuThumbImage *c = cell(compareLists(*page).last(), 0);
    QTest::mouseClick(c, Qt::LeftButton);
    QVERIFY(page->compareColumn);

    // Unchecking compare closes the column, clears the marked cell, the palette and the title, and
    // leaves the page not editing.
    QTest::mouseClick(barButton(*page, BarCompare), Qt::LeftButton);
    QVERIFY(!page->compareColumn);
    QVERIFY(!page->currentCompareItem);
    QVERIFY(!c->selected);
    QVERIFY(!page->currentPalette);
    QVERIFY(panelTitle(*page).isEmpty());
    QVERIFY(!editing(*page));
}

// The compare view's own close button leaves no checked compare button behind: the next click on
// it shows the palette at once.
void TestDisplayWidgetPalettes::closeButtonUnchecksCompare()
{
    addLibraryPicture(QStringLiteral("only.png"), 1);
    auto page = makePage(false);
    QPushButton *compare = barButton(*page, BarCompare);
    QTest::mouseClick(compare, Qt::LeftButton);
    LuThumbImage *c = cell(compareLists(*page).last(), 0);
    QTest::mouseClick(c, Qt::LeftButton);
    QVERIFY(page->compareColumn);
    // The close button is a child of the compare view at item 0.
    auto *view = qobject_cast<QWidget *>(page->compareColumn->itemAt(0)->widget());
    QPushButton *close = view->findChild<QPushButton *>();
    QVERIFY(close);

    QSignalSpy spy(page->measureBar, &LuMeasureBar::barActionClicked);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!page->compareColumn);
    QVERIFY(!c->selected);
    QVERIFY(!page->currentPalette);
    QVERIFY(!compare->isChecked());
    QCOMPARE(page->measureBar->currentIndex, int(BarNone));
    // Closed once: the compare action is not run again.
    QVERIFY(spy.isEmpty());

    // As the button was left unchecked, one click checks it and emits the compare action once,
    // with checked true.
    QTest::mouseClick(compare, Qt::LeftButton);
    QVERIFY(compare->isChecked());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0), (QList<QVariant>{int(BarCompare), true}));
    QCOMPARE(page->currentPalette, page->comparePalette);
    QCOMPARE(panelTitle(*page), text("id_mb_compare"));
}

QTEST_MAIN(TestDisplayWidgetPalettes)
#include "tst_displaywidgetpalettes.moc"
