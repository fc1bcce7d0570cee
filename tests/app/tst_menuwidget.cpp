/*
 * Checks the page menu. A press of any mouse button on an item emits menuItemSelected with that
 * item's index. The hover animation scales a card from 0.92 to 1.0 and back. A quick pass over a
 * card still ends at rest. Enter and leave events on the item drive the hover. The card's scale
 * changes how large it is drawn.
 */
#include "lucontentwidget.h"
#include "lumenuitem.h"
#include "lumenuobject.h"
#include "lumenuwidget.h"
#include "uiscale.h"

#include <QtTest>

#include <QPropertyAnimation>

namespace {

// Runs every hover animation of a card to its end, in the order they were started.
void finishAnimations(LuMenuObject *card)
{
    // Jumping an animation to its duration applies its end value, so the last animation to finish
    // decides the final scale.
    for (QPropertyAnimation *animation : card->findChildren<QPropertyAnimation *>())
        animation->setCurrentTime(animation->duration());
}

} // namespace

class TestMenuWidget : public QObject
{
    Q_OBJECT
private slots:
    void anyButtonPressSelects_data();
    void anyButtonPressSelects();
    void hoverAnimation();
    void quickPassLeavesCardResting();
    void pointerDrivesHover();
    void scaleShrinksTheDrawing();
};

void TestMenuWidget::anyButtonPressSelects_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("button");

    QTest::newRow("microscope, left") << 0 << int(Qt::LeftButton);
    QTest::newRow("slide, right") << 1 << int(Qt::RightButton);
    QTest::newRow("camera, middle") << 2 << int(Qt::MiddleButton);
    QTest::newRow("sample, right") << 3 << int(Qt::RightButton);
    QTest::newRow("library, left") << 4 << int(Qt::LeftButton);
}

void TestMenuWidget::anyButtonPressSelects()
{
    QFETCH(int, index);
    QFETCH(int, button);

    LuMenuWidget menu;
    QSignalSpy selected(&menu, &LuMenuWidget::menuItemSelected);
    const QList<LuMenuItem *> items = menu.findChildren<LuMenuItem *>();
    // There is one item for each page.
    QCOMPARE(items.size(), LuPageCount);

    // Only a press is sent, with no release, so the press alone must select.
    QTest::mousePress(items.at(index)->viewport(), Qt::MouseButton(button));

    QCOMPARE(selected.count(), 1);
    // The signal's first argument is the index of the chosen item.
    QCOMPARE(selected.first().first().toInt(), index);
}

void TestMenuWidget::hoverAnimation()
{
    LuMenuItem item(0, QStringLiteral("MICROSCOPES"), QStringLiteral(":images/main/microscope.svg"),
                    luPageColor(0));
    LuMenuObject *card = item.menuObject();
    QCOMPARE(card->scale(), 0.92);

    card->setHovered(true);
    auto *grow = card->findChild<QPropertyAnimation *>();
    QVERIFY(grow);
    QCOMPARE(grow->propertyName(), QByteArray("scale"));
    QCOMPARE(grow->duration(), 160);
    QCOMPARE(grow->startValue().toDouble(), 0.92);
    QCOMPARE(grow->endValue().toDouble(), 1.0);
    QCOMPARE(grow->easingCurve().type(), QEasingCurve::OutQuad);

    finishAnimations(card);
    QCOMPARE(card->scale(), 1.0);
    // The finished animation is no longer a child of the card; QTRY lets its removal come through
    // the event loop.
    QTRY_VERIFY(card->findChildren<QPropertyAnimation *>().isEmpty());
}

void TestMenuWidget::quickPassLeavesCardResting()
{
    LuMenuItem item(3, QStringLiteral("SAMPLES"), QStringLiteral(":images/main/sample.svg"),
                    luPageColor(3));
    LuMenuObject *card = item.menuObject();

    card->setHovered(true);
    card->setHovered(false);
    const QList<QPropertyAnimation *> running = card->findChildren<QPropertyAnimation *>();
    // Leaving starts a second animation while the first is still a child, and this one starts from
    // 1.0, the grow's end value, rather than from the current scale. Finishing them in order sets
    // 1.0 and then 0.92.
    QCOMPARE(running.size(), 2);
    QCOMPARE(running.last()->startValue().toDouble(), 1.0);
    QCOMPARE(running.last()->endValue().toDouble(), 0.92);

    finishAnimations(card);
    QCOMPARE(card->scale(), 0.92);
    // The card shrinks inside its own drawing; the item itself keeps its transform.
    QCOMPARE(static_cast<QGraphicsItem *>(card)->scale(), 1.0);
}

void TestMenuWidget::pointerDrivesHover()
{
    LuMenuItem item(2, QStringLiteral("CAMERA"), QStringLiteral(":images/main/camera.svg"),
                    luPageColor(2));
    LuMenuObject *card = item.menuObject();

    QEvent enter(QEvent::Enter);
    // Sending Enter to the item widget, not to the card, shows that pointer events on the item
    // turn the hover on.
    QCoreApplication::sendEvent(&item, &enter);
    finishAnimations(card);
    QCOMPARE(card->scale(), 1.0);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&item, &leave);
    finishAnimations(card);
    QCOMPARE(card->scale(), 0.92);
}

// At scale 1 the card, 342 wide, reaches 9 pixels from the view's left edge; at rest it is drawn
// 0.92 times as large around the centre and leaves that strip empty.
void TestMenuWidget::scaleShrinksTheDrawing()
{
    LuMenuItem item(4, QStringLiteral("MY LIBRARY"), QStringLiteral(":images/main/library.svg"),
                    luPageColor(4));
    // The card starts at (360 − 342) / 2 = 9 at scale 1. At 0.92 it is 314.64 wide around x = 180,
    // so its left edge is about 22.7. Pixel x = 14 is therefore empty at rest and covered at full
    // size.
    QCOMPARE(item.size(), QSize(360, 360));
    const QPoint edge(14, 180);

    QImage shot = item.grab().toImage();
    QVERIFY(shot.pixelColor(edge) != luPageColor(4));
    // The centre shows the page colour at either scale.
    QCOMPARE(shot.pixelColor(180, 180), luPageColor(4));

    item.menuObject()->setScale(1.0);
    shot = item.grab().toImage();
    QCOMPARE(shot.pixelColor(edge), luPageColor(4));
}

QTEST_MAIN(TestMenuWidget)
#include "tst_menuwidget.moc"
