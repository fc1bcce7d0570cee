#include "lustringtable.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestStringTable : public QObject
{
    Q_OBJECT
private slots:
    void languageCodes_data();
    void languageCodes();
    void fillRule_data();
    void fillRule();
    void firstStringElementOnly();
    void missingKeyIsSharedEmptyString();
    void specialOrHugeFileReadsAsMissing_data();
    void specialOrHugeFileReadsAsMissing();

private:
    const QString m_folder = QStringLiteral(VELTRANO_TEST_DATA "/i18n");
};

void TestStringTable::languageCodes_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("code");

    QTest::newRow("Dutch") << QLocale(QLocale::Dutch, QLocale::Netherlands) << "du";
    QTest::newRow("Chinese Taiwan") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "hant";
    QTest::newRow("Chinese Hong Kong") << QLocale(QLocale::Chinese, QLocale::HongKong) << "hant";
    QTest::newRow("Chinese Macau") << QLocale(QLocale::Chinese, QLocale::Macau) << "hant";
    QTest::newRow("Chinese China") << QLocale(QLocale::Chinese, QLocale::China) << "hans";
    QTest::newRow("Chinese Singapore") << QLocale(QLocale::Chinese, QLocale::Singapore) << "hans";
    QTest::newRow("Portuguese Brazil") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "ptbr";
    QTest::newRow("Portuguese Portugal") << QLocale(QLocale::Portuguese, QLocale::Portugal) << "pt";
    QTest::newRow("Catalan") << QLocale(QLocale::Catalan) << "ca";
    QTest::newRow("French") << QLocale(QLocale::French) << "fr";
    QTest::newRow("German") << QLocale(QLocale::German) << "de";
    QTest::newRow("Indonesian") << QLocale(QLocale::Indonesian) << "id";
    QTest::newRow("Italian") << QLocale(QLocale::Italian) << "it";
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese) << "ja";
    QTest::newRow("Korean") << QLocale(QLocale::Korean) << "ko";
    QTest::newRow("Polish") << QLocale(QLocale::Polish) << "pl";
    QTest::newRow("Russian") << QLocale(QLocale::Russian) << "ru";
    QTest::newRow("Spanish") << QLocale(QLocale::Spanish) << "es";
    QTest::newRow("Thai") << QLocale(QLocale::Thai) << "th";
    QTest::newRow("Turkish") << QLocale(QLocale::Turkish) << "tr";
    QTest::newRow("Ukrainian") << QLocale(QLocale::Ukrainian) << "uk";
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "en";
    QTest::newRow("Swedish") << QLocale(QLocale::Swedish) << "en";
}

void TestStringTable::languageCodes()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, code);
    QCOMPARE(LuStringTable::languageCode(locale), code);
}

void TestStringTable::fillRule_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("dup");

    // English alone is read once with the last duplicate winning; as the filling file, the first
    // occurrence of a missing key wins and the locale's own texts are kept.
    QTest::newRow("English") << QLocale(QLocale::English) << "Start"
                             << "Ages 8 and up"
                             << "en last";
    QTest::newRow("Swedish reads English only") << QLocale(QLocale::Swedish) << "Start"
                                                << "Ages 8 and up"
                                                << "en last";
    QTest::newRow("German filled by English") << QLocale(QLocale::German) << "Los geht's"
                                              << "Ages 8 and up"
                                              << "en first";
    QTest::newRow("Dutch reads du.xml")
        << QLocale(QLocale::Dutch, QLocale::Netherlands) << "Beginnen"
        << "Ages 8 and up"
        << "en first";
    QTest::newRow("malformed French file contributes nothing")
        << QLocale(QLocale::French) << "Start"
        << "Ages 8 and up"
        << "en first";
    QTest::newRow("missing Italian file leaves English") << QLocale(QLocale::Italian) << "Start"
                                                         << "Ages 8 and up"
                                                         << "en first";
}

void TestStringTable::fillRule()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, start);
    QFETCH(QString, age);
    QFETCH(QString, dup);

    LuStringTable table;
    table.load(m_folder, locale);
    QCOMPARE(table.text("id_start"), start);
    QCOMPARE(table.text("id_age"), age);
    QCOMPARE(table.text("id_dup"), dup);
}

void TestStringTable::firstStringElementOnly()
{
    LuStringTable table;
    table.loadFile(m_folder + "/en.xml", false);
    QCOMPARE(table.text("id_start"), QString("Start"));
    // Only direct "str" children of the first "string" element count, with the exact tag name.
    QVERIFY(table.text("id_before").isEmpty());
    QVERIFY(table.text("id_second").isEmpty());
    QVERIFY(table.text("id_upper").isEmpty());
    QVERIFY(table.text("id_mixed").isEmpty());
    QVERIFY(table.text("id_nested").isEmpty());
    // Missing attributes read as empty strings.
    QCOMPARE(table.text(""), QString("no id"));
    QVERIFY(table.text("id_noval").isEmpty());
}

void TestStringTable::missingKeyIsSharedEmptyString()
{
    LuStringTable table;
    table.loadFile(m_folder + "/does-not-exist.xml", false);
    const QString &a = table.text("id_title");
    const QString &b = table.text("id_other");
    QVERIFY(a.isEmpty());
    QCOMPARE(&a, &b);
}

void TestStringTable::specialOrHugeFileReadsAsMissing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("start");

    QTest::newRow("FIFO") << "fifo"
                          << "Start";
    QTest::newRow("larger than any language file") << "over"
                                                   << "Start";
    QTest::newRow("at the size limit") << "limit"
                                       << "Inizio";
}

// A FIFO where a language file belongs would hold the program at start-up until another program
// wrote to it, and a file of a hundred megabytes would take gigabytes for good; either counts as
// missing, so English fills in.
void TestStringTable::specialOrHugeFileReadsAsMissing()
{
    QFETCH(QString, kind);
    QFETCH(QString, start);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(m_folder + "/en.xml", dir.filePath("en.xml")));
    const QString path = dir.filePath("it.xml");
    if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // A well-formed file, its document followed by blanks up to the size.
        QByteArray text = "<string><str id=\"id_start\" val=\"Inizio\"/></string>\n";
        const qint64 size = LuStringTable::maxFileBytes + (kind == "over" ? 1 : 0);
        text.append(QByteArray(int(size - text.size()), ' '));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), size);
    }

    LuStringTable table;
    table.load(dir.path(), QLocale(QLocale::Italian));
    QCOMPARE(table.text("id_start"), start);
}

QTEST_GUILESS_MAIN(TestStringTable)
#include "tst_stringtable.moc"
