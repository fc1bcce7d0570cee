/*
 * Tests the thumbnail widgets: picture cells that fit or crop a file, an SVG or a plain colour,
 * their loading through LuThumbLoader, selection and a remove button, the editable caption, and
 * the item that joins a cell and a caption. A cell does not read its picture when the source is
 * set; the read starts at the first paint or at loadImage() and the answer comes later, so tests
 * wait with QTRY or LuThumbLoader::waitForIdle() plus processEvents(). HeldReads records reads as
 * they start and keeps them back until release(), which lets tests change or delete cells while an
 * answer is pending. Colours are checked on grab() snapshots and on the cell's decoded image.
 */
#include "heldreads.h"
#include "lufonttable.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumblabel.h"
#include "luthumbloader.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSvgRenderer>
#include <QtTest>

namespace {

struct Probe
{
    QPoint point;
    QColor colour;
};

// A small picture of one colour in the temporary folder.
QString solidFile(const QString &name, const QColor &colour)
{
    // Same name, same path, so a later call with that name writes over the earlier file.
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/') + name;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

QColor colourOf(const LuThumbImage &cell)
{
    // Samples the middle of the 40 x 30 pictures from solidFile(); an invalid colour while no
    // picture has come, so comparisons with real colours fail until then.
    return cell.image.isNull() ? QColor() : cell.image.pixelColor(20, 15);
}

// Remembers every colour a cell was painted with.
class PaintedColours : public QObject
{
public:
    // Watches paint events on the cell, recording what the cell holds just before each one is
    // handled.
    explicit PaintedColours(LuThumbImage *cell) : cell(cell) { cell->installEventFilter(this); }
    QList<QColor> colours;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            colours << colourOf(*cell);
        // Returning false lets the paint go on as usual.
        return false;
    }

private:
    LuThumbImage *cell;
};

// Sends the event straight to the widget, so hover handling runs without moving a real cursor.
void sendEnter(QWidget *widget)
{
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(widget, &event);
}

void sendLeave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestThumbImage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fitAndCrop_data();
    void fitAndCrop();
    void svgFillsCell();
    void swatchWithoutPicture();
    void exifSourceShowsThumbnail();
    void paletteCellKeepsShownSize();
    void readOffTheMainThread();
    void answersForAnotherSourceAreDropped();
    void unchangedFileIsNotDecodedAgain();
    void pressSelects();
    void setSelectedNeedsSelectable();
    void removeButton();
    void removeButtonHasFace();

    void labelEditing();
    void labelNotEditable();
    void itemForwardsSignals();
};

void TestThumbImage::initTestCase()
{
    LuFontTable::instance().load();
}

void TestThumbImage::fitAndCrop_data()
{
    QTest::addColumn<bool>("fitWhole");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QList<QColor>>("colours");

    const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), yellow(255, 255, 0);
    const QColor white(Qt::white), black(Qt::black);
    // The 400 x 200 fixture: red, green above blue, yellow.
    QTest::newRow("fit wide picture in square")
        << true << QSize(100, 100)
        << QList<QPoint>{{25, 40}, {75, 40}, {25, 60}, {75, 60}, {50, 10},
                         {50, 90}, {50, 25}, {50, 74}, {0, 50}}
        << QList<QColor>{red, green, blue, yellow, white, white, black, black, black};
    // A 300 x 100 cell fits the picture as 200 x 100 centred, columns 50 to 249, with white bands
    // on each side.
    QTest::newRow("fit wide picture in wider cell")
        << true << QSize(300, 100)
        << QList<QPoint>{{25, 10}, {275, 10}, {100, 25}, {200, 75}, {50, 50}, {249, 50}}
        << QList<QColor>{white, white, red, yellow, black, black};
    // The crop keeps the top-left corner: the left 200 x 200 square fills the cell.
    QTest::newRow("crop wide picture in square")
        << false << QSize(100, 100)
        << QList<QPoint>{{25, 25}, {75, 25}, {25, 75}, {75, 75}, {0, 50}, {99, 50}}
        << QList<QColor>{red, red, blue, blue, black, black};
    // In a 50 x 200 cell the picture keeps scale 1 by height, so a 50 wide strip of its left side
    // shows red above blue.
    QTest::newRow("crop wide picture in tall cell")
        << false << QSize(50, 200) << QList<QPoint>{{25, 50}, {25, 150}, {49, 100}}
        << QList<QColor>{red, blue, black};
    // Covering 400 x 100 keeps the full width and the top half: red then green.
    QTest::newRow("crop wide picture in wider cell")
        << false << QSize(400, 100) << QList<QPoint>{{100, 50}, {300, 50}}
        << QList<QColor>{red, green};
}

