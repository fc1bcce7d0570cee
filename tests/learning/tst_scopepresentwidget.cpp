/*
 * Tests the microscope detail page, its hover graph, its bubble and its info panel, using the Qt
 * Test framework. Most tests either build a bare LuScopePresentWidget and set its fields by hand,
 * or use CompoundPage, which shows a laid-out compound microscope picture. Hover is simulated by
 * turning picture coordinates into view coordinates with the picture's offset and scale, then
 * sending mouse-move events to the graph widget. The tests check three things: the part table
 * texts drawn from the string table, the signal, bubble and panel updates along a hover path, and
 * rendered pixels. initTestCase must run first, because every expected text comes from the tables
 * it loads.
 */
#include "lufonttable.h"
#include "lupopoverwidget.h"
#include "luscopegraphwidget.h"
#include "luscopepresentwidget.h"
#include "lusimagewidget.h"
#include "lustringtable.h"
#include "scopeinfowidget.h"
#include "uiscale.h"

#include <QtTest>

#include <QBoxLayout>
#include <QLabel>

// Lets QSignalSpy arguments be read back with value<eScopePart>(), once initTestCase has
// registered the type.
Q_DECLARE_METATYPE(eScopePart)

namespace {

const char compoundPath[] = ":/images/microscope/COMPOUND MICROSCOPE.png";
const char compoundTitle[] = "COMPOUND MICROSCOPE";

// Expected texts are read from the loaded table rather than written as literals, so the tests
// follow whatever the table holds.
QString text(const char *key)
{
    return LuStringTable::instance().text(key);
}

// The compound microscope's page as the microscope page shows it in a full-size window.
struct CompoundPage
{
    LuScopePresentWidget page;
    CompoundPage()
    {
        // The title is what the info panel shows when no part is hovered, as hoverSequence checks
        // before its first move.
        page.titleLabel->setText(compoundTitle);
        page.resize(1920, 1000);
        page.show();
        page.setPicture(compoundPath);
        // Runs the pending layout now, without an event loop, so the picture's offset and scale
        // are final before toView uses them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    LuScopeGraphWidget *graph() const { return page.picture->graphWidget; }

    // Maps a picture point to a widget pixel as offset + scale × point, then rounds. For example,
    // scale 0.5 and offset (10, 10) turn (70, 70) into (45, 45).
    QPoint toView(const QPointF &picturePoint) const
    {
        return (page.picture->offset + page.picture->scale * picturePoint).toPoint();
    }

    void moveTo(const QPointF &picturePoint) const
    {
        // No buttons are held, so the graph sees a plain hover. sendEvent delivers it at once, so
        // its effects can be checked on the next line.
        QMouseEvent move(QEvent::MouseMove, toView(picturePoint), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(graph(), &move);
    }

    // QHash::value returns a default-constructed entry for an id that was never added.
    QPointF anchor(int part) const { return page.partTable.value(part).anchor; }
};

// Closed bubbles delete themselves later; count only the ones still alive.
QList<LuPopoverWidget *> liveBubbles(const QWidget *view)
{
    // Bubbles closed with deleteLater still count as children until their deferred-delete events
    // run, so those events are flushed first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return view->findChildren<LuPopoverWidget *>();
}

bool isOrange(QRgb pixel)
{
    // This is an exact match against the accent colour that bubblePlacement also expects as the
    // bubble border.
    return QColor(pixel) == QColor(249, 173, 46);
}

} // namespace

class TestScopePresentWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<eScopePart>();
        LuStringTable::instance().load();
        LuFontTable::instance().load();
    }

    void construction()
    {
        LuScopePresentWidget page;
        // A new page has no microscope kind (-1), no bubble and no parts until a picture or
        // addPartInfo fills them.
        QCOMPARE(page.scopeKind, -1);
        QVERIFY(!page.popover);
        QVERIFY(page.partTable.isEmpty());
        QCOMPARE(page.picture->minimumHeight(), 630);
        QCOMPARE(page.hintLabel->text(), text("id_hover"));

        // The banner and eight lines of description at 1.2 line spacing.
        const int line = QFontMetrics(page.infoWidget->textLabel->font()).height();
        // Eight lines at 1.2 spacing make 9.6 line heights, with 60 above and 60 below. With a
        // 20-pixel line that is int(60 + 192 + 60) = 312, and int() truncates any fraction.
        QCOMPARE(page.infoWidget->height(), int(60.0 + 9.6 * line + 60));
        QCOMPARE(page.infoWidget->width(), 540);
        // The panel is the second item of the row layout, has stretch 7 and is left-aligned.
        QCOMPARE(page.rowLayout->indexOf(page.infoWidget), 1);
        QCOMPARE(page.rowLayout->stretch(1), 7);
        QCOMPARE(page.rowLayout->itemAt(1)->alignment(), Qt::AlignLeft);

        page.resize(1920, 1000);
        page.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QWidget *frame = page.findChild<QWidget *>("presentWidget");
        // Once shown and laid out, the panel must end left of the child named "presentWidget".
        QVERIFY(page.infoWidget->geometry().right() < frame->geometry().left());
    }

