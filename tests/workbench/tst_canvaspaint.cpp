// The canvas keeps its annotations painted in a cache and, after a change, paints again only the
// shapes around what changed. Whatever the change, what it shows must be exactly what painting
// every shape afresh shows.

#include "canvasfixture.h"

#include "commandaddshape.h"
#include "luimagerect.h"
#include "lutext.h"
#include "lutexteditpanel.h"

#include <QBackingStore>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// `shapes` painted in stacking order onto a clear picture of the canvas's device pixels, as the
// canvas keeps them.
QImage paintedOnTheirOwn(const LuMeasureWidget *canvas, const QList<LuShape *> &shapes)
{
    const qreal ratio = canvas->devicePixelRatioF();
    const QRectF picture = canvas->imageRect;
    QImage image((QSizeF(canvas->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setClipRect(QRectF(picture.topLeft() * ratio, picture.size() * ratio));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    painter.translate(picture.topLeft());
    painter.scale(canvas->scale, canvas->scale);
    for (LuShape *s : shapes)
        s->paint(&painter);
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

// What the canvas shows when it paints from nothing: over what lies beneath, the stroke in
// progress, then the listed shapes and the border in stacking order, then the region selection,
// each painted on its own onto a clear picture of the canvas's device pixels and laid over.
QImage paintedAfresh(LuMeasureWidget *canvas, const QImage &background)
{
    QImage image = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(canvas->devicePixelRatioF());
    QPainter painter(&image);
    painter.setClipRect(canvas->imageRect);
    if (canvas->stroke)
        painter.drawImage(QPointF(0, 0), paintedOnTheirOwn(canvas, {canvas->stroke}));
    painter.drawImage(QPointF(0, 0), paintedOnTheirOwn(canvas, QList<LuShape *>(canvas->shapes)
                                                                   << canvas->border));
    if (canvas->region)
        painter.drawImage(QPointF(0, 0), paintedOnTheirOwn(canvas, {canvas->region}));
    return image;
}

// What the window shows, in device pixels: what its backing store holds. On a dense screen the
// offscreen platform's grab of a window has only as many pixels as the window has canvas pixels.
QImage shownOnScreen(QWidget *window)
{
    QBackingStore *store = window->backingStore();
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image)
        return static_cast<const QImage *>(device)->copy();
    return window->screen()->grabWindow(window->winId()).toImage();
}

// The pixels where a colour channel of two pictures differs by more than `tolerance` outside
// `covered` (canvas pixels), with the first of them (device pixels), or an empty text.
QString differences(const QImage &shown, const QImage &expected, const QRegion &covered,
                    int tolerance = 0)
{
    const qreal ratio = shown.devicePixelRatio();
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    int count = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = rowA[x];
            const QRgb q = rowB[x];
            if (p == q)
                continue;
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))}) <= tolerance ||
                covered.contains(QPoint(int(x / ratio), int(y / ratio))))
                continue;
            if (!count++)
                first = QStringLiteral("first at (%1, %2): %3 instead of %4")
                            .arg(x)
                            .arg(y)
                            .arg(QColor(a.pixel(x, y)).name(), QColor(b.pixel(x, y)).name());
        }
    }
    return count ? QStringLiteral("%1 pixels differ, %2").arg(count).arg(first) : QString();
}

QString anySticker()
{
    const QDir dir(QStringLiteral(":/images/main/measure/stamp"));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : dir.filePath(names.first());
}