void TestThumbImage::fitAndCrop()
{
    QFETCH(bool, fitWhole);
    QFETCH(QSize, cell);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QColor>, colours);

    LuThumbImage image;
    image.fitWhole = fitWhole;
    image.backgroundColor = Qt::white;
    // Second argument false reads the whole file rather than its EXIF thumbnail.
    image.setSource(VELTRANO_TEST_DATA "/quadrants.png", false, false);
    // The picture is read when the cell is first painted, and arrives later.
    QVERIFY(image.image.isNull());
    image.resize(cell);
    image.grab();
    // The decoded image is kept at the file's full 400 x 200 here, and scaling happens when it is
    // painted.
    QTRY_COMPARE(image.image.size(), QSize(400, 200));
    const QImage shot = image.grab().toImage();
    for (int i = 0; i < points.size(); ++i) {
        const QColor actual = shot.pixelColor(points.at(i));
        QVERIFY2(actual == colours.at(i),
                 qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                .arg(points.at(i).x())
                                .arg(points.at(i).y())
                                .arg(actual.name(), colours.at(i).name())));
    }
}

void TestThumbImage::svgFillsCell()
{
    LuThumbImage image;
    // Third argument true makes an SVG renderer at once, owned by the cell, so the picture needs
    // no wait.
    image.setSource(VELTRANO_TEST_DATA "/green.svg", false, true);
    QVERIFY(image.svgRenderer);
    QCOMPARE(image.svgRenderer->parent(), &image);
    image.frameColor = Qt::red;
    image.resize(80, 40);
    const QImage shot = image.grab().toImage();
    QCOMPARE(shot.pixelColor(40, 20), QColor(0, 255, 0));
    QCOMPARE(shot.pixelColor(5, 5), QColor(0, 255, 0));
    // The frame lies on the cell's outer columns, 0 and 79, over the picture.
    QCOMPARE(shot.pixelColor(0, 20), QColor(255, 0, 0));
    QCOMPARE(shot.pixelColor(79, 20), QColor(255, 0, 0));
}

void TestThumbImage::swatchWithoutPicture()
{
    LuThumbImage swatch;
    swatch.backgroundColor = QColor(47, 170, 219);
    swatch.frameColor = Qt::black;
    swatch.resize(30, 30);
    const QImage shot = swatch.grab().toImage();
    // With no source the cell paints its background colour inside the frame.
    QCOMPARE(shot.pixelColor(15, 15), QColor(47, 170, 219));
    QCOMPARE(shot.pixelColor(0, 15), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(15, 29), QColor(Qt::black));
}

void TestThumbImage::exifSourceShowsThumbnail()
{
    LuThumbImage image;
    // Second argument true takes the embedded EXIF thumbnail, 216 x 162 and mostly green, where
    // the whole picture is 640 x 480 and red at the same point.
    image.setSource(VELTRANO_TEST_DATA "/red_green_thumb.jpg", true, false);
    image.loadImage();
    QTRY_COMPARE(image.image.size(), QSize(216, 162));
    QVERIFY(image.image.pixelColor(100, 80).green() > 150);

    LuThumbImage whole;
    whole.setSource(VELTRANO_TEST_DATA "/red_green_thumb.jpg", false, false);
    whole.loadImage();
    QTRY_COMPARE(whole.image.size(), QSize(640, 480));
    QVERIFY(whole.image.pixelColor(100, 80).red() > 150);

    LuThumbImage missing;
    missing.setSource(VELTRANO_TEST_DATA "/no-such-file.jpg", true, false);
    missing.loadImage();
    // waitForIdle() lets every read end, and processEvents() delivers any answer, so the missing
    // file is shown to leave the image null.
    QVERIFY(LuThumbLoader::instance()->waitForIdle());
    QCoreApplication::processEvents();
    QVERIFY(missing.image.isNull());
}

