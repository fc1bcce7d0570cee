/*
 * Checks the slide screen that first shows three guide covers and then one guide at a time, each
 * with four numbered step pictures and matching speech bubbles. A press on a cover builds a
 * content page and stacks it above the cover page. The left and right arrows move to the next
 * guide, or back to the covers from either end, and the old page is destroyed each time. The
 * helpers reach into the widgets' fields and children to check this state. The string and font
 * tables must be loaded before any widget is built. The global UI scale is put back to 1 after
 * each test.
 */
#include "lucoveritem.h"
#include "lufonttable.h"
#include "lupopoverwidget.h"
#include "luslidecontentwidget.h"
#include "luslideitem.h"
#include "luslidewidget.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QtTest>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QSvgRenderer>

namespace {

// String-table keys for one guide, plus the resource folder holding its step pictures; step is a
// pattern whose %1 takes the step number 1 to 4.
struct GuideKeys
{
    const char *title;
    const char *pageTitle;
    const char *tip;
    const char *folder;
    const char *step;
};

// Listed in cover order, so an entry's position equals the cover index and the widget's
// currentIndex for that guide.
const GuideKeys guideKeys[] = {
    {"id_ds", "id_ds_how", "id_ds_tip", ":/images/slide/dry", "id_ds_step%1"},
    {"id_ws", "id_ws_how", "id_ws_tip", ":/images/slide/wet", "id_ws_step%1"},
    {"id_ss", "id_ss_how", "id_ss_tip", ":/images/slide/stain", "id_ss_step%1"},
};

// Expected colours of steps 1 to 4, used for each picture's frame and badge and for its bubble's
// fill and border.
const QColor stepColours[] = {QColor(93, 78, 141), QColor(249, 173, 46), QColor(5, 168, 87),
                              QColor(47, 170, 219)};

QString text(const char *key)
{
    return LuStringTable::instance().text(key);
}

QString stepText(int guide, int step)
{
    // Guide 1, step 3 gives the key "id_ws_step3"; the temporary byte array lives until the end of
    // the whole expression, so constData stays valid during the lookup.
    return text(QString::fromLatin1(guideKeys[guide].step).arg(step).toLatin1().constData());
}

QList<LuCoverItem *> coversOf(const LuSlideWidget &slides)
{
    // Sorting by x puts the covers in left-to-right order, so list position matches the cover's
    // index.
    QList<LuCoverItem *> covers = slides.coverPage->findChildren<LuCoverItem *>();
    std::sort(covers.begin(), covers.end(),
              [](const LuCoverItem *a, const LuCoverItem *b) { return a->x() < b->x(); });
    return covers;
}

void openFromCover(LuSlideWidget &slides, int index)
{
    // value() gives nullptr for an index out of range, so the check fails instead of crashing; a
    // failed QVERIFY returns only from this helper.
    LuCoverItem *cover = coversOf(slides).value(index);
    QVERIFY(cover);
    // A press alone, with no release, is enough to open the guide.
    QTest::mousePress(cover->viewport(), Qt::LeftButton);
}

// The bubbles of a guide, left to right, which is step order.
QList<LuPopoverWidget *> bubblesOf(const LuSlideContentWidget *guide)
{
    QList<LuPopoverWidget *> bubbles = guide->findChildren<LuPopoverWidget *>();
    std::sort(bubbles.begin(), bubbles.end(),
              [](const QWidget *a, const QWidget *b) { return a->x() < b->x(); });
    return bubbles;
}

// Takes the first QLabel inside each bubble as that bubble's text.
QStringList bubbleTexts(const LuSlideContentWidget *guide)
{
    QStringList texts;
    for (const LuPopoverWidget *bubble : bubblesOf(guide))
        texts << bubble->findChild<QLabel *>()->text();
    return texts;
}

void verifyGuide(const LuSlideWidget &slides, int index)
{
    const QString back = text("id_back");
    // An open guide is one content page on top of the cover page, which gives a stack of two;
    // exactly one content widget means the earlier guide is gone.
    QCOMPARE(slides.currentIndex, index);
    QVERIFY(slides.currentPage);
    QCOMPARE(slides.stack->currentWidget(), slides.currentPage);
    QCOMPARE(slides.stack->count(), 2);
    QCOMPARE(slides.findChildren<LuSlideContentWidget *>().size(), 1);

    const GuideKeys &keys = guideKeys[index];
    QCOMPARE(slides.currentPage->titleLabel->text(), text(keys.pageTitle));
    QCOMPARE(slides.currentPage->tipLabel->text(), text(keys.tip));

    QVERIFY(!slides.leftButton->isHidden());
    QVERIFY(!slides.rightButton->isHidden());
    // Each arrow label names the neighbouring guide, or reads "back" at an end: for index 0 the
    // left label is the back text and the right label is the wet guide's title.
    QCOMPARE(slides.leftLabel->text(), index == 0 ? back : text(guideKeys[index - 1].title));
    QCOMPARE(slides.rightLabel->text(), index == 2 ? back : text(guideKeys[index + 1].title));

    const QList<LuSlideItem *> &items = slides.currentPage->items;
    QCOMPARE(items.size(), 4);
    QStringList expectedTexts;
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i)->number, i + 1);
        QCOMPARE(items.at(i)->color, stepColours[i]);
        // A valid renderer shows that the step's SVG was found and parsed.
        QVERIFY(items.at(i)->renderer && items.at(i)->renderer->isValid());
        expectedTexts << stepText(index, i + 1);
        // This guards against an absent key, where both sides of the bubble comparison would be
        // empty and would still match.
        QVERIFY(!expectedTexts.last().isEmpty());
    }
    QCOMPARE(bubbleTexts(slides.currentPage), expectedTexts);
}

