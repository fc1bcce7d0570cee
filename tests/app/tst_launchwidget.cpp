#include "linkcatcher.h"
#include "lulaunchwidget.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QtTest>

#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace {

QLabel *labelWithText(const QWidget &parent, const QString &text)
{
    for (QLabel *label : parent.findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// The layout that holds a widget directly, searched from the top layout down.
QLayout *layoutHolding(QLayout *layout, QWidget *widget)
{
    if (layout->indexOf(widget) >= 0)
        return layout;
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout *inner = layout->itemAt(i)->layout())
            if (QLayout *found = layoutHolding(inner, widget))
                return found;
    return nullptr;
}

QWidget *pictureWith(const QWidget &parent, const char *picture)
{
    for (QWidget *child : parent.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->styleSheet().contains(QLatin1String(picture)))
            return child;
    return nullptr;
}

} // namespace

class TestLaunchWidget : public QObject
{
    Q_OBJECT
private slots:
    void textLines_data();
    void textLines();
    void wholeStartButtonStarts_data();
    void wholeStartButtonStarts();
    void picturesFollowTheCorners();
    void noticeLinkOpens();
};

void TestLaunchWidget::textLines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("thirdLine");

    QTest::newRow("empty third text") << "two_lines.xml" << false;
    QTest::newRow("third text") << "three_lines.xml" << true;
}

void TestLaunchWidget::textLines()
{
    QFETCH(QString, file);
    QFETCH(bool, thirdLine);

    LuStringTable::instance().loadFile(QStringLiteral(VELTRANO_TEST_DATA "/") + file, false);
    LuLaunchWidget launch;

    QLabel *first = labelWithText(launch, QStringLiteral("First line"));
    QVERIFY(first);
    QVERIFY(labelWithText(launch, QStringLiteral(" second line")));
    QCOMPARE(labelWithText(launch, QStringLiteral("Third line")) != nullptr, thirdLine);
    QLayout *column = layoutHolding(launch.layout(), first);
    QVERIFY(column);
    QCOMPARE(column->count(), thirdLine ? 3 : 2);
}

void TestLaunchWidget::wholeStartButtonStarts_data()
{
    QTest::addColumn<QString>("where");

    QTest::newRow("text") << "text";
    QTest::newRow("arrow") << "arrow";
    QTest::newRow("edge") << "edge";
}

void TestLaunchWidget::wholeStartButtonStarts()
{
    QFETCH(QString, where);

    LuLaunchWidget launch;
    launch.resize(1920, 1080);
    launch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&launch));
    QSignalSpy started(&launch, &LuLaunchWidget::getStarted);

    auto *button = launch.findChild<QPushButton *>();
    QWidget *target = button;
    QPoint point(4, button->height() / 2);
    if (where != QLatin1String("edge")) {
        for (QLabel *label : button->findChildren<QLabel *>()) {
            const bool isArrow = label->styleSheet().contains(QLatin1String("start.svg"));
            if (isArrow == (where == QLatin1String("arrow")))
                target = label;
        }
        QVERIFY(target != button);
        point = target->rect().center();
    }
    QTest::mouseClick(launch.windowHandle(), Qt::LeftButton, {}, target->mapTo(&launch, point));

    QCOMPARE(started.count(), 1);
}

void TestLaunchWidget::picturesFollowTheCorners()
{
    LuLaunchWidget launch;
    launch.resize(1600, 900);
    launch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&launch));

    QCOMPARE(pictureWith(launch, "logo.png")->geometry(), QRect(50, 50, 460, 75));
    QCOMPARE(pictureWith(launch, "insert_camera.png")->geometry(), QRect(0, 900 - 480, 480, 480));
    QCOMPARE(pictureWith(launch, "insert_people.png")->geometry(), QRect(1600 - 800, 0, 800, 800));
}

void TestLaunchWidget::noticeLinkOpens()
{
    LuStringTable::instance().loadFile(QStringLiteral(VELTRANO_TEST_DATA "/three_lines.xml"),
                                       false);
    LinkCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    LuLaunchWidget launch;
    QLabel *notice = labelWithText(launch, LuStringTable::instance().text("id_copyright"));
    QVERIFY(notice);

    emit notice->linkActivated(QStringLiteral("https://www.corvantis.example/fun"));

    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.opened,
             QList<QUrl>{QUrl(QStringLiteral("https://www.corvantis.example/fun"))});
}

QTEST_MAIN(TestLaunchWidget)
#include "moc_linkcatcher.cpp"
#include "tst_launchwidget.moc"