void TestThumbImage::paletteCellKeepsShownSize()
{
    // A compare palette cell: 45 x 45, cropped, its picture read through the EXIF thumbnail.
    QWidget window;
    auto *cell = new LuThumbImage(&window);
    cell->fitWhole = false;
    cell->setGeometry(0, 0, 45, 45);
    cell->setSource(VELTRANO_TEST_DATA "/red_green_thumb.jpg", true, false);
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!cell->image.isNull());
    // Read once and kept at the size it covers the cell with, not at the thumbnail's 216 x 162.
    QCOMPARE(cell->image.size(), QSize(60, 45));
    const qint64 key = cell->image.cacheKey();
    cell->repaint();
    // An unchanged cache key after repaint shows the picture was neither read nor scaled again.
    QCOMPARE(cell->image.cacheKey(), key);
    const QImage shot = cell->grab().toImage();
    QVERIFY(shot.pixelColor(22, 22).green() > 150);
}

// Two cells of one source: painting them asks for one read, on the loader's thread, and both show
// its picture when it comes. A compiled-in picture is there at once.
void TestThumbImage::readOffTheMainThread()
{
    const QString path = solidFile(QStringLiteral("shared.png"), Qt::green);
    // Every read started while this object lives is held until release().
    HeldReads reads;
    LuThumbImage entry;
    entry.resize(100, 80);
    entry.setSource(path, true, false);
    LuThumbImage small;
    small.resize(50, 50);
    // The small cell takes the entry's source, so painting both must start just one read of the
    // path.
    small.shareSource(&entry);
    entry.grab();
    small.grab();
    QTRY_COMPARE(reads.startedReads(), QStringList{path});
    QVERIFY(entry.image.isNull());
    QVERIFY(small.image.isNull());
    reads.release();
    QTRY_COMPARE(colourOf(entry), QColor(Qt::green));
    QCOMPARE(small.image, entry.image);
    QCOMPARE(reads.startedReads(), QStringList{path});
    // Reads are recorded with their thread, and none may run on the main thread.
    QCOMPARE(reads.readsOnMainThread(), 0);

    LuThumbImage border;
    // A resource path is read at once by loadImage(), so no wait is needed.
    border.setSource(QStringLiteral(":/images/no.png"), false, false);
    border.loadImage();
    QCOMPARE(border.image.size(), QSize(36, 36));
}

// A cell given another picture while the first is on its way never shows the first, not even
// when the first comes last; a cell that shared the first picture still gets it. A cell that goes
// while its picture is on its way is left alone by it.
void TestThumbImage::answersForAnotherSourceAreDropped()
{
    const QString red = solidFile(QStringLiteral("first.png"), Qt::red);
    const QString blue = solidFile(QStringLiteral("second.png"), Qt::blue);
    const QString green = solidFile(QStringLiteral("third.png"), Qt::green);
    // Only the red and green files are held; the blue read can finish while red is still pending.
    HeldReads reads({red, green});
    QWidget window;
    window.resize(200, 100);
    auto *cell = new LuThumbImage(&window);
    cell->setGeometry(0, 0, 100, 100);
    cell->setSource(red, true, false);
    auto *partner = new LuThumbImage(&window);
    partner->setGeometry(100, 0, 50, 50);
    partner->shareSource(cell);
    auto *gone = new LuThumbImage(&window);
    gone->setGeometry(150, 0, 50, 50);
    gone->setSource(green, true, false);
    // Records from the first paint on, so a red frame reaching the screen at any time would show
    // up.
    PaintedColours painted(cell);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(reads.startedReads().size(), 2);

    // The cell turns to blue while its red read is held, and the blue read is not held.
    cell->setSource(blue, true, false);
    cell->update();
    QTRY_COMPARE(colourOf(*cell), QColor(Qt::blue));
    // Deleted with its green read still held; releasing must not deliver to it.
    delete gone;
    reads.release();
    // The partner still uses the red source, so the red answer reaches it.
    QTRY_COMPARE(colourOf(*partner), QColor(Qt::red));
    QVERIFY(LuThumbLoader::instance()->waitForIdle());
    QCoreApplication::processEvents();
    QCOMPARE(colourOf(*cell), QColor(Qt::blue));
    // One more paint after all answers have come, so the last recorded colour is what the cell now
    // shows.
    cell->repaint();
    QVERIFY(!painted.colours.contains(QColor(Qt::red)));
    QCOMPARE(painted.colours.last(), QColor(Qt::blue));
}

