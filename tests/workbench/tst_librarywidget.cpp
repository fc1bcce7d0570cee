#include "giantpicture.h"
#include "heldreads.h"
#include "ludisplaywidget.h"
#include "lulibrarywidget.h"
#include "lumeasurebar.h"
#include "lumimagewidget.h"
#include "lustringtable.h"
#include "lutablewidget.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumblabel.h"
#include "luthumbloader.h"
#include "luthumbwidget.h"
#include "lutoolbutton.h"
#include "uiscale.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the live picture page saves, spelled out: asking the picture page would make the folder.
QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Veltrano";
}

QString pathOf(const QString &name)
{
    return folder() + QLatin1Char('/') + name;
}

// A picture whose colour tells which file it was, modified `age` seconds ago; PNG whatever the
// suffix, since listing goes by name only.
void makePicture(const QString &name, int age, QColor colour = Qt::darkCyan)
{
    const QString path = pathOf(name);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                             QFileDevice::FileModificationTime));
}

QStringList names(const QList<LuPictureEntry> &entries)
{
    QStringList list;
    for (const LuPictureEntry &entry : entries)
        list << entry.second;
    return list;
}

QStringList labels(const LuThumbWidget *gallery)
{
    QStringList list;
    for (const LuThumbItem *item : gallery->items)
        list << item->label->label->text();
    return list;
}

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

// Edits an entry's name the way the child does: the editor under the picture, then Return.
void typeName(LuThumbItem *item, const QString &name)
{
    item->label->setEditing(true);
    item->label->lineEdit->setText(name);
    QTest::keyClick(item->label->lineEdit, Qt::Key_Return);
}

// The peak resident memory of the process in kilobytes, reset first when the system lets us.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A library of `count` pictures p0, p1, ..., the newest first.
void makeLibrary(int count)
{
    QDir().mkpath(folder());
    for (int i = 0; i < count; ++i)
        makePicture(QString("p%1.png").arg(i), 100 * i);
}

void showPage(LuLibraryWidget &page)
{
    page.resize(1600, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
}

// Once to the first picture and back, so that the gallery has its final size.
void settle(LuLibraryWidget &page)
{
    QTest::mouseClick(page.gallery->items.at(0)->image, Qt::LeftButton);
    page.onRightBtnClicked();
    QCoreApplication::processEvents();
}

} // namespace

class TestLibraryWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void missingFolderIsMade();
    void listing();
    void tenPicturesMakeTwoPages();
    void openAndBack();
    void pictureSavedOverShowsAfterBack_data();
    void pictureSavedOverShowsAfterBack();
    void rename_data();
    void rename();
    void removeDeletesItsOwnFile();
    void namesTextCannotHoldAreLeftOut_data();
    void namesTextCannotHoldAreLeftOut();
    void nameBeingTypedGoesToItsOwnPicture_data();
    void doubleClickOnBackRemovesNothing();
    void doubleClickOnBackOpensNothing();
    void doubleClickOnTheLastPageDeletesOnePicture();
    void nameBeingTypedGoesToItsOwnPicture();
    void pictureThatCannotBeDeletedStays_data();
    void pictureThatCannotBeDeletedStays();
    void hugePictureLeavesAnEmptyCell();
    void backWhileThePictureRunsADialog();
    void titleIsPlainText();
    void pictureRenamedToTheLongestNameSaves();
    void libraryAnswersWhileItFills();
};

void TestLibraryWidget::initTestCase()
{
    LuStringTable::instance().load();
}

void TestLibraryWidget::init()
{
    QDir(folder()).removeRecursively();
}

void TestLibraryWidget::missingFolderIsMade()
{
    QVERIFY(!QDir(folder()).exists());
    LuLibraryWidget page;
    QVERIFY(QDir(folder()).exists());
    QVERIFY(page.entries.isEmpty());
    QCOMPARE(page.gallery->count, 0);
    QCOMPARE(page.stack->currentWidget(), page.gallery);
}

void TestLibraryWidget::listing()
{
    QDir().mkpath(folder());
    makePicture("a.png", 86400);
    makePicture("b.JPG", 60);
    makePicture("c.gif", 0);
    makePicture("d.tif", 0);
    makePicture("leaf.old.png", 3600);
    makePicture("e.TIFF", 7200);
    makePicture("notes.txt", 0);
    QDir().mkpath(pathOf("folder.png"));
    QVERIFY(QFile::link(pathOf("a.png"), pathOf("link.png")));

    LuLibraryWidget page;
    QCOMPARE(names(page.entries), QStringList({"b", "leaf", "e", "a"}));
    QCOMPARE(page.entries.first().first, pathOf("b.JPG"));
    QCOMPARE(page.entries.at(1).first, pathOf("leaf.old.png"));
    QCOMPARE(labels(page.gallery), names(page.entries));
    QVERIFY(page.rightButton->isHidden());
    QCOMPARE(page.rightLabel->text(), QString("BACK"));
}

