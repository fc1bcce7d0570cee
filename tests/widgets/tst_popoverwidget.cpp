/*
 * Tests LuPopoverWidget, a bubble with an arrow, by building bubbles with a chosen arrow position,
 * offset and length and then checking their fixed size, layout margins, the place pointTo() gives
 * them and pixels of a grab(). Every case sets the public arrow and colour members before
 * setContentSize(), which is the call that turns them into size and margins; scaledLengths calls
 * it a second time after changing arrowPosition. Positions 1 to 12 put the arrow three to a side,
 * going left, top, right, bottom; 0, 13 and -1 give no arrow. uiScale is a global that the cleanup
 * slot puts back to 1 after each test, so the scaled case does not carry over into later ones.
 */
#include "lupopoverwidget.h"
#include "uiscale.h"

#include <QtTest>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPropertyAnimation>

#include <limits>

// Lets QMargins be stored in a QTest data column, which holds its values as QVariant.
Q_DECLARE_METATYPE(QMargins)

namespace {

// Distinct, non-grey colours, so a pixel can be told apart as outline, body or empty.
const QColor border(239, 32, 41);
const QColor fill(47, 170, 219);
const QPoint target(500, 300);

// Compares every channel, alpha included, within a tolerance, so anti-aliased pixels on painted
// edges still match.
bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// Floors real coordinates to the pixel that holds them, so a painted tip at (1, 50.5) is read at
// pixel (1, 50).
QColor pixelAt(const QImage &shot, const QPointF &point)
{
    return shot.pixelColor(qFloor(point.x()), qFloor(point.y()));
}

// Sets the members before setContentSize(), because size and margins are worked out from them at
// that call.
LuPopoverWidget *makeBubble(QWidget *parent, int position, int offset, const QSize &content)
{
    auto *bubble = new LuPopoverWidget(false, parent);
    bubble->arrowPosition = position;
    bubble->arrowOffset = offset;
    bubble->borderColor = border;
    bubble->fillColor = fill;
    bubble->setContentSize(content);
    return bubble;
}

// Moves each animation to its full duration, so the property takes its end value without waiting
// in real time.
void finishAnimations(QObject *owner)
{
    for (QPropertyAnimation *animation : owner->findChildren<QPropertyAnimation *>())
        animation->setCurrentTime(animation->duration());
}

} // namespace

class TestPopoverWidget : public QObject
{
    Q_OBJECT
private slots:
    // uiScale is shared by every bubble made later, so scaledLengths must not leave 2/3 behind.
    void cleanup() { uiScale = 1.0f; }
    void arrowGeometry_data();
    void arrowGeometry();
    void noArrow_data();
    void noArrow();
    void stem();
    void scaledLengths();
    void popupMapsThroughParent();
    void newContentReplacesOld();
    void fade();
    void closeDeletes();
    void absurdNumbers_data();
    void absurdNumbers();
};