// A picture shown again (another visit of the library) comes from what was decoded before, until
// its file is written anew.
void TestThumbImage::unchangedFileIsNotDecodedAgain()
{
    const QString path = solidFile(QStringLiteral("kept.png"), Qt::yellow);
    // Each call makes a fresh request for the same path through loadImage().
    auto readBy = [&path](LuThumbImage &cell) {
        cell.setSource(path, true, false);
        cell.loadImage();
    };
    LuThumbImage first;
    readBy(first);
    QTRY_VERIFY(!first.image.isNull());
    LuThumbImage again;
    readBy(again);
    QTRY_VERIFY(!again.image.isNull());
    // Equal cache keys show the second cell got the image decoded for the first, not a new decode.
    QCOMPARE(again.image.cacheKey(), first.image.cacheKey());

    QImage cyan(40, 30, QImage::Format_RGB32);
    cyan.fill(Qt::cyan);
    QVERIFY(cyan.save(path, "PNG"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Moving the modification time ten seconds ahead makes it differ from the first write, even if
    // the file system keeps times in whole seconds.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(10),
                             QFileDevice::FileModificationTime));
    file.close();
    LuThumbImage rewritten;
    readBy(rewritten);
    QTRY_COMPARE(colourOf(rewritten), QColor(Qt::cyan));
}

