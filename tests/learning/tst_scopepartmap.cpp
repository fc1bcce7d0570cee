/*
 * Checks how LuScopePresentWidget reads a microscope's part map from a picture's EXIF maker note,
 * and how LuScopeGraphWidget turns path points into outlines. partMapValue builds a value by hand
 * in little-endian order: a 16-byte magic, 32 filler bytes, a length, the kind, the part count,
 * then for each record its identifier, point count, anchor and points. pictureWithNote stores that
 * value in a small PNG through Exiv2. loadPartMap then fills scopeKind, partTable and the graph's
 * partPaths. A damaged or missing map must leave all three empty and log nothing. The byte offsets
 * in the rejection rows index into this layout.
 */
#include "lupopoverwidget.h"
#include "luscopegraphwidget.h"
#include "luscopepresentwidget.h"
#include "lusimagewidget.h"
#include "lustringtable.h"

#include <QtTest>

#include <QDataStream>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <limits>

#include <exiv2/exiv2.hpp>

namespace {

const char compoundPath[] = ":/images/microscope/COMPOUND MICROSCOPE.png";
const char stereoPath[] = ":/images/microscope/STEREO MICROSCOPE.png";

// Every value starts with these 16 bytes; a row that alters one of them must be refused.
const QByteArray magic = QByteArray::fromHex("0d78f9549a0ac04988881fe8e570874a");

struct Record
{
    qint32 id;
    qint32 pointCount; // as written, which a damaged record may get wrong
    QList<LuScopePathPoint> points;
};

// A part-map value as the pictures carry it, built independently of the reader.
QByteArray partMapValue(qint32 kind, const QList<Record> &records, qint32 partCount = -1)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    // A negative partCount writes the real record count. Any other value is written as given, so
    // rows can claim more parts than follow.
    out << kind << (partCount < 0 ? qint32(records.size()) : partCount);
    for (const Record &record : records) {
        // Every record gets the anchor (5, 6), which goodRecord reads back for its record without
        // points. The point count is written as stored, not from points.size().
        out << record.id << record.pointCount << 5.0f << 6.0f;
        for (const LuScopePathPoint &p : record.points)
            out << p.x << p.y << p.control;
    }
    // The magic and filler take 48 bytes and the length 4, so the kind starts at byte 52 and the
    // first record at 60, as the offsets in rejectedQuietly_data assume.
    QByteArray value = magic + QByteArray(32, '\x11');
    QByteArray length;
    QDataStream lengthOut(&length, QIODevice::WriteOnly);
    lengthOut.setByteOrder(QDataStream::LittleEndian);
    lengthOut << qint32(36 + body.size());
    return value + length + body;
}

QList<LuScopePathPoint> square(float x, float y)
{
    // A closed 10 x 10 outline of five points whose last point repeats the first, so its bounding
    // rect is (x, y, 10, 10).
    return {{x, y, 0}, {x + 10, y, 0}, {x + 10, y + 10, 0}, {x, y + 10, 0}, {x, y, 0}};
}

Record squareRecord(qint32 id, float x, float y)
{
    const QList<LuScopePathPoint> points = square(x, y);
    return {id, qint32(points.size()), points};
}

// Writes a small PNG whose EXIF data holds the value as its maker note.
QString pictureWithNote(const QTemporaryDir &dir, const QString &name, const QByteArray &value)
{
    const QString path = dir.filePath(name);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (!picture.save(path, "PNG"))
        return QString();
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData exif;
    // A null value still writes EXIF, an Artist tag. The "no maker note" row therefore tests a
    // picture with EXIF but no note, unlike the plain PNG row.
    if (value.isNull()) {
        exif["Exif.Image.Artist"] = std::string("nobody");
    } else {
        // Stored as undefined-type bytes so the reader gets the value's bytes as written.
        Exiv2::DataValue note(Exiv2::undefined);
        note.read(reinterpret_cast<const Exiv2::byte *>(value.constData()), long(value.size()));
        exif["Exif.Photo.MakerNote"] = note;
    }
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    // An empty string reports a failed open or a short write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

QList<int> keysOf(const QMap<int, QPainterPath> &paths)
{
    return paths.keys();
}

// Counts every Qt message while loadPartMap runs in rejectedQuietly, since a damaged map must be
// refused silently.
int messageCount = 0;

void countMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++messageCount;
}

