#include "lufonttable.h"
#include "lupresentwidget.h"
#include "luscopegraphwidget.h"
#include "lusimagewidget.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QtTest>

#include <QBoxLayout>
#include <QLabel>

namespace {

const char compoundPath[] = ":/images/microscope/COMPOUND MICROSCOPE.png";

// A page as its subclasses set it up: the picture gets a minimum height, as the column's
// stretches would squeeze it away otherwise.
struct ShownPage
{
    LuPresentWidget page;
    ShownPage()
    {
        page.picture->setMinimumHeight(600);
        page.resize(900, 1000);
        page.show();
    }
};

void verifyOverlayFit(const LuPresentWidget &page)
{
    const LuScopeGraphWidget *graph = page.picture->graphWidget;
    QCOMPARE(graph->scale, page.picture->scale);
    QCOMPARE(graph->offset, page.picture->offset);
}

} // namespace

class TestPresentWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LuStringTable::instance().load();
        LuFontTable::instance().load();
    }

    void cleanup() { uiScale = 1.0f; }

    void layoutLengths_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("hint");
        QTest::addColumn<int>("frameMargin");
        QTest::addColumn<int>("hintSpacing");
        QTest::addColumn<int>("rowSpacing");
        QTest::newRow("1") << 1.0f << 90 << 45 << 30 << 8 << 45;
        QTest::newRow("2/3") << 2.0f / 3.0f << 60 << 30 << 20 << 5 << 30;
    }

    void layoutLengths()
    {
        QFETCH(float, scale);
        QFETCH(int, title);
        QFETCH(int, hint);
        QFETCH(int, frameMargin);
        QFETCH(int, hintSpacing);
        QFETCH(int, rowSpacing);
        uiScale = scale;
        LuPresentWidget page;

        QCOMPARE(page.titleLabel->height(), title);
        QCOMPARE(page.titleLabel->minimumHeight(), page.titleLabel->maximumHeight());
        QCOMPARE(page.hintLabel->maximumHeight(), hint);
        auto *frame = page.findChild<QWidget *>("presentWidget");
        QVERIFY(frame);
        QCOMPARE(frame->layout()->contentsMargins(), QMargins(0, frameMargin, 0, frameMargin));
        QCOMPARE(page.picture->parentWidget(), frame);
        QCOMPARE(page.columnLayout->count(), 5);
        QLayout *hintRow = page.columnLayout->itemAt(3)->layout();
        QVERIFY(hintRow);
        QCOMPARE(hintRow->spacing(), hintSpacing);
        QCOMPARE(hintRow->indexOf(page.hintLabel), 2);
        QCOMPARE(page.rowLayout->spacing(), rowSpacing);
        QCOMPARE(page.rowLayout->stretch(1), 7);
        QCOMPARE(page.layout(), page.rowLayout);
    }

    // The overlay converts pointer positions with the view's fit, so it must follow every fit.
    void overlayFollowsFit()
    {
        ShownPage shown;
        LuPresentWidget &page = shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.setPicture(compoundPath);
        QVERIFY(!page.picture->image.isNull());
        verifyOverlayFit(page);
        const double firstScale = page.picture->scale;
        QVERIFY(firstScale > 0 && firstScale < 1);

        page.resize(400, 1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(page.picture->scale != firstScale);
        verifyOverlayFit(page);

        // The overlay covers the view exactly, so every pointer position over the picture
        // reaches it.
        const QRect view = page.picture->rect();
        QCOMPARE(page.picture->graphWidget->geometry(), view);
        for (const QPoint &p : {view.topLeft(), view.center(), view.bottomRight()})
            QCOMPARE(page.picture->childAt(p), page.picture->graphWidget);
    }

    void unreadablePictureKeepsOverlay()
    {
        ShownPage shown;
        LuPresentWidget &page = shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.setPicture("/no/such/picture.png");
        page.resize(700, 800);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(page.picture->image.isNull());
        QCOMPARE(page.picture->graphWidget->scale, 1.0);
        QCOMPARE(page.picture->graphWidget->offset, QPointF(0, 0));
    }

    // The frame is grey with a black border, the picture sits in it between grey margins, and
    // the overlay lets the picture show through.
    void framedPicturePixels()
    {
        ShownPage shown;
        LuPresentWidget &page = shown.page;
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.setPicture(compoundPath);
        const QImage shot = page.grab().toImage();

        const QWidget *frame = page.findChild<QWidget *>("presentWidget");
        const QRect frameRect = frame->geometry();
        QVERIFY(frameRect.width() > 100 && frameRect.height() > 100);
        QCOMPARE(QColor(shot.pixel(frameRect.center().x(), frameRect.top() + 15)),
                 QColor(241, 241, 241));
        QCOMPARE(QColor(shot.pixel(frameRect.center().x(), frameRect.top())), QColor(Qt::black));

        // The eyepiece's white body, drawn at its place in the fitted picture.
        const QPoint eyepiece = page.picture->mapTo(
            &page, (page.picture->offset + page.picture->scale * QPointF(380, 150)).toPoint());
        QCOMPARE(QColor(shot.pixel(eyepiece)), QColor(Qt::white));
    }
};

QTEST_MAIN(TestPresentWidget)
#include "tst_presentwidget.moc"
