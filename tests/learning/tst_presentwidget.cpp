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

    // What the layout makes of the page once shown: title, framed picture and hint line stacked
    // without gaps and centred, the picture inset in its frame, the hint centred under it.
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
        page.picture->setMinimumHeight(600);
        page.resize(1320, 1000);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        auto *frame = page.findChild<QWidget *>("presentWidget");
        QVERIFY(frame);
        QLabel *icon = nullptr;
        for (QLabel *label : page.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label != page.titleLabel && label != page.hintLabel)
                icon = label;
        }
        QVERIFY(icon);
        const QRect titleRect = page.titleLabel->geometry();
        const QRect frameRect = frame->geometry();
        const QRect hintRect = page.hintLabel->geometry();

        QCOMPARE(titleRect.height(), title);
        QCOMPARE(hintRect.height(), hint);
        QCOMPARE(frameRect.top(), titleRect.bottom() + 1);
        QCOMPARE(hintRect.top(), frameRect.bottom() + 1);
        QVERIFY(qAbs(titleRect.top() - (page.height() - 1 - hintRect.bottom())) <= 1);

        QCOMPARE(page.picture->geometry(),
                 QRect(0, frameMargin, frameRect.width(), frameRect.height() - 2 * frameMargin));

        QCOMPARE(hintRect.left() - icon->geometry().right() - 1, hintSpacing);
        QVERIFY(qAbs((icon->x() - frameRect.left()) - (frameRect.right() - hintRect.right())) <= 1);

        // The column stands centred between the row's stretches, wider than either of them.
        QCOMPARE(page.width() - 1 - frameRect.right(), frameRect.left());
        QVERIFY(frameRect.width() > 2 * frameRect.left());
        // Subclasses insert their panels into the row; they keep the row's spacing.
        QCOMPARE(page.rowLayout->spacing(), rowSpacing);
        QCOMPARE(titleRect.width(), frameRect.width());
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