// Content 120 x 80 at scale 1 with the default arrow (half width, head and length 15, no stem),
// pointed at (500, 300) inside a larger parent.
void TestPopoverWidget::arrowGeometry_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPointF>("tip");

    const QSize c(120, 80);
    const QMargins left(24, 9, 9, 9), top(9, 24, 9, 9), right(9, 9, 24, 9), bottom(9, 9, 9, 24);
    // Arrow side margin is 9 + 15 = 24 and width 120 + 15 = 135; the tip sits at a quarter, half
    // or three quarters of the side (20, 40, 60 of 80), and the top-left is the target minus that,
    // for example 300 - 20 = 280.
    QTest::newRow("1 left, near top")
        << 1 << 0 << c << QSize(135, 80) << left << QPoint(500, 280) << QPointF(1, 20);
    QTest::newRow("2 left, middle")
        << 2 << 0 << c << QSize(135, 80) << left << QPoint(500, 260) << QPointF(1, 40);
    QTest::newRow("3 left, near bottom")
        << 3 << 0 << c << QSize(135, 80) << left << QPoint(500, 240) << QPointF(1, 60);
    // Arrows on the top or bottom add their 15 to the height instead (80 + 15 = 95) and spread the
    // tip along the width: 30, 60, 90 of 120, so x is 500 - 30 = 470.
    QTest::newRow("4 top, near left")
        << 4 << 0 << c << QSize(120, 95) << top << QPoint(470, 300) << QPointF(30, 1);
    QTest::newRow("5 top, middle")
        << 5 << 0 << c << QSize(120, 95) << top << QPoint(440, 300) << QPointF(60, 1);
    QTest::newRow("6 top, near right")
        << 6 << 0 << c << QSize(120, 95) << top << QPoint(410, 300) << QPointF(90, 1);
    // On the right the bubble lies wholly left of the target, 500 - 135 = 365, with the tip in its
    // last column, 134.
    QTest::newRow("7 right, near top")
        << 7 << 0 << c << QSize(135, 80) << right << QPoint(365, 280) << QPointF(134, 20);
    QTest::newRow("8 right, middle")
        << 8 << 0 << c << QSize(135, 80) << right << QPoint(365, 260) << QPointF(134, 40);
    QTest::newRow("9 right, near bottom")
        << 9 << 0 << c << QSize(135, 80) << right << QPoint(365, 240) << QPointF(134, 60);
    QTest::newRow("10 bottom, near left")
        << 10 << 0 << c << QSize(120, 95) << bottom << QPoint(470, 205) << QPointF(30, 94);
    QTest::newRow("11 bottom, middle")
        << 11 << 0 << c << QSize(120, 95) << bottom << QPoint(440, 205) << QPointF(60, 94);
    QTest::newRow("12 bottom, near right")
        << 12 << 0 << c << QSize(120, 95) << bottom << QPoint(410, 205) << QPointF(90, 94);

    // A quarter of 100 is 25, so the bubble starts at 300 - 25 = 275.
    QTest::newRow("1, 100 high") << 1 << 0 << QSize(120, 100) << QSize(135, 100) << left
                                 << QPoint(500, 275) << QPointF(1, 25);
    // The offset moves the tip along its side, and the top-left follows: 300 - 90 = 210 and 500 -
    // 110 = 390.
    QTest::newRow("3, offset 10") << 3 << 10 << QSize(120, 100) << QSize(135, 100) << left
                                  << QPoint(500, 210) << QPointF(1, 90);
    QTest::newRow("12, offset 10")
        << 12 << 10 << c << QSize(120, 95) << bottom << QPoint(390, 205) << QPointF(110, 94);
    // Placement halves in integers, painting in real numbers.
    QTest::newRow("2, 101 high") << 2 << 0 << QSize(120, 101) << QSize(135, 101) << left
                                 << QPoint(500, 250) << QPointF(1, 50.5);
}

void TestPopoverWidget::arrowGeometry()
{
    QFETCH(int, position);
    QFETCH(int, offset);
    QFETCH(QSize, content);
    QFETCH(QSize, size);
    QFETCH(QMargins, margins);
    QFETCH(QPoint, topLeft);
    QFETCH(QPointF, tip);

    QWidget parent;
    parent.resize(1000, 800);
    LuPopoverWidget *bubble = makeBubble(&parent, position, offset, content);

    QCOMPARE(bubble->size(), size);
    QCOMPARE(bubble->minimumSize(), size);
    QCOMPARE(bubble->maximumSize(), size);
    QCOMPARE(bubble->layout()->contentsMargins(), margins);

    bubble->pointTo(target);
    // Placement must put the tip on the target, checked through the top-left the table gives.
    QCOMPARE(bubble->pos(), topLeft);

    // The head: opaque body colour on its axis a few pixels in from the tip, empty beside it.
    const QImage shot = bubble->grab().toImage();
    // Maps positions 1-3, 4-6, 7-9, 10-12 to sides 0-3; inward points from the tip into the
    // widget, and beside, its x and y swapped, runs across the arrow.
    const int group = (position - 1) / 3;
    const QPointF inward = QList<QPointF>{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}.at(group);
    const QPointF beside(inward.y(), inward.x());
    // For position 1 the tip (1, 20) gives a head probe at (5, 20), with empty pixels at (5, 28)
    // and (5, 12).
    const QPointF head = tip + 4 * inward;
    QVERIFY2(near(pixelAt(shot, head), fill), qPrintable(pixelAt(shot, head).name()));
    QCOMPARE(pixelAt(shot, head + 8 * beside).alpha(), 0);
    QCOMPARE(pixelAt(shot, head - 8 * beside).alpha(), 0);
    // Between tip and widget edge there is at most the one pixel of the round join.
    QVERIFY(pixelAt(shot, tip - 0.5 * inward).alpha() > 0);

    // The centre of the content rect inside the margins must be the plain body colour.
    const QPoint centre = QRect(QPoint(0, 0), size).marginsRemoved(margins).center();
    QCOMPARE(shot.pixelColor(centre), fill);
    // The body's outline on the side across from the arrow, two pixels wide inside the widget.
    const QPoint across = QList<QPoint>{
        {size.width() - 2, size.height() / 2},
        {size.width() / 2, size.height() - 2},
        {1, size.height() / 2},
        {size.width() / 2, 1}}.at(group);
    QCOMPARE(shot.pixelColor(across), border);
}

