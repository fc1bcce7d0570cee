/*
 * Checks the launch screen. The lines of text come from the loaded string file, and an empty third
 * text adds no label. A press anywhere on the start button emits getStarted. The corner pictures
 * follow the window size. Each compiled-in picture matches a fresh rendering of its artwork and
 * shows on screen at its place. The notice link goes to the desktop URL opener. The helpers find
 * widgets by exact label text, by the layout that holds them and by the picture named in a style
 * sheet.
 */
#include "linkcatcher.h"
#include "lulaunchwidget.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QtTest>

#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>

namespace {

QLabel *labelWithText(const QWidget &parent, const QString &text)
{
    // Every descendant is searched, not only direct children, and the first label whose text
    // matches exactly is returned.
    for (QLabel *label : parent.findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// The layout that holds a widget directly, searched from the top layout down.
QLayout *layoutHolding(QLayout *layout, QWidget *widget)
{
    // A widget that is a direct item of this layout ends the search. Otherwise the search goes
    // depth first into nested layouts only, not into child widgets' own layouts.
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
    void drawsItsPictures_data();
    void drawsItsPictures();
    void noticeLinkOpens();
};

void TestLaunchWidget::textLines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("thirdLine");

    // Each row names a string file in the test data folder and whether its third text is
    // non-empty.
    QTest::newRow("empty third text") << "two_lines.xml" << false;
    QTest::newRow("third text") << "three_lines.xml" << true;
}

void TestLaunchWidget::textLines()
{
    QFETCH(QString, file);
    QFETCH(bool, thirdLine);

    // The strings are loaded before the widget is built, so its labels take these texts.
    LuStringTable::instance().loadFile(QStringLiteral(VELTRANO_TEST_DATA "/") + file, false);
    LuLaunchWidget launch;

    QLabel *first = labelWithText(launch, QStringLiteral("First line"));
    QVERIFY(first);
    // The leading space is part of the expected text, because the match is exact.
    QVERIFY(labelWithText(launch, QStringLiteral(" second line")));
    QCOMPARE(labelWithText(launch, QStringLiteral("Third line")) != nullptr, thirdLine);
    QLayout *column = layoutHolding(launch.layout(), first);
    QVERIFY(column);
    // The column that holds the first line has one item per shown line, so an empty third text
    // leaves exactly two.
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
    // For the edge row the click falls 4 pixels in from the button's left edge, at half its
    // height.
    QPoint point(4, button->height() / 2);
    if (where != QLatin1String("edge")) {
        // The arrow is the label whose style sheet names start.svg, and any other label is the
        // text; if several labels match, the last one is kept.
        for (QLabel *label : button->findChildren<QLabel *>()) {
            const bool isArrow = label->styleSheet().contains(QLatin1String("start.svg"));
            if (isArrow == (where == QLatin1String("arrow")))
                target = label;
        }
        QVERIFY(target != button);
        point = target->rect().center();
    }
    // The click is sent through the window at the mapped point, so it goes to whatever widget lies
    // there, and getStarted must fire exactly once.
    QTest::mouseClick(launch.windowHandle(), Qt::LeftButton, {}, target->mapTo(&launch, point));

    QCOMPARE(started.count(), 1);
}

void TestLaunchWidget::picturesFollowTheCorners()
{
    LuLaunchWidget launch;
    launch.resize(1600, 900);
    launch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&launch));

    // At 1600 × 900 the camera picture ends at the bottom edge, y = 900 − 480 = 420, and the
    // people picture ends at the right edge, x = 1600 − 800 = 800.
    QCOMPARE(pictureWith(launch, "logo.png")->geometry(), QRect(50, 50, 460, 75));
    QCOMPARE(pictureWith(launch, "insert_camera.png")->geometry(), QRect(0, 900 - 480, 480, 480));
    QCOMPARE(pictureWith(launch, "insert_people.png")->geometry(), QRect(1600 - 800, 0, 800, 800));
}

void TestLaunchWidget::drawsItsPictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("artwork");
    QTest::addColumn<QPoint>("origin");

    QTest::newRow("background") << "launchbackground.png"
                                << "launchbackground.svg" << QPoint(0, 0);
    QTest::newRow("camera") << "insert_camera.png"
                            << "insert_camera.svg" << QPoint(0, 1080 - 480);
    QTest::newRow("people") << "insert_people.png"
                            << "insert_people.svg" << QPoint(1920 - 800, 0);
}

// The compiled-in pictures are the build's renderings of the artwork, and at the design size each
// is drawn at its own size, so every opaque pixel of it shows unchanged where nothing lies above
// it: text and the pictures on top hide a few of the sampled points, a picture that failed to load
// would match almost none.
void TestLaunchWidget::drawsItsPictures()
{
    QFETCH(QString, picture);
    QFETCH(QString, artwork);
    QFETCH(QPoint, origin);

    // Both images are brought to ARGB32 so that the equality check and the pixel checks do not
    // depend on the format the file was loaded in.
    const QImage expected =
        QImage(QStringLiteral(":/images/main/") + picture).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!expected.isNull());
    // The transparent fill leaves alpha 0 wherever the artwork draws nothing.
    QImage rendered(expected.size(), QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::transparent);
    {
        QSvgRenderer source(QStringLiteral(VELTRANO_TEST_DATA "/../../../resources/art/main/") +
                            artwork);
        QVERIFY(source.isValid());
        QPainter painter(&rendered);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        source.render(&painter, QRectF(rendered.rect()));
    }
    // This exact equality ties the compiled-in picture to the artwork drawn with these render
    // hints.
    QVERIFY(rendered.convertToFormat(QImage::Format_ARGB32) == expected);

    LuLaunchWidget launch;
    launch.resize(1920, 1080);
    const QImage shot = launch.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int sampled = 0;
    int same = 0;
    // The grid steps 17 rows and 19 columns; for a 480 × 480 picture that is 29 × 25 = 725 points
    // before the opaque filter.
    for (int y = 3; y < expected.height(); y += 17) {
        for (int x = 5; x < expected.width(); x += 19) {
            const QRgb pixel = expected.pixel(x, y);
            // Pixels that are not fully opaque mix with whatever lies under them on screen, so
            // only fully opaque pixels are compared.
            if (qAlpha(pixel) != 255)
                continue;
            ++sampled;
            // The origin offsets each sample to where the picture sits in the 1920 × 1080 window.
            if (shot.pixel(origin + QPoint(x, y)) == pixel)
                ++same;
        }
    }
    // More than 100 opaque samples make the majority test meaningful, and at least half must match
    // exactly.
    QVERIFY(sampled > 100);
    QVERIFY2(same * 2 > sampled, qPrintable(QStringLiteral("%1 of %2").arg(same).arg(sampled)));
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

    // Emitting the signal directly tests the link handling without needing a click on the link
    // text.
    emit notice->linkActivated(QStringLiteral("https://www.corvantis.example/fun"));

    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.opened,
             QList<QUrl>{QUrl(QStringLiteral("https://www.corvantis.example/fun"))});
}

QTEST_MAIN(TestLaunchWidget)
#include "moc_linkcatcher.cpp"
#include "tst_launchwidget.moc"