    void partTexts_data()
    {
        // Each row gives a kind, a part id (-1 for the whole microscope) and the name and info
        // text addPartInfo is expected to store.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("info");

        // Eyepiece, light, arm and base take a different info key per kind. Tube, head, wheel,
        // plate and part 5 share one key across kinds.
        QTest::newRow("compound eyepiece") << 0 << 0 << text("id_ep") << text("id_inf_cm_ep");
        QTest::newRow("stereo eyepiece") << 1 << 0 << text("id_ep") << text("id_inf_sm_ep");
        QTest::newRow("stereo tube") << 1 << 1 << text("id_ot") << text("id_inf_ot");
        QTest::newRow("stereo head") << 1 << 4 << text("id_sh") << text("id_inf_sh");
        QTest::newRow("compound wheel") << 0 << 6 << text("id_aw") << text("id_inf_aw");
        QTest::newRow("stereo plate") << 1 << 8 << text("id_sg") << text("id_inf_sg");
        QTest::newRow("compound light") << 0 << 9 << text("id_il") << text("id_inf_cm_il");
        QTest::newRow("stereo arm") << 1 << 10 << text("id_am") << text("id_inf_sm_am");
        QTest::newRow("stereo base") << 1 << 11 << text("id_bs") << text("id_inf_sm_bs");
        // With kind -1, a part whose info depends on the kind still gets its name but no info. A
        // part with shared text still gets its info even under an unlisted kind such as 7.
        QTest::newRow("unknown kind, kind-bound text") << -1 << 3 << text("id_fk") << QString();
        QTest::newRow("unknown kind, shared text") << 7 << 5 << text("id_ol") << text("id_inf_ol");
        QTest::newRow("general compound") << 0 << -1 << QString(compoundTitle) << text("id_inf_cm");
        QTest::newRow("general stereo") << 1 << -1 << QString(compoundTitle) << text("id_inf_sm");
        QTest::newRow("general, unknown kind") << -1 << -1 << QString(compoundTitle) << QString();
        // Ids outside -1..11 give empty texts, but they are still stored under their id with the
        // given anchor.
        QTest::newRow("past the last part") << 0 << 12 << QString() << QString();
        QTest::newRow("below none") << 1 << -2 << QString() << QString();
    }