void TestPopoverWidget::noArrow_data()
{
    QTest::addColumn<int>("position");

    // Positions outside 1 to 12, on either side, give a plain rounded box with no arrow.
    QTest::newRow("0") << 0;
    QTest::newRow("13") << 13;
    QTest::newRow("-1") << -1;
}

void TestPopoverWidget::noArrow()
{
    QFETCH(int, position);

    QWidget parent;
    parent.resize(1000, 800);
    LuPopoverWidget *bubble = makeBubble(&parent, position, 0, QSize(120, 80));
    QCOMPARE(bubble->size(), QSize(120, 80));
    // With no arrow, every margin is the plain 9, and pointTo() puts the top-left on the point
    // itself.
    QCOMPARE(bubble->layout()->contentsMargins(), QMargins(9, 9, 9, 9));
    bubble->pointTo(target);
    QCOMPARE(bubble->pos(), target);

    const QImage shot = bubble->grab().toImage();
    QCOMPARE(shot.pixelColor(60, 40), fill);
    QCOMPARE(shot.pixelColor(60, 0), border);
    QCOMPARE(shot.pixelColor(0, 40), border);
    QCOMPARE(shot.pixelColor(119, 40), border);
    QCOMPARE(shot.pixelColor(60, 79), border);
    // Corners rounded with radius 10.
    QCOMPARE(shot.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(shot.pixelColor(119, 79).alpha(), 0);
}

// An arrow longer than its head: the head sits against the body and a dashed stem runs on to a dot
// at the widget's edge.
void TestPopoverWidget::stem()
{
    QWidget parent;
    parent.resize(1000, 800);
    // arrowLength 60 with the default head of 15 makes the arrow longer than its head, which adds
    // the stem.
    auto *bubble = new LuPopoverWidget(false, &parent);
    bubble->arrowPosition = 8;
    bubble->arrowLength = 60;
    bubble->borderColor = border;
    bubble->fillColor = fill;
    bubble->setContentSize(QSize(150, 50));
    // 150 + 60 = 210 wide, right margin 9 + 60 = 69, and the top-left is (500 - 210, 300 - 50 / 2)
    // = (290, 275).
    QCOMPARE(bubble->size(), QSize(210, 50));
    QCOMPARE(bubble->layout()->contentsMargins(), QMargins(9, 9, 69, 9));
    bubble->pointTo(target);
    QCOMPARE(bubble->pos(), QPoint(290, 275));

    const QImage shot = bubble->grab().toImage();
    // The head's tip lies at 210 - 60 + 14 = 164.
    QCOMPARE(shot.pixelColor(160, 25), fill);
    QCOMPARE(shot.pixelColor(160, 15).alpha(), 0);
    // The dot is centred 5 pixels in from the right edge.
    QCOMPARE(shot.pixelColor(204, 24), border);
    QCOMPARE(shot.pixelColor(204, 18).alpha(), 0);
    // Along row 25 between head and dot, pixels have to alternate between outline colour and
    // empty, and row 20, five above, stays empty throughout.
    int dashes = 0;
    int gaps = 0;
    for (int x = 170; x < 198; ++x) {
        const QColor c = shot.pixelColor(x, 25);
        (c.alpha() > 0 ? dashes : gaps)++;
        QVERIFY(c.alpha() == 0 || near(QColor(c.red(), c.green(), c.blue()), border, 3));
        QCOMPARE(shot.pixelColor(x, 20).alpha(), 0);
    }
    QVERIFY(dashes > 0);
    QVERIFY(gaps > 0);
}

void TestPopoverWidget::scaledLengths()
{
    // At scale 2/3 each default length of 15 becomes 10 and the margin of 9 becomes 6, so the left
    // margin is 6 + 10 = 16 and the width 100 + 10 = 110.
    uiScale = 2.0f / 3.0f;
    QWidget parent;
    auto *bubble = new LuPopoverWidget(false, &parent);
    QCOMPARE(bubble->arrowPosition, 2);
    QCOMPARE(bubble->arrowHalfWidth, 10);
    QCOMPARE(bubble->arrowHeadLength, 10);
    QCOMPARE(bubble->arrowLength, 10);
    QCOMPARE(bubble->arrowOffset, 0);
    QCOMPARE(bubble->fillColor, QColor(Qt::white));

    bubble->setContentSize(QSize(100, 50));
    QCOMPARE(bubble->size(), QSize(110, 50));
    QCOMPARE(bubble->layout()->contentsMargins(), QMargins(16, 6, 6, 6));

    // Changing arrowPosition alone does nothing until setContentSize() runs again.
    bubble->arrowPosition = 0;
    bubble->setContentSize(QSize(100, 50));
    QCOMPARE(bubble->size(), QSize(100, 50));
    QCOMPARE(bubble->layout()->contentsMargins(), QMargins(6, 6, 6, 6));
}

void TestPopoverWidget::popupMapsThroughParent()
{
    QWidget parent;
    parent.setGeometry(200, 100, 600, 400);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    // Passing true makes a frameless popup window, so pos() is in screen coordinates.
    auto *bubble = new LuPopoverWidget(true, &parent);
    QVERIFY(bubble->isWindow());
    QVERIFY(bubble->windowFlags().testFlag(Qt::Popup));
    QVERIFY(bubble->windowFlags().testFlag(Qt::FramelessWindowHint));
    bubble->arrowPosition = 11;
    bubble->borderColor = border;
    bubble->setContentSize(QSize(120, 80));

    // Position 11 puts the tip at the bottom middle, (60, 95), so the popup sits at the parent's
    // point mapped to the screen minus that.
    bubble->pointTo(QPoint(30, 40));
    const QPoint onScreen = parent.mapToGlobal(QPoint(30, 40));
    QVERIFY(onScreen != QPoint(30, 40));
    QCOMPARE(bubble->pos(), onScreen - QPoint(60, 95));
    delete bubble;

    // With no parent to map from, the point is taken as a screen point.
    LuPopoverWidget orphan(true, nullptr);
    orphan.arrowPosition = 0;
    orphan.setContentSize(QSize(120, 80));
    orphan.pointTo(QPoint(30, 40));
    QCOMPARE(orphan.pos(), QPoint(30, 40));

    // Declared after parent, so it is destroyed first and leaves the parent's children before the
    // parent is destroyed.
    LuPopoverWidget child(false, &parent);
    QVERIFY(!child.isWindow());
    QVERIFY(child.testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(child.testAttribute(Qt::WA_TranslucentBackground));
}

void TestPopoverWidget::newContentReplacesOld()
{
    QWidget parent;
    parent.resize(600, 400);
    LuPopoverWidget *bubble = makeBubble(&parent, 5, 0, QSize(200, 100));
    // Kept to check that setWidget() reuses the same layout and keeps it at one item.
    QLayout *box = bubble->layout();

    QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
    bubble->setWidget(first);
    QCOMPARE(first->parentWidget(), bubble);
    QCOMPARE(box->count(), 1);

    // The second label starts with another parent; setWidget() takes it over and deletes the
    // first, which the QPointer shows as null.
    QPointer<QLabel> second = new QLabel(QStringLiteral("second"), &parent);
    bubble->setWidget(second);
    QVERIFY(first.isNull());
    QCOMPARE(second->parentWidget(), bubble);
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemAt(0)->widget(), second.data());

    // Given again, the content stays; a null widget changes nothing.
    bubble->setWidget(second);
    bubble->setWidget(nullptr);
    QVERIFY(!second.isNull());
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->itemAt(0)->widget(), second.data());

    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QTRY_VERIFY(second->isVisible());
    // The content fills the body inside the margins: 9 each side, 24 above for the arrow.
    QCOMPARE(second->geometry(), QRect(9, 24, 182, 82));
}

