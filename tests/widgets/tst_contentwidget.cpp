/*
 * Checks the page frame LuContentWidget: how its sizes follow uiScale, where its two arrow buttons
 * sit, that the buttons call the page's overrides, and how the centre widget fills the page.
 * scaledFrame reads the sizes straight after construction. The placement tests first show the page
 * and wait until it is exposed. arrowPicture finds a button's arrow as the first child label whose
 * style sheet has a border-image, or null. cleanup resets uiScale to 1 after each test.
 */
#include "lucontentwidget.h"
#include "uiscale.h"

#include <QtTest>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// A page that, like the library page, reacts to its right arrow only.
class RightOnlyPage : public LuContentWidget
{
public:
    // Only onRightBtnClicked is overridden, so a left click must leave rightClicks at 0.
    RightOnlyPage() : LuContentWidget(PageLibrary, luPageColor(PageLibrary)) {}
    int rightClicks = 0;
    void onRightBtnClicked() override { ++rightClicks; }
};

QLabel *arrowPicture(QPushButton *button)
{
    for (QLabel *label : button->findChildren<QLabel *>())
        if (label->styleSheet().contains(QLatin1String("border-image")))
            return label;
    return nullptr;
}

} // namespace

class TestContentWidget : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { uiScale = 1.0f; }
    void scaledFrame_data();
    void scaledFrame();
    void buttonPlacement();
    void arrowsCallThePageOverrides();
    void centreFillsPageBetweenMargins();
};

void TestContentWidget::scaledFrame_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<QSize>("button");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("arrow");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("side");
    QTest::addColumn<QString>("centreRadius");

    // At scale 2/3 every size is two thirds of its value at scale 1: 180 x 72 becomes 120 x 48,
    // radius 36 becomes 24, and spacing 9 becomes 6.
    QTest::newRow("1") << 1.0f << QSize(180, 72) << 36 << 30 << 9 << 15 << 30 << "15";
    QTest::newRow("2/3") << 2.0f / 3.0f << QSize(120, 48) << 24 << 20 << 6 << 10 << 20 << "10";
}

void TestContentWidget::scaledFrame()
{
    QFETCH(float, scale);
    QFETCH(QSize, button);
    QFETCH(int, radius);
    QFETCH(int, arrow);
    QFETCH(int, spacing);
    QFETCH(int, inner);
    QFETCH(int, side);
    QFETCH(QString, centreRadius);

    uiScale = scale;
    LuContentWidget page(PageCamera, luPageColor(PageCamera));

    QCOMPARE(page.pageIndex, int(PageCamera));
    QCOMPARE(page.pageColor, QColor(5, 168, 87));
    QCOMPARE(page.centerWidget->objectName(), QStringLiteral("centerWidget"));
    QVERIFY(page.centerWidget->styleSheet().contains(
        QStringLiteral("border-bottom-left-radius:%1px;border-bottom-right-radius:%1px;")
            .arg(centreRadius)));
    // Side margins are the only margins of the page layout; top and bottom are 0.
    QCOMPARE(page.layout()->contentsMargins(), QMargins(side, 0, side, 0));

    QCOMPARE(page.leftButton->size(), button);
    QCOMPARE(page.rightButton->size(), button);
    QVERIFY(page.leftButton->styleSheet().contains(
        QStringLiteral("border-top-right-radius:%1px;border-bottom-right-radius:%1px;")
            .arg(radius)));
    QVERIFY(page.rightButton->styleSheet().contains(
        QStringLiteral("border-top-left-radius:%1px;border-bottom-left-radius:%1px;").arg(radius)));

    QCOMPARE(arrowPicture(page.leftButton)->size(), QSize(arrow, arrow));
    QCOMPARE(arrowPicture(page.rightButton)->size(), QSize(arrow, arrow));
    QCOMPARE(page.leftButton->layout()->spacing(), spacing);
    QCOMPARE(page.leftButton->layout()->contentsMargins(), QMargins(inner, 0, 0, 0));
    QCOMPARE(page.rightButton->layout()->contentsMargins(), QMargins(0, 0, inner, 0));

    // Both arrows start hidden.
    QVERIFY(page.leftButton->isHidden());
    QVERIFY(page.rightButton->isHidden());
}

void TestContentWidget::buttonPlacement()
{
    LuContentWidget page(PageSlide, luPageColor(PageSlide));
    page.resize(1000, 501);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The 72-pixel-high buttons are centred in 501 pixels: (501 - 72) / 2 = 214.5 becomes 214. The
    // right button sits at 1000 - 180 = 820.
    QCOMPARE(page.leftButton->pos(), QPoint(0, 214));
    QCOMPARE(page.rightButton->pos(), QPoint(820, 214));
}

void TestContentWidget::arrowsCallThePageOverrides()
{
    RightOnlyPage page;
    // Both buttons are unhidden first, since they start hidden.
    page.leftButton->setHidden(false);
    page.rightButton->setHidden(false);
    page.leftButton->click();
    QCOMPARE(page.rightClicks, 0);
    page.rightButton->click();
    QCOMPARE(page.rightClicks, 1);
}

void TestContentWidget::centreFillsPageBetweenMargins()
{
    LuContentWidget page(PageSample, luPageColor(PageSample));
    page.resize(1000, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The centre spans the 1000-pixel width minus a 30-pixel margin on each side, giving 940, and
    // the full 500-pixel height.
    QCOMPARE(page.centerWidget->geometry(), QRect(30, 0, 940, 500));
    QVERIFY(!page.leftButton->isVisible());
    QVERIFY(!page.rightButton->isVisible());
}

QTEST_MAIN(TestContentWidget)
#include "tst_contentwidget.moc"
