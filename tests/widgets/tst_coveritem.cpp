/*
 * Checks the cover card LuCoverItem and the LuCoverObject it draws: its size and layout under
 * uiScale, the picture and title it paints, what it leaves out, the hover growth animation and the
 * click signal. initTestCase writes two single-colour pictures once, 300 x 200 and 100 x 400, into
 * a temporary folder. The card's imageRect stays empty until the item is first grabbed. Colours
 * are read back from grabbed images and compared exactly or within a tolerance. finishAnimations
 * jumps each hover animation to its end, so scales can be checked without waiting.
 */
#include "lucoveritem.h"
#include "lufonttable.h"
#include "uiscale.h"

#include <QtTest>

#include <QPropertyAnimation>
#include <QTemporaryDir>

namespace {

// Colours the card is expected to paint, compared against pixels of grabbed images.
const QColor restingOutline(249, 173, 46);
const QColor hoveredOutline(3, 161, 169);
const QColor cardFill(248, 206, 129);
const QColor titleColor(93, 78, 141);
const QColor pictureColor(5, 168, 87);

// Runs every hover animation of a card to its end, in the order they were started.
void finishAnimations(LuCoverObject *card)
{
    // Setting each animation's current time to its duration sets its property to the end value at
    // once. The last animation in the list decides the final scale.
    for (QPropertyAnimation *animation : card->findChildren<QPropertyAnimation *>())
        animation->setCurrentTime(animation->duration());
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    // All four channels, alpha included, must lie within the tolerance; a difference equal to the
    // tolerance still counts as near.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

bool sameRect(const QRectF &a, const QRectF &b)
{
    // Each of x, y, width and height may differ by less than a thousandth, so small rounding in
    // the layout arithmetic does not fail the check.
    return qAbs(a.x() - b.x()) < 1e-3 && qAbs(a.y() - b.y()) < 1e-3 &&
           qAbs(a.width() - b.width()) < 1e-3 && qAbs(a.height() - b.height()) < 1e-3;
}

// Pixels of the title colour in a band of rows; antialiased glyph edges are left out.
int titlePixels(const QImage &shot, int top, int bottom)
{
    // The top row is counted and the bottom row is not. A tolerance of 12 per channel keeps only
    // solid glyph pixels.
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (near(shot.pixelColor(x, y), titleColor, 12))
                ++count;
    return count;
}

} // namespace

class TestCoverItem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { uiScale = 1.0f; }
    void layoutOfTheCard_data();
    void layoutOfTheCard();
    void drawing();
    void partsLeftOut_data();
    void partsLeftOut();
    void hoverAnimation();
    void anyButtonPressSendsIndex_data();
    void anyButtonPressSendsIndex();

private:
    QTemporaryDir dir;
    QString widePicture;
    QString tallPicture;
};

void TestCoverItem::initTestCase()
{
    LuFontTable::instance().load();
    QVERIFY(dir.isValid());
    widePicture = dir.filePath(QStringLiteral("wide.png"));
    tallPicture = dir.filePath(QStringLiteral("tall.png"));
    QImage wide(300, 200, QImage::Format_RGB32);
    wide.fill(pictureColor);
    QVERIFY(wide.save(widePicture));
    QImage tall(100, 400, QImage::Format_RGB32);
    tall.fill(pictureColor);
    QVERIFY(tall.save(tallPicture));
}

void TestCoverItem::layoutOfTheCard_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<bool>("tall");
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QRectF>("imageRect");
    QTest::addColumn<QRectF>("textRect");
    // A wide picture scales to the box's width: 330 / 300 = 1.1 makes it 330 x 220. A tall picture
    // scales to the box's height: 292 / 400 = 0.73 makes it 73 wide, centred from x -36.5.
    QTest::addColumn<int>("fontPixels");

    // The box is (-165, -255, 330, 438): a wide picture fills its width.
    QTest::newRow("1, wide picture")
        << 1.0f << false << QSize(360, 540) << QRectF(-165, -146, 330, 220)
        << QRectF(-180, 198, 360, 72) << 24;
    // e = 10, t = 48: the box is (-110, -170, 220, 292) and a tall picture fills its height.
    QTest::newRow("2/3, tall picture")
        << 2.0f / 3.0f << true << QSize(240, 360) << QRectF(-36.5, -170, 73, 292)
        << QRectF(-120, 132, 240, 48) << 16;
}