// The cover state: no guide selected, only the cover page stacked, no content page anywhere, and
// both arrows hidden.
void verifyCovers(const LuSlideWidget &slides)
{
    QCOMPARE(slides.currentIndex, -1);
    QVERIFY(!slides.currentPage);
    QCOMPARE(slides.stack->currentWidget(), slides.coverPage);
    QCOMPARE(slides.stack->count(), 1);
    QVERIFY(slides.findChildren<LuSlideContentWidget *>().isEmpty());
    QVERIFY(slides.leftButton->isHidden());
    QVERIFY(slides.rightButton->isHidden());
}

// Finds the warning label by the image named in its style sheet, or returns nullptr when no label
// uses it.
QLabel *warningStrip(const LuSlideWidget &slides)
{
    for (QLabel *label : slides.findChildren<QLabel *>()) {
        if (label->styleSheet().contains(QLatin1String(":/images/slide/warning.png")))
            return label;
    }
    return nullptr;
}

} // namespace

class TestSlideWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Restores the global scale, which stepPicturePaintsFrameAndBadge changes, so that later tests
    // lay out at scale 1.
    void cleanup() { uiScale = 1.0f; }
    void coversShowTheThreeGuides();
    void coverOpensItsGuide_data();
    void coverOpensItsGuide();
    void arrowsStep_data();
    void arrowsStep();
    void clickFromSomethingElseChangesNothing();
    void stepsZigzagWithTheirBubbles();
    void connectorsPointAlongTheZigzag();
    void stepPicturePaintsFrameAndBadge_data();
    void stepPicturePaintsFrameAndBadge();
    void stepsBeyondFourAreLeftOut_data();
    void stepsBeyondFourAreLeftOut();
};

void TestSlideWidget::initTestCase()
{
    // The tables must be loaded before any lookup; the checks below show that every key exists and
    // that each folder holds exactly 1.svg to 4.svg.
    LuStringTable::instance().load();
    LuFontTable::instance().load();
    QVERIFY(!text("id_back").isEmpty());
    for (const GuideKeys &keys : guideKeys) {
        QVERIFY(!text(keys.title).isEmpty());
        QVERIFY(!text(keys.pageTitle).isEmpty());
        QVERIFY(!text(keys.tip).isEmpty());
        const QStringList files = QDir(keys.folder).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files, QStringList({"1.svg", "2.svg", "3.svg", "4.svg"}));
    }
}

void TestSlideWidget::coversShowTheThreeGuides()
{
    LuSlideWidget slides;
    slides.resize(1280, 720);
    verifyCovers(slides);

    const QList<LuCoverItem *> covers = coversOf(slides);
    QCOMPARE(covers.size(), 3);
    for (int i = 0; i < covers.size(); ++i) {
        QCOMPARE(covers.at(i)->index, i);
        // Sizes are at the default scale of 1 in a 1280×720 window.
        QCOMPARE(covers.at(i)->size(), QSize(360, 540));
        // The language text as written: this section keeps its titles' case.
        QCOMPARE(covers.at(i)->coverObject->title, text(guideKeys[i].title));
        QVERIFY2(!covers.at(i)->coverObject->image.isNull(), guideKeys[i].title);
    }

    QLabel *warning = warningStrip(slides);
    QVERIFY(warning);
    QCOMPARE(warning->size(), QSize(800, 45));
    // The file the style sheet refers to exists as a resource.
    QVERIFY(!QImage(":/images/slide/warning.png").isNull());
}

void TestSlideWidget::coverOpensItsGuide_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("dry") << 0;
    QTest::newRow("wet") << 1;
    QTest::newRow("stained") << 2;
}

