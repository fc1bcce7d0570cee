#include "displaypagetest.h"
#include "lulibrarywidget.h"
#include "lupicturefolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Sets the modification time of whatever stands at `path`, a link itself rather than where it
// points.
bool setAge(const QString &path, int seconds)
{
    const timespec when{time(nullptr) - seconds, 0};
    const timespec times[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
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
    void largeLibraryInOrder();
    void staleTemporariesGo_data();
    void staleTemporariesGo();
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
    QVERIFY(QFile::link(libraryPath() + QStringLiteral("/gone.png"),
                        libraryPath() + QStringLiteral("/dangling.png")));
    QCOMPARE(
        ::mkfifo(QFile::encodeName(libraryPath() + QStringLiteral("/pipe.png")).constData(), 0600),
        0);
    // A name that no text names: a cell for it would act on another file, or on none.
    const QByteArray unnamed = QFile::encodeName(libraryPath()) + "/x\xff.png";
    const int fd = ::open(unnamed.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const auto removeUnnamed = qScopeGuard([&] { ::unlink(unnamed.constData()); });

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

// A library large enough to be looked at on several threads lists as a small one does: every
// picture once, newest first, equal times by name, nothing else.
void TestPictureListing::largeLibraryInOrder()
{
    QVERIFY(QDir().mkpath(libraryPath()));
    const QDateTime base(QDate(2022, 3, 1), QTime(12, 0), Qt::UTC);
    QStringList expected;
    for (int i = 0; i < 1500; ++i) {
        // Every third picture shares its time with the one before it; the order of the names is
        // not that of the times.
        const int step = i - i / 3;
        const QString name = QStringLiteral("p%1.png").arg((i * 7919) % 1500, 4, 10, QChar('0'));
        QFile file(libraryPath() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(base.addSecs(-60 * step), QFileDevice::FileModificationTime));
        expected << name;
        if (i % 100 == 0) {
            QFile other(libraryPath() + QStringLiteral("/note%1.txt").arg(i));
            QVERIFY(other.open(QIODevice::WriteOnly));
        }
    }
    // Names of equal times by name.
    for (int i = 0; i + 1 < expected.size(); ++i) {
        if (i % 3 == 2 && expected.at(i) > expected.at(i + 1))
            expected.swapItemsAt(i, i + 1);
    }

    const QFileInfoList listed = LuPictureFolders::libraryPictures(libraryPath());
    QStringList names;
    for (const QFileInfo &file : listed)
        names << file.fileName();
    QCOMPARE(names, expected);
    QCOMPARE(listed.first().filePath(), libraryPath() + QLatin1Char('/') + expected.first());
}

void TestPictureListing::staleTemporariesGo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("age");
    QTest::addColumn<bool>("goes");

    const int old = 2 * 3600;
    const QString prefix = QStringLiteral(".veltrano-save-");
    // What a save killed between naming its temporary and renaming it leaves.
    QTest::newRow("left by a save") << prefix + "1f2e3d4c5b6a7980"
                                    << "picture" << old << true;
    QTest::newRow("largest number") << prefix + "ffffffffffffffff"
                                    << "picture" << old << true;
    QTest::newRow("small number") << prefix + "00000000000000a3"
                                  << "picture" << old << true;
    QTest::newRow("JPEG") << prefix + "0123456789abcdef"
                          << "jpeg" << old << true;
    // A save running now, here or in another instance of the program.
    QTest::newRow("save in progress") << prefix + "1f2e3d4c5b6a7980"
                                      << "picture" << 60 << false;
    // The user's own pictures and files, however alike.
    for (const char *own : {".save-holiday", ".save-abc123", ".save-notes", ".save-1x2kq9c0d7ab",
                            ".save-k3", ".veltrano-save-holiday", ".veltrano-save-abc123"})
        QTest::newRow(own) << QString(own) << "picture" << old << false;
    QTest::newRow("notes") << prefix + "1f2e3d4c5b6a7980"
                           << "text" << old << false;
    QTest::newRow("capitals") << prefix + "1F2E3D4C5B6A7980"
                              << "picture" << old << false;
    QTest::newRow("a digit short") << prefix + "1f2e3d4c5b6a798"
                                   << "picture" << old << false;
    QTest::newRow("a digit more") << prefix + "1f2e3d4c5b6a79801"
                                  << "picture" << old << false;
    QTest::newRow("not hexadecimal") << prefix + "1f2e3d4c5b6a798g"
                                     << "picture" << old << false;
    QTest::newRow("suffix") << prefix + "1f2e3d4c5b6a7980.png"
                            << "picture" << old << false;
    QTest::newRow("no number") << prefix << "picture" << old << false;
    QTest::newRow("not hidden") << "veltrano-save-1f2e3d4c5b6a7980"
                                << "picture" << old << false;
    QTest::newRow("hidden picture") << ".1x2.png"
                                    << "picture" << old << false;
    QTest::newRow("empty") << prefix + "1f2e3d4c5b6a7980"
                           << "empty" << old << false;
    QTest::newRow("second name") << prefix + "1f2e3d4c5b6a7980"
                                 << "hardlink" << old << false;
    QTest::newRow("link") << prefix + "1f2e3d4c5b6a7980"
                          << "link" << old << false;
    QTest::newRow("folder") << prefix + "1f2e3d4c5b6a7980"
                            << "folder" << old << false;
    QTest::newRow("someone else's") << prefix + "1f2e3d4c5b6a7980"
                                    << "foreign" << old << false;
    QTest::newRow("special file") << prefix + "1f2e3d4c5b6a7980"
                                  << "fifo" << old << false;
}

// Listing the library removes what a save left behind, and nothing else: whatever a link there
// points to stays, and so does every picture.
void TestPictureListing::staleTemporariesGo()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, age);
    QFETCH(bool, goes);

    QVERIFY(QDir().mkpath(libraryPath()));
    const QString path = libraryPath() + QLatin1Char('/') + name;
    const QString outside = libraryPath() + QStringLiteral("/../outside.png");
    makePicture(QStringLiteral("kept.png"), QDateTime::currentDateTimeUtc().addDays(-1));
    QVERIFY(solidPicture(16, 12, Qt::red).save(outside, "PNG"));
    if (kind == "picture" || kind == "hardlink" || kind == "foreign") {
        QVERIFY(solidPicture(16, 12, Qt::green).save(path, "PNG"));
        // Only the superuser gives a file away.
        if (kind == "foreign" && ::chown(QFile::encodeName(path).constData(), 4321, 4321) != 0)
            QSKIP("files cannot be given to another user here");
        if (kind == "hardlink") {
            QFile::remove(outside);
            QCOMPARE(
                ::link(QFile::encodeName(path).constData(), QFile::encodeName(outside).constData()),
                0);
        }
    } else if (kind == "jpeg") {
        QVERIFY(solidPicture(16, 12, Qt::green).save(path, "JPG"));
    } else if (kind == "text" || kind == "empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == "text")
            file.write("shopping: microscope slides\n");
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "link") {
        QVERIFY(QFile::link(outside, path));
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    QVERIFY(setAge(path, age));

    LuLibraryWidget library;
    QCOMPARE(names(library.entries), QStringList{"kept"});
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !goes);
    QVERIFY(QFileInfo::exists(libraryPath() + QStringLiteral("/kept.png")));
    QCOMPARE(QImage(outside).pixelColor(0, 0), QColor(kind == "hardlink" ? Qt::green : Qt::red));
    QVERIFY(QFile::remove(outside));
}

QTEST_MAIN(TestPictureListing)
#include "tst_picturelisting.moc"