// A kind of -1 means no map. A rejected map leaves neither the general entry nor any outline.
void verifyNoParts(const LuScopePresentWidget &page)
{
    QCOMPARE(page.scopeKind, -1);
    QVERIFY(page.partTable.isEmpty());
    QVERIFY(page.picture->graphWidget->partPaths.isEmpty());
}

} // namespace

Q_DECLARE_METATYPE(QList<LuScopePathPoint>)

class TestScopePartMap : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LuStringTable::instance().load();
        QVERIFY(dir.isValid());
    }

    void compiledInPictures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("parts");
        QTest::addColumn<int>("twoSubpathPart");
        QTest::addColumn<QSize>("size");
        QTest::newRow("compound") << QString(compoundPath) << 0
                                  << QList<int>{0, 1, 2, 3, 5, 6, 7, 9, 10, 11} << 7
                                  << QSize(636, 1080);
        QTest::newRow("stereo") << QString(stereoPath) << 1 << QList<int>{0, 3, 4, 7, 8, 9, 10, 11}
                                << 0 << QSize(618, 1080);
    }

    // The build writes the maps into the pictures; every part must have an outline inside the
    // picture and an anchor that lies on the part it names, so its bubble points at it.
    void compiledInPictures()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(QList<int>, parts);
        QFETCH(int, twoSubpathPart);
        QFETCH(QSize, size);

        QCOMPARE(QImage(path).size(), size);
        LuScopePresentWidget page;
        page.loadPartMap(path);
        QCOMPARE(page.scopeKind, kind);
        QCOMPARE(keysOf(page.picture->graphWidget->partPaths), parts);
        // Besides each part, partTable holds the general entry -1, anchored at the origin.
        QCOMPARE(page.partTable.keys(), QList<int>{-1} + parts);
        QCOMPARE(page.partTable.value(-1).anchor, QPointF(0, 0));
        QCOMPARE(
            page.picture->graphWidget->partPaths.value(twoSubpathPart).toSubpathPolygons().size(),
            2);

        const QRectF bounds(QPointF(0, 0), QSizeF(size));
        for (int id : parts) {
            const QPainterPath path = page.picture->graphWidget->partPaths.value(id);
            // Outlines are in picture pixels, so each must fit inside the picture's size.
            QVERIFY2(bounds.contains(path.boundingRect()), qPrintable(QString::number(id)));
            QVERIFY2(path.contains(page.partTable.value(id).anchor),
                     qPrintable(QString::number(id)));
            QVERIFY(!page.partTable.value(id).name.isEmpty());
            QVERIFY(!page.partTable.value(id).info.isEmpty());
        }
    }

    void pathRule_data()
    {
        QTest::addColumn<QList<LuScopePathPoint>>("points");
        QTest::addColumn<QString>("expected");

        // Points with control 1 gather as the two control points of a cubic that ends at the next
        // ordinary point.
        QTest::newRow("cubic") << QList<LuScopePathPoint>{{10, 10, 0},
                                                          {20, 10, 1},
                                                          {30, 20, 1},
                                                          {30, 30, 0}}
                               << "M10,10 C20,10 30,20 30,30";
        // A point at (-1, -1) ends the current subpath, and the next point moves.
        QTest::newRow("separator starts a subpath") << QList<LuScopePathPoint>{{10, 10, 0},
                                                                               {20, 10, 0},
                                                                               {-1, -1, 0},
                                                                               {50, 50, 0},
                                                                               {60, 50, 0}}
                                                    << "M10,10 L20,10 M50,50 L60,50";
        // A single pending control point makes no curve. The next ordinary point is drawn as a
        // line, and the control point waits for the following curve, which gives C5,5 9,9 12,12.
        QTest::newRow("lone control point stays pending")
            << QList<LuScopePathPoint>{{0, 0, 0}, {5, 5, 1}, {8, 8, 0}, {9, 9, 1}, {12, 12, 0}}
            << "M0,0 L8,8 C5,5 9,9 12,12";
        // Only the first two pending control points are used; the third is dropped.
        QTest::newRow("third control point ignored")
            << QList<LuScopePathPoint>{{0, 0, 0}, {1, 2, 1}, {3, 4, 1}, {5, 6, 1}, {7, 8, 0}}
            << "M0,0 C1,2 3,4 7,8";
        // A control point at (0, 0), negative zero included, is not kept, so the segment becomes a
        // line.
        QTest::newRow("control point at origin is never pending")
            << QList<LuScopePathPoint>{{5, 5, 0}, {0, 0, 1}, {-0.0f, 0, 1}, {9, 9, 0}}
            << "M5,5 L9,9";
        // The first point is a move whatever its control value.
        QTest::newRow("first point moves whatever its kind")
            << QList<LuScopePathPoint>{{-3, 4, 1}, {6, 7, 0}} << "M-3,4 L6,7";
        // Any non-zero control value counts as a control point, 7 and -1 alike.
        QTest::newRow("control values other than 1")
            << QList<LuScopePathPoint>{{0, 0, 0}, {1, 1, 7}, {2, 2, -1}, {3, 3, 0}}
            << "M0,0 C1,1 2,2 3,3";
    }

    void pathRule()
    {
        QFETCH(QList<LuScopePathPoint>, points);
        QFETCH(QString, expected);

        LuScopeGraphWidget graph;
        graph.addPart(4, points);
        const QPainterPath path = graph.partPaths.value(4);
        QStringList elements;
        // A cubic is one CurveToElement holding its first control point, followed by two
        // CurveToDataElements. These are appended to it, so a curve reads as C c1 c2 end.
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            const QString xy = QString("%1,%2").arg(e.x).arg(e.y);
            switch (e.type) {
            case QPainterPath::MoveToElement:
                elements << "M" + xy;
                break;
            case QPainterPath::LineToElement:
                elements << "L" + xy;
                break;
            case QPainterPath::CurveToElement:
                elements << "C" + xy;
                break;
            case QPainterPath::CurveToDataElement:
                elements.last() += " " + xy;
                break;
            }
        }
        QCOMPARE(elements.join(' '), expected);
        // Odd-even fill lets an inner subpath cut a hole instead of filling.
        QCOMPARE(path.fillRule(), Qt::OddEvenFill);
    }

    void addPartReplacesAndSkipsEmpty()
    {
        LuScopeGraphWidget graph;
        // A second addPart with the same id replaces the first outline, and an empty list adds
        // nothing.
        graph.addPart(3, square(0, 0));
        graph.addPart(3, square(100, 100));
        graph.addPart(5, {});
        QCOMPARE(keysOf(graph.partPaths), QList<int>{3});
        QCOMPARE(graph.partPaths.value(3).boundingRect(), QRectF(100, 100, 10, 10));
    }

    void goodRecord()
    {
        // Record 9 appears twice, record 4 has a point count of 0, and record 2 follows. The table
        // keys come out sorted, with the general entry -1 first.
        const QByteArray value = partMapValue(
            1, {squareRecord(9, 0, 0), {4, 0, {}}, squareRecord(9, 20, 20), squareRecord(2, 1, 1)});
        LuScopePresentWidget page;
        // The general entry takes its name from the title, and for kind 1 its info from the stereo
        // text in the string table.
        page.titleLabel->setText("STEREO MICROSCOPE");
        page.loadPartMap(pictureWithNote(dir, "good.png", value));

        QCOMPARE(page.scopeKind, 1);
        QCOMPARE(page.partTable.keys(), (QList<int>{-1, 2, 4, 9}));
        QCOMPARE(page.partTable.value(-1).name, QString("STEREO MICROSCOPE"));
        QCOMPARE(page.partTable.value(-1).info, LuStringTable::instance().text("id_inf_sm"));
        QCOMPARE(page.partTable.value(4).anchor, QPointF(5, 6));
        // A record without points has its entry but nothing to light up.
        QCOMPARE(keysOf(page.picture->graphWidget->partPaths), (QList<int>{2, 9}));
        // The later of two records with one identifier wins.
        QCOMPARE(page.picture->graphWidget->partPaths.value(9).boundingRect(),
                 QRectF(20, 20, 10, 10));
    }

    // Outlines may stray past the picture's edge a little (separators lie just left of it).
    void nearEdgeKept()
    {
        // These points reach 35 beyond the 40 x 30 picture on each side. The part must still be
        // accepted, with its outline in two subpaths.
        const QList<LuScopePathPoint> points = {
            {-35, -35, 0}, {75, 65, 0}, {-0.36f, -0.36f, 0}, {0, 0, 0}, {40, 30, 0}};
        const QByteArray value = partMapValue(0, {{3, qint32(points.size()), points}});
        LuScopePresentWidget page;
        page.loadPartMap(pictureWithNote(dir, "edge.png", value));
        QCOMPARE(page.partTable.keys(), (QList<int>{-1, 3}));
        QCOMPARE(page.picture->graphWidget->partPaths.value(3).toSubpathPolygons().size(), 2);
    }

    // Whatever anchor the table holds, showing its bubble places it toward the anchor, as far as a
    // widget can be placed: an anchor far past one edge never wraps round to the other (the
    // sanitizers watch the arithmetic).
    void absurdAnchorShown_data()
    {
        QTest::addColumn<QPointF>("anchor");
        // Where the bubble stands across each axis of the view: -1 wholly before it, 1 wholly
        // past it, 0 not checked.
        QTest::addColumn<int>("sideX");
        QTest::addColumn<int>("sideY");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("1e20") << QPointF(1e20, 1e20) << 1 << 1;
        QTest::newRow("-1e20") << QPointF(-1e20, -1e20) << -1 << -1;
        QTest::newRow("NaN") << QPointF(std::numeric_limits<double>::quiet_NaN(), 5) << 0 << 0;
        QTest::newRow("infinite") << QPointF(-inf, inf) << -1 << 1;
        QTest::newRow("int limits") << QPointF(2147483647.0, -2147483648.0) << 1 << -1;
    }

    void absurdAnchorShown()
    {
        QFETCH(QPointF, anchor);
        QFETCH(int, sideX);
        QFETCH(int, sideY);
        LuScopePresentWidget page;
        page.resize(1280, 720);
        // The anchor goes straight into the table without the map reader's checks, so only the
        // bubble's placement is tested.
        page.addPartInfo(ScopePartOl, anchor);
        page.onScopePartSelected(ScopePartOl);
        QVERIFY(page.popover);
        const QRect bubble = page.popover->geometry();
        QVERIFY(!bubble.isEmpty());
        // Returns -1 when the bubble ends before the view starts, 1 when it begins at or past the
        // view's length, and 0 when it overlaps.
        const auto side = [](int first, int last, int length) {
            return last < 0 ? -1 : first >= length ? 1 : 0;
        };
        if (sideX != 0)
            QCOMPARE(side(bubble.left(), bubble.right(), page.picture->width()), sideX);
        if (sideY != 0)
            QCOMPARE(side(bubble.top(), bubble.bottom(), page.picture->height()), sideY);
    }

    void noPartCount()
    {
        LuScopePresentWidget page;
        // A negative part count with no records reads as zero parts, so the kind and the general
        // entry remain.
        page.loadPartMap(pictureWithNote(dir, "none.png", partMapValue(0, {}, -5)));
        QCOMPARE(page.scopeKind, 0);
        QCOMPARE(page.partTable.keys(), QList<int>{-1});
        QVERIFY(page.picture->graphWidget->partPaths.isEmpty());
    }

    void rejectedQuietly_data()
    {
        QTest::addColumn<QByteArray>("value");

        const QByteArray good = partMapValue(0, {squareRecord(1, 0, 0), squareRecord(2, 5, 5)});
        QByteArray wrongMagic = good;
        // Flips the lowest bit of the magic's last byte.
        wrongMagic[15] = char(wrongMagic[15] ^ 1);
        // Each record has a 16-byte head and 12 bytes per point. The second record starts at 60 +
        // 16 + 5 * 12 = 136, and its point count sits at 140.
        QByteArray morePoints = good;
        // The second record's point count, raised past the end of the value.
        morePoints[60 + 16 + 5 * 12 + 4] = 6;
        QByteArray negativePoints = good;
        // The first record's point count, at 60 + 4, is overwritten to make it negative.
        negativePoints.replace(60 + 4, 4, QByteArray::fromHex("ffffffff"));
        QByteArray hugePoints = good;
        // The same field is set to the largest positive 32-bit count.
        hugePoints.replace(60 + 4, 4, QByteArray::fromHex("ffffff7f"));

        QTest::newRow("no maker note") << QByteArray();
        QTest::newRow("16 bytes") << magic;
        QTest::newRow("magic differs in its last byte") << wrongMagic;
        // 58 bytes stop inside the kind and part count, which span bytes 52 to 60.
        QTest::newRow("head cut short") << good.left(58);
        // Drops the last 5 bytes, which lie inside the second record's final point.
        QTest::newRow("record cut inside its points") << good.left(good.size() - 5);
        // Keeps the second record's identifier and point count but not its anchor.
        QTest::newRow("record head cut short") << good.left(60 + 16 + 5 * 12 + 8);
        // Claims three parts while only one record follows.
        QTest::newRow("part count past the end") << partMapValue(0, {squareRecord(1, 0, 0)}, 3);
        QTest::newRow("point count past the end") << morePoints;
        QTest::newRow("negative point count") << negativePoints;
        QTest::newRow("huge point count") << hugePoints;

        // Numbers no picture of 40 x 30 could mean: each would overflow the integers that place
        // the part's bubble on hover.
        const auto withFloat = [&good](int offset, float number) {
            QByteArray value = good;
            QByteArray bits(4, '\0');
            qToLittleEndian(number, bits.data());
            return value.replace(offset, 4, bits);
        };
        // The second record's anchor x follows its identifier and point count. Its first point's x
        // follows the 16-byte head, so +4 is that point's y, +12 the second point's x and +24 the
        // third point's x.
        const int secondAnchor = 60 + 16 + 5 * 12 + 8;
        const int secondPoints = 60 + 16 + 5 * 12 + 16;
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("anchor x 1e20") << withFloat(secondAnchor, 1e20f);
        QTest::newRow("anchor y -1e20") << withFloat(secondAnchor + 4, -1e20f);
        QTest::newRow("anchor NaN") << withFloat(secondAnchor, nan);
        QTest::newRow("anchor infinite") << withFloat(secondAnchor + 4, inf);
        QTest::newRow("point x infinite") << withFloat(secondPoints + 12, inf);
        QTest::newRow("point y NaN") << withFloat(secondPoints + 4, nan);
        QTest::newRow("separator at minus infinity") << withFloat(secondPoints + 24, -inf);
        // 5000 and -1000 are finite but lie far outside a 40 x 30 picture.
        QTest::newRow("point far right") << withFloat(secondPoints + 12, 5000);
        QTest::newRow("point far above") << withFloat(secondPoints + 4, -1000);
    }

    // A damaged map is not trusted at all: no parts, no general entry, and no read past the
    // value's end (the sanitizers watch the latter).
    void rejectedQuietly()
    {
        QFETCH(QByteArray, value);
        const QString path = pictureWithNote(dir, QString(QTest::currentDataTag()) + ".png", value);
        QVERIFY(!path.isEmpty());
        LuScopePresentWidget page;
        messageCount = 0;
        // The handler is swapped in only around loadPartMap and restored before any QCOMPARE, so
        // the test's own output is not counted.
        const QtMessageHandler previous = qInstallMessageHandler(countMessage);
        page.loadPartMap(path);
        qInstallMessageHandler(previous);
        QCOMPARE(messageCount, 0);
        verifyNoParts(page);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("debugLine");

        // An 8 x 8 PNG written in memory: a real picture with no EXIF.
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
        }
        // In rows with debugLine set, Exiv2 logs one debug line for the file. ignoreMessage hides
        // that line and fails the test if it never comes.
        QTest::newRow("missing file") << dir.filePath("missing.png") << false;
        QTest::newRow("not a picture")
            << writeFile(dir, "text.png", "this is not a picture at all") << true;
        QTest::newRow("empty file") << writeFile(dir, "empty.png", QByteArray()) << true;
        QTest::newRow("picture without EXIF") << writeFile(dir, "plain.png", png) << false;
        // A bundled picture that carries no part map.
        QTest::newRow("camera picture without a map")
            << QString(":/images/microscope/DIGITAL CAMERA.png") << false;
    }

    void unreadableFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, debugLine);
        LuScopePresentWidget page;
        if (debugLine)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Exiv2: "));
        page.loadPartMap(path);
        verifyNoParts(page);
    }

    // The damaged-file case of a real picture: its EXIF chunk cut off half way.
    void truncatedPicture()
    {
        QFile source(compoundPath);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const int chunk = bytes.indexOf("zTXt");
        QVERIFY(chunk > 0);
        // Keeps the file only up to 200 bytes past the zTXt tag, so the chunk is cut off part way.
        const QString path = writeFile(dir, "cut.png", bytes.left(chunk + 200));
        LuScopePresentWidget page;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Exiv2: "));
        page.loadPartMap(path);
        verifyNoParts(page);
    }

private:
    // One temporary folder shared by all tests. Files are named per test or data tag, so they
    // don't clash.
    QTemporaryDir dir;
};

QTEST_MAIN(TestScopePartMap)
#include "tst_scopepartmap.moc"