// A pile of overlapping annotations of every kind the child makes, in the middle of the picture,
// with a border pattern. Index 0 lies at the bottom.
void buildPile(CanvasFixture &f)
{
    LuMeasureWidget *canvas = f.canvas;
    const QList<int> kinds = {ShapeRect,     ShapeCircle,    ShapeStar, ShapeText,   ShapeArrow,
                              ShapeEllipse,  ShapeStamp,     ShapeLine, ShapeSquare, ShapeTriangle,
                              ShapePentagon, ShapeRoundRect, ShapePen};
    for (int i = 0; i < kinds.size(); ++i) {
        LuShapeStyle style;
        style.color = QColor::fromHsv(i * 27 % 360, 200, 210, i % 3 ? 255 : 170);
        style.lineStyle = i % 3;
        style.lineWidth = 2 + i % 4;
        style.stampPath = anySticker();
        canvas->addNewShape(kinds.at(i), &style);
        LuShape *s = canvas->shapes.last();
        if (s->kind == ShapePen) {
            for (int k = 0; k < 30; ++k)
                s->points.append(QPointF(150 + k * 4, 120 + 25 * std::sin(k / 3.0)));
        }
        // Spread around the centre so that every shape overlaps several others.
        s->moveBy(QPointF((i % 5 - 2) * 14, (i % 4 - 1.5) * 11) / f.canvas->scale);
    }
    static_cast<LuText *>(canvas->shapes.at(3))->text = QStringLiteral("Pollen");
    canvas->setBorder(3);
    canvas->undoStack->clear();
    canvas->clearSelection();
}

// A picture with sharp detail, as a paste brings one.
QImage pastedPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, (x + y) % 2 ? 250 : 20, y * 255 / height));
    }
    return image;
}

using Edit = std::function<void(CanvasFixture &)>;

void pressKey(LuMeasureWidget *canvas, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
}

// Pointer events at picture positions, each followed by the paints the canvas asked for, as the
// event loop delivers them (the fixture's own gestures repaint the whole canvas after each).
void send(CanvasFixture &f, QEvent::Type type, const QPointF &p, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, f.toCanvas(p),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(f.canvas, &event);
    QCoreApplication::processEvents();
}

// Widgets of their own over the canvas, such as the text editor over its box.
QRegion editorArea(const LuMeasureWidget *canvas)
{
    QRegion area;
    for (const QWidget *child :
         canvas->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible())
            area += child->geometry();
    }
    return area;
}

// What lies beneath the canvas, while a test runs.
QImage beneath;