void TestLibraryWidget::tenPicturesMakeTwoPages()
{
    QDir().mkpath(folder());
    for (int i = 0; i < 10; ++i)
        makePicture(QString("p%1.png").arg(i), 100 * i);
    LuLibraryWidget page;
    QCOMPARE(page.gallery->pages->count(), 2);
    QCOMPARE(page.gallery->pageSize, 8);
    QCOMPARE(page.gallery->columns, 4);
    QCOMPARE(page.gallery->pages->currentIndex(), 0);
    QCOMPARE(names(page.entries).mid(7), QStringList({"p7", "p8", "p9"}));
}

void TestLibraryWidget::openAndBack()
{
    QDir().mkpath(folder());
    for (int i = 0; i < 10; ++i)
        makePicture(QString("p%1.png").arg(i), 100 * i, QColor::fromHsv(i * 30, 255, 255));
    LuLibraryWidget page;
    page.resize(1280, 720);
    page.show();
    page.gallery->setPage(1);

    QTest::mouseClick(page.gallery->items.at(9)->image, Qt::LeftButton);
    QPointer<LuDisplayWidget> opened = page.picturePage;
    QVERIFY(opened);
    QTRY_VERIFY(!opened->imageView->isReading());
    QVERIFY(!opened->live);
    QVERIFY(page.isAncestorOf(opened));
    QCOMPARE(opened->titleLabel->text(), QString("p9"));
    QCOMPARE(opened->filePath, pathOf("p9.png"));
    QCOMPARE(page.stack->currentWidget(), opened.data());
    QVERIFY(page.rightButton->isVisible());
    QVERIFY(opened->measureBar->buttons.value(BarLine)->isEnabled());
    QVERIFY(opened->measureBar->buttons.value(BarPrint)->isEnabled());

    QTest::mouseClick(page.rightButton, Qt::LeftButton);
    QVERIFY(!opened);
    QVERIFY(!page.picturePage);
    QCOMPARE(page.stack->count(), 1);
    QCOMPARE(page.stack->currentWidget(), page.gallery);
    QCOMPARE(page.gallery->pages->currentIndex(), 1);
    QVERIFY(!page.rightButton->isVisible());

    // A second picture opens as well as the first did.
    QTest::mouseClick(page.gallery->items.at(0)->image, Qt::LeftButton);
    QVERIFY(page.picturePage);
    QCOMPARE(page.picturePage->filePath, pathOf("p0.png"));
}

void TestLibraryWidget::pictureSavedOverShowsAfterBack_data()
{
    QTest::addColumn<QString>("renamedTo");
    QTest::newRow("as listed") << QString();
    // The picture now lives under its new name; the old one names no file.
    QTest::newRow("renamed first") << "Bee";
}

// A still-mode save rewrites the file the gallery already showed; back in the gallery the child
// must see the picture as saved, in the entry and in the side list.
void TestLibraryWidget::pictureSavedOverShowsAfterBack()
{
    QFETCH(QString, renamedTo);
    QDir().mkpath(folder());
    makePicture("first.png", 100, Qt::red);
    makePicture("second.png", 200, Qt::green);
    LuLibraryWidget page;
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    LuThumbImage *cell = page.gallery->items.at(0)->image;
    QTRY_COMPARE(cell->grab().toImage().pixelColor(cell->rect().center()), QColor(Qt::red));
    QString saved = pathOf("first.png");
    if (!renamedTo.isEmpty()) {
        typeName(page.gallery->items.at(0), renamedTo);
        saved = pathOf(renamedTo + ".png");
        QVERIFY(QFile::exists(saved));
    }

    QTest::mouseClick(cell, Qt::LeftButton);
    QVERIFY(page.picturePage);
    QCOMPARE(page.picturePage->filePath, saved);
    QImage blue(40, 30, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(saved, "PNG"));
    QTest::mouseClick(page.rightButton, Qt::LeftButton);

    QTRY_COMPARE(cell->grab().toImage().pixelColor(cell->rect().center()), QColor(Qt::blue));
    auto *small = qobject_cast<LuThumbImage *>(page.gallery->sideList->widgetAt(0));
    QVERIFY(small);
    QTRY_COMPARE(small->grab().toImage().pixelColor(small->rect().center()), QColor(Qt::blue));
    // The other entry is left as it was.
    LuThumbImage *other = page.gallery->items.at(1)->image;
    QTRY_COMPARE(other->grab().toImage().pixelColor(other->rect().center()), QColor(Qt::green));
}

