#include "displaypagetest.h"
#include "lulibrarywidget.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <ctime>

namespace {

// A picture written at a moment given in universal time.
void makePicture(const QString &name, const QDateTime &modified)
{
    const QString path = libraryPath() + QLatin1Char('/') + name;
    QVERIFY(solidPicture(16, 12, Qt::darkBlue).save(path, "PNG"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

QStringList names(const QList<LuPictureEntry> &entries)
{
    QStringList list;
    for (const LuPictureEntry &entry : entries)
        list << entry.second;
    return list;
}

QStringList paths(const QList<LuPictureEntry> &entries)
{
    QStringList list;
    for (const LuPictureEntry &entry : entries)
        list << entry.first;
    return list;
}

} // namespace

class TestPictureListing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void comparePaletteListsAsTheLibrary();
};

void TestPictureListing::initTestCase()
{
    // A zone whose clocks go back: the hour after the change repeats the local times of the hour
    // before it, and only the moment itself tells which picture is the newer.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    loadTables();
}

void TestPictureListing::cleanup()
{
    QDir(libraryPath()).removeRecursively();
}

void TestPictureListing::comparePaletteListsAsTheLibrary()
{
    QVERIFY(QDir().mkpath(libraryPath()));
    // 01:00 universal time is when the clocks of the zone went from 03:00 back to 02:00.
    const QDateTime change(QDate(2021, 10, 31), QTime(1, 0), Qt::UTC);
    makePicture(QStringLiteral("before-change.png"), change.addSecs(-10 * 60)); // 02:50 local
    makePicture(QStringLiteral("after-change.JPG"), change.addSecs(20 * 60));   // 02:20 local
    makePicture(QStringLiteral("same-b.Png"), change.addSecs(-3600));
    makePicture(QStringLiteral("Same-c.jpeg"), change.addSecs(-3600));
    makePicture(QStringLiteral("same-a.TIFF"), change.addSecs(-3600));
    makePicture(QStringLiteral("oldest.bmp"), change.addDays(-30));
    makePicture(QStringLiteral(".hidden.png"), change.addDays(1));
    makePicture(QStringLiteral("notes.txt"), change.addDays(1));
    makePicture(QStringLiteral("drawing.gif"), change.addDays(1));
    QVERIFY(QDir().mkpath(libraryPath() + QStringLiteral("/folder.png")));
    QVERIFY(QFile::link(libraryPath() + QStringLiteral("/oldest.bmp"),
                        libraryPath() + QStringLiteral("/link.png")));

    LuLibraryWidget library;
    auto page = makePage(false);
    QTest::mouseClick(barButton(*page, BarCompare), Qt::LeftButton);
    QVERIFY(page->comparePalette);

    const QStringList expected{"after-change", "before-change", "Same-c",
                               "same-a",       "same-b",        "oldest"};
    QCOMPARE(names(library.entries), expected);
    QCOMPARE(names(page->libraryEntries), expected);
    QCOMPARE(paths(page->libraryEntries), paths(library.entries));
}

QTEST_MAIN(TestPictureListing)
#include "tst_picturelisting.moc"