// While a shape is dragged the shapes above it may be laid over it from a picture of their own,
// which may round an antialiased edge by two where they reach. `meanwhile` runs after each step,
// before what the window shows is checked.
void drag(CanvasFixture &f, const QPointF &from, const QPointF &to, int steps = 4,
          const std::function<void()> &meanwhile = {})
{
    send(f, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
        send(f, QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
        if (meanwhile) {
            meanwhile();
            QCoreApplication::processEvents();
        }
        const QImage screen = shownOnScreen(f.canvas);
        const QString wrong =
            differences(screen, paintedAfresh(f.canvas, beneath), editorArea(f.canvas), 2);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(i).arg(wrong)));
    }
    send(f, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void click(CanvasFixture &f, const QPointF &p)
{
    send(f, QEvent::MouseButtonPress, p, Qt::LeftButton);
    send(f, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// A point on the top edge of a box shape, between its handles.
QPointF topEdgeOf(const LuShape *s)
{
    const QRectF box = s->boundingRect();
    return QPointF(box.left() + box.width() / 3, box.top());
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestCanvasPaint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { addZoomRows(); }
    void editsPaintAsAfresh_data();
    void editsPaintAsAfresh();
    void partialPaintDuringDragShowsShapesAbove();
    void randomStepsPaintAsAfresh();
    void widgetOverCanvasLeavesNothing();
    void denseScreenPaintsAsAfresh();
};

void TestCanvasPaint::editsPaintAsAfresh_data()
{
    QTest::addColumn<Edit>("edit");

    const int middle = 5; // an ellipse with seven shapes above it
    QTest::newRow("add") << Edit([](CanvasFixture &f) {
        LuShapeStyle style;
        style.color = Qt::darkCyan;
        style.lineWidth = 6;
        f.canvas->addNewShape(ShapeCircle, &style);
    });
    QTest::newRow("move the top shape") << Edit([](CanvasFixture &f) {
        const QPointF from = f.canvas->shapes.last()->boundingRect().center();
        drag(f, from, from + QPointF(17, 9));
    });
    QTest::newRow("move a shape below others") << Edit([](CanvasFixture &f) {
        LuShape *square = f.canvas->shapes.at(8);
        f.canvas->selectShape(square);
        const QPointF from = topEdgeOf(square);
        drag(f, from, from + QPointF(-21, 13));
    });
    QTest::newRow("move a shape below others by a handle") << Edit([](CanvasFixture &f) {
        LuShape *below = f.canvas->shapes.at(middle);
        f.canvas->selectShape(below);
        const QPointF corner = below->points.at(2);
        drag(f, corner, corner + QPointF(-23, 14));
    });
    QTest::newRow("move two shapes in turn") << Edit([](CanvasFixture &f) {
        LuShape *square = f.canvas->shapes.at(8);
        f.canvas->selectShape(square);
        const QPointF from = topEdgeOf(square);
        drag(f, from, from + QPointF(9, 31));
        const QPointF pen = f.canvas->shapes.last()->boundingRect().center();
        drag(f, pen, pen + QPointF(-25, -8));
    });
    QTest::newRow("move a pasted picture aslant") << Edit([](CanvasFixture &f) {
        f.canvas->undoStack->push(
            new CommandAddShape(f.canvas, new LuImageRect(pastedPicture(53, 31))));
        const QPointF from = f.canvas->shapes.last()->boundingRect().center();
        drag(f, from, from + QPointF(-23.5, 17.25), 5);
    });
    // With this many shapes above it, the dragged shape stays in the cached picture.
    QTest::newRow("move the bottom shape by a handle") << Edit([](CanvasFixture &f) {
        LuShape *bottom = f.canvas->shapes.first();
        f.canvas->selectShape(bottom);
        const QPointF corner = bottom->points.at(0);
        drag(f, corner, corner + QPointF(19, 27));
    });
    QTest::newRow("delete a shape below others") << Edit([](CanvasFixture &f) {
        f.canvas->selectShape(f.canvas->shapes.at(middle));
        pressKey(f.canvas, Qt::Key_Delete);
    });
    QTest::newRow("recolour a shape below others") << Edit([](CanvasFixture &f) {
        f.canvas->selectShape(f.canvas->shapes.at(middle));
        f.canvas->setColor(QColor(20, 90, 250, 200));
    });
    QTest::newRow("thicker dashes on a shape below others") << Edit([](CanvasFixture &f) {
        f.canvas->selectShape(f.canvas->shapes.at(2));
        f.canvas->setLineWidth(9);
        f.canvas->setLineStyle(LineDashed);
    });
    QTest::newRow("larger text") << Edit([](CanvasFixture &f) {
        f.canvas->selectShape(f.canvas->shapes.at(3));
        f.canvas->setFontSize(30);
    });
    QTest::newRow("text typed") << Edit([](CanvasFixture &f) {
        LuShape *text = f.canvas->shapes.at(3);
        f.canvas->selectShape(text);
        f.canvas->setTextEditing(true);
        f.canvas->textEditor->setPlainText(QStringLiteral("Onion skin cells"));
        f.canvas->setTextEditing(false);
    });
    QTest::newRow("text editor open") << Edit([](CanvasFixture &f) {
        f.canvas->selectShape(f.canvas->shapes.at(3));
        f.canvas->setTextEditing(true);
    });
    // While the editor is open it shows the text, and the box draws none. In a low box the text
    // reaches below the editor. The toolkit repaints a widget that gains or loses the focus, which
    // the canvas must not depend on: neither step here moves the focus to or from it.
    const auto openEditor = [](CanvasFixture &f, double height) {
        LuShapeStyle style;
        style.color = Qt::darkBlue;
        f.canvas->addNewShape(ShapeText, &style);
        LuShape *text = f.canvas->shapes.last();
        text->text = QStringLiteral("Leaf of a lily");
        text->points = boxHandles(QRectF(150, 40, 180 / f.canvas->scale, height / f.canvas->scale));
        f.canvas->update();
        QCoreApplication::processEvents();
        f.canvas->setTextEditing(true);
        QVERIFY(f.canvas->textEditor);
    };
    for (const int height : {22, 100}) {
        QTest::addRow("text editor opened, box %d high", height) << Edit([=](CanvasFixture &f) {
            f.canvas->clearFocus();
            openEditor(f, height);
        });
        QTest::addRow("text editor closed, box %d high", height) << Edit([=](CanvasFixture &f) {
            openEditor(f, height);
            f.canvas->textEditor->clearFocus();
            QCoreApplication::processEvents();
            f.canvas->setTextEditing(false);
        });
    }
    QTest::newRow("border pattern") << Edit([](CanvasFixture &f) { f.canvas->setBorder(7); });
    QTest::newRow("select a shape below others")
        << Edit([](CanvasFixture &f) { f.canvas->selectShape(f.canvas->shapes.at(middle)); });
    QTest::newRow("select by clicks") << Edit([](CanvasFixture &f) {
        click(f, topEdgeOf(f.canvas->shapes.at(8)));
        f.canvas->selectShape(f.canvas->shapes.at(1));
    });
    QTest::newRow("deselect by a click on nothing") << Edit([](CanvasFixture &f) {
        f.canvas->selectShape(f.canvas->shapes.at(middle));
        QCoreApplication::processEvents();
        click(f, {25, 285});
    });
    QTest::newRow("select the border") << Edit([](CanvasFixture &f) {
        f.canvas->selectShape(f.canvas->border);
        f.canvas->setColor(Qt::darkMagenta);
    });
    QTest::newRow("pen stroke") << Edit([](CanvasFixture &f) {
        f.canvas->setPenMode(true);
        drag(f, {60, 200}, {260, 120}, 6);
        f.canvas->setPenMode(false);
    });
    // The page clears the selection before a palette opens; pen mode may end after that with the
    // pointer still drawing.
    const auto endPenModeWhileDrawing = [](CanvasFixture &f, LuShape *selected) {
        f.canvas->setPenMode(true);
        send(f, QEvent::MouseButtonPress, {60, 200}, Qt::LeftButton);
        for (int i = 1; i <= 6; ++i)
            send(f, QEvent::MouseMove, QPointF(60, 200) + QPointF(33, -13) * i, Qt::LeftButton);
        if (selected)
            f.canvas->selectShape(selected);
        else
            f.canvas->clearSelection();
        QCoreApplication::processEvents();
        f.canvas->setPenMode(false);
        QVERIFY(!f.canvas->stroke);
        send(f, QEvent::MouseButtonRelease, {258, 122}, Qt::NoButton);
    };
    QTest::newRow("pen mode ended while drawing, nothing selected")
        << Edit([=](CanvasFixture &f) { endPenModeWhileDrawing(f, nullptr); });
    QTest::newRow("pen mode ended while drawing, a shape selected")
        << Edit([=](CanvasFixture &f) { endPenModeWhileDrawing(f, f.canvas->shapes.at(middle)); });
    // A pointer a hair from the opposite corner, as at zooms whose picture pixels are no whole
    // screen pixels, can land the dragged corner on it once rounded.
    QTest::newRow("sticker's corner dragged a hair from the opposite one")
        << Edit([](CanvasFixture &f) {
               LuShape *sticker = f.canvas->shapes.at(6);
               QCOMPARE(sticker->kind, int(ShapeStamp));
               f.canvas->selectShape(sticker);
               const QPointF corner = sticker->points.at(2);
               send(f, QEvent::MouseButtonPress, corner, Qt::LeftButton);
               send(f, QEvent::MouseMove, corner, Qt::LeftButton);
               const QPointF opposite = sticker->points.at(0);
               sticker->moveHandle(2, QPointF(std::nextafter(opposite.x(), 1e9),
                                              std::nextafter(opposite.y(), 1e9)));
               f.canvas->update();
               QCoreApplication::processEvents();
               send(f, QEvent::MouseButtonRelease, corner, Qt::NoButton);
           });
    QTest::newRow("sticker collapsed behind the canvas's back") << Edit([](CanvasFixture &f) {
        LuShape *sticker = f.canvas->shapes.at(6);
        const QPointF corner = sticker->points.at(0);
        sticker->points = {corner, corner, corner, corner};
        f.canvas->update();
    });
    QTest::newRow("region selection") << Edit([](CanvasFixture &f) {
        f.canvas->setSelectMode(true);
        drag(f, {200, 150}, {185, 140});
    });
    QTest::newRow("shape changed behind the canvas's back") << Edit([](CanvasFixture &f) {
        f.canvas->shapes.at(middle)->moveBy(QPointF(31, -12));
        f.canvas->shapes.at(1)->color = Qt::black;
        f.canvas->update();
    });
    // A drag held against the picture's edge moves a shape by rounding errors, which the toolkit's
    // comparison of points does not see; where an edge lies on a pixel's border the shape then
    // paints otherwise.
    QTest::newRow("shapes moved by a rounding error") << Edit([](CanvasFixture &f) {
        f.canvas->selectShape(f.canvas->shapes.at(middle));
        QCoreApplication::processEvents();
        for (LuShape *s : qAsConst(f.canvas->shapes)) {
            for (QPointF &p : s->points)
                p = QPointF(std::nextafter(p.x(), -1.0), std::nextafter(p.y(), -1.0));
        }
        f.canvas->update();
    });
    QTest::newRow("every change taken back") << Edit([](CanvasFixture &f) {
        f.canvas->selectShape(f.canvas->shapes.at(middle));
        f.canvas->setColor(Qt::green);
        pressKey(f.canvas, Qt::Key_Delete);
        f.canvas->addNewShape(ShapeStar, nullptr);
        f.canvas->reset(ResetUndoAll);
    });
}

// After each kind of edit, then after undoing it and redoing it, the canvas shows exactly what it
// shows when every shape is painted afresh: on screen, where only what the canvas asked to repaint
// was painted, and in a full repaint.
void TestCanvasPaint::editsPaintAsAfresh()
{
    QFETCH_GLOBAL(double, zoom);
    QFETCH(Edit, edit);
    const QImage background = CanvasFixture(zoom).canvas->grab().toImage();
    beneath = background;
    CanvasFixture f(zoom);
    QVERIFY(f.exposed);
    buildPile(f);
    f.canvas->repaint();

    const auto check = [&](const char *when) {
        QCoreApplication::processEvents();
        const QImage expected = paintedAfresh(f.canvas, background);
        const QImage screen = shownOnScreen(f.canvas);
        const QRegion covered = editorArea(f.canvas);
        const QString onScreen = differences(screen, expected, covered);
        const QString grabbed = differences(f.canvas->grab().toImage(), expected, covered);
        QVERIFY2(onScreen.isEmpty() && grabbed.isEmpty(),
                 qPrintable(QStringLiteral("%1, on screen: %2; repainted: %3")
                                .arg(QLatin1String(when), onScreen, grabbed)));
    };
    check("before");
    edit(f);
    check("edited");
    if (!f.canvas->undoStack->canUndo())
        return;
    f.canvas->undo();
    check("undone");
    f.canvas->redo();
    check("redone");
    f.canvas->undo();
    f.canvas->undo();
    check("undone twice");
}

// While a shape is dragged, a paint of a part of the canvas the dragged shape does not reach still
// shows the shapes above it there.
void TestCanvasPaint::partialPaintDuringDragShowsShapesAbove()
{
    QFETCH_GLOBAL(double, zoom);
    const QImage background = CanvasFixture(zoom).canvas->grab().toImage();
    CanvasFixture f(zoom);
    QVERIFY(f.exposed);
    buildPile(f);
    LuShape *square = f.canvas->shapes.at(8);
    f.canvas->selectShape(square);
    const QPointF from = topEdgeOf(square);
    send(f, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Far from the pile, with the pen stroke and three more shapes above it.
    send(f, QEvent::MouseMove, from + QPointF(-120, 90), Qt::LeftButton);

    // Parts of the canvas the shapes above the square reach and the square does not.
    const auto onCanvas = [&f](const LuShape *s) {
        const QRectF box = s->repaintRect();
        return QRectF(f.toCanvas(box.topLeft()), f.toCanvas(box.bottomRight())).toAlignedRect();
    };
    QRegion above;
    for (int i = 9; i < f.canvas->shapes.size(); ++i)
        above += onCanvas(f.canvas->shapes.at(i));
    const QImage expected = paintedAfresh(f.canvas, background);
    QString wrong;
    for (const QRect &part : above - onCanvas(square)) {
        f.canvas->repaint(part);
        const QImage screen = shownOnScreen(f.canvas);
        const QString here = differences(screen, expected, QRegion(f.canvas->rect()) - part, 2);
        if (!here.isEmpty())
            wrong += here + QLatin1String("; ");
    }
    send(f, QEvent::MouseButtonRelease, from + QPointF(-120, 90), Qt::NoButton);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

namespace {

// What lies beneath a canvas of `size` that shows nothing.
QImage blankCanvas(const QSize &size)
{
    LuMeasureWidget blank(nullptr);
    blank.resize(size);
    return blank.grab().toImage();
}

// Gives the canvas `extra` pixels more than the picture with its margins needs, as a window or a
// layout may; the picture stays where it is.
void resizeCanvas(CanvasFixture &f, const QSize &extra)
{
    const QSize size(int(20 + CanvasFixture::pictureWidth * f.canvas->scale),
                     int(40 + CanvasFixture::pictureHeight * f.canvas->scale));
    beneath = blankCanvas(size + extra);
    f.canvas->resize(size + extra);
}

// Shows the picture at another zoom, as the picture view's fit does.
void zoomTo(CanvasFixture &f, double zoom)
{
    LuCanvasMetrics::instance().setScale(zoom);
    f.canvas->scale = zoom;
    f.canvas->imageRect =
        QRectF(10, 20, CanvasFixture::pictureWidth * zoom, CanvasFixture::pictureHeight * zoom);
    resizeCanvas(f, QSize());
    f.canvas->placeTextEditor();
    f.canvas->update();
}

} // namespace

// Edits, drags, selections, modes, zooms and what happens around a canvas in a random order: parts
// of it painted again on their own, a widget laid over part of it and taken away, its size
// changed, also in the middle of a drag. After every step, and at every step of a drag, the window
// shows what painting afresh shows, wherever nothing lies over it.
void TestCanvasPaint::randomStepsPaintAsAfresh()
{
    QFETCH_GLOBAL(double, zoom);
    // The steps go through the zooms anyway, and a dense screen has four times the pixels to
    // compare.
    if (qApp->devicePixelRatio() != 1.0 && zoom != testZooms().first())
        QSKIP("on a dense screen the first zoom is enough");
    beneath = CanvasFixture(zoom).canvas->grab().toImage();
    CanvasFixture f(zoom);
    QVERIFY(f.exposed);
    LuMeasureWidget *canvas = f.canvas;
    // A run on a screen of another density (see denseScreenPaintsAsAfresh) must really have it.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QCOMPARE(canvas->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    QRandomGenerator random(quint32(zoom * 1000));
    const auto randomPoint = [&random] {
        return QPointF(random.bounded(CanvasFixture::pictureWidth),
                       random.bounded(CanvasFixture::pictureHeight));
    };
    const auto randomPart = [&random, canvas] {
        const QPoint corner(int(random.bounded(canvas->width())),
                            int(random.bounded(canvas->height())));
        return QRect(corner, QSize(1 + int(random.bounded(canvas->width() - corner.x())),
                                   1 + int(random.bounded(canvas->height() - corner.y()))));
    };
    // Another widget over part of the canvas; the canvas paints around it while it is there.
    QWidget cover(canvas);
    cover.setAutoFillBackground(true);
    cover.hide();
    const QList<int> kinds = {ShapeRect,  ShapeCircle, ShapeStar, ShapeText,     ShapeArrow,
                              ShapeStamp, ShapeLine,   ShapePen,  ShapeTriangle, ShapeRoundRect};
    // Round zooms; zooms that put the picture's right or bottom edge inside a device pixel (0.613,
    // 1.337, 1.873); zooms a little under full size, where the region selection's frame is
    // thinner than a pixel (0.862, 0.935).
    const QList<double> zooms = {0.25,  0.37, 0.5,   0.613, 0.75,  0.862,
                                 0.935, 1.0,  1.337, 1.5,   1.873, 2.0};
    QString done;
    const auto around = [&](bool dragging) {
        switch (int(random.bounded(dragging ? 6 : 3))) {
        case 0:
            canvas->repaint(randomPart());
            done += QLatin1String(" paint");
            break;
        case 1:
            if (cover.isVisible()) {
                cover.hide();
                done += QLatin1String(" uncover");
            } else {
                cover.setGeometry(randomPart());
                cover.show();
                done += QLatin1String(" cover");
            }
            break;
        case 2:
            resizeCanvas(f, QSize(int(random.bounded(60)), int(random.bounded(60))));
            done += QLatin1String(" resize");
            break;
        default:
            break;
        }
    };

    for (int step = 0; step < 80; ++step) {
        const int action = int(random.bounded(13));
        LuShape *current = canvas->selectedShape;
        done += QStringLiteral(" %1").arg(action);
        switch (action) {
        case 0: {
            LuShapeStyle style;
            style.color =
                QColor::fromHsv(int(random.bounded(360)), 200, 210, random.bounded(2) ? 255 : 160);
            style.lineWidth = 1 + int(random.bounded(8));
            style.lineStyle = int(random.bounded(3));
            style.stampPath = anySticker();
            canvas->addNewShape(kinds.at(int(random.bounded(kinds.size()))), &style);
            if (canvas->shapes.last()->kind == ShapePen) {
                LuShape *pen = canvas->shapes.last();
                const QPointF start = randomPoint();
                for (int k = 0; k < 12; ++k)
                    pen->points.append(start + QPointF(k * 6, 20 * std::sin(k / 2.0)));
            }
            break;
        }
        case 1:
            canvas->undoStack->push(new CommandAddShape(
                canvas, new LuImageRect(pastedPicture(37 + int(random.bounded(60)),
                                                      23 + int(random.bounded(60))))));
            break;
        case 2:
        case 3:
            // A drag of the current shape by its body or by one of its handles.
            if (current && !current->points.isEmpty()) {
                const QPointF from =
                    random.bounded(2)
                        ? current->boundingRect().center()
                        : current->points.at(int(random.bounded(current->points.size())));
                drag(f, from, randomPoint(), 3, [&] { around(true); });
            } else {
                click(f, randomPoint());
            }
            break;
        case 4:
            if (!canvas->shapes.isEmpty())
                canvas->selectShape(canvas->shapes.at(int(random.bounded(canvas->shapes.size()))));
            break;
        case 5:
            canvas->setColor(QColor::fromHsv(int(random.bounded(360)), 180, 200));
            canvas->setLineWidth(1 + int(random.bounded(10)));
            canvas->setFontSize(8 + int(random.bounded(30)));
            break;
        case 6:
            if (random.bounded(2))
                canvas->undo();
            else
                canvas->redo();
            break;
        case 7:
            pressKey(canvas, Qt::Key_Delete);
            break;
        case 8:
            canvas->setSelectMode(!canvas->region);
            if (canvas->region && random.bounded(2))
                drag(f, canvas->region->boundingRect().center(), randomPoint(), 3);
            break;
        case 9:
            canvas->setPenMode(true);
            drag(f, randomPoint(), randomPoint(), 4);
            canvas->setPenMode(false);
            break;
        case 10:
            if (current && current->kind == ShapeText)
                canvas->setTextEditing(!canvas->textEditor);
            else
                canvas->setBorder(int(random.bounded(10)));
            break;
        case 11:
            zoomTo(f, zooms.at(int(random.bounded(zooms.size()))));
            break;
        case 12:
            around(false);
            break;
        }
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("during step %1 of%2").arg(step).arg(done)));
        QCoreApplication::processEvents();
        const QImage screen = shownOnScreen(canvas);
        const QString wrong =
            differences(screen, paintedAfresh(canvas, beneath), editorArea(canvas));
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QStringLiteral("after step %1 of%2: %3").arg(step).arg(done, wrong)));
    }
}

// What the canvas paints around a widget lying over part of it stays on screen once the widget is
// gone, and what the region selection's drag paints stays once the pointer lets go: both must be
// what painting afresh shows. At zooms a little under full size, where the selection's frame is
// thinner than a pixel, and at one that ends the picture, and the solid border along its edge,
// partway into a device pixel on a dense screen (see denseScreenPaintsAsAfresh).
void TestCanvasPaint::widgetOverCanvasLeavesNothing()
{
    QFETCH_GLOBAL(double, zoom);
    if (zoom != testZooms().first())
        QSKIP("one run goes through zooms of its own");
    for (const double shown : {0.862, 0.935, 2.1308}) {
        CanvasFixture f(shown);
        QVERIFY(f.exposed);
        beneath = blankCanvas(f.canvas->size());
        buildPile(f);
        f.canvas->setBorder(1);
        f.canvas->setSelectMode(true);
        QWidget cover(f.canvas);
        cover.setAutoFillBackground(true);
        cover.setGeometry(0, f.canvas->height() / 3, f.canvas->width() / 4, f.canvas->height() / 3);
        cover.show();
        f.canvas->update();
        QCoreApplication::processEvents();
        const QPointF from = f.canvas->region->boundingRect().center();
        drag(f, from, from + QPointF(-23, 17), 3);
        cover.hide();
        QCoreApplication::processEvents();
        const QString wrong =
            differences(shownOnScreen(f.canvas), paintedAfresh(f.canvas, beneath), QRegion());
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("zoom %1: %2").arg(shown).arg(wrong)));
    }
}

// The canvas keeps its pictures in device pixels, and the toolkit lays a picture of more device
// pixels than canvas pixels down in ways of its own. So the widget over the canvas and the random
// steps are checked again on a screen of two device pixels per canvas pixel, in a process of their
// own: a screen's density is fixed when the application starts.
void TestCanvasPaint::denseScreenPaintsAsAfresh()
{
    QFETCH_GLOBAL(double, zoom);
    if (zoom != testZooms().first())
        QSKIP("one run goes through every zoom");
    if (qApp->devicePixelRatio() != 1.0)
        QSKIP("this screen is dense already");
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("widgetOverCanvasLeavesNothing"),
               QStringLiteral("randomStepsPaintAsAfresh")});
    QVERIFY(run.waitForFinished(240000));
    const QByteArray output = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
}

QTEST_MAIN(TestCanvasPaint)
#include "tst_canvaspaint.moc"