void TestLibraryWidget::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fileAfter");
    QTest::addColumn<QString>("nameAfter");
    QTest::addColumn<bool>("removeFirst");
    QTest::addColumn<QString>("danglingLink");

    QTest::newRow("keeps the suffix") << "root"
                                      << "root.old.png"
                                      << "root" << false << QString();
    QTest::newRow("blanks") << "my bee"
                            << "my bee.old.png"
                            << "my bee" << false << QString();
    QTest::newRow("another picture's name") << "other"
                                            << "leaf.old.png"
                                            << "leaf" << false << QString();
    QTest::newRow("leaves the folder") << "../root"
                                       << "leaf.old.png"
                                       << "leaf" << false << QString();
    QTest::newRow("into a sub-folder") << "sub/root"
                                       << "leaf.old.png"
                                       << "leaf" << false << QString();
    QTest::newRow("hidden") << ".bee"
                            << "leaf.old.png"
                            << "leaf" << false << QString();
    QTest::newRow("empty") << ""
                           << "leaf.old.png"
                           << "leaf" << false << QString();
    QTest::newRow("file has gone") << "root"
                                   << ""
                                   << "leaf" << true << QString();
    // A link that points nowhere is no file to the toolkit, yet the name is taken: moving the
    // picture there would put it wherever the link points, out of the library.
    QTest::newRow("a link pointing nowhere") << "root"
                                             << "leaf.old.png"
                                             << "leaf" << false << "root.old.png";
    QTest::newRow("a byte order mark first")
        << QChar(0xfeff) + QStringLiteral("bee") << QChar(0xfeff) + QStringLiteral("bee.old.png")
        << QChar(0xfeff) + QStringLiteral("bee") << false << QString();
    // Written to the disk as other characters than those typed: the entry would name no file.
    QTest::newRow("a lone surrogate") << QStringLiteral("be") + QChar(0xd800) << "leaf.old.png"
                                      << "leaf" << false << QString();
}

