#include "lustringtable.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The texts a language file `xml` in a folder of its own gives under `key`.
QString textOf(const QByteArray &xml, const char *key)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("en.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return QStringLiteral("(not written)");
    file.close();
    LuStringTable table;
    table.loadFile(path, false);
    return table.text(key);
}

} // namespace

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
    void textsAsWritten_data();
    void textsAsWritten();
    void depthEndsNothing_data();
    void depthEndsNothing();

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

void TestStringTable::textsAsWritten_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("text"); // of id_a; null when the file contributes nothing

    // What translators write, and language files have always been read with.
    QTest::newRow("line break in a text")
        << QByteArray("<string><str id='id_a' val='one\ntwo'/></string>") << "one\ntwo";
    QTest::newRow("tab and CR LF")
        << QByteArray("<string><str id='id_a' val='a\tb\r\nc'/></string>") << "a\tb\r\nc";
    QTest::newRow("character references")
        << QByteArray("<string><str id='id_a' val='&#10;&lt;&#x1F52C;&amp;'/></string>")
        << QString::fromUtf8("\n<\xf0\x9f\x94\xac&");
    QTest::newRow("entity of a web page")
        << QByteArray("<string><str id='id_a' val='x&nbsp;y'/>&copy;</string>") << "xy";
    QTest::newRow("declared entity")
        << QByteArray(
               "<!DOCTYPE s [<!ENTITY w 'Welt'>]><string><str id='id_a' val='&w;&x;'/></string>")
        << "Welt";
    QTest::newRow("an attribute twice")
        << QByteArray("<string><str id='id_b' val='1' id='id_a'/></string>") << "1";
    QTest::newRow("version 1.1")
        << QByteArray("<?xml version='1.1'?><string><str id='id_a' val='v'/></string>") << "v";
    QTest::newRow("Latin-1") << QByteArray(
                                    "<?xml version='1.0' encoding='ISO-8859-1'?><string><str "
                                    "id='id_a' val='caf\xe9\n'/></string>")
                             << QString::fromUtf8("caf\xc3\xa9\n");
    QTest::newRow("UTF-16") << QByteArray::fromRawData(
                                   reinterpret_cast<const char *>(
                                       u"\ufeff<string><str id='id_a' val='wide'/></string>"),
                                   45 * 2)
                            << "wide";
    QTest::newRow("markup in comments and CDATA")
        << QByteArray("<string><!-- <str id='id_a' val='no'/> &x; --><![CDATA[ &y; <str id='id_a' "
                      "val='no'/> ]]><str id='id_a' val='yes'/></string>")
        << "yes";
    QTest::newRow("control character")
        << QByteArray("<string><str id='id_a' val='a&#1;b'/></string>") << "ab";
    // Written into the file as they are: the earlier parser took them, and one of them must not
    // cost the file every other text.
    QTest::newRow("control characters as written") << QByteArray("<string><str id='id_a' val='a\x01"
                                                                 "b\x0b'/>\x1f</string>")
                                                   << "ab";
    QTest::newRow("a zero byte") << QByteArray("<string><str id='id_a' val='a\0b'/></string>", 44)
                                 << "ab";
    QTest::newRow("a byte that is not UTF-8")
        << QByteArray("<string><str id='id_a' val='caf\xe9'/><!-- \xff --></string>")
        << QStringLiteral("caf") + QChar(QChar::ReplacementCharacter);
    QTest::newRow("an encoding without a decoder")
        << QByteArray("<?xml version='1.0' encoding='klingon'?><string><str id='id_a' "
                      "val='\xc3\xa9'/></string>")
        << QString::fromUtf8("\xc3\xa9");
    QTest::newRow("an apostrophe in a comment of the document type")
        << QByteArray("<!DOCTYPE s [<!-- don't --><!ENTITY w 'Welt'>]><string><str id='id_a' "
                      "val='&w;\n&nbsp;'/></string>")
        << "Welt\n";
    QTest::newRow("references in the value of an entity")
        << QByteArray("<!DOCTYPE s [<!ENTITY e 'a&nbsp;&#1;&f;b'><!ENTITY f 'c'>]><string><str "
                      "id='id_a' val='&e;'/></string>")
        << "acb";
    // Taken by the earlier parser at any length, where the standard reader stops at a few
    // thousand characters; a document whose entities grow beyond all bounds is still refused.
    QTest::newRow("a long entity") << "<!DOCTYPE s [<!ENTITY e '" + QByteArray(5000, 'x') +
                                          "'>]><string><str id='id_a' val='&e;'/>&e;</string>"
                                   << QString(5000, QLatin1Char('x'));
    QTest::newRow("a long entity used too often")
        << "<!DOCTYPE s [<!ENTITY e '" + QByteArray(100000, 'x') +
               "'>]><string><str id='id_a' val='" + QByteArray("&e;").repeated(400) + "'/></string>"
        << QString();
    // Each reference within the reader's own bound, all of them together far past it: the same
    // file with a few hundred thousand references would take gigabytes, and more than a string
    // holds.
    const QByteArray underBound = "<!ENTITY e '" + QByteArray(4000, 'x') + "'>";
    QTest::newRow("an entity under the reader's bound used too often")
        << "<!DOCTYPE s [" + underBound + "]><string><str id='id_a' val='" +
               QByteArray("&e;").repeated(8400) + "'/></string>"
        << QString();
    // "&#38;" is the ampersand of a reference once the entity that holds it is used.
    QTest::newRow("an entity used too often through a character reference")
        << "<!DOCTYPE s [" + underBound +
               "<!ENTITY r '&#38;e;'>]><string><str id='id_a' val='t'/>" +
               QByteArray("&r;").repeated(8400) + "</string>"
        << QString();
    QTest::newRow("a reference made by a character reference")
        << QByteArray("<!DOCTYPE s [<!ENTITY r '&#x26;e;'><!ENTITY e 'made'>]><string><str "
                      "id='id_a' val='&r;'/></string>")
        << "made";
    QTest::newRow("prefixed string element")
        << QByteArray("<x:string><str id='id_a' val='no'/></x:string>") << QString();
    QTest::newRow("nested within the bound")
        << QByteArray("<a>").repeated(2000) + "<string><str id='id_a' val='deep'/></string>" +
               QByteArray("</a>").repeated(2000)
        << "deep";
    QTest::newRow("UTF-16 without its mark")
        << QByteArray::fromRawData(reinterpret_cast<const char *>(
                                       u"<?xml version='1.0' encoding='UTF-16'?><string><str "
                                       u"id='id_a' val='x\ny'/></string>"),
                                   82 * 2)
        << "x\ny";
    QTest::newRow("UTF-16, an attribute twice")
        << QByteArray::fromRawData(reinterpret_cast<const char *>(
                                       u"\ufeff<string><str id='id_a' val='1' val='2'/></string>"),
                                   50 * 2)
        << "2";
    QString many;
    for (int i = 0; i < LuStringTable::maxAttributes; ++i)
        many += QStringLiteral(" a%1=''").arg(i);
    QTest::newRow("as many attributes as allowed")
        << QStringLiteral("<string><str id='id_a' val='v'%1/></string>").arg(many.mid(12)).toUtf8()
        << "v";
    // Past the bound on attributes, as past the one on depth: nothing of it is used.
    QTest::newRow("an attribute too many")
        << QStringLiteral("<string><str id='id_a' val='v'%1/></string>").arg(many.mid(6)).toUtf8()
        << QString();
    // Not well-formed: nothing of it is used.
    QTest::newRow("second root") << QByteArray("<string><str id='id_a' val='1'/></string><more/>")
                                 << QString();
    QTest::newRow("cut short") << QByteArray("<string><str id='id_a' val='1'/></string")
                               << QString();
    QTest::newRow("less-than in a text")
        << QByteArray("<string><str id='id_a' val='<'/></string>") << QString();
}