void TestThumbImage::pressSelects()
{
    LuThumbImage image;
    image.selectable = true;
    image.frameColor = Qt::black;
    image.selectedFrameColor = Qt::red;
    image.backgroundColor = Qt::white;
    image.resize(40, 40);
    QSignalSpy clicked(&image, &LuThumbImage::imageClicked);

    // A left press selects and the frame turns to selectedFrameColor; a right press leaves it
    // selected, not toggled.
    QTest::mousePress(&image, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(image.selected);
    QCOMPARE(image.grab().toImage().pixelColor(0, 20), QColor(Qt::red));
    QTest::mousePress(&image, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QVERIFY(image.selected);
    // Each press emits imageClicked, whatever the button.
    QCOMPARE(clicked.count(), 2);

    image.setSelected(false);
    QVERIFY(!image.selected);
    QCOMPARE(image.grab().toImage().pixelColor(0, 20), QColor(Qt::black));

    LuThumbImage plain;
    QSignalSpy plainClicked(&plain, &LuThumbImage::imageClicked);
    // A cell that is not selectable still reports the press but does not select.
    QTest::mousePress(&plain, Qt::MiddleButton, Qt::NoModifier, QPoint(1, 1));
    QVERIFY(!plain.selected);
    QCOMPARE(plainClicked.count(), 1);
}

void TestThumbImage::setSelectedNeedsSelectable()
{
    LuThumbImage image;
    // selectable starts false, so setSelected(true) is ignored.
    image.setSelected(true);
    QVERIFY(!image.selected);
}

void TestThumbImage::removeButton()
{
    QWidget window;
    auto *removable = new LuThumbImage(&window);
    removable->removable = true;
    removable->setGeometry(0, 0, 200, 150);
    auto *fixed = new LuThumbImage(&window);
    fixed->setGeometry(0, 150, 200, 150);
    window.resize(200, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The button stays hidden until the pointer enters, and only on a removable cell.
    QVERIFY(removable->removeButton->isHidden());
    sendEnter(removable);
    QVERIFY(removable->removeButton->isVisible());
    QCOMPARE(removable->removeButton->size(), QSize(36, 36));
    // The top-right corner, 8 in from the top and right edges.
    QCOMPARE(removable->removeButton->geometry().topRight(), QPoint(200 - 8 - 1, 8));

    QSignalSpy removed(removable, &LuThumbImage::imageRemoved);
    QSignalSpy clicked(removable, &LuThumbImage::imageClicked);
    // A click on the button reports removal only, not a click on the cell.
    QTest::mouseClick(removable->removeButton, Qt::LeftButton);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(clicked.count(), 0);

    sendLeave(removable);
    QVERIFY(removable->removeButton->isHidden());

    sendEnter(fixed);
    QVERIFY(fixed->removeButton->isHidden());
}

void TestThumbImage::removeButtonHasFace()
{
    const QImage face(QStringLiteral(":/images/no.png"));
    // The button's face is this 36 x 36 resource, the same size as the button.
    QCOMPARE(face.size(), QSize(36, 36));

    LuThumbImage image;
    image.removable = true;
    image.backgroundColor = Qt::black;
    image.resize(200, 150);
    image.show();
    QVERIFY(QTest::qWaitForWindowExposed(&image));
    sendEnter(&image);
    const QImage shot = image.grab().toImage();
    const QRect button = image.removeButton->geometry();
    // A white cross on a red disc over the black picture.
    QCOMPARE(shot.pixelColor(button.center()), QColor(Qt::white));
    // Ten pixels in from the button's left edge is the red disc; four pixels left of the button is
    // the black background.
    const QColor disc = shot.pixelColor(button.left() + 10, button.center().y());
    QVERIFY2(disc.red() > 200 && disc.green() < 80, qPrintable(disc.name()));
    QCOMPARE(shot.pixelColor(button.left() - 4, button.center().y()), QColor(Qt::black));
}

void TestThumbImage::labelEditing()
{
    LuThumbLabel label;
    label.editable = true;
    label.label->setText(QStringLiteral("Bee"));
    label.resize(200, 45);
    label.show();
    // The window must be active for the line edit to take keyboard focus.
    QApplication::setActiveWindow(&label);
    QVERIFY(QTest::qWaitForWindowActive(&label));
    QSignalSpy changed(&label, &LuThumbLabel::textChanged);

    QVERIFY(label.lineEdit->isHidden());
    // A double-click on an editable label opens the line edit, filled with the current text.
    QTest::mouseDClick(&label, Qt::LeftButton);
    QVERIFY(label.lineEdit->isVisible());
    QVERIFY(label.lineEdit->isEnabled());
    QVERIFY(!label.lineEdit->isReadOnly());
    QCOMPARE(label.lineEdit->text(), QStringLiteral("Bee"));
    QTRY_VERIFY(label.lineEdit->hasFocus());

    // Unchanged text: nothing reported, editing ends.
    QTest::keyClick(label.lineEdit, Qt::Key_Return);
    QCOMPARE(changed.count(), 0);
    QVERIFY(label.lineEdit->isHidden());

    QTest::mouseDClick(&label, Qt::LeftButton);
    label.lineEdit->selectAll();
    QTest::keyClicks(label.lineEdit, QStringLiteral("Pollen"));
    QTest::keyClick(label.lineEdit, Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("Pollen"));
    QCOMPARE(label.label->text(), QStringLiteral("Pollen"));
    QVERIFY(label.lineEdit->isHidden());
    // When editing ends the line edit is hidden, disabled and read-only again.
    QVERIFY(!label.lineEdit->isEnabled());
    QVERIFY(label.lineEdit->isReadOnly());

    // An edit ended by the focus leaving reports once too.
    QTest::mouseDClick(&label, Qt::LeftButton);
    label.lineEdit->setText(QStringLiteral("Yeast"));
    // Losing focus ends the edit like Return, with one report and the label updated.
    label.lineEdit->clearFocus();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(label.label->text(), QStringLiteral("Yeast"));
    QVERIFY(label.lineEdit->isHidden());
}

void TestThumbImage::labelNotEditable()
{
    LuThumbLabel label;
    label.label->setText(QStringLiteral("Bee"));
    label.resize(200, 45);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // editable starts false, so a double-click opens nothing.
    QTest::mouseDClick(&label, Qt::LeftButton);
    QVERIFY(label.lineEdit->isHidden());
    QVERIFY(!label.lineEdit->isEnabled());
}

void TestThumbImage::itemForwardsSignals()
{
    LuThumbItem item(true);
    QSignalSpy clicked(&item, &LuThumbItem::itemImageClicked);
    QSignalSpy removed(&item, &LuThumbItem::itemImageRemoved);
    QSignalSpy renamed(&item, &LuThumbItem::itemTextChanged);
    // Each action on the parts must come out once as the item's own signal.
    QTest::mousePress(item.image, Qt::LeftButton);
    item.image->removeButton->click();
    item.label->label->setText(QStringLiteral("a"));
    // Drives editing directly through setEditing() and onEditFinished(), with no window or key
    // events.
    item.label->setEditing(true);
    item.label->lineEdit->setText(QStringLiteral("b"));
    item.label->onEditFinished();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.at(0).at(0).toString(), QStringLiteral("b"));

    item.resize(300, 300);
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    // The label is 45 high along the bottom, and the picture fills the rest: 300 - 45 = 255.
    QCOMPARE(item.label->height(), 45);
    QCOMPARE(item.label->y(), 300 - 45);
    QCOMPARE(item.image->geometry(), QRect(0, 0, 300, 255));

    LuThumbItem bare(false);
    // Made with false, the item hides its label.
    QVERIFY(bare.label->isHidden());
}

QTEST_MAIN(TestThumbImage)
#include "tst_thumbimage.moc"