void TestLibraryWidget::rename()
{
    QFETCH(QString, typed);
    QFETCH(QString, fileAfter);
    QFETCH(QString, nameAfter);
    QFETCH(bool, removeFirst);
    QFETCH(QString, danglingLink);

    QDir().mkpath(folder());
    QDir().mkpath(pathOf("sub"));
    if (!danglingLink.isEmpty())
        QVERIFY(QFile::link(pathOf("sub/nothing.png"), pathOf(danglingLink)));
    makePicture("leaf.old.png", 0, Qt::green);
    makePicture("other.old.png", 60, Qt::red);
    const QByteArray leafBytes = [] {
        QFile file(pathOf("leaf.old.png"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    LuLibraryWidget page;
    QCOMPARE(names(page.entries), QStringList({"leaf", "other"}));
    if (removeFirst)
        QVERIFY(QFile::remove(pathOf("leaf.old.png")));

    typeName(page.gallery->items.at(0), typed);

    QCOMPARE(page.entries.at(0).second, nameAfter);
    QCOMPARE(page.gallery->items.at(0)->label->label->text(), nameAfter);
    if (!removeFirst) {
        // The entry names the file that holds its picture, and no other picture was touched.
        QCOMPARE(page.entries.at(0).first, pathOf(fileAfter));
        QFile file(pathOf(fileAfter));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), leafBytes);
        QCOMPARE(QImage(pathOf("other.old.png")).pixelColor(0, 0), QColor(Qt::red));
        const QStringList left = QDir(folder()).entryList(QDir::Files);
        QCOMPARE(left.size(), 2);
        QVERIFY(QDir(pathOf("sub")).entryList(QDir::Files).isEmpty());
    } else {
        QCOMPARE(page.entries.at(0).first, pathOf("leaf.old.png"));
    }
    QCOMPARE(page.entries.at(1), LuPictureEntry(pathOf("other.old.png"), "other"));

    // The editor closed with the name that is shown; leaving it reports nothing more.
    QSignalSpy renamed(page.gallery, &LuThumbWidget::thumbRenamed);
    page.gallery->items.at(0)->label->lineEdit->clearFocus();
    page.gallery->items.at(0)->label->setEditing(false);
    QCOMPARE(renamed.count(), 0);
}

void TestLibraryWidget::removeDeletesItsOwnFile()
{
    QDir().mkpath(folder());
    makePicture("one.png", 0);
    makePicture("two.png", 60);
    makePicture("three.png", 120);
    LuLibraryWidget page;
    QCOMPARE(names(page.entries), QStringList({"one", "two", "three"}));

    // Another program saves a picture under the name as soon as it is free: that one is not the
    // entry's to delete.
    const auto removeFile = page.gallery->canRemove;
    bool gone = false;
    page.gallery->canRemove = [&](int index) {
        const bool removed = removeFile(index);
        gone = !QFile::exists(pathOf("one.png"));
        if (removed)
            makePicture("one.png", 0, Qt::magenta);
        return removed;
    };
    clickRemove(page.gallery->items.at(0));
    QVERIFY(gone);
    QCOMPARE(QImage(pathOf("one.png")).pixelColor(0, 0), QColor(Qt::magenta));
    QVERIFY(QFile::exists(pathOf("two.png")));
    QCOMPARE(names(page.entries), QStringList({"two", "three"}));
    QCOMPARE(labels(page.gallery), names(page.entries));

    QTest::mouseClick(page.gallery->items.at(1)->image, Qt::LeftButton);
    QVERIFY(page.picturePage);
    QCOMPARE(page.picturePage->filePath, pathOf("three.png"));
    QCOMPARE(page.picturePage->titleLabel->text(), QString("three"));
}

void TestLibraryWidget::namesTextCannotHoldAreLeftOut_data()
{
    QTest::addColumn<QList<QByteArray>>("files");
    QTest::addColumn<QStringList>("listed");

    const QString replacement(QChar(0xfffd));
    // Both names read as the same text; only the second one is that text's own.
    QTest::newRow("twin of a replacement character")
        << QList<QByteArray>{"x\xff.png", "x\xef\xbf\xbd.png"} << QStringList{"x" + replacement};
    QTest::newRow("twin, the other way round")
        << QList<QByteArray>{"x\xef\xbf\xbd.png", "x\xff.png"} << QStringList{"x" + replacement};
    QTest::newRow("alone") << QList<QByteArray>{"y\xff.png", "ok.png"} << QStringList{"ok"};
    QTest::newRow("Latin-1") << QList<QByteArray>{"caf\xe9.png", "caf\xc3\xa9.png"}
                             << QStringList{QString::fromUtf8("caf\xc3\xa9")};
    QTest::newRow("overlong slash") << QList<QByteArray>{"a\xc0\xaf.png"} << QStringList{};
    QTest::newRow("encoded surrogate") << QList<QByteArray>{"s\xed\xa0\x80.png"} << QStringList{};
    // Names that are text as they stand are listed, each as its own, however alike they look.
    QTest::newRow("composed and decomposed")
        << QList<QByteArray>{"caf\xc3\xa9.png", "cafe\xcc\x81.png"}
        << QStringList{QString::fromUtf8("cafe\xcc\x81"), QString::fromUtf8("caf\xc3\xa9")};
    QTest::newRow("letter case") << QList<QByteArray>{"leaf.png", "Leaf.png", "LEAF.PNG"}
                                 << QStringList{"LEAF", "Leaf", "leaf"};
    QTest::newRow("byte order mark first")
        << QList<QByteArray>{"\xef\xbb\xbfleaf.png", "leaf.png"}
        << QStringList{"leaf", QChar(0xfeff) + QStringLiteral("leaf")};
    QTest::newRow("line break, backslash, dash")
        << QList<QByteArray>{"a\nb.png", "c\\d.png", "-e.png"} << QStringList{"-e", "a\nb", "c\\d"};
    QTest::newRow("longest name") << QList<QByteArray>{QByteArray(251, 'n') + ".png"}
                                  << QStringList{QString(251, QLatin1Char('n'))};
}

// A name whose bytes do not come back from the text that names it would be shown, opened and
// removed as another name. Such files are not listed at all: every cell acts on its own file,
// and a file no cell names is left as it is.
void TestLibraryWidget::namesTextCannotHoldAreLeftOut()
{
    QFETCH(QList<QByteArray>, files);
    QFETCH(QStringList, listed);

    QDir().mkpath(folder());
    const QByteArray base = QFile::encodeName(folder()) + '/';
    // The toolkit's removal of the folder between tests does not see such names either.
    const auto removeFiles = qScopeGuard([&] {
        for (const QByteArray &name : qAsConst(files))
            ::unlink((base + name).constData());
    });
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    QByteArray png[4];
    for (int i = 0; i < files.size(); ++i) {
        QBuffer buffer(&png[i]);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colours[i]);
        QVERIFY(image.save(&buffer, "PNG"));
        const int fd = ::open((base + files.at(i)).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, png[i].constData(), size_t(png[i].size())), ssize_t(png[i].size()));
        // All of one age, so that they are listed by name.
        const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        QCOMPARE(::futimens(fd, times), 0);
        ::close(fd);
    }
    // What the folder holds, by the bytes of the names.
    const auto onDisk = [&] {
        QList<QByteArray> names;
        for (const QByteArray &name : files) {
            if (::access((base + name).constData(), F_OK) == 0)
                names << name;
        }
        return names;
    };

    LuLibraryWidget page;
    showPage(page);
    QCOMPARE(names(page.entries), listed);
    QCOMPARE(labels(page.gallery), listed);
    // Each cell shows the picture of the file it names.
    for (int i = 0; i < page.entries.size(); ++i) {
        const int file =
            files.indexOf(QFile::encodeName(page.entries.at(i).first).mid(base.size()));
        QVERIFY(file >= 0);
        LuThumbImage *cell = page.gallery->items.at(i)->image;
        QTRY_COMPARE(cell->grab().toImage().pixelColor(cell->rect().center()), colours[file]);
    }

    // Removing every cell removes exactly the files they name.
    QList<QByteArray> left = files;
    while (!page.entries.isEmpty()) {
        left.removeOne(QFile::encodeName(page.entries.first().first).mid(base.size()));
        clickRemove(page.gallery->items.at(0));
        QCOMPARE(onDisk(), left);
        QVERIFY(!page.findChild<QMessageBox *>());
    }
    QCOMPARE(left.size(), files.size() - listed.size());
    // Untouched.
    for (const QByteArray &name : qAsConst(left)) {
        const QByteArray &expected = png[files.indexOf(name)];
        QByteArray bytes(expected.size() + 1, '\0');
        const int fd = ::open((base + name).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        bytes.resize(int(::read(fd, bytes.data(), size_t(bytes.size()))));
        ::close(fd);
        QCOMPARE(bytes, expected);
    }
}