void TestPopoverWidget::fade()
{
    QWidget parent;
    parent.resize(600, 400);
    LuPopoverWidget *bubble = makeBubble(&parent, 2, 0, QSize(200, 100));
    QCOMPARE(bubble->opacity(), 1.0);
    QVERIFY(!bubble->graphicsEffect());
    parent.show();

    // Fading in puts on an opacity effect starting at 0 and animates the bubble's own opacity
    // property, which the effect follows.
    bubble->fade(true);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(bubble->graphicsEffect());
    QVERIFY(effect);
    QCOMPARE(effect->opacity(), 0.0);
    auto *in = bubble->findChild<QPropertyAnimation *>();
    QVERIFY(in);
    QCOMPARE(in->targetObject(), bubble);
    QCOMPARE(in->propertyName(), QByteArray("opacity"));
    QCOMPARE(in->duration(), 400);
    QCOMPARE(in->startValue().toDouble(), 0.0);
    QCOMPARE(in->endValue().toDouble(), 1.0);
    QCOMPARE(in->easingCurve().type(), QEasingCurve::OutQuart);
    finishAnimations(bubble);
    QCOMPARE(effect->opacity(), 1.0);
    QCOMPARE(bubble->property("opacity").toDouble(), 1.0);
    // The animation is removed once it ends; QTRY lets the event loop run in case the removal is
    // deferred.
    QTRY_VERIFY(bubble->findChildren<QPropertyAnimation *>().isEmpty());

    // Fading out reuses the effect already in place rather than making another.
    bubble->fade(false);
    QCOMPARE(bubble->graphicsEffect(), effect);
    auto *out = bubble->findChild<QPropertyAnimation *>();
    QVERIFY(out);
    QCOMPARE(out->startValue().toDouble(), 1.0);
    QCOMPARE(out->endValue().toDouble(), 0.0);
    finishAnimations(bubble);
    QCOMPARE(bubble->opacity(), 0.0);
    // Faded out, it stays where it is.
    QVERIFY(bubble->isVisible());
}