// The table holds the texts as language files have always given them, whatever reads them.
void TestStringTable::textsAsWritten()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, text);
    const QString read = textOf(xml, "id_a");
    QCOMPARE(read, text);
    QCOMPARE(read.isNull(), text.isNull());
}

void TestStringTable::depthEndsNothing_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("start"); // the text of id_start
    for (const int levels : {40000, 200000}) {
        QTest::addRow("%d elements", levels)
            << "<string><str id='id_start' val='Start'/>" + QByteArray("<a>").repeated(levels) +
                   QByteArray("</a>").repeated(levels) + "</string>"
            << QString();
    }
    // Each entity the value of the next one: followed on the stack to learn how long the text
    // grows, they would end the program as deep nesting does.
    QByteArray chain = "<!DOCTYPE s [";
    constexpr int entities = 75000;
    for (int i = 0; i < entities; ++i)
        chain += "<!ENTITY a" + QByteArray::number(i) + " '&a" + QByteArray::number(i + 1) + ";'>";
    chain += "<!ENTITY a" + QByteArray::number(entities) +
             " 'end'>]><string><str id='id_start' val='&a0;'/></string>";
    QTest::newRow("a chain of entities") << chain << "end";
}

// A language file nested tens of thousands deep, well within the size allowed, must not end the
// program as it starts. Read in a process of its own, since a reader that follows the nesting on
// its stack dies of it.
void TestStringTable::depthEndsNothing()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, start);
    QVERIFY(xml.size() < LuStringTable::maxFileBytes);
    if (qEnvironmentVariableIsSet("VELTRANO_READ_HERE")) {
        QCOMPARE(textOf(xml, "id_start"), start);
        return;
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTRANO_READ_HERE"), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("depthEndsNothing:%1").arg(QString::fromUtf8(QTest::currentDataTag()))});
    QVERIFY(run.waitForFinished(120000));
    const QByteArray output = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
}

QTEST_GUILESS_MAIN(TestStringTable)
#include "tst_stringtable.moc"