void TestLibraryWidget::nameBeingTypedGoesToItsOwnPicture_data()
{
    QTest::addColumn<bool>("removeFirst");
    QTest::newRow("another picture removed") << true;
    QTest::newRow("the picture opened") << false;
}

// The child types a new name under a picture and, without pressing Return, clicks a picture or
// the remove button of another one. Neither takes the focus, so the name is still being typed
// when the click is acted on.
void TestLibraryWidget::nameBeingTypedGoesToItsOwnPicture()
{
    QFETCH(bool, removeFirst);
    QDir().mkpath(folder());
    makePicture("a.png", 0, Qt::red);
    makePicture("b.png", 60, Qt::green);
    makePicture("c.png", 120, Qt::blue);
    LuLibraryWidget page;
    page.resize(1600, 900);
    page.show();
    QApplication::setActiveWindow(&page);
    QVERIFY(QTest::qWaitForWindowActive(&page));

    LuThumbLabel *label = page.gallery->items.at(2)->label;
    QTest::mouseDClick(label, Qt::LeftButton);
    QTRY_VERIFY(label->lineEdit->hasFocus());
    label->lineEdit->selectAll();
    QTest::keyClicks(label->lineEdit, QStringLiteral("Bee"));

    if (removeFirst) {
        clickRemove(page.gallery->items.at(0));
        QVERIFY(!QFile::exists(pathOf("a.png")));
        QCOMPARE(QImage(pathOf("b.png")).pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(QImage(pathOf("Bee.png")).pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(page.entries,
                 QList<LuPictureEntry>({{pathOf("b.png"), "b"}, {pathOf("Bee.png"), "Bee"}}));
        QCOMPARE(labels(page.gallery), QStringList({"b", "Bee"}));
    } else {
        QTest::mouseClick(page.gallery->items.at(2)->image, Qt::LeftButton);
        QVERIFY(page.picturePage);
        // The page saves back to the file it opened: it must be the picture's file as renamed.
        QCOMPARE(page.picturePage->filePath, pathOf("Bee.png"));
        QCOMPARE(page.picturePage->titleLabel->text(), QString("Bee"));
        QCOMPARE(QImage(pathOf("Bee.png")).pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(QDir(folder()).entryList(QDir::Files, QDir::Name),
                 QStringList({"Bee.png", "a.png", "b.png"}));
    }
}

// "BACK" sits over the right-hand entries of the gallery, and a child double-clicks it: the gallery
// comes back with a remove button under the pointer before the second click arrives.
void TestLibraryWidget::doubleClickOnBackRemovesNothing()
{
    makeLibrary(8);
    LuLibraryWidget page;
    showPage(page);
    QWindow *window = page.windowHandle();
    QSignalSpy removed(page.gallery, &LuThumbWidget::thumbRemoved);
    settle(page);

    LuThumbImage *last = page.gallery->items.at(7)->image;
    const QPoint onButton =
        last->mapTo(&page, QPoint(last->width() - WRT(8) - WRT(18), WRT(8) + WRT(18)));
    const QPoint global = page.mapToGlobal(onButton);
    QTest::mouseClick(page.gallery->items.at(0)->image, Qt::LeftButton);
    QVERIFY(page.picturePage);

    // The first click went to "BACK" where the pointer stands; the second lands on the gallery.
    QCursor::setPos(global);
    QCoreApplication::processEvents();
    page.onRightBtnClicked();
    QTRY_VERIFY(last->removeButton->isVisible());
    QVERIFY(last->removeButton->geometry().contains(last->mapFrom(&page, onButton)));
    qt_handleMouseEvent(window, onButton, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, 1000000);
    qt_handleMouseEvent(window, onButton, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, 1000001);
    QCoreApplication::processEvents();
    QCOMPARE(removed.count(), 0);
    QVERIFY(QFile::exists(pathOf("p7.png")));
    QCOMPARE(page.entries.size(), 8);

    // A pointer that comes onto the button afresh removes the picture as ever.
    QCursor::setPos(page.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::processEvents();
    QCursor::setPos(global);
    QTRY_VERIFY(last->removeButton->isVisible());
    qt_handleMouseEvent(window, onButton, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, 2000000);
    qt_handleMouseEvent(window, onButton, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, 2000001);
    QCOMPARE(removed.count(), 1);
    QVERIFY(!QFile::exists(pathOf("p7.png")));
}

// The second click of a double-click on "BACK" falls on the picture of an entry that came back
// under the pointer: it opens nothing. A pointer that moves there afterwards opens it as ever.
void TestLibraryWidget::doubleClickOnBackOpensNothing()
{
    makeLibrary(8);
    LuLibraryWidget page;
    showPage(page);
    QWindow *window = page.windowHandle();
    QSignalSpy clicked(page.gallery, &LuThumbWidget::thumbClicked);
    QSignalSpy removed(page.gallery, &LuThumbWidget::thumbRemoved);
    settle(page);
    QTest::mouseClick(page.gallery->items.at(0)->image, Qt::LeftButton);
    QVERIFY(page.picturePage);
    clicked.clear();

    // A place on "BACK" that the picture of an entry covers once the gallery is back, away from
    // its remove button.
    const QRect back(page.rightButton->mapTo(&page, QPoint(0, 0)), page.rightButton->size());
    QPoint spot;
    int entry = -1;
    for (int y = back.top() + 2; y < back.bottom() - 2 && entry < 0; y += 2) {
        for (int x = back.left() + 2; x < back.right() - 2 && entry < 0; x += 2) {
            for (int i = 0; i < page.gallery->items.size(); ++i) {
                LuThumbImage *cell = page.gallery->items.at(i)->image;
                const QPoint local = cell->mapFrom(&page, QPoint(x, y));
                const QRect button(cell->width() - WRT(8) - WRT(36) - 4, 0, WRT(8) + WRT(36) + 4,
                                   WRT(8) + WRT(36) + 4);
                if (cell->rect().adjusted(2, 2, -2, -2).contains(local) &&
                    !button.contains(local)) {
                    spot = QPoint(x, y);
                    entry = i;
                    break;
                }
            }
        }
    }
    QVERIFY2(entry >= 0, "BACK covers no picture of the gallery");
    QWidget *top = page.childAt(spot);
    QVERIFY(top == page.rightButton || page.rightButton->isAncestorOf(top));

    QTest::mouseMove(&page, spot);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, spot);
    QCoreApplication::processEvents();
    QCOMPARE(page.stack->currentWidget(), page.gallery);
    QVERIFY(!page.picturePage);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(page.entries.size(), 8);

    QTest::mouseMove(&page, spot + QPoint(1, 1));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, spot + QPoint(1, 1));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), entry);
    QVERIFY(page.picturePage);
    QCOMPARE(page.picturePage->filePath, page.entries.at(entry).first);
}

