/*
 * Tests for the camera-present page and the four-step guide beside its picture. The stepRow helper
 * walks the guide's column layout to pull out one step row's caption, two picture cells and
 * bubble. Each test then checks those parts against the string table, the image resources, the two
 * uiScale values, the page's geometry, or the overlay's hover state. initTestCase loads the string
 * and font tables once, because the widgets read their texts and fonts from them. uiScale is a
 * global that widgets read when they are built, so cleanup sets it back to 1 after each test.
 */
#include "camerainfowidget.h"
#include "lucamerapresentwidget.h"
#include "lufonttable.h"
#include "lupopoverwidget.h"
#include "luscopegraphwidget.h"
#include "lusimagewidget.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QtTest>

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const char cameraPicture[] = ":/images/microscope/DIGITAL CAMERA.png";

// Stands in for the desktop's URL opener.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // URLs the slot received, in call order. setUrlHandler calls the handler by its slot name, so
    // open must stay a slot.
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// The parts of one step row, in the order the row shows them.
struct StepRow
{
    QLabel *caption = nullptr;
    QWidget *firstCell = nullptr;
    QWidget *secondCell = nullptr;
    LuPopoverWidget *bubble = nullptr;
};

// Row `step` (1 to 4) of the guide's column: stretch, title, then the rows.
StepRow stepRow(CameraInfoWidget *guide, int step)
{
    // A row left with null pointers is what the caller gets when the layout is not shaped as
    // expected, so tests check the pointers instead of crashing.
    StepRow row;
    auto *column = qobject_cast<QVBoxLayout *>(guide->layout());
    if (!column)
        return row;
    // Index step + 1 skips the stretch at 0 and the title at 1, so step 1 is item 2 and step 4 is
    // item 5.
    auto *layout = qobject_cast<QHBoxLayout *>(column->itemAt(step + 1)->layout());
    // A step row must hold six items: caption, two cells and bubble at 1 to 4, and two items at 0
    // and 5 that are not read.
    if (!layout || layout->count() != 6)
        return row;
    row.caption = qobject_cast<QLabel *>(layout->itemAt(1)->widget());
    row.firstCell = layout->itemAt(2)->widget();
    row.secondCell = layout->itemAt(3)->widget();
    row.bubble = qobject_cast<LuPopoverWidget *>(layout->itemAt(4)->widget());
    return row;
}

// A cell shows its picture as a border-image in the style sheet of its child label named imglbl,
// so the sheet is what the test compares. It is empty when there is no such label.
QString cellPicture(QWidget *cell)
{
    auto *label = cell->findChild<QLabel *>(QStringLiteral("imglbl"));
    return label ? label->styleSheet() : QString();
}

} // namespace

class TestCameraPresentWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // scaledGuide changes the global scale, and this puts the next test back at 1.
    void cleanup() { uiScale = 1.0f; }
    void stepRows_data();
    void stepRows();
    void scaledGuide_data();
    void scaledGuide();
    void guideStandsLeftOfThePicture();
    void linkGoesToTheDesktop();
    void pictureLightsNothing();
    void unknownStepGivesAnEmptyRow();
};

void TestCameraPresentWidget::initTestCase()
{
    LuStringTable::instance().load();
    LuFontTable::instance().load();
}

void TestCameraPresentWidget::stepRows_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QColor>("rgb");
    QTest::addColumn<QString>("textKey");

    QTest::newRow("1") << 1 << "rgb(93, 78, 141)" << QColor(93, 78, 141) << "id_dc_step1";
    QTest::newRow("2") << 2 << "rgb(249, 173, 46)" << QColor(249, 173, 46) << "id_dc_step2";
    QTest::newRow("3") << 3 << "rgb(5, 168, 87)" << QColor(5, 168, 87) << "id_dc_step3";
    QTest::newRow("4") << 4 << "rgb(47, 170, 219)" << QColor(47, 170, 219) << "id_dc_step4";
}