    void partTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, part);
        QFETCH(QString, name);
        QFETCH(QString, info);

        LuScopePresentWidget page;
        page.titleLabel->setText(compoundTitle);
        page.scopeKind = kind;
        page.addPartInfo(part, QPointF(12.5, 30));
        // The entry is read back by its id, so this also checks that addPartInfo keys the table by
        // part.
        const LuScopePartInfo entry = page.partTable.value(part);
        QCOMPARE(entry.id, part);
        QCOMPARE(entry.name, name);
        QCOMPARE(entry.info, info);
        QCOMPARE(entry.anchor, QPointF(12.5, 30));
        // For the twelve real parts, the rows must give a name, and info may be empty only when
        // the kind is -1.
        if (part >= 0 && part <= 11) {
            QVERIFY(!name.isEmpty());
            QCOMPARE(info.isEmpty(), kind == -1);
        }
    }

    // One walk over the picture: onto a part, inside it, to its neighbour, off the microscope.
    void hoverSequence()
    {
        CompoundPage shown;
        LuScopePresentWidget &page = shown.page;
        QSignalSpy spy(shown.graph(), &LuScopeGraphWidget::scopePartSelected);
        // Before any hover, the panel shows the page title and the general compound text.
        QCOMPARE(page.infoWidget->titleLabel->text(), QString(compoundTitle));
        QCOMPARE(page.infoWidget->textLabel->text(), text("id_inf_cm"));
        QVERIFY(liveBubbles(page.picture).isEmpty());

        shown.moveTo(shown.anchor(ScopePartOl));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<eScopePart>(), ScopePartOl);
        QCOMPARE(shown.graph()->hoveredPart, int(ScopePartOl));
        // The hovered part's name appears upper-cased as the panel title, while the bubble label
        // keeps its original case.
        QCOMPARE(page.infoWidget->titleLabel->text(), text("id_ol").toUpper());
        QCOMPARE(page.infoWidget->textLabel->text(), text("id_inf_ol"));
        QVERIFY(page.popover);
        QCOMPARE(liveBubbles(page.picture), QList<LuPopoverWidget *>{page.popover});
        const QLabel *label = page.popover->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->text(), text("id_ol"));

        // A move 15 picture units further down, still inside the part, emits nothing, so the
        // signal fires only when the hovered part changes.
        shown.moveTo(shown.anchor(ScopePartOl) + QPointF(0, 15));
        QCOMPARE(spy.count(), 1);

        shown.moveTo(shown.anchor(ScopePartAw));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<eScopePart>(), ScopePartAw);
        // Moving onto the neighbouring part leaves exactly one live bubble, now labelled with the
        // new part, so the old one is gone by now.
        QCOMPARE(liveBubbles(page.picture), QList<LuPopoverWidget *>{page.popover});
        QCOMPARE(page.popover->findChild<QLabel *>()->text(), text("id_aw"));

        // Empty space right of the tube, above the stage.
        shown.moveTo(QPointF(560, 300));
        // Leaving every part emits ScopePartNone, clears the bubble pointer and reverts the panel
        // to the general text.
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(0).value<eScopePart>(), ScopePartNone);
        QVERIFY(!page.popover);
        QVERIFY(liveBubbles(page.picture).isEmpty());
        QCOMPARE(page.infoWidget->titleLabel->text(), QString(compoundTitle));
        QCOMPARE(page.infoWidget->textLabel->text(), text("id_inf_cm"));
    }

    void overlappingPartsLowestWins()
    {
        LuScopeGraphWidget graph;
        graph.resize(200, 200);
        // Squares given as closed vertex lists: part 8 covers 0..100 on both axes, and part 3
        // covers 50..150.
        graph.addPart(8, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {0, 0, 0}});
        graph.addPart(3, {{50, 50, 0}, {150, 50, 0}, {150, 150, 0}, {50, 150, 0}, {50, 50, 0}});
        graph.scale = 0.5;
        graph.offset = QPointF(10, 10);
        QSignalSpy spy(&graph, &LuScopeGraphWidget::scopePartSelected);

        // (45, 45) in the widget is (70, 70) in the picture, inside both squares.
        QMouseEvent move(QEvent::MouseMove, QPointF(45.3, 44.6), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&graph, &move);
        QCOMPARE(graph.hoveredPart, 3);
        QCOMPARE(spy.count(), 1);
        // (30, 30) is (40, 40): only the larger square.
        QMouseEvent second(QEvent::MouseMove, QPointF(30, 30), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
        QApplication::sendEvent(&graph, &second);
        QCOMPARE(graph.hoveredPart, 8);
        // The change from part 3 to part 8 emits a second signal.
        QCOMPARE(spy.count(), 2);
    }

    // The lit part is tinted half-transparent accent colour; the rest of the picture is not.
    void highlightPixels()
    {
        CompoundPage shown;
        const QPoint eyepiece = shown.toView(shown.anchor(ScopePartEp));
        const QPoint base = shown.toView(shown.anchor(ScopePartBs));
        // grab() renders the widget off-screen, so its pixels can be read without relying on the
        // screen.
        const QImage before = shown.page.picture->grab().toImage();
        QCOMPARE(QColor(before.pixel(eyepiece)), QColor(Qt::white));

        shown.moveTo(shown.anchor(ScopePartEp));
        const QImage after = shown.page.picture->grab().toImage();
        const QColor lit(after.pixel(eyepiece));
        // A tolerance of 2 per channel allows for rounding when the tint is blended over the white
        // picture.
        QVERIFY2(qAbs(lit.red() - 129) <= 2 && qAbs(lit.green() - 208) <= 2 &&
                     qAbs(lit.blue() - 212) <= 2,
                 qPrintable(lit.name()));
        // The base is not hovered, so its pixel must be unchanged.
        QCOMPARE(after.pixel(base), before.pixel(base));
    }

    void bubblePlacement_data()
    {
        QTest::addColumn<double>("anchorX");
        QTest::addColumn<int>("arrowPosition");
        QTest::addColumn<int>("arrowLength");
        QTest::addColumn<int>("left");

        // A view 700 wide at scale 1: the bubble is 150 wide plus its arrow and keeps 6 pixels
        // from the edges.
        QTest::newRow("room on the left") << 300.0 << 8 << 60 << 300 - 210;
        QTest::newRow("just room on the left") << 250.0 << 8 << 60 << 250 - 210;
        // At 200 a full bubble would start at −10, so the arrow shrinks by 16 to 44, making it 194
        // wide and placing it at 6.
        QTest::newRow("shortened on the left") << 200.0 << 8 << 44 << 6;
        // On the right the bubble starts at the anchor. At 500 a full bubble would end at 710,
        // past 700 − 6, so a 44-pixel arrow makes it end at 694.
        QTest::newRow("shortened on the right") << 500.0 << 2 << 44 << 500;
        QTest::newRow("right half, room") << 420.0 << 2 << 60 << 420;
        // Closer to an edge than the bubble is wide: no stem, just the arrow head.
        QTest::newRow("at the left edge") << 100.0 << 8 << 9 << 100 - 159;
        QTest::newRow("at the right edge") << 650.0 << 2 << 9 << 650;
    }

    void bubblePlacement()
    {
        QFETCH(double, anchorX);
        QFETCH(int, arrowPosition);
        QFETCH(int, arrowLength);
        QFETCH(int, left);

        // The page is never shown. Scale 1 and offset 0 make picture and view coordinates equal,
        // and calling the slot directly skips hover detection.
        LuScopePresentWidget page;
        page.picture->resize(700, 630);
        page.picture->scale = 1.0;
        page.picture->offset = QPointF(0, 0);
        page.scopeKind = ScopeKindStereo;
        page.addPartInfo(ScopePartSg, QPointF(anchorX, 300));
        page.onScopePartSelected(ScopePartSg);

        LuPopoverWidget *bubble = page.popover;
        QVERIFY(bubble);
        QCOMPARE(bubble->parentWidget(), page.picture);
        QCOMPARE(bubble->arrowPosition, arrowPosition);
        QCOMPARE(bubble->arrowLength, arrowLength);
        QCOMPARE(bubble->arrowHeadLength, 9);
        QCOMPARE(bubble->arrowHalfWidth, 6);
        QCOMPARE(bubble->borderColor, QColor(249, 173, 46));
        QCOMPARE(bubble->width(), 150 + arrowLength);
        QCOMPARE(bubble->x(), left);
        QVERIFY(bubble->isVisible() || !page.isVisible());
        QCOMPARE(page.infoWidget->titleLabel->text(), text("id_sg").toUpper());
    }

    void infoPanelPixels()
    {
        ScopeInfoWidget panel;
        panel.setFixedHeight(400);
        // The title is hidden so only the banner and frame drawing appear in the pixel checks.
        panel.titleLabel->hide();
        const QImage shot = panel.grab().toImage();
        QCOMPARE(shot.width(), 540);

        // Banner: top edge from 130 to 430, bottom edge from 110 to 410.
        QVERIFY(isOrange(shot.pixel(280, 30)));
        // Pixels just inside and just outside the slanted banner edges, on its top row (y = 1) and
        // near its bottom (y = 58).
        QVERIFY(isOrange(shot.pixel(133, 1)));
        QVERIFY(!isOrange(shot.pixel(126, 1)));
        QVERIFY(isOrange(shot.pixel(427, 1)));
        QVERIFY(!isOrange(shot.pixel(434, 1)));
        QVERIFY(isOrange(shot.pixel(113, 58)));
        QVERIFY(!isOrange(shot.pixel(106, 58)));
        QVERIFY(!isOrange(shot.pixel(414, 58)));

        // The dashed frame's top edge lies at y = 31, in dashes and gaps of 12 pixels each; the
        // pen's square caps lengthen each dash by its width at the cost of the gaps.
        QList<int> runs;
        // Run-length scan of row 31. Each change between dark (gray below 100) and light closes
        // the run before it. The last run is never stored, and the first may begin partway through
        // a dash.
        bool dark = false;
        int run = 0;
        for (int x = 60; x < 104; ++x) {
            const bool isDark = qGray(shot.pixel(x, 31)) < 100;
            if (isDark != dark && run > 0) {
                runs << run;
                run = 0;
            }
            dark = isDark;
            ++run;
        }
        QVERIFY2(runs.size() >= 3, qPrintable(QString::number(runs.size())));
        // Only interior pairs are compared, because the outer runs can be cut off. Each dash plus
        // the next gap must add up to the 24-pixel period.
        for (int i = 1; i + 1 < runs.size(); ++i)
            QCOMPARE(runs.at(i) + runs.at(i + 1), 24);
        // Light just below the frame line and further inside it. (64, 30) is dark because the
        // pen's width reaches above row 31.
        QVERIFY(qGray(shot.pixel(70, 32)) > 200);
        QVERIFY(qGray(shot.pixel(64, 30)) < 50);
        QVERIFY(qGray(shot.pixel(80, 40)) > 200);
    }
};

QTEST_MAIN(TestScopePresentWidget)
#include "tst_scopepresentwidget.moc"