void TestSlideWidget::coverOpensItsGuide()
{
    QFETCH(int, index);
    LuSlideWidget slides;
    slides.resize(1280, 720);
    openFromCover(slides, index);
    verifyGuide(slides, index);
    // The warning stays under every guide.
    QVERIFY(warningStrip(slides)->isVisibleTo(&slides));
}

// Both ends lead back to the covers, shown by an expected index of -1.
void TestSlideWidget::arrowsStep_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("expected");
    QTest::newRow("dry, left to covers") << 0 << false << -1;
    QTest::newRow("dry, right to wet") << 0 << true << 1;
    QTest::newRow("wet, left to dry") << 1 << false << 0;
    QTest::newRow("wet, right to stained") << 1 << true << 2;
    QTest::newRow("stained, left to wet") << 2 << false << 1;
    QTest::newRow("stained, right to covers") << 2 << true << -1;
}

void TestSlideWidget::arrowsStep()
{
    QFETCH(int, start);
    QFETCH(bool, right);
    QFETCH(int, expected);
    LuSlideWidget slides;
    slides.resize(1280, 720);
    openFromCover(slides, start);
    // A QPointer becomes null when its widget is deleted, so the later check shows the old page
    // was destroyed, not just hidden.
    QPointer<LuSlideContentWidget> left = slides.currentPage;

    QTest::mouseClick(right ? slides.rightButton : slides.leftButton, Qt::LeftButton);
    QVERIFY(!left);
    if (expected < 0) {
        verifyCovers(slides);
        // The covers still open their guides after a round trip.
        openFromCover(slides, 1);
        verifyGuide(slides, 1);
    } else {
        verifyGuide(slides, expected);
    }
}

// onSlideItemClicked must ignore any sender that is not a cover item, including a direct call with
// no sender. With the covers showing it opens nothing, and with a guide open it keeps the same
// page.
void TestSlideWidget::clickFromSomethingElseChangesNothing()
{
    LuSlideWidget slides;
    slides.resize(1280, 720);
    QPushButton stranger;
    connect(&stranger, &QPushButton::clicked, &slides, &LuSlideWidget::onSlideItemClicked);
    stranger.click();
    slides.onSlideItemClicked();
    verifyCovers(slides);

    openFromCover(slides, 1);
    QPointer<LuSlideContentWidget> shown = slides.currentPage;
    stranger.click();
    // Comparing pointers shows the page was not rebuilt.
    QCOMPARE(slides.currentPage, shown.data());
    verifyGuide(slides, 1);
}

void TestSlideWidget::stepsZigzagWithTheirBubbles()
{
    LuSlideWidget slides;
    slides.resize(1920, 1080);
    // The window is shown and exposed, and then events are processed after opening, so the layout
    // has placed the items before geometry is read.
    slides.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slides));
    openFromCover(slides, 0);
    LuSlideContentWidget *guide = slides.currentPage;
    QApplication::processEvents();
    const QList<LuSlideItem *> &items = guide->items;

    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i)->size(), QSize(260, 325));
        QVERIFY(items.at(i)->isVisible());
        QCOMPARE(items.at(i)->parentWidget(), guide);
    }
    // Steps 1 and 3 high, 2 and 4 low, left to right.
    QVERIFY(items.at(0)->y() < items.at(1)->y());
    QVERIFY(items.at(2)->y() < items.at(3)->y());
    QCOMPARE(items.at(0)->y(), items.at(2)->y());
    QCOMPARE(items.at(1)->y(), items.at(3)->y());
    // right() is the last pixel, so right()+1 is the first pixel after an item, and the gap
    // between neighbours is exactly 80.
    for (int i = 0; i + 1 < items.size(); ++i)
        QCOMPARE(items.at(i + 1)->x() - items.at(i)->geometry().right() - 1, 80);

    const QList<LuPopoverWidget *> bubbles = bubblesOf(guide);
    QCOMPARE(bubbles.size(), 4);
    for (int i = 0; i < bubbles.size(); ++i) {
        const LuPopoverWidget *bubble = bubbles.at(i);
        const QRect picture = items.at(i)->geometry();
        QVERIFY(bubble->isVisible());
        QCOMPARE(bubble->fillColor, stepColours[i]);
        QCOMPARE(bubble->borderColor, stepColours[i]);
        // Steps 1 and 3 sit high with their bubble 20 pixels below; steps 2 and 4 sit low with
        // their bubble 20 pixels above. The arrowPosition values 5 and 11 are compared as the
        // popover defines them.
        if (i % 2 == 0) {
            QCOMPARE(bubble->arrowPosition, 5);
            QCOMPARE(bubble->y(), picture.bottom() + 1 + 20);
        } else {
            QCOMPARE(bubble->arrowPosition, 11);
            QCOMPARE(bubble->geometry().bottom() + 1 + 20, picture.top());
        }
    }
}

