/*
 * Tests the sample page against temporary folders of generated pictures. SampleFolder writes
 * flat-coloured PNGs or text files, an LuSampleWidget is built on that folder, and the helpers
 * read back its entries, gallery captions and full-view state. Opening a sample presses a gallery
 * thumbnail, after which the page's stack holds the gallery and one view page. Stepping with the
 * arrows keeps that page, and the back button deletes it and returns to the gallery. Since each
 * picture has its own colour, a grab of the view shows which file is on screen. cleanup puts
 * uiScale back to 1 after every test.
 */
#include "lufonttable.h"
#include "luimagewidget.h"
#include "lulistwidget.h"
#include "lupicturefolders.h"
#include "lusamplewidget.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumblabel.h"
#include "luthumbwidget.h"
#include "uiscale.h"

#include <QtTest>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

// Each fixture picture is one flat colour, so the full view tells which file it shows.
QColor colourOf(int i)
{
    // Hue advances 47 degrees per index and wraps at 360, so index 0 gives 0, 1 gives 47 and 2
    // gives 94. Passing through rgb() yields an RGB-spec colour, which compares equal to a QColor
    // built from a grabbed pixel; an HSV-spec colour would not.
    return QColor(QColor::fromHsv((i * 47) % 360, 200, 220).rgb());
}

// A sample folder holding the given files; names ending in ".txt" hold text, the others a picture.
class SampleFolder
{
public:
    explicit SampleFolder(const QStringList &files)
    {
        // The colour follows the position in the list, so a text file still uses up its index: in
        // {Moss, Fern, Broken.txt, Algae} the algae picture gets colourOf(3).
        for (int i = 0; i < files.size(); ++i) {
            const QString path = dir.filePath(files.at(i));
            if (files.at(i).endsWith(QLatin1String(".txt"))) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write("not a picture");
                continue;
            }
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(colourOf(i));
            image.save(path, "PNG");
        }
    }
    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }

    // Removed with its contents when the fixture goes out of scope, so each test or data row
    // starts from a fresh folder.
    QTemporaryDir dir;
};

// Display names in listing order. entry.first holds the file path and entry.second the shown name,
// which verifyView also relies on.
QStringList names(const LuSampleWidget &page)
{
    QStringList list;
    for (const LuPictureEntry &entry : page.entries)
        list << entry.second;
    return list;
}

// Caption text of each gallery thumbnail, which must match the entries' names one for one.
QStringList galleryNames(const LuSampleWidget &page)
{
    QStringList list;
    for (const LuThumbItem *item : page.gallery->items)
        list << item->label->label->text();
    return list;
}

void openSample(LuSampleWidget &page, int index)
{
    // value() gives null for an index past the end, so the QVERIFY reports it instead of a crash.
    // A press on the thumbnail's image alone opens the full view; no release is sent.
    LuThumbItem *item = page.gallery->items.value(index);
    QVERIFY(item);
    QTest::mousePress(item->image, Qt::LeftButton);
}

// The full view's visible state for sample i of n.
void verifyView(const LuSampleWidget &page, int index, int count)
{
    // For sample index of count, the stack holds the gallery plus the one view page. The left
    // arrow is hidden only on the first sample and the right only on the last, so a single sample
    // hides both. Label and picture must come from the same entry.
    QVERIFY(page.viewPage);
    QCOMPARE(page.stack->currentWidget(), page.viewPage);
    QCOMPARE(page.stack->count(), 2);
    QCOMPARE(page.currentIndex, index);
    QCOMPARE(page.leftButton->isHidden(), index == 0);
    QCOMPARE(page.rightButton->isHidden(), index == count - 1);
    QCOMPARE(page.nameLabel->text(), page.entries.at(index).second);
    QCOMPARE(page.view->image, QImage(page.entries.at(index).first));
}

void verifyGallery(const LuSampleWidget &page)
{
    // Back leaves the view page and its children gone, so the pointers read null, and the gallery
    // is the stack's only page with both arrows hidden.
    QVERIFY(!page.viewPage);
    QVERIFY(!page.view);
    QVERIFY(!page.nameLabel);
    QCOMPARE(page.stack->currentWidget(), page.gallery);
    QCOMPARE(page.stack->count(), 1);
    QVERIFY(page.leftButton->isHidden());
    QVERIFY(page.rightButton->isHidden());
}

QPushButton *backButton(const LuSampleWidget &page)
{
    // The view page's first QPushButton is taken as its back button; the result is null when no
    // view is open.
    return page.viewPage ? page.viewPage->findChild<QPushButton *>() : nullptr;
}

// Gathers what a widget repaints.
class PaintWatcher : public QObject
{
public:
    QRegion painted;
    // Adds up every paint region the watched widget receives. Returning false lets the paint still
    // happen.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

class TestSampleWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { uiScale = 1.0f; }
    void listing_data();
    void listing();
    void programSampleFolder();
    void noSamples_data();
    void noSamples();
    void arrowsAtTheEnds_data();
    void arrowsAtTheEnds();
    void stepThroughAll();
    void backReturnsToTheShownGalleryPage();
    void fileThatIsNoPicture();
    void nameShownAsTyped();
};