void TestPopoverWidget::closeDeletes()
{
    QWidget parent;
    QPointer<LuPopoverWidget> bubble = makeBubble(&parent, 2, 0, QSize(100, 50));
    parent.show();
    // QTRY lets the event loop run, so a deletion posted for later is also seen through the
    // QPointer.
    bubble->close();
    QTRY_VERIFY(bubble.isNull());
}

// Placement and size stay within what a widget can take for any point and any arrow members
// (the sanitizers watch the arithmetic); a point in range still lands where the table says.
void TestPopoverWidget::absurdNumbers_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("offset");

    // Extreme ints for the point, offset and length, so working out size and placement would
    // overflow if done plainly in int.
    const int big = std::numeric_limits<int>::max();
    const int small = std::numeric_limits<int>::min();
    QTest::newRow("largest point") << QPoint(big, big) << 15 << 0;
    QTest::newRow("smallest point") << QPoint(small, small) << 15 << 0;
    QTest::newRow("mixed point, huge offset") << QPoint(big, small) << 15 << big;
    QTest::newRow("smallest offset") << QPoint(small, big) << 15 << small;
    QTest::newRow("huge arrow") << QPoint(big, 0) << big << 0;
    QTest::newRow("negative arrow") << QPoint(0, small) << small << small;
}

void TestPopoverWidget::absurdNumbers()
{
    QFETCH(QPoint, point);
    QFETCH(int, length);
    QFETCH(int, offset);

    // Both child and popup bubbles, and every position including the two without an arrow, for
    // each row.
    for (bool popup : {false, true}) {
        QWidget parent;
        for (int position = 0; position <= 13; ++position) {
            auto *bubble = new LuPopoverWidget(popup, &parent);
            bubble->arrowPosition = position;
            bubble->arrowOffset = offset;
            bubble->arrowLength = length;
            bubble->borderColor = border;
            bubble->setContentSize(QSize(120, 80));
            // However long the arrow, the body keeps room for its content.
            if (length >= 0) {
                QVERIFY2(bubble->width() >= 120, qPrintable(QString::number(position)));
                QVERIFY2(bubble->height() >= 80, qPrintable(QString::number(position)));
            }
            bubble->pointTo(point);
            QVERIFY2(qAbs(bubble->x()) <= QWIDGETSIZE_MAX, qPrintable(QString::number(position)));
            QVERIFY2(qAbs(bubble->y()) <= QWIDGETSIZE_MAX, qPrintable(QString::number(position)));
            // Painting is tried only on reasonable sizes, so the pixmap for a huge bubble is never
            // allocated.
            if (bubble->width() < 1000 && bubble->height() < 1000)
                bubble->grab();
            delete bubble;
        }
    }
}

QTEST_MAIN(TestPopoverWidget)
#include "tst_popoverwidget.moc"
