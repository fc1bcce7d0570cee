/*
 * Checks a font table loaded once for the whole case: the family and weight at each index, the
 * pixel size drawn from a size index, the global uiScale and a delta, the default QFont given for
 * an index outside the table, and the weight a style word gives a loaded font resource. Tests that
 * change uiScale rely on cleanup putting it back to 1 after each function.
 */
#include "lufonttable.h"
#include "uiscale.h"

#include <QtTest>

class TestFontTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { uiScale = 1.0f; }
    void families_data();
    void families();
    void pixelSizes_data();
    void pixelSizes();
    void outOfRange();
    void weightWords_data();
    void weightWords();

private:
    LuFontTable m_table;
};

void TestFontTable::initTestCase()
{
    m_table.load();
    // Every later test reads m_table, so a table with other than 16 families stops the case here.
    QCOMPARE(m_table.familyCount(), 16);
}

void TestFontTable::families_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("weight");

    QTest::newRow("Arial") << 0 << "Arial" << 50;
    QTest::newRow("Times New Roman") << 5 << "Times New Roman" << 50;
    // Weights are on the Qt 5 scale: 25 light, 50 normal, 57 medium, 63 demibold, 75 bold.
    QTest::newRow("Awesome Pro Light") << 7 << "FontAwesome" << 25;
    QTest::newRow("Awesome Pro Solid") << 9 << "FontAwesome" << 57;
    QTest::newRow("title face") << 10 << "Cherry Bomb" << 50;
    QTest::newRow("Quicksand Bold") << 11 << "Quicksand" << 75;
    QTest::newRow("Quicksand Light") << 12 << "Quicksand" << 25;
    QTest::newRow("Quicksand Medium") << 13 << "Quicksand" << 57;
    QTest::newRow("Quicksand Regular") << 14 << "Quicksand" << 50;
    QTest::newRow("Quicksand SemiBold") << 15 << "Quicksand" << 63;
}

void TestFontTable::families()
{
    QFETCH(int, index);
    QFETCH(QString, family);
    QFETCH(int, weight);
    const QFont f = m_table.pixelFont(index, 16);
    // Only the start of the family is checked, so a family name with more after it still passes.
    QVERIFY2(f.family().startsWith(family), qPrintable(f.family()));
    QCOMPARE(f.weight(), weight);
}

void TestFontTable::pixelSizes_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("1") << 1.0f << 0 << QList<int>{16, 18, 24, 30, 36, 54, 72};
    QTest::newRow("2/3") << 2.0f / 3.0f << 0 << QList<int>{11, 12, 16, 20, 24, 36, 48};
    // Each size is scaled and rounded before the delta is added: 16 x 2/3 = 10.67 gives 11, less 2
    // is 9; 72 x 2/3 gives 48, less 2 is 46.
    QTest::newRow("2/3, delta -2") << 2.0f / 3.0f << -2 << QList<int>{9, 10, 14, 18, 22, 34, 46};
    // 16 x 1370/1080 = 20.3 rounds to 20, and 72 x 1.2685 = 91.3 rounds to 91.
    QTest::newRow("1370/1080") << float(1370 / 1080.0) << 0
                               << QList<int>{20, 23, 30, 38, 46, 69, 91};
}

void TestFontTable::pixelSizes()
{
    QFETCH(float, scale);
    QFETCH(int, delta);
    QFETCH(QList<int>, expected);

    uiScale = scale;
    for (int size = 0; size < expected.size(); ++size) {
        // Size indexes 0 to 6 walk the seven sizes of the expected list in order.
        QCOMPARE(m_table.font(FontLilitaOneRegular, size, delta).pixelSize(), expected.at(size));
    }
    // pixelFont scales a design size the same way.
    QCOMPARE(m_table.pixelFont(FontQuicksandSemiBold, 72).pixelSize(),
             m_table.font(FontQuicksandSemiBold, TextSize72, 0).pixelSize());
}

void TestFontTable::outOfRange()
{
    const QFont defaultFont;
    // 16 equals familyCount(), the first index past the table.
    QCOMPARE(m_table.font(16, 0, 0), defaultFont);
    QCOMPARE(m_table.font(-1, 0, 0), defaultFont);
    QCOMPARE(m_table.pixelFont(-1, 20), defaultFont);
    QCOMPARE(m_table.pixelFont(16, 20), defaultFont);
    // A size index outside 0 to 6 takes the nearest size instead of reading past the list.
    QCOMPARE(m_table.font(FontQuicksandMedium, 7, 0).pixelSize(), 72);
    QCOMPARE(m_table.font(FontQuicksandMedium, -3, 0).pixelSize(), 16);
    // An unreadable file gives the default font, without the weight of its name.
    QCOMPARE(LuFontTable::loadResourceFont(":/fonts/none.ttf", "Bold"), defaultFont);
}

void TestFontTable::weightWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("weight");
    QTest::newRow("Regular") << "Regular" << 50;
    QTest::newRow("Light") << "Light" << 25;
    QTest::newRow("Bold") << "Bold" << 75;
    QTest::newRow("SemiBold") << "SemiBold" << 63;
    QTest::newRow("Medium") << "Medium" << 57;
    // The lower-case word expects 57, not the 63 that SemiBold gives.
    QTest::newRow("lower-case semibold") << "semibold" << 57;
}

void TestFontTable::weightWords()
{
    QFETCH(QString, word);
    QFETCH(int, weight);
    const QFont f = LuFontTable::loadResourceFont(":/fonts/Quicksand Regular.ttf", word);
    QCOMPARE(f.family(), QString("Quicksand"));
    QCOMPARE(f.weight(), weight);
}

QTEST_MAIN(TestFontTable)
#include "tst_fonttable.moc"