void TestCameraPresentWidget::stepRows()
{
    QFETCH(int, step);
    QFETCH(QString, colour);
    QFETCH(QColor, rgb);
    QFETCH(QString, textKey);

    CameraInfoWidget guide;
    QCOMPARE(guide.titleLabel->text(), LuStringTable::instance().text("id_dc_how"));
    const StepRow row = stepRow(&guide, step);
    QVERIFY(row.caption && row.firstCell && row.secondCell && row.bubble);

    // For step 3 this is "Step 3 :".
    QCOMPARE(row.caption->text(), QStringLiteral("Step %1 :").arg(step));

    const QString border = QStringLiteral("border:2px solid %1;").arg(colour);
    QCOMPARE(row.firstCell->styleSheet(), border);
    QCOMPARE(row.secondCell->styleSheet(), border);
    for (const char letter : {'a', 'b'}) {
        const QString path =
            QStringLiteral(":/images/microscope/camera/%1%2.jpg").arg(step).arg(letter);
        QWidget *cell = letter == 'a' ? row.firstCell : row.secondCell;
        QCOMPARE(cellPicture(cell),
                 QStringLiteral("#imglbl{border-image:url(%1);border:none;}").arg(path));
        // Each resource must itself be 360 x 360, which is twice the 180-pixel cell it fills at
        // scale 1.
        QVERIFY2(QImageReader(path).size() == QSize(360, 360), qPrintable(path));
    }

    QCOMPARE(row.bubble->borderColor, rgb);
    QCOMPARE(row.bubble->fillColor, rgb);
    QCOMPARE(row.bubble->arrowPosition, 2);
    auto *text = row.bubble->findChild<QLabel *>();
    QVERIFY(text);
    const QString instruction = LuStringTable::instance().text(textKey.toLatin1().constData());
    QVERIFY(!instruction.isEmpty());
    QCOMPARE(text->text(), instruction);
    QVERIFY(text->wordWrap());
}

void TestCameraPresentWidget::scaledGuide_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QSize>("bubble");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QSize>("title");

    // At 2/3 every size is two thirds of the scale-1 one: 180 becomes 120, 375 becomes 250 and 60
    // becomes 40. Spacing 20 gives 13.3, which is expected as 13.
    QTest::newRow("1") << 1.0f << 180 << QSize(375, 180) << 20 << QSize(360, 60);
    QTest::newRow("2/3") << 2.0f / 3.0f << 120 << QSize(250, 120) << 13 << QSize(240, 40);
}

void TestCameraPresentWidget::scaledGuide()
{
    QFETCH(float, scale);
    QFETCH(int, cell);
    QFETCH(QSize, bubble);
    QFETCH(int, spacing);
    QFETCH(QSize, title);

    uiScale = scale;
    CameraInfoWidget guide;
    // Sizes are only laid out once the widget is resized. The size hint gives the size the scaled
    // layout asks for.
    guide.resize(guide.sizeHint());
    QCOMPARE(guide.titleLabel->size(), title);
    QCOMPARE(guide.layout()->spacing(), spacing);
    for (int step = 1; step <= 4; ++step) {
        const StepRow row = stepRow(&guide, step);
        QVERIFY(row.bubble);
        QCOMPARE(row.firstCell->size(), QSize(cell, cell));
        QCOMPARE(row.secondCell->size(), QSize(cell, cell));
        // The frame and the margin inside it stay 2 pixels at every scale.
        QCOMPARE(row.firstCell->layout()->contentsMargins(), QMargins(2, 2, 2, 2));
        QCOMPARE(row.bubble->size(), bubble);
        QCOMPARE(guide.layout()->itemAt(step + 1)->layout()->spacing(), spacing);
    }
}