void TestCoverItem::layoutOfTheCard()
{
    QFETCH(float, scale);
    QFETCH(bool, tall);
    QFETCH(QSize, viewSize);
    QFETCH(QRectF, imageRect);
    QFETCH(QRectF, textRect);
    QFETCH(int, fontPixels);

    uiScale = scale;
    LuCoverItem item(QSize(WRT(360), WRT(540)), QStringLiteral("COMPOUND"),
                     tall ? tallPicture : widePicture);
    LuCoverObject *card = item.coverObject;
    // At scale 2/3 the requested 360 x 540 comes out as 240 x 360.
    QCOMPARE(item.size(), viewSize);
    QCOMPARE(card->itemSize, viewSize);
    QCOMPARE(card->boundingRect(), QRectF(QPointF(0, 0), viewSize));
    QCOMPARE(card->font.pixelSize(), fontPixels);
    // The picture's rectangle is not laid out until the card is painted.
    QVERIFY(card->imageRect.isEmpty());

    // Grabbing paints the item, which fills in imageRect.
    item.grab();
    QVERIFY2(sameRect(card->imageRect, imageRect),
             qPrintable(QStringLiteral("picture drawn in %1,%2 %3x%4")
                            .arg(card->imageRect.x())
                            .arg(card->imageRect.y())
                            .arg(card->imageRect.width())
                            .arg(card->imageRect.height())));
    QCOMPARE(card->textRect, textRect);
}

// At scale 1 the card is 360 x 540 and its centre (180, 270); once grown to full size its outline
// runs along the view's edges and the separator lies at 270 + 198.
void TestCoverItem::drawing()
{
    LuCoverItem item(QSize(360, 540), QStringLiteral("COMPOUND"), widePicture);
    LuCoverObject *card = item.coverObject;

    QImage shot = item.grab().toImage();
    // At the starting scale of 0.92 the 360-pixel card is about 331 wide, leaving some 14
    // transparent pixels on each side, so x = 3 is empty.
    QCOMPARE(shot.pixelColor(3, 270).alpha(), 0);
    QCOMPARE(shot.pixelColor(180, 270 - 36), pictureColor);

    // At full size the card's outline runs along the view's edges.
    card->setScale(1.0);
    shot = item.grab().toImage();
    QCOMPARE(shot.pixelColor(0, 270), restingOutline);
    QCOMPARE(shot.pixelColor(8, 270), cardFill);
    QCOMPARE(shot.pixelColor(180, 70), cardFill);
    QCOMPARE(shot.pixelColor(180, 234), pictureColor);
    QCOMPARE(shot.pixelColor(180, 121), cardFill);
    QCOMPARE(shot.pixelColor(180, 126), pictureColor);
    QCOMPARE(shot.pixelColor(180, 467), restingOutline);
    QCOMPARE(shot.pixelColor(180, 460), cardFill);
    // The corner radius of 15 leaves the very corner empty.
    QCOMPARE(shot.pixelColor(1, 1).alpha(), 0);
    // The title must appear in the band below the separator, rows 470 to 539.
    QVERIFY(titlePixels(shot, 470, 540) > 0);

    // Hovering changes the outline colour once the animation has finished.
    card->setHovered(true);
    finishAnimations(card);
    shot = item.grab().toImage();
    QCOMPARE(shot.pixelColor(0, 270), hoveredOutline);
    QCOMPARE(shot.pixelColor(180, 467), hoveredOutline);
}

void TestCoverItem::partsLeftOut_data()
{
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("title");

    QTest::newRow("unreadable picture") << false << QStringLiteral("STEREO");
    QTest::newRow("empty title") << true << QString();
}