// Nine pictures: the second page holds one. A double-click on its remove button empties that page,
// and the first page comes in under the pointer before the second click.
void TestLibraryWidget::doubleClickOnTheLastPageDeletesOnePicture()
{
    makeLibrary(9);
    LuLibraryWidget page;
    showPage(page);
    QSignalSpy removed(page.gallery, &LuThumbWidget::thumbRemoved);
    QTest::mouseClick(page.gallery->rightButton, Qt::LeftButton);
    QCOMPARE(page.gallery->pages->currentIndex(), 1);

    LuThumbImage *only = page.gallery->items.at(8)->image;
    const QPoint spot =
        only->mapTo(&page, QPoint(only->width() - WRT(8) - WRT(18), WRT(8) + WRT(18)));
    QTest::mouseMove(&page, QPoint(5, 5));
    QTest::mouseMove(&page, spot);
    QTRY_VERIFY(only->removeButton->isVisible());
    QTest::mouseDClick(page.windowHandle(), Qt::LeftButton, Qt::NoModifier, spot);
    QCoreApplication::processEvents();

    QCOMPARE(removed.count(), 1);
    QVERIFY(!QFile::exists(pathOf("p8.png")));
    for (int i = 0; i < 8; ++i)
        QVERIFY2(QFile::exists(pathOf(QString("p%1.png").arg(i))), qPrintable(QString::number(i)));
    QCOMPARE(names(page.entries), QStringList({"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
    QCOMPARE(labels(page.gallery), names(page.entries));
    QCOMPARE(page.gallery->pages->currentIndex(), 0);
    QVERIFY(!page.picturePage);
}

void TestLibraryWidget::pictureThatCannotBeDeletedStays_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    // What a child meets: a library folder without write permission. The superuser deletes
    // there all the same, so for the superuser the folder is made immutable as well, which stops
    // anyone from deleting in it.
    QTest::newRow("read-only folder") << true;
    // The same failure for anyone: a folder full of files stands where the picture was.
    QTest::newRow("folder in place of the picture") << false;
}

void TestLibraryWidget::pictureThatCannotBeDeletedStays()
{
    QFETCH(bool, readOnlyFolder);

    // Sets or clears the folder's immutable attribute; false, with errno set, where the file
    // system or the process's capabilities do not allow it.
    const auto setImmutable = [](const QString &path, bool on) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int error = errno;
        ::close(fd);
        errno = error;
        return done;
    };

    QDir().mkpath(folder());
    makePicture("one.png", 0);
    makePicture("two.png", 60);
    LuLibraryWidget page;
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy removed(page.gallery, &LuThumbWidget::thumbRemoved);

    const QFile::Permissions permissions = QFile::permissions(folder());
    const bool immutable = readOnlyFolder && geteuid() == 0;
    // The folder is writable again as soon as the click is done, and however the test ends: an
    // immutable folder would outlast the test's scratch folder.
    const auto restore = [&] {
        // An immutable folder's permissions cannot be changed either.
        if (immutable)
            setImmutable(folder(), false);
        QFile::setPermissions(folder(), permissions);
    };
    const auto restoreOnFailure = qScopeGuard(restore);
    if (readOnlyFolder) {
        QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
        if (immutable && !setImmutable(folder(), true))
            QSKIP(qPrintable(QString("the superuser deletes in a read-only folder, and the folder "
                                     "cannot be made immutable here: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    } else {
        QVERIFY(QFile::remove(pathOf("one.png")));
        QVERIFY(QDir().mkpath(pathOf("one.png")));
        makePicture("one.png/inside.png", 0);
    }
    clickRemove(page.gallery->items.at(0));
    restore();

    QVERIFY(QFileInfo::exists(pathOf("one.png")));
    QCOMPARE(removed.count(), 0);
    QCOMPARE(names(page.entries), QStringList({"one", "two"}));
    QCOMPARE(labels(page.gallery), names(page.entries));
    QCOMPARE(page.gallery->count, 2);
    QVERIFY(page.gallery->items.at(0)->isVisible());
    QCOMPARE(page.gallery->sideList->rowCount(), 2);
    auto *box = page.findChild<QMessageBox *>();
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->text(), LuStringTable::instance().text("id_remove_failed"));
    QVERIFY(!box->text().isEmpty());
    box->accept();

    // The entries still act on their own files.
    clickRemove(page.gallery->items.at(1));
    QCOMPARE(removed.count(), 1);
    QVERIFY(!QFile::exists(pathOf("two.png")));
    QCOMPARE(names(page.entries), QStringList({"one"}));
}

void TestLibraryWidget::hugePictureLeavesAnEmptyCell()
{
    QDir().mkpath(folder());
    makePicture("small.png", 0, Qt::red);
    QVERIFY(writeGiantPng(pathOf("bomb.png")));
    QVERIFY(QFileInfo(pathOf("bomb.png")).size() < 200 * 1024);
    QFile file(pathOf("bomb.png"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                             QFileDevice::FileModificationTime));
    file.close();

    resetPeak();
    const qint64 before = peakKiB();
    LuLibraryWidget page;
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(names(page.entries), QStringList({"small", "bomb"}));
    LuThumbImage *small = page.gallery->items.at(0)->image;
    LuThumbImage *bombCell = page.gallery->items.at(1)->image;
    QTRY_VERIFY(!small->image.isNull());
    page.grab();
    // Every read asked for has been made and answered.
    QVERIFY(LuThumbLoader::instance()->waitForIdle());
    QCoreApplication::processEvents();
    QVERIFY(bombCell->image.isNull());
    QVERIFY(qobject_cast<LuThumbImage *>(page.gallery->sideList->widgetAt(1))->image.isNull());
    const qint64 grown = peakKiB() - before;
    QVERIFY2(grown < 300 * 1024, qPrintable(QString("peak grew by %1 kB").arg(grown)));

    // The cell still works as any unreadable picture's does.
    QSignalSpy clicked(page.gallery, &LuThumbWidget::thumbClicked);
    QTest::mousePress(bombCell, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 1);
}

void TestLibraryWidget::backWhileThePictureRunsADialog()
{
    QDir().mkpath(folder());
    makePicture("p.png", 0);
    LuLibraryWidget page;
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTest::mouseClick(page.gallery->items.at(0)->image, Qt::LeftButton);
    QPointer<LuDisplayWidget> opened = page.picturePage;
    QVERIFY(opened);
    QTRY_VERIFY(!opened->imageView->isReading());

    // A click on "BACK" queued before the print preview opened reaches the page inside the
    // dialog's own loop, with the picture page's print code below it on the call stack.
    bool dialogEnded = false;
    opened->runPrintPreview = [&](QWidget *dialog) {
        QTimer::singleShot(0, &page, [&page] { page.onRightBtnClicked(); });
        QDialog inner(dialog);
        inner.exec();
        dialogEnded = true;
        // Still alive here: the code of the page goes on after its dialog.
        QVERIFY(opened);
    };
    opened->print();
    QVERIFY(dialogEnded);
    QVERIFY(!page.picturePage);
    QCOMPARE(page.stack->currentWidget(), page.gallery);
    QVERIFY(!page.rightButton->isVisible());
    QTRY_VERIFY(!opened);
}

void TestLibraryWidget::titleIsPlainText()
{
    QDir().mkpath(folder());
    const QString name = QStringLiteral("<font color=red size=7>BIG");
    makePicture(name + ".png", 0, Qt::white);
    LuLibraryWidget page;
    page.resize(1280, 720);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(names(page.entries), QStringList({name}));
    QCOMPARE(labels(page.gallery), QStringList({name}));
    QTest::mouseClick(page.gallery->items.at(0)->image, Qt::LeftButton);
    QLabel *title = page.picturePage->titleLabel;
    QCOMPARE(title->text(), name);
    const QImage shot = title->grab().toImage();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            QVERIFY2(!(c.red() > 150 && c.green() < 80 && c.blue() < 80), "red title");
        }
    }
}

// The gallery takes any name the file system takes, the longest too; the picture must stay one
// the child can draw on and save.
void TestLibraryWidget::pictureRenamedToTheLongestNameSaves()
{
    QDir().mkpath(folder());
    makePicture("leaf.png", 0, Qt::white);
    LuLibraryWidget page;
    page.resize(1280, 720);
    page.show();
    const QString name(251, QLatin1Char('b'));
    typeName(page.gallery->items.at(0), name);
    const QString path = pathOf(name + ".png");
    QCOMPARE(QFile::encodeName(QFileInfo(path).fileName()).size(), 255);
    QVERIFY(QFile::exists(path));

    QTest::mouseClick(page.gallery->items.at(0)->image, Qt::LeftButton);
    LuDisplayWidget *opened = page.picturePage;
    QVERIFY(opened);
    QTRY_VERIFY(!opened->imageView->isReading());
    QCOMPARE(opened->filePath, path);
    int failures = 0;
    opened->reportSaveFailure = [&](const QString &) { ++failures; };
    QTest::mouseClick(opened->measureBar->buttons.value(BarLine), Qt::LeftButton);
    QVERIFY(opened->saveButton->isVisible());
    QTest::mouseClick(opened->saveButton, Qt::LeftButton);

    QCOMPARE(failures, 0);
    QVERIFY(!opened->saveButton->isVisible());
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32),
             opened->imageView->image.convertToFormat(QImage::Format_RGB32));
    QImage white(40, 30, QImage::Format_RGB32);
    white.fill(Qt::white);
    QVERIFY(QImage(path).convertToFormat(QImage::Format_RGB32) != white);
    QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{name + ".png"});
}