void TestSampleWidget::initTestCase()
{
    LuFontTable::instance().load();
}

void TestSampleWidget::listing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("expected");
    // A display name drops the base name's first three characters and turns underscores into
    // spaces. Entries sort by file name, so 01_Onion_cells comes first.
    QTest::newRow("prefix and underscores")
        << QStringList{"02_Pollen.jpg", "01_Onion_cells.jpg", "10_Yeast_bud.png"}
        << QStringList{"Onion cells", "Pollen", "Yeast bud"};
    // The base name ends at the first dot. ab loses all its characters and gives an empty name,
    // and Af_x.y gives x. Af_ sorts before ab.
    QTest::newRow("short and dotted names")
        << QStringList{"ab.jpg", "Af_x.y.jpg"} << QStringList{"x", ""};
    // Character order, not the locale's: capitals first.
    QTest::newRow("case-sensitive order")
        << QStringList{"a1_small.png", "B1_Big.png"} << QStringList{"Big", "small"};
    // The text file is listed too; only its content differs from a picture.
    QTest::newRow("every file, whatever its type")
        << QStringList{"01_Leaf.png", "02_Notes.txt"} << QStringList{"Leaf", "Notes"};
}

void TestSampleWidget::listing()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    SampleFolder folder(files);
    // Neither a sub-folder nor a link is a sample.
    QVERIFY(QDir(folder.path()).mkdir("99_Folder"));
    QVERIFY(QFile::link(folder.file(files.first()), folder.file("98_Link.png")));

    LuSampleWidget page(folder.path(), nullptr);
    QCOMPARE(names(page), expected);
    QCOMPARE(galleryNames(page), expected);
    for (const LuPictureEntry &entry : page.entries)
        QCOMPARE(QFileInfo(entry.first).absolutePath(), QDir(folder.path()).absolutePath());
    QCOMPARE(page.gallery->count, files.size());
    QCOMPARE(page.gallery->rows, 2);
    QCOMPARE(page.gallery->columns, 4);
    verifyGallery(page);
}

void TestSampleWidget::programSampleFolder()
{
    // The installed sample folder sits beside the executable's directory. A page built with
    // defaults must list exactly its files, in name order.
    const QDir expected(QCoreApplication::applicationDirPath() + "/../sample");
    QVERIFY2(expected.exists(), "the build draws the samples beside bin/");
    QCOMPARE(QDir(LuPictureFolders::sampleFolder()).canonicalPath(), expected.canonicalPath());

    LuSampleWidget page;
    const QFileInfoList files = expected.entryInfoList(QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 8);
    QCOMPARE(page.entries.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(page.entries.at(i).second,
                 files.at(i).baseName().mid(3).replace(QLatin1Char('_'), QLatin1Char(' ')));
        QVERIFY(!page.entries.at(i).second.contains(QLatin1Char('_')));
        QVERIFY2(!QImage(page.entries.at(i).first).isNull(), qPrintable(page.entries.at(i).first));
    }
    QCOMPARE(LuPictureFolders::displayName("01_Onion_cells.jpg"), QString("Onion cells"));
}

void TestSampleWidget::noSamples_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing folder") << false;
    QTest::newRow("empty folder") << true;
}

void TestSampleWidget::noSamples()
{
    QFETCH(bool, exists);
    SampleFolder folder({});
    // For the missing-folder row, a path inside the empty temporary folder that was never created.
    const QString path = exists ? folder.path() : folder.file("nothing-here");
    LuSampleWidget page(path, nullptr);
    QVERIFY(page.entries.isEmpty());
    QCOMPARE(page.gallery->count, 0);
    QCOMPARE(page.gallery->pages->count(), 0);
    verifyGallery(page);

    // Nothing to open or step to.
    page.onSampleItemClicked(0);
    page.onRightBtnClicked();
    page.onLeftBtnClicked();
    verifyGallery(page);
    page.resize(1280, 720);
    QVERIFY(!page.grab().isNull());
}

void TestSampleWidget::arrowsAtTheEnds_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::newRow("first of three") << 3 << 0;
    QTest::newRow("second of three") << 3 << 1;
    QTest::newRow("third of three") << 3 << 2;
    QTest::newRow("only one") << 1 << 0;
}

void TestSampleWidget::arrowsAtTheEnds()
{
    QFETCH(int, count);
    QFETCH(int, index);
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QString("%1_Sample_%1.png").arg(i, 2, 10, QLatin1Char('0'));
    SampleFolder folder(files);
    LuSampleWidget page(folder.path(), nullptr);
    page.resize(1280, 720);
    openSample(page, index);
    verifyView(page, index, count);
    QCOMPARE(page.nameLabel->text(), QString("Sample %1").arg(index, 2, 10, QLatin1Char('0')));
}