void TestSlideWidget::connectorsPointAlongTheZigzag()
{
    LuSlideWidget slides;
    slides.resize(1920, 1080);
    slides.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slides));
    openFromCover(slides, 2);
    LuSlideContentWidget *guide = slides.currentPage;
    QApplication::processEvents();
    // A grab paints the guide into an image, including the connectors drawn between the pictures.
    const QImage shot = guide->grab().toImage();

    for (int k = 0; k < 3; ++k) {
        const QRect from = guide->items.at(k)->geometry();
        const QRect to = guide->items.at(k + 1)->geometry();
        // Each connector runs from the middle of one picture's right edge to the middle of the
        // next picture's left edge, and its head is checked at the midpoint of that line.
        const QPointF start(from.right(), (from.top() + from.bottom()) / 2);
        const QPointF end(to.left(), (to.top() + to.bottom()) / 2);
        const QPoint middle = ((start + end) / 2).toPoint();
        // A head's base lies 9 pixels from its tip: above it for a down head, below for an up one.
        const int towardsBase = k == 1 ? 5 : -5;
        // The sample 5 pixels towards the base falls inside the head; the sample 4 pixels left and
        // 5 towards the tip falls outside its narrowing point.
        QCOMPARE(QColor(shot.pixel(middle.x(), middle.y() + towardsBase)), QColor(Qt::black));
        QVERIFY(QColor(shot.pixel(middle.x() - 4, middle.y() - towardsBase)) != QColor(Qt::black));
    }
}

void TestSlideWidget::stepPicturePaintsFrameAndBadge_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("badge");
    QTest::newRow("1") << 1.0f << QSize(260, 325) << 40;
    // Expected sizes drop the fraction: 260×2/3 is 173.3, 325×2/3 is 216.7 and 40×2/3 is 26.7,
    // giving 173, 216 and 26.
    QTest::newRow("2/3") << float(2.0 / 3.0) << QSize(173, 216) << 26;
}

void TestSlideWidget::stepPicturePaintsFrameAndBadge()
{
    QFETCH(float, scale);
    QFETCH(QSize, size);
    QFETCH(int, badge);
    // The scale is set before the widget is built so the item sizes follow it; cleanup restores
    // it.
    uiScale = scale;
    LuSlideContentWidget guide;
    guide.setSteps({{":/images/slide/wet/1.svg", "one"}, {":/images/slide/wet/2.svg", "two"}});
    QCOMPARE(guide.items.size(), 2);
    // The second item is checked, so its colour is that of step 2.
    LuSlideItem *item = guide.items.at(1);
    QCOMPARE(item->size(), size);

    const QImage shot = item->grab().toImage();
    const QColor colour = stepColours[1];
    // The badge fills the top-right square, the frame runs round the edge, and the rounded clip
    // leaves the very corners empty.
    QCOMPARE(QColor(shot.pixel(size.width() - badge + 3, badge - 3)), colour);
    QCOMPARE(QColor(shot.pixel(size.width() / 2, size.height() - 1)), colour);
    QCOMPARE(QColor(shot.pixel(0, size.height() / 2)), colour);
    QVERIFY(QColor(shot.pixel(1, 1)) != colour);
    QVERIFY(QColor(shot.pixel(size.width() - 1, 0)) != colour);
    // The white number sits in the middle of the badge.
    bool white = false;
    // Any pixel with lightness above 240 inside the badge square counts as the digit.
    for (int y = 0; y < badge && !white; ++y)
        for (int x = size.width() - badge; x < size.width() && !white; ++x)
            white = QColor(shot.pixel(x, y)).lightness() > 240;
    QVERIFY(white);
}

void TestSlideWidget::stepsBeyondFourAreLeftOut_data()
{
    QTest::addColumn<int>("files");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("six") << 6;
}

// With 0, 1 or 6 entries only the first four steps are kept, each with one bubble, and painting a
// large guide still gives an image, even with no steps.
void TestSlideWidget::stepsBeyondFourAreLeftOut()
{
    QFETCH(int, files);
    LuSlideContentWidget guide;
    QList<LuPictureEntry> steps;
    for (int i = 0; i < files; ++i)
        steps << LuPictureEntry(":/images/slide/dry/1.svg", QString::number(i));
    guide.setSteps(steps);
    QCOMPARE(guide.items.size(), qMin(files, 4));
    QCOMPARE(guide.findChildren<LuPopoverWidget *>().size(), qMin(files, 4));
    guide.resize(1800, 1000);
    QVERIFY(!guide.grab().isNull());
}

QTEST_MAIN(TestSlideWidget)
#include "tst_slidewidget.moc"
