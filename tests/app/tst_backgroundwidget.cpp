/*
 * Checks the background page. The figure picture keeps to the bottom-right corner, changes size
 * with the compact mode and follows a resize. The figure takes clicks ahead of the page stack
 * under it. The style-sheet picture fills the page. A notice link goes to the desktop URL opener
 * and then gives focus to the page stack. The helpers find the figure by the picture in its style
 * sheet and the age label by its alignment.
 */
#include "linkcatcher.h"
#include "lubackgroundwidget.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QtTest>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace {

QWidget *figureOf(const LuBackgroundWidget &page)
{
    // Only the page's direct children are searched, so a widget inside the page stack is never
    // taken for the figure.
    for (QWidget *child : page.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->styleSheet().contains(QLatin1String("girl.png")))
            return child;
    return nullptr;
}

// The footer label that shows the age line in full mode.
QLabel *ageLabelOf(const LuBackgroundWidget &page)
{
    // The first direct child label that is not centred is taken as the age label.
    for (QLabel *label : page.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (label->alignment() != Qt::AlignCenter)
            return label;
    return nullptr;
}

} // namespace

class TestBackgroundWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void figureFollowsTheMode();
    void figureCoversThePages();
    void drawsItsPictureBackground();
    void noticeLinkOpensAndFocusesPages();
};

void TestBackgroundWidget::initTestCase()
{
    LuStringTable::instance().load();
    QVERIFY(!LuStringTable::instance().text("id_age").isEmpty());
}

void TestBackgroundWidget::figureFollowsTheMode()
{
    LuBackgroundWidget page;
    page.resize(1920, 1080);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget *figure = figureOf(page);
    QVERIFY(figure);
    QVERIFY(page.isCompact());
    // A bottom-right of (1919, 1079) is the last pixel of the 1920 × 1080 page, so the figure sits
    // flush in the corner.
    QCOMPARE(figure->size(), QSize(483, 284));
    QCOMPARE(figure->geometry().bottomRight(), QPoint(1919, 1079));
    QVERIFY(ageLabelOf(page)->text().isEmpty());

    // The three toggles give full, compact, full. The compact size after a toggle, 408 × 240, is
    // pinned apart from the first compact size, 483 × 284.
    const QSize expected[] = {{612, 360}, {408, 240}, {612, 360}};
    for (const QSize &size : expected) {
        page.toggleCompact();
        QCOMPARE(figure->size(), size);
        QCOMPARE(figure->geometry().bottomRight(), QPoint(1919, 1079));
        // The age line is empty exactly when the page is compact.
        QCOMPARE(ageLabelOf(page)->text().isEmpty(), page.isCompact());
    }
    QVERIFY(!page.isCompact());
    QCOMPARE(ageLabelOf(page)->text(), LuStringTable::instance().text("id_age"));

    page.resize(1600, 900);
    // QTRY_COMPARE keeps processing events until the figure reaches the new corner, (1599, 899),
    // so the move may come in after resize returns.
    QTRY_COMPARE(figure->geometry().bottomRight(), QPoint(1599, 899));
}

void TestBackgroundWidget::figureCoversThePages()
{
    LuBackgroundWidget page;
    page.resize(1280, 720);
    // addWidget reparents the button into the page stack, which then owns it; as the only page, it
    // lies under the figure's centre.
    auto *control = new QPushButton;
    page.pageStack()->addWidget(control);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy clicks(control, &QPushButton::clicked);

    const QRect figure = figureOf(page)->geometry();
    QVERIFY(control->geometry().contains(page.pageStack()->mapFrom(&page, figure.center())));
    // The click goes through the window at the figure's centre, which is over the button, so zero
    // clicks means the figure took the press.
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, figure.center());
    QCOMPARE(clicks.count(), 0);

    // A point away from the figure reaches the button and counts one click.
    QTest::mouseClick(page.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(clicks.count(), 1);
}

// Declared without a meta-object of its own, the page gets its style-sheet picture drawn by the
// toolkit; with one, it would show the plain window colour.
void TestBackgroundWidget::drawsItsPictureBackground()
{
    LuBackgroundWidget page;
    page.resize(1920, 1080);
    const QImage shot = page.grab().toImage();
    const QImage picture(QStringLiteral(":/images/main/background.png"));
    QVERIFY(!picture.isNull());
    const QPoint probe(600, 40);
    // The resource is scaled to the page and compared within 3 per channel, which allows for
    // differences in scaling.
    const QColor expected = picture.scaled(page.size()).pixelColor(probe);
    const QColor seen = shot.pixelColor(probe);
    QVERIFY2(qAbs(seen.red() - expected.red()) <= 3 && qAbs(seen.green() - expected.green()) <= 3 &&
                 qAbs(seen.blue() - expected.blue()) <= 3,
             qPrintable(seen.name() + QLatin1String(" instead of ") + expected.name()));
    // This guards against a background that falls back to the window colour.
    QVERIFY(seen != page.palette().color(QPalette::Window));
}

void TestBackgroundWidget::noticeLinkOpensAndFocusesPages()
{
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    LuBackgroundWidget page;
    page.pageStack()->addWidget(new QWidget);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    page.onLinkActivated(QStringLiteral("https://www.corvantis.example/"));

    // The handler is removed before any check can return early, so it never outlives the catcher
    // on the stack.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.corvantis.example/"))});
    QCOMPARE(page.focusWidget(), page.pageStack());
}

QTEST_MAIN(TestBackgroundWidget)
#include "moc_linkcatcher.cpp"
#include "tst_backgroundwidget.moc"
