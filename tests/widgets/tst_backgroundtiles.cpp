#include "lubackgroundtiles.h"

#include <QtTest>

namespace {

// A picture with detail in every pixel, so that any other scaling or offset shows.
QString writePicture(const QTemporaryDir &dir)
{
    QImage picture(173, 97, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 37 % 256, y * 59 % 256, (x ^ y) * 13 % 256));
    const QString path = dir.filePath(QStringLiteral("background.png"));
    picture.save(path);
    return path;
}

QString styleFor(const QString &picture)
{
    return QStringLiteral("#backdrop{border-bottom-left-radius:11.5px;"
                          "border-bottom-right-radius:11.5px;border-image:url(%1)}")
        .arg(picture);
}

// The same styled widget twice, one painted by the toolkit and one through tiles.
struct Pair
{
    QWidget plain;
    QWidget tiled;
    LuBackgroundTiles *tiles;

    Pair(const QString &style, const QSize &size) : tiles(new LuBackgroundTiles(&tiled))
    {
        for (QWidget *widget : {&plain, &tiled}) {
            widget->setObjectName(QStringLiteral("backdrop"));
            widget->setStyleSheet(style);
            widget->resize(size);
            widget->ensurePolished();
        }
    }

    // What each paints of the region, over a colour the background does not have at its corners.
    static QImage paint(QWidget &widget, const QRegion &region)
    {
        QImage image(widget.size(), QImage::Format_RGB32);
        image.fill(qRgb(1, 254, 3));
        widget.render(&image, QPoint(), region, QWidget::RenderFlags());
        return image;
    }

    // The toolkit's smooth scaling steps along each line it paints from where the line starts, so
    // a pixel may come out one step apart depending on the shape of the repainted region; no pixel
    // may be further off than that.
    void compare(const QRegion &region) const
    {
        const QImage expected = paint(const_cast<QWidget &>(plain), region);
        const QImage actual = paint(const_cast<QWidget &>(tiled), region);
        int worst = 0;
        QPoint where;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb a = actual.pixel(x, y);
                const QRgb e = expected.pixel(x, y);
                const int difference =
                    qMax(qAbs(qRed(a) - qRed(e)),
                         qMax(qAbs(qGreen(a) - qGreen(e)), qAbs(qBlue(a) - qBlue(e))));
                if (difference > worst) {
                    worst = difference;
                    where = QPoint(x, y);
                }
            }
        }
        QVERIFY2(
            worst <= 1,
            qPrintable(
                QStringLiteral("off by %1 at %2, %3").arg(worst).arg(where.x()).arg(where.y())));
    }
};

} // namespace

class TestBackgroundTiles : public QObject
{
    Q_OBJECT

private slots:
    void smallRepaintsPaintWhatTheToolkitPaints_data();
    void smallRepaintsPaintWhatTheToolkitPaints();
    void tilesFollowChangesOfTheWidget_data();
    void tilesFollowChangesOfTheWidget();
    void keptTilesStayBounded();

private:
    QTemporaryDir dir;
};

void TestBackgroundTiles::smallRepaintsPaintWhatTheToolkitPaints_data()
{
    QTest::addColumn<QRegion>("region");
    QTest::addColumn<bool>("fromTiles");
    // The widget is 331 x 217: tiles of 128 meet at 128 and 256, and only the two at the top left
    // lie wholly inside it.
    QTest::newRow("column one pixel wide") << QRegion(200, 3, 1, 200) << true;
    QTest::newRow("two columns, as beside a live picture")
        << (QRegion(17, 20, 1, 180) + QRegion(301, 20, 1, 180)) << true;
    QTest::newRow("row across tiles") << QRegion(5, 100, 320, 1) << true;
    QTest::newRow("square where four tiles meet") << QRegion(118, 118, 20, 20) << true;
    // Tiles the background does not cover whole are painted directly.
    QTest::newRow("rounded corner") << QRegion(0, 200, 20, 17) << false;
    QTest::newRow("last partial tile") << QRegion(300, 190, 31, 27) << false;
    QTest::newRow("larger than a tile, painted directly") << QRegion(10, 10, 200, 150) << false;
}

void TestBackgroundTiles::smallRepaintsPaintWhatTheToolkitPaints()
{
    QFETCH(QRegion, region);
    QFETCH(bool, fromTiles);
    Pair pair(styleFor(writePicture(dir)), QSize(331, 217));
    pair.compare(region);
    QCOMPARE(pair.tiles->pictureCount() > 0, fromTiles);
    // And again from the kept tiles.
    pair.compare(region);
}

void TestBackgroundTiles::tilesFollowChangesOfTheWidget_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("resized") << QStringLiteral("resize");
    QTest::newRow("another style sheet") << QStringLiteral("style");
}

void TestBackgroundTiles::tilesFollowChangesOfTheWidget()
{
    QFETCH(QString, change);
    const QString picture = writePicture(dir);
    Pair pair(styleFor(picture), QSize(331, 217));
    const QRegion strip = QRegion(40, 10, 1, 190) + QRegion(250, 10, 1, 190);
    pair.compare(strip);
    QVERIFY(pair.tiles->tileCount() > 0);

    for (QWidget *widget : {&pair.plain, &pair.tiled}) {
        if (change == QLatin1String("resize")) {
            widget->resize(297, 240);
        } else {
            widget->setStyleSheet(styleFor(picture).replace(
                QStringLiteral("border-image"), QStringLiteral("margin:7px;border-image")));
            widget->ensurePolished();
        }
    }
    pair.compare(strip);
}

void TestBackgroundTiles::keptTilesStayBounded()
{
    Pair pair(styleFor(writePicture(dir)), QSize(1300, 1100));
    // A pixel in each of 110 tiles, more than are kept.
    for (int y = 5; y < 1100; y += LuBackgroundTiles::tileSize) {
        for (int x = 5; x < 1300; x += LuBackgroundTiles::tileSize) {
            Pair::paint(pair.tiled, QRegion(x, y, 1, 1));
            QVERIFY(pair.tiles->tileCount() <= LuBackgroundTiles::maxTiles);
        }
    }
    pair.compare(QRegion(1250, 1050, 1, 40));
}

QTEST_MAIN(TestBackgroundTiles)
#include "tst_backgroundtiles.moc"