void TestCameraPresentWidget::guideStandsLeftOfThePicture()
{
    LuCameraPresentWidget page;
    page.resize(1800, 900);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    auto *guide = page.findChild<CameraInfoWidget *>();
    QVERIFY(guide);
    QCOMPARE(page.rowLayout->stretch(1), 9);
    QCOMPARE(page.picture->minimumHeight(), 540);
    const QRect guideRect(guide->mapTo(&page, QPoint()), guide->size());
    const QRect pictureRect(page.picture->mapTo(&page, QPoint()), page.picture->size());
    // The guide's right edge lies wholly left of the picture's left edge, with no overlap.
    QVERIFY(guideRect.right() < pictureRect.left());

    // Every bubble is drawn at once, fully opaque, and none covers the pictures of its row.
    for (int step = 1; step <= 4; ++step) {
        const StepRow row = stepRow(guide, step);
        QVERIFY(row.bubble->isVisible());
        QCOMPARE(row.bubble->opacity(), 1.0);
        // The second cell ends before the bubble starts, so the bubble sits to the right of both
        // pictures.
        QVERIFY(row.secondCell->geometry().right() < row.bubble->geometry().left());
        // The body is filled in the step's colour; a corner of it above the text shows it.
        const QImage drawn = row.bubble->grab().toImage();
        QCOMPARE(drawn.pixelColor(drawn.width() - 20, 5), row.bubble->fillColor);
    }
}

void TestCameraPresentWidget::linkGoesToTheDesktop()
{
    UrlCatcher catcher;
    // https links now reach the catcher instead of a browser. The handler is unset at the end so
    // it does not outlive the catcher.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");

    LuCameraPresentWidget page;
    page.titleLabel->setText(QStringLiteral("DIGITAL CAMERA"));
    page.setPicture(cameraPicture);
    QCOMPARE(page.hintLabel->text(), LuStringTable::instance().text("id_dc_web"));
    QVERIFY(page.hintLabel->text().contains(QLatin1String("<a href=")));
    // The label does not open links itself, so the page must forward linkActivated to the desktop
    // services, and that is what the catcher records.
    QVERIFY(!page.hintLabel->openExternalLinks());

    emit page.hintLabel->linkActivated(QStringLiteral("https://www.corvantis.example/camera"));
    QCOMPARE(catcher.opened,
             QList<QUrl>{QUrl(QStringLiteral("https://www.corvantis.example/camera"))});
    // Following the link leaves the page's title as it was.
    QCOMPARE(page.titleLabel->text(), QStringLiteral("DIGITAL CAMERA"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestCameraPresentWidget::pictureLightsNothing()
{
    LuCameraPresentWidget page;
    page.resize(1800, 900);
    page.setPicture(cameraPicture);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.picture->image.isNull());

    LuScopeGraphWidget *overlay = page.picture->graphWidget;
    // A plain camera picture has no part outlines, so there is nothing on the overlay to hover or
    // select.
    QVERIFY(overlay->partPaths.isEmpty());
    // The part type is not a registered meta-type, so a signal spy could not record it.
    int selected = 0;
    connect(overlay, &LuScopeGraphWidget::scopePartSelected, this, [&selected] { ++selected; });
    const QPoint centre = overlay->rect().center();
    QTest::mouseMove(overlay, centre);
    QTest::mouseMove(overlay, centre + QPoint(20, 30));
    QCOMPARE(selected, 0);
    // A value of -1 means no part is hovered after moving over the centre and a point near it.
    QCOMPARE(overlay->hoveredPart, -1);
    QVERIFY(page.picture->findChildren<LuPopoverWidget *>().isEmpty());
}

void TestCameraPresentWidget::unknownStepGivesAnEmptyRow()
{
    CameraInfoWidget guide;
    // The child count is taken first, so any child that createStepRow leaves on the guide for an
    // unknown step shows up in the final comparison.
    const int children = guide.children().size();
    for (int step : {0, 5, -1}) {
        // Steps 0, 5 and -1 each give an empty layout that the test owns and deletes.
        QHBoxLayout *row = guide.createStepRow(step);
        QCOMPARE(row->count(), 0);
        delete row;
    }
    QCOMPARE(guide.children().size(), children);
}

QTEST_MAIN(TestCameraPresentWidget)
#include "tst_camerapresentwidget.moc"