void TestCoverItem::partsLeftOut()
{
    QFETCH(bool, readable);
    QFETCH(QString, title);

    const QString path = readable ? widePicture : dir.filePath(QStringLiteral("missing.png"));
    LuCoverItem item(QSize(360, 540), title, path);
    LuCoverObject *card = item.coverObject;
    card->setScale(1.0);
    const QImage shot = item.grab().toImage();

    QCOMPARE(shot.pixelColor(0, 270), restingOutline);
    QCOMPARE(shot.pixelColor(180, 467), restingOutline);
    QCOMPARE(shot.pixelColor(180, 234), readable ? pictureColor : cardFill);
    QCOMPARE(card->imageRect.isEmpty(), !readable);
    QCOMPARE(titlePixels(shot, 470, 540) > 0, !title.isEmpty());
    QCOMPARE(card->textRect.isEmpty(), title.isEmpty());
}

void TestCoverItem::hoverAnimation()
{
    LuCoverItem item(QSize(360, 540), QStringLiteral("COMPOUND"), widePicture);
    LuCoverObject *card = item.coverObject;
    // The card starts shrunk to 0.92 and not hovered.
    QCOMPARE(card->scale(), 0.92);
    QVERIFY(!card->hovered);

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&item, &enter);
    // A second Enter while already hovered must not start another animation, so only one exists.
    QCoreApplication::sendEvent(&item, &enter);
    QVERIFY(card->hovered);
    const QList<QPropertyAnimation *> growing = card->findChildren<QPropertyAnimation *>();
    QCOMPARE(growing.size(), 1);
    QPropertyAnimation *grow = growing.first();
    QCOMPARE(grow->targetObject(), card);
    QCOMPARE(grow->propertyName(), QByteArray("scale"));
    QCOMPARE(grow->duration(), 160);
    QCOMPARE(grow->startValue().toDouble(), 0.92);
    QCOMPARE(grow->endValue().toDouble(), 1.0);
    QCOMPARE(grow->easingCurve().type(), QEasingCurve::OutQuad);

    // Leaving before the growth ends runs the shrinking animation after it.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&item, &leave);
    QVERIFY(!card->hovered);
    const QList<QPropertyAnimation *> both = card->findChildren<QPropertyAnimation *>();
    // Leaving adds a second animation instead of replacing the first, and the shrink is the last
    // child.
    QCOMPARE(both.size(), 2);
    QCOMPARE(both.last()->startValue().toDouble(), 1.0);
    QCOMPARE(both.last()->endValue().toDouble(), 0.92);

    finishAnimations(card);
    QCOMPARE(card->scale(), 0.92);
    // Finished animations leave the card's children only later, so the check is retried until the
    // list is empty.
    QTRY_VERIFY(card->findChildren<QPropertyAnimation *>().isEmpty());

    QCoreApplication::sendEvent(&item, &enter);
    finishAnimations(card);
    QCOMPARE(card->scale(), 1.0);
    // The card grows inside its own drawing; the item keeps its transform.
    QCOMPARE(static_cast<QGraphicsItem *>(card)->scale(), 1.0);
    // The animated scale property also reads back 1.0.
    QCOMPARE(card->property("scale").toDouble(), 1.0);
}

void TestCoverItem::anyButtonPressSendsIndex_data()
{
    QTest::addColumn<int>("button");

    // Buttons are stored as int and cast back to Qt::MouseButton when the press is sent.
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestCoverItem::anyButtonPressSendsIndex()
{
    QFETCH(int, button);

    LuCoverItem item(QSize(360, 540), QStringLiteral("DRY SLIDE"), widePicture);
    item.index = 2;
    QSignalSpy clicked(&item, &LuCoverItem::coverClicked);

    // The press lands on the centre of the viewport, inside the card.
    QTest::mousePress(item.viewport(), Qt::MouseButton(button), Qt::NoModifier, QPoint(180, 270));

    // Each press emits coverClicked once, carrying the item's index.
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toInt(), 2);
}

QTEST_MAIN(TestCoverItem)
#include "tst_coveritem.moc"