// The library's pictures take as long as the disk takes; meanwhile a picture opens and BACK
// returns, a removal deletes the file of the entry clicked and a rename renames its own file, and
// every entry shows its own picture once it has come.
void TestLibraryWidget::libraryAnswersWhileItFills()
{
    QDir().mkpath(folder());
    for (int i = 0; i < 10; ++i)
        makePicture(QString("p%1.png").arg(i), 100 * i, QColor::fromHsv(i * 36, 255, 255));
    HeldReads reads;
    LuLibraryWidget page;
    showPage(page);
    QTRY_VERIFY(!reads.startedReads().isEmpty());
    QVERIFY(page.gallery->items.at(0)->image->image.isNull());

    QTest::mouseClick(page.gallery->items.at(1)->image, Qt::LeftButton);
    QVERIFY(page.picturePage);
    QCOMPARE(page.picturePage->filePath, pathOf("p1.png"));
    QTest::mouseClick(page.rightButton, Qt::LeftButton);
    QVERIFY(!page.picturePage);
    QCOMPARE(page.stack->currentWidget(), page.gallery);

    clickRemove(page.gallery->items.at(2));
    QVERIFY(!QFile::exists(pathOf("p2.png")));
    typeName(page.gallery->items.at(0), "Bee");
    QVERIFY(QFile::exists(pathOf("Bee.png")));
    const QStringList expected{"Bee", "p1", "p3", "p4", "p5", "p6", "p7", "p8", "p9"};
    QCOMPARE(names(page.entries), expected);
    QCOMPARE(labels(page.gallery), expected);
    for (int i : {0, 1, 3, 4, 5, 6, 7, 8, 9})
        QVERIFY(QFile::exists(i == 0 ? pathOf("Bee.png") : pathOf(QString("p%1.png").arg(i))));

    reads.release();
    for (int i = 0; i < 8; ++i) {
        LuThumbImage *cell = page.gallery->items.at(i)->image;
        const QColor own = QImage(page.entries.at(i).first).pixelColor(0, 0);
        QTRY_VERIFY2(!cell->image.isNull() && cell->image.pixelColor(20, 15) == own,
                     qPrintable(page.entries.at(i).second));
    }
    QCOMPARE(reads.readsOnMainThread(), 0);
}

QTEST_MAIN(TestLibraryWidget)
#include "tst_librarywidget.moc"