void TestSampleWidget::stepThroughAll()
{
    const QStringList files{"01_Onion_cells.png", "02_Pollen.png", "03_Yeast.png", "04_Blood.png"};
    SampleFolder folder(files);
    LuSampleWidget page(folder.path(), nullptr);
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    openSample(page, 0);
    // QPointer lets the loop check that the view page is the same object after every step.
    QPointer<QWidget> viewPage = page.viewPage;

    for (int i = 1; i < files.size(); ++i) {
        QTest::mouseClick(page.rightButton, Qt::LeftButton);
        verifyView(page, i, files.size());
        // Stepping keeps the one full view.
        QCOMPARE(page.viewPage, viewPage.data());
        // Lets queued layout and paint work finish before the grab, so the shot shows the newly
        // stepped picture.
        QApplication::processEvents();
        const QImage shot = page.view->grab().toImage();
        QCOMPARE(QColor(shot.pixel(shot.rect().center())), colourOf(i));
    }
    QVERIFY(page.rightButton->isHidden());
    for (int i = files.size() - 2; i >= 0; --i) {
        QTest::mouseClick(page.leftButton, Qt::LeftButton);
        verifyView(page, i, files.size());
    }
    QVERIFY(page.leftButton->isHidden());

    // Calls past the ends, which the hidden arrows never make, leave the view as it is.
    page.onLeftBtnClicked();
    verifyView(page, 0, files.size());
}

void TestSampleWidget::backReturnsToTheShownGalleryPage()
{
    QStringList files;
    for (int i = 0; i < 10; ++i)
        files << QString("%1_Specimen.png").arg(i, 2, 10, QLatin1Char('0'));
    SampleFolder folder(files);
    LuSampleWidget page(folder.path(), nullptr);
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Ten samples on a 2 x 4 grid need two gallery pages; sample 9 is on the second.
    QCOMPARE(page.gallery->pages->count(), 2);

    page.gallery->setPage(1);
    openSample(page, 9);
    verifyView(page, 9, 10);
    QTest::mouseClick(page.leftButton, Qt::LeftButton);
    // Taken after the step. It must read null once back has deleted the page.
    QPointer<QWidget> viewPage = page.viewPage;

    QPushButton *back = backButton(page);
    QVERIFY(back);
    QCOMPARE(back->text(), QString("BACK"));
    // 120 x 45 is the size at uiScale 1, which cleanup restores.
    QCOMPARE(back->size(), QSize(120, 45));
    QTest::mouseClick(back, Qt::LeftButton);
    QVERIFY(!viewPage);
    verifyGallery(page);
    QCOMPARE(page.gallery->pages->currentIndex(), 1);

    // The side list's small thumbnail opens the full view as well.
    page.gallery->setPage(0);
    // Emitting the signal directly acts as a click in the side list. Back must then return to page
    // 0, the page shown when this sample was opened.
    emit page.gallery->thumbClicked(3);
    verifyView(page, 3, 10);
    QTest::mouseClick(backButton(page), Qt::LeftButton);
    verifyGallery(page);
    QCOMPARE(page.gallery->pages->currentIndex(), 0);
}

// A file's name that looks like markup is shown as it stands, not as large red text.
void TestSampleWidget::nameShownAsTyped()
{
    SampleFolder folder({"01_<font color=red size=7>BIG.png"});
    LuSampleWidget page(folder.path(), nullptr);
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    openSample(page, 0);
    QCOMPARE(page.nameLabel->text(), QString("<font color=red size=7>BIG"));
    const QImage shot = page.nameLabel->grab().toImage();
    // Any strongly red pixel would mean the label rendered the name as rich text.
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            QVERIFY2(!(c.red() > 150 && c.green() < 80 && c.blue() < 80), "red name");
        }
    }
}

void TestSampleWidget::fileThatIsNoPicture()
{
    SampleFolder folder({"01_Moss.png", "02_Fern.png", "03_Broken.txt", "04_Algae.png"});
    LuSampleWidget page(folder.path(), nullptr);
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Opens the fern at index 1, so stepping right lands on the text file at index 2 with both
    // arrows still shown.
    openSample(page, 1);
    QApplication::processEvents();

    // Both arrows stay shown, so nothing but the step itself repaints the view.
    PaintWatcher watcher;
    // Installed only after the first view has settled, so it gathers only the paints caused by the
    // step.
    page.view->installEventFilter(&watcher);
    page.onRightBtnClicked();
    QCOMPARE(page.nameLabel->text(), QString("Broken"));
    QVERIFY(page.view->image.isNull());
    QApplication::processEvents();
    // The whole view repaints, so the fern does not stay on screen under the new name.
    QCOMPARE(watcher.painted.intersected(page.view->rect()), QRegion(page.view->rect()));
    const QImage shot = page.view->grab().toImage();
    // Once the file fails to load, the centre no longer shows the fern's colour.
    QVERIFY(QColor(shot.pixel(shot.rect().center())) != colourOf(1));

    // Stepping right again moves past the broken entry to the algae at index 3, where the right
    // arrow hides.
    page.onRightBtnClicked();
    verifyView(page, 3, 4);
}

QTEST_MAIN(TestSampleWidget)
#include "tst_samplewidget.moc"
