#include "canvasfixture.h"
#include "pngchunks.h"

#include "luimagerect.h"
#include "lutext.h"
#include "lutexteditpanel.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// A few hundred bytes that declare a black-and-white picture of the given size; decoded whole it
// would take gigabytes.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out << width << height << quint8(1) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
    const QByteArray rows = qCompress(QByteArray(64 * 1024, '\0')).mid(4);
    return pngSignature + pngChunk("IHDR", header) + pngChunk("IDAT", rows) +
           pngChunk("IEND", QByteArray());
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Clipboard contents as another program offers them: encoded bytes, and the toolkit's decoded
// picture made from them on request, whatever size they declare.
class ForeignPicture : public QMimeData
{
public:
    ForeignPicture(const QString &format, const QByteArray &bytes)
        : m_format(format), m_bytes(bytes)
    {
    }
    QStringList formats() const override
    {
        return {m_format, QStringLiteral("application/x-qt-image")};
    }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

    static inline int decodedRequests = 0;

protected:
    QVariant retrieveData(const QString &format, QVariant::Type type) const override
    {
        if (format == QLatin1String("application/x-qt-image")) {
            ++decodedRequests;
            return QImage::fromData(m_bytes);
        }
        if (format == m_format)
            return m_bytes;
        return QMimeData::retrieveData(format, type);
    }

private:
    QString m_format;
    QByteArray m_bytes;
};

// What the canvas must show: its background with every annotation painted straight on it, in
// stacking order, as the canvas's own painting would do it.
QImage drawnStraight(const LuMeasureWidget *canvas, const QImage &background)
{
    QImage image = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setClipRect(canvas->imageRect);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(canvas->imageRect.topLeft());
    painter.scale(canvas->scale, canvas->scale);
    if (canvas->stroke)
        canvas->stroke->paint(&painter);
    for (LuShape *s : canvas->shapes)
        s->paint(&painter);
    canvas->border->paint(&painter);
    if (canvas->region)
        canvas->region->paint(&painter);
    return image;
}

// What the window shows now, without painting it again.
QImage onScreen(QWidget *window)
{
    QCoreApplication::processEvents();
    return window->screen()->grabWindow(window->winId()).toImage();
}

// Collects the areas the canvas is asked to paint.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QRegion painted;
};

} // namespace

class TestMeasureWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<LuShape *>(); }
    void initTestCase_data() { addZoomRows(); }
    void cleanup();

    void newShapes();
    void pressPicksShape();
    void moveStopsAtEdge();
    void largeBoxStaysSteady();
    void keyDuringDragEndsIt_data();
    void keyDuringDragEndsIt();
    void pressDuringDragEndsIt_data();
    void pressDuringDragEndsIt();
    void toolChosenDuringDragEndsIt();
    void resizeByHandle();
    void deleteKey();
    void penStrokes();
    void regionSelection();
    void textEditing();
    void textEditorStaysOnCanvas();
    void pasteAndCopy();
    void pasteWithoutPictureChangesNothing();
    void pasteReadsEncodedPicture_data();
    void pasteReadsEncodedPicture();
    void pasteKeepsEveryPixel();
    void pastesHoldBoundedMemory();
    void contextMenu_data();
    void contextMenu();
    void slotsMayChangeTheSelection();
    void paintsLikeDrawingEachShape();
    void dragStepRepaintsOnlyWhatChanged();
    void penStrokeShowsAsItIsDrawn();
    void regionGoesWithSelectMode();
};

void TestMeasureWidget::cleanup()
{
    QGuiApplication::clipboard()->clear();
}

void TestMeasureWidget::newShapes()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    QSignalSpy selected(f.canvas, &LuMeasureWidget::shapeSelected);

    f.canvas->addNewShape(ShapeLine, nullptr);
    QCOMPARE(f.canvas->shapes.size(), 1);
    LuShape *line = f.canvas->shapes.first();
    // 100 screen pixels long, through the picture's centre, with the defaults whatever the page
    // shows.
    QCOMPARE(line->points, (QList<QPointF>{{200 - 50 / zoom, 150}, {200 + 50 / zoom, 150}}));
    QCOMPARE(line->color, QColor("red"));
    QCOMPARE(line->lineStyle, 0);
    QCOMPARE(line->lineWidth, 2);
    QCOMPARE(f.canvas->selectedShape, line);
    QVERIFY(line->selected);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).value<LuShape *>(), line);
    QCOMPARE(f.steps(), 1);

    LuShapeStyle style;
    style.color = Qt::blue;
    style.lineStyle = 1;
    style.lineWidth = 5;
    f.canvas->addNewShape(ShapeCircle, &style);
    LuShape *circle = f.canvas->shapes.last();
    QCOMPARE(circle->kind, int(ShapeCircle));
    QCOMPARE(circle->color, QColor(Qt::blue));
    QCOMPARE(circle->lineStyle, 1);
    QCOMPARE(circle->lineWidth, 5);
    QCOMPARE(markedShapes(f.canvas), QList<LuShape *>{circle});
    QCOMPARE(f.steps(), 2);

    for (int kind : {-1, int(ShapeSelection), int(ShapeImageRect), 16})
        f.canvas->addNewShape(kind, &style);
    QCOMPARE(f.canvas->shapes.size(), 2);
    QCOMPARE(f.steps(), 2);
}

void TestMeasureWidget::pressPicksShape()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    const double h = 50 / zoom; // half the side of a new square
    f.canvas->addNewShape(ShapeSquare, nullptr);
    f.canvas->addNewShape(ShapeSquare, nullptr);
    LuShape *below = f.canvas->shapes.at(0);
    LuShape *above = f.canvas->shapes.at(1);
    const QList<QPointF> start = below->points;

    // On the overlap the shape added later wins; a plain click records nothing.
    f.canvas->clearSelection();
    f.click({200, 150});
    QCOMPARE(f.canvas->selectedShape, above);
    QCOMPARE(f.steps(), 2);

    // A handle of the selected shape wins over the shape lying on top of it.
    f.canvas->selectShape(below);
    f.drag({200 + h, 150 + h}, {200 + h + 20, 150 + h + 20});
    QCOMPARE(f.canvas->selectedShape, below);
    QCOMPARE(below->points.at(2), QPointF(200 + h + 20, 150 + h + 20));
    QCOMPARE(below->points.at(0), start.at(0));
    QCOMPARE(above->points, start);
    QCOMPARE(f.steps(), 3);

    // The border's ring is hit although no pattern is chosen: 2 screen pixels inside the left edge.
    QSignalSpy selected(f.canvas, &LuMeasureWidget::shapeSelected);
    const QPointF ring(f.canvas->imageRect.left() + 2, f.canvas->imageRect.center().y());
    f.sendAt(QEvent::MouseButtonPress, ring, Qt::LeftButton, Qt::LeftButton);
    f.sendAt(QEvent::MouseButtonRelease, ring, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.canvas->selectedShape, static_cast<LuShape *>(f.canvas->border));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(markedShapes(f.canvas), QList<LuShape *>{f.canvas->border});
    QCOMPARE(f.steps(), 3);

    // A press outside the picture acts at the nearest point of its edge.
    f.sendAt(QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(f.canvas->lastPos, QPointF(0, 0));
    f.sendAt(QEvent::MouseButtonRelease, QPointF(0, 0), Qt::LeftButton, Qt::NoButton);
    const QPointF farCorner = f.canvas->imageRect.bottomRight() + QPointF(30, 40);
    f.sendAt(QEvent::MouseButtonPress, farCorner, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(f.canvas->lastPos, QPointF(400, 300));
    f.sendAt(QEvent::MouseButtonRelease, farCorner, Qt::LeftButton, Qt::NoButton);

    // A click on nothing drops the selection and says so.
    selected.clear();
    f.canvas->selectShape(above);
    f.click({20, 20});
    QVERIFY(!f.canvas->selectedShape);
    QCOMPARE(selected.last().at(0).value<LuShape *>(), nullptr);
    QVERIFY(markedShapes(f.canvas).isEmpty());
}

void TestMeasureWidget::moveStopsAtEdge()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    const double h = 50 / zoom;
    f.canvas->addNewShape(ShapeSquare, nullptr);
    LuShape *square = f.canvas->shapes.first();
    const QList<QPointF> start = square->points;

    f.drag({200, 150}, {230, 170});
    QCOMPARE(square->points.at(0), QPointF(200 - h + 30, 150 - h + 20));
    QCOMPARE(f.steps(), 2);
    f.canvas->undo();
    QCOMPARE(square->points, start);
    f.canvas->redo();
    QCOMPARE(square->points.at(0), QPointF(200 - h + 30, 150 - h + 20));

    // Dragged far past the right and bottom edges, the square stops at them; the drag still counts.
    f.canvas->selectShape(square);
    f.drag({230, 170}, {900, 900});
    QCOMPARE(square->boundingRect().right(), 400.0);
    QCOMPARE(square->boundingRect().bottom(), 300.0);
    QCOMPARE(square->boundingRect().width(), 2 * h);
    QCOMPARE(f.steps(), 3);
    f.canvas->selectShape(square);
    f.drag({400 - h, 300 - h}, {-500, -500});
    QCOMPARE(square->boundingRect().topLeft(), QPointF(0, 0));
    QCOMPARE(f.steps(), 4);
}

void TestMeasureWidget::largeBoxStaysSteady()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    QImage wide(600, 100, QImage::Format_RGB32);
    wide.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(wide);
    f.canvas->onPasteAction();
    LuShape *pasted = f.canvas->shapes.last();
    QCOMPARE(pasted->boundingRect(), QRectF(-100, 100, 600, 100));

    // Wider than the picture: each small move shifts it by that much and no more, never flipping
    // it from one edge to the other.
    f.press({200, 150});
    double lastLeft = -100;
    for (int i = 1; i <= 4; ++i) {
        f.move({200 + 10.0 * i, 150});
        const QRectF box = pasted->boundingRect();
        QCOMPARE(box.left(), lastLeft + 10);
        QVERIFY(box.left() <= 0 && box.right() >= 400);
        lastLeft = box.left();
    }
    f.release({240, 150});
    QCOMPARE(pasted->boundingRect().left(), -60.0);

    // Pushed hard, it stops where its edge meets the picture's opposite edge.
    f.drag({200, 150}, {-2000, 150});
    QCOMPARE(pasted->boundingRect().left(), -200.0);
    QCOMPARE(pasted->boundingRect().right(), 400.0);
    f.drag({200, 150}, {2000, 150});
    QCOMPARE(pasted->boundingRect().left(), 0.0);
}

void TestMeasureWidget::keyDuringDragEndsIt_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("byHandle"); // the square's bottom-right handle, else its middle
    QTest::newRow("Delete, body") << int(Qt::Key_Delete) << false;
    QTest::newRow("Ctrl+V, body") << int(Qt::Key_V) << false;
    QTest::newRow("Delete, handle") << int(Qt::Key_Delete) << true;
    QTest::newRow("Ctrl+V, handle") << int(Qt::Key_V) << true;
}

// A key that changes the current shape while the pointer still drags the old one: the drag so far
// is one step, and what the pointer does next reaches no other shape.
void TestMeasureWidget::keyDuringDragEndsIt()
{
    QFETCH(int, key);
    QFETCH(bool, byHandle);
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QGuiApplication::clipboard()->setImage(picture);
    f.canvas->addNewShape(ShapeLine, nullptr);
    f.canvas->addNewShape(ShapeSquare, nullptr);
    const QString start = describeModel(f.canvas);
    LuShape *square = f.canvas->shapes.last();
    const QPointF from = byHandle ? square->points.at(2) : QPointF(200, 150);

    f.press(from);
    f.move(from + QPointF(10, 10));
    const QList<QPointF> dragged = square->points;
    QTest::keyClick(f.canvas, Qt::Key(key),
                    key == Qt::Key_V ? Qt::ControlModifier : Qt::NoModifier);
    const QString afterKey = describeModel(f.canvas);
    f.move(from + QPointF(30, 20));
    f.release(from + QPointF(30, 20));
    QCOMPARE(describeModel(f.canvas), afterKey);
    QCOMPARE(square->points, dragged);
    QCOMPARE(f.steps(), 4);

    f.canvas->undo();
    f.canvas->undo();
    QCOMPARE(describeModel(f.canvas), start);
    f.canvas->redo();
    f.canvas->redo();
    QCOMPARE(describeModel(f.canvas), afterKey);
}

void TestMeasureWidget::pressDuringDragEndsIt_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("releaseSeen"); // the menu takes the right button's release
    QTest::newRow("right button") << int(Qt::RightButton) << false;
    QTest::newRow("middle button") << int(Qt::MiddleButton) << true;
    QTest::newRow("left again, first release lost") << int(Qt::LeftButton) << true;
}

// Another press before the drag's release: the drag so far is one step, and afterwards the shape
// no longer follows a pointer that holds no button.
void TestMeasureWidget::pressDuringDragEndsIt()
{
    QFETCH(int, button);
    QFETCH(bool, releaseSeen);
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeSquare, nullptr);
    const QString start = describeModel(f.canvas);

    f.press({200, 150});
    f.move({210, 160});
    const QString dragged = describeModel(f.canvas);
    f.press({210, 160}, Qt::MouseButton(button));
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    if (releaseSeen)
        f.sendAt(QEvent::MouseButtonRelease, f.toCanvas({210, 160}), Qt::MouseButton(button),
                 Qt::NoButton);
    f.sendAt(QEvent::MouseMove, f.toCanvas({260, 200}), Qt::NoButton, Qt::NoButton);
    QCOMPARE(describeModel(f.canvas), dragged);
    QCOMPARE(f.steps(), 2);

    f.canvas->undo();
    QCOMPARE(describeModel(f.canvas).section('\n', 0, 0), start.section('\n', 0, 0));
    f.canvas->redo();
    QCOMPARE(describeModel(f.canvas), dragged);
}

// The page drops the selection when a tool is chosen on the bar, which a second pointer (a finger
// on the screen) can do while the mouse drags a shape.
void TestMeasureWidget::toolChosenDuringDragEndsIt()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeSquare, nullptr);
    const QString start = describeModel(f.canvas);

    f.press({200, 150});
    f.move({210, 160});
    const QString dragged = describeModel(f.canvas);
    f.canvas->clearSelection();
    f.move({260, 200});
    f.release({260, 200});
    QCOMPARE(describeModel(f.canvas), dragged);
    QCOMPARE(f.steps(), 2);

    f.canvas->undo();
    QCOMPARE(describeModel(f.canvas), start);
    f.canvas->redo();
    QCOMPARE(describeModel(f.canvas), dragged);
}

void TestMeasureWidget::resizeByHandle()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeRect, nullptr);
    LuShape *rect = f.canvas->shapes.first();
    const QList<QPointF> start = rect->points;
    const QPointF rightMiddle = start.at(6);

    // The right edge follows the pointer's x only.
    f.drag(rightMiddle, rightMiddle + QPointF(-40, 16));
    QCOMPARE(rect->points.at(6), QPointF(rightMiddle.x() - 40, rightMiddle.y()));
    QCOMPARE(rect->points.at(2).x(), rightMiddle.x() - 40);
    QCOMPARE(rect->points.at(0), start.at(0));
    QCOMPARE(f.steps(), 2);
    QVERIFY(f.canvas->selectedShape == rect);

    f.canvas->undo();
    QCOMPARE(rect->points, start);
    QVERIFY(!f.canvas->selectedShape);
}

void TestMeasureWidget::deleteKey()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    for (int kind : {int(ShapeLine), int(ShapeCircle), int(ShapeSquare)})
        f.canvas->addNewShape(kind, nullptr);
    const QList<LuShape *> all = f.canvas->shapes;

    // The border and the region selection stay whatever the key.
    f.canvas->selectShape(f.canvas->border);
    QTest::keyClick(f.canvas, Qt::Key_Delete);
    f.canvas->setSelectMode(true);
    QTest::keyClick(f.canvas, Qt::Key_Delete);
    QCOMPARE(f.steps(), 3);
    f.canvas->setSelectMode(false);

    f.canvas->selectShape(all.at(1));
    QTest::keyClick(f.canvas, Qt::Key_Delete);
    QCOMPARE(f.canvas->shapes, (QList<LuShape *>{all.at(0), all.at(2)}));
    QCOMPARE(f.canvas->selectedShape, all.at(2));
    QCOMPARE(f.steps(), 4);

    // Back in its old place in the stacking order, and selected.
    f.canvas->undo();
    QCOMPARE(f.canvas->shapes, all);
    QCOMPARE(f.canvas->selectedShape, all.at(1));
    QCOMPARE(markedShapes(f.canvas), QList<LuShape *>{all.at(1)});
}

void TestMeasureWidget::penStrokes()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    QSignalSpy selected(f.canvas, &LuMeasureWidget::shapeSelected);
    f.canvas->setPenMode(true);
    QVERIFY(f.canvas->stroke);
    QCOMPARE(f.canvas->selectedShape, static_cast<LuShape *>(f.canvas->stroke));

    f.drag({50, 50}, {130, 90});
    QCOMPARE(f.steps(), 1);
    QVERIFY(!f.canvas->stroke);
    QCOMPARE(f.canvas->shapes.size(), 1);
    LuShape *first = f.canvas->shapes.first();
    QCOMPARE(first->kind, int(ShapePen));
    QCOMPARE(first->points.size(), 5);
    QCOMPARE(first->points.first(), QPointF(50, 50));
    QCOMPARE(first->points.last(), QPointF(130, 90));
    QCOMPARE(markedShapes(f.canvas), QList<LuShape *>{first});
    QCOMPARE(first->boundingRect(), QRectF(50, 50, 80, 40));

    // The next stroke takes what the child chose for the last one.
    f.canvas->setColor(Qt::blue);
    f.canvas->setLineWidth(6);
    QCOMPARE(f.steps(), 3);
    f.drag({200, 200}, {260, 220});
    QCOMPARE(f.steps(), 4);
    LuShape *second = f.canvas->shapes.last();
    QCOMPARE(second->color, QColor(Qt::blue));
    QCOMPARE(second->lineWidth, 6);

    // A click leaves no stroke and no step; as the stroke was the selection, that goes too, and
    // the stroke after it starts from the defaults.
    selected.clear();
    f.click({300, 100});
    QCOMPARE(f.steps(), 4);
    QCOMPARE(f.canvas->shapes.size(), 2);
    QVERIFY(!f.canvas->stroke);
    QVERIFY(!f.canvas->selectedShape);
    QCOMPARE(selected.last().at(0).value<LuShape *>(), nullptr);
    f.drag({300, 100}, {320, 140});
    LuShape *third = f.canvas->shapes.last();
    QCOMPARE(third->color, QColor("red"));
    QCOMPARE(third->lineWidth, 2);
    QCOMPARE(f.steps(), 5);

    f.canvas->setPenMode(false);
    QVERIFY(!f.canvas->stroke);
    QCOMPARE(f.canvas->shapes.size(), 3);
}

void TestMeasureWidget::regionSelection()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    QSignalSpy roi(f.canvas, &LuMeasureWidget::roiSelected);
    f.canvas->addNewShape(ShapeLine, nullptr);
    f.canvas->setSelectMode(true);
    LuShape *region = f.canvas->region;
    QVERIFY(region);
    QCOMPARE(f.canvas->selectedShape, region);
    // 200 by 100 screen pixels about the centre.
    const QRect start(int(200 - 100 / zoom), int(150 - 50 / zoom), int(200 / zoom),
                      int(100 / zoom));
    QTest::keyClick(f.canvas, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(roi.count(), 1);
    QCOMPARE(roi.last().at(0).toRect(), start);

    // It has no attribute to change; a step on it would outlive it once select mode ends.
    f.canvas->setColor(Qt::blue);
    f.canvas->setLineWidth(7);
    f.canvas->setFontSize(30);
    QCOMPARE(f.steps(), 1);

    // Outside the region nothing is picked, and the release keeps the selection.
    f.click({200, 294});
    QCOMPARE(f.canvas->selectedShape, region);

    // Moving it is no undo step.
    f.drag({200, 150}, {200, 160});
    QCOMPARE(f.steps(), 1);
    f.canvas->onCopyAction();
    QCOMPARE(roi.last().at(0).toRect(), start.translated(0, 10));

    // Only Ctrl+C copies.
    QTest::keyClick(f.canvas, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(f.canvas, Qt::Key_C);
    QCOMPARE(roi.count(), 2);

    // An undo in select mode can select a listed shape; a drag on the region still moves the
    // region.
    LuShape *line = f.canvas->shapes.first();
    f.canvas->selectShape(line);
    QTest::keyClick(f.canvas, Qt::Key_Delete);
    f.canvas->undo();
    QCOMPARE(f.canvas->selectedShape, line);
    const QList<QPointF> linePoints = line->points;
    f.drag({200, 160}, {200, 150});
    QCOMPARE(line->points, linePoints);
    QCOMPARE(f.canvas->selectedShape, region);
    f.canvas->onCopyAction();
    QCOMPARE(roi.last().at(0).toRect(), start);
    QCOMPARE(f.steps(), 2);

    f.canvas->setSelectMode(false);
    QVERIFY(!f.canvas->region);
    QVERIFY(!f.canvas->selectedShape);
    QTest::keyClick(f.canvas, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(roi.count(), 3);
}

void TestMeasureWidget::textEditing()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeText, nullptr);
    auto *text = static_cast<LuText *>(f.canvas->shapes.first());

    // The first press on an unselected box only selects it; the next one opens the editor.
    f.canvas->clearSelection();
    f.click({200, 150});
    QCOMPARE(f.canvas->selectedShape, static_cast<LuShape *>(text));
    QVERIFY(!f.canvas->textEditor);
    f.click({200, 150});
    LuTextEditPanel *editor = f.canvas->textEditor;
    QVERIFY(editor);
    QVERIFY(text->editing);
    QVERIFY(editor->isVisible());
    // Over the box, 5 screen pixels inside it on every side.
    const QRect expected(int(200 * zoom - 100 + 15), int(150 * zoom - 50 + 25), 190, 90);
    QCOMPARE(editor->geometry(), expected);
    QCOMPARE(f.steps(), 1);

    editor->setPlainText(QStringLiteral("Hello"));
    f.click({20, 280});
    QVERIFY(!f.canvas->textEditor);
    QVERIFY(!text->editing);
    QCOMPARE(text->text, QStringLiteral("Hello"));
    QCOMPARE(f.steps(), 2);

    // Opening and closing without a change records nothing.
    f.canvas->selectShape(text);
    f.click({200, 150});
    QVERIFY(f.canvas->textEditor);
    f.click({20, 280});
    QVERIFY(!f.canvas->textEditor);
    QCOMPARE(f.steps(), 2);

    // A press on a handle ends the editing before the drag.
    f.canvas->selectShape(text);
    f.click({200, 150});
    f.canvas->textEditor->setPlainText(QStringLiteral("Hi"));
    const QPointF corner = text->points.at(2);
    f.drag(corner, corner + QPointF(-10, -10));
    QVERIFY(!f.canvas->textEditor);
    QCOMPARE(text->text, QStringLiteral("Hi"));
    QCOMPARE(f.steps(), 4);

    // Undo while a changed text is open records the edit and takes it straight back.
    f.canvas->selectShape(text);
    f.click({195, 145});
    QVERIFY(f.canvas->textEditor);
    f.canvas->textEditor->setPlainText(QStringLiteral("Bye"));
    f.canvas->undo();
    QVERIFY(!f.canvas->textEditor);
    QCOMPARE(text->text, QStringLiteral("Hi"));
    QCOMPARE(f.steps(), 5);
    QVERIFY(f.canvas->undoStack->canRedo());
}

// A box larger than the picture reaches past the canvas's edge; its editor does not.
void TestMeasureWidget::textEditorStaysOnCanvas()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeText, nullptr);
    LuShape *text = f.canvas->shapes.first();
    text->points = boxHandles(QRectF(-60 / zoom, 100, 500 / zoom, 60 / zoom));
    f.canvas->setTextEditing(true);
    QVERIFY(f.canvas->textEditor);
    const QRect box(f.toCanvas(text->points.at(0)).toPoint(),
                    f.toCanvas(text->points.at(2)).toPoint() - QPoint(1, 1));
    QCOMPARE(f.canvas->textEditor->geometry(), box.adjusted(5, 5, -5, -5) & f.canvas->rect());
}

void TestMeasureWidget::pasteAndCopy()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);

    f.canvas->addNewShape(ShapeLine, nullptr);
    f.canvas->setBorder(1);
    f.canvas->setSelectMode(true);
    QImage green(40, 20, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    QGuiApplication::clipboard()->setImage(green);
    QTest::keyClick(f.canvas, Qt::Key_V, Qt::ControlModifier);

    // The pasted picture comes in the middle at its own size, selected, as one step; the region
    // selection is gone.
    QCOMPARE(f.steps(), 3);
    LuShape *pasted = f.canvas->shapes.last();
    QCOMPARE(pasted->kind, int(ShapeImageRect));
    QCOMPARE(pasted->boundingRect(), QRectF(180, 140, 40, 20));
    QCOMPARE(f.canvas->selectedShape, pasted);
    QVERIFY(!f.canvas->region);

    // The exported list leaves it out and ends with the border.
    LuShape *line = f.canvas->shapes.first();
    QCOMPARE(f.canvas->exportShapes(), (QList<LuShape *>{line, f.canvas->border}));

    QSignalSpy roi(f.canvas, &LuMeasureWidget::roiSelected);
    f.canvas->setSelectMode(false);
    f.canvas->setSelectMode(true);
    f.canvas->onCopyAction();
    QCOMPARE(roi.count(), 1);
    const QRect rect = roi.last().at(0).toRect();
    QCOMPARE(rect,
             QRect(int(200 - 100 / zoom), int(150 - 50 / zoom), int(200 / zoom), int(100 / zoom)));

    // What the page copies: the flattened picture's part in picture pixels, with the line (and,
    // at zoom 0.5 where the region reaches the edges, the border) but never the pasted picture.
    f.canvas->clearSelection();
    QImage flat = picture;
    LuShapePainter::instance().paintShapes(&flat, f.canvas->exportShapes());
    const QImage part = flat.copy(rect);
    QCOMPARE(part.size(), rect.size());
    QCOMPARE(QColor(part.pixel(200 - rect.x(), 150 - rect.y())), QColor(Qt::red));
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x)
            QVERIFY2(QColor(part.pixel(x, y)) != QColor(0, 255, 0), "pasted picture exported");
    }
    // The canvas itself shows it.
    const QImage shown = f.canvas->grab().toImage();
    QCOMPARE(QColor(shown.pixel(f.toCanvas({200, 145}).toPoint())), QColor(0, 255, 0));
}

void TestMeasureWidget::pasteWithoutPictureChangesNothing()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeLine, nullptr);
    f.canvas->setSelectMode(true);
    QSignalSpy selected(f.canvas, &LuMeasureWidget::shapeSelected);
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));

    QTest::keyClick(f.canvas, Qt::Key_V, Qt::ControlModifier);
    f.canvas->onPasteAction();
    QVERIFY(f.canvas->region);
    QCOMPARE(f.canvas->selectedShape, static_cast<LuShape *>(f.canvas->region));
    QCOMPARE(selected.count(), 0);
    QCOMPARE(f.steps(), 1);
    QCOMPARE(f.canvas->shapes.size(), 1);
}

void TestMeasureWidget::pasteReadsEncodedPicture_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("pastedSize");

    QImage blue(30, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QTest::newRow("png") << "image/png" << encoded(blue, "PNG") << QSize(30, 10);
    QTest::newRow("bmp") << "image/bmp" << encoded(blue, "BMP") << QSize(30, 10);
    QTest::newRow("declares 20000 x 20000") << "image/png" << pngDeclaring(20000, 20000) << QSize();
    QTest::newRow("declares 41472 x 55296") << "image/png" << pngDeclaring(41472, 55296) << QSize();
    QTest::newRow("not a picture") << "image/png" << QByteArray("garbage") << QSize();
    // Formats the program does not read reach no decoder of the toolkit's either.
    QTest::newRow("GIF with a 15615 x 11553 screen")
        << "image/gif"
        << QByteArray("GIF89a\xff\x3c\x21\x2d\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00"
                      "\x01\x00\x00\x02\x00\x3b",
                      26)
        << QSize();
    QTest::newRow("PPM") << "image/x-portable-pixmap" << encoded(blue, "PPM") << QSize();
}

void TestMeasureWidget::pasteReadsEncodedPicture()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, pastedSize);
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    ForeignPicture::decodedRequests = 0;
    QGuiApplication::clipboard()->setMimeData(new ForeignPicture(format, bytes));

    // The context menu offers Paste only for a picture it would paste.
    f.press({200, 150}, Qt::RightButton);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    const bool offered = menu->actions().at(1)->isEnabled();
    menu->close();
    QTest::keyClick(f.canvas, Qt::Key_V, Qt::ControlModifier);

    // The toolkit's own decoding, which trusts the declared size, is never asked for.
    QCOMPARE(ForeignPicture::decodedRequests, 0);
    QCOMPARE(offered, pastedSize.isValid());
    if (!pastedSize.isValid()) {
        QCOMPARE(f.steps(), 0);
        QVERIFY(f.canvas->shapes.isEmpty());
        return;
    }
    QCOMPARE(f.steps(), 1);
    LuShape *pasted = f.canvas->shapes.last();
    QCOMPARE(pasted->kind, int(ShapeImageRect));
    QCOMPARE(pasted->boundingRect().size(), QSizeF(pastedSize));
    const QImage shown = f.canvas->grab().toImage();
    QCOMPARE(QColor(shown.pixel(f.toCanvas({200, 150}).toPoint())), QColor(Qt::blue));
}

void TestMeasureWidget::pasteKeepsEveryPixel()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    QImage large(4000, 3000, QImage::Format_RGB32);
    large.fill(Qt::blue);
    QGuiApplication::clipboard()->setMimeData(
        new ForeignPicture(QStringLiteral("image/png"), encoded(large, "PNG")));
    f.canvas->onPasteAction();

    // It comes up at its own size in the middle, with every pixel, also where it reaches far
    // beyond the picture it lies on.
    QCOMPARE(f.steps(), 1);
    auto *pasted = dynamic_cast<LuImageRect *>(f.canvas->shapes.last());
    QVERIFY(pasted);
    QCOMPARE(pasted->boundingRect(), QRectF(-1800, -1350, 4000, 3000));
    QCOMPARE(pasted->image.size(), QSize(4000, 3000));
    QVERIFY(qAbs(pasted->aspectRatio - 0.75) < 1e-9);
    const QImage shown = f.canvas->grab().toImage();
    QCOMPARE(QColor(shown.pixel(f.toCanvas({200, 150}).toPoint())), QColor(Qt::blue));
}

void TestMeasureWidget::pastesHoldBoundedMemory()
{
    // A picture of 24 megapixels: one paste of its size holds 96 MB, more than half of what
    // pastes may hold in all.
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    metrics.imageWidth = 6000;
    metrics.imageHeight = 4000;
    QImage large(6000, 4000, QImage::Format_RGB32);
    large.fill(Qt::blue);
    const QByteArray jpeg = encoded(large, "JPG");
    large = QImage();
    const auto paste = [&] {
        QGuiApplication::clipboard()->setMimeData(
            new ForeignPicture(QStringLiteral("image/jpeg"), jpeg));
        f.canvas->onPasteAction();
    };

    paste();
    QCOMPARE(f.steps(), 1);
    QVERIFY(!f.pasteOffered());
    paste();
    QCOMPARE(f.steps(), 1);
    QCOMPARE(f.canvas->shapes.size(), 1);

    // A removed paste is still held by the history, so it still counts.
    QTest::keyClick(f.canvas, Qt::Key_Delete);
    paste();
    QCOMPARE(f.steps(), 2);
    QVERIFY(f.canvas->shapes.isEmpty());

    // An undone one is held only by the redo history, which the next paste drops: its room is
    // that paste's.
    f.canvas->undo();
    f.canvas->undo();
    QVERIFY(f.pasteOffered());
    paste();
    QCOMPARE(f.steps(), 1);
    QCOMPARE(f.canvas->shapes.size(), 1);

    // Once the history is emptied, its pixels are free again.
    f.canvas->reset(ResetDeleteAll);
    QVERIFY(f.pasteOffered());
    paste();
    QCOMPARE(f.steps(), 1);
    QCOMPARE(f.canvas->shapes.size(), 1);
    metrics.imageWidth = CanvasFixture::pictureWidth;
    metrics.imageHeight = CanvasFixture::pictureHeight;
}

void TestMeasureWidget::contextMenu_data()
{
    QTest::addColumn<bool>("withRegion");
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("nothing") << false << false;
    QTest::newRow("region and picture") << true << true;
}

void TestMeasureWidget::contextMenu()
{
    QFETCH(bool, withRegion);
    QFETCH(bool, withPicture);
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->setSelectMode(withRegion);
    if (withPicture) {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        QGuiApplication::clipboard()->setImage(image);
    }

    QStringList texts;
    QList<bool> enabled;
    // Had the press run the menu in a loop of its own, this would end it before the check below.
    QTimer::singleShot(0, this, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    f.press({200, 150}, Qt::RightButton);
    // The menu is up once the press has been handled: it runs no loop inside the handler.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QCOMPARE(menu->parent(), f.canvas);
    for (QAction *action : menu->actions()) {
        texts << action->text();
        enabled << action->isEnabled();
    }
    menu->close();
    QCOMPARE(texts, (QStringList{"Copy", "Paste"}));
    QCOMPARE(enabled, (QList<bool>{withRegion, withPicture}));
    QVERIFY(!f.canvas->pressed);
}

void TestMeasureWidget::slotsMayChangeTheSelection()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);

    // As the picture page does when it shows a shape's panel: it leaves select mode.
    f.canvas->setSelectMode(true);
    auto leaveSelectMode =
        connect(f.canvas, &LuMeasureWidget::shapeSelected, f.canvas, [&](LuShape *s) {
            if (s && s->kind != ShapeSelection && f.canvas->region) {
                f.canvas->selectShape(nullptr);
                f.canvas->setSelectMode(false);
            }
        });
    f.canvas->addNewShape(ShapeLine, nullptr);
    QVERIFY(!f.canvas->region);
    QVERIFY(!f.canvas->selectedShape);
    QVERIFY(markedShapes(f.canvas).isEmpty());
    disconnect(leaveSelectMode);

    // A slot that ends pen mode when the selection empties throws the stroke away itself.
    f.canvas->setPenMode(true);
    connect(f.canvas, &LuMeasureWidget::shapeSelected, f.canvas, [&](LuShape *s) {
        if (!s)
            f.canvas->setPenMode(false);
    });
    f.click({100, 100});
    QVERIFY(!f.canvas->penMode);
    QVERIFY(!f.canvas->stroke);
    QVERIFY(markedShapes(f.canvas).isEmpty());
    QCOMPARE(f.steps(), 1);
}

// The canvas keeps its shapes painted in cached pictures; whatever changes, what it shows is what
// painting every shape afresh shows.
void TestMeasureWidget::paintsLikeDrawingEachShape()
{
    QFETCH_GLOBAL(double, zoom);
    const QImage background = CanvasFixture(zoom).canvas->grab().toImage();
    CanvasFixture f(zoom);
    const auto check = [&](const char *when) {
        QVERIFY2(
            largestDifference(f.canvas->grab().toImage(), drawnStraight(f.canvas, background)) <= 1,
            when);
    };

    f.canvas->addNewShape(ShapeSquare, nullptr);
    f.canvas->setColor(Qt::blue);
    f.canvas->addNewShape(ShapeCircle, nullptr);
    f.canvas->setLineWidth(6);
    f.canvas->addNewShape(ShapeArrow, nullptr);
    f.canvas->addNewShape(ShapeText, nullptr);
    f.canvas->setBorder(2);
    LuShape *square = f.canvas->shapes.at(0);
    LuShape *circle = f.canvas->shapes.at(1);
    check("added");

    f.canvas->selectShape(circle);
    check("middle shape current");
    f.drag({200, 150 - 50 / zoom}, {230, 170 - 50 / zoom});
    check("middle shape dragged");

    // Changes to shapes that are not current reach the picture too.
    f.canvas->undo();
    check("drag undone");
    f.canvas->selectShape(circle);
    check("middle shape current again");
    f.canvas->applyColor(square, Qt::green);
    check("shape below recoloured");
    f.canvas->setBorder(0);
    check("border changed");
    f.canvas->setSelectMode(true);
    check("region selection");
    f.canvas->setSelectMode(false);
    f.canvas->undo();
    f.canvas->undo();
    check("shapes removed");
    f.canvas->imageRect.translate(7, 3);
    f.canvas->update();
    check("picture moved");
}

void TestMeasureWidget::dragStepRepaintsOnlyWhatChanged()
{
    QFETCH_GLOBAL(double, zoom);
    const QImage background = CanvasFixture(zoom).canvas->grab().toImage();
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeSquare, nullptr);
    f.canvas->addNewShape(ShapeSquare, nullptr);
    // One below the dragged one, which stays in the cached picture while the other is dragged.
    f.canvas->shapes.at(0)->moveBy(QPointF(-60, -40));
    LuShape *square = f.canvas->shapes.at(1);
    const double h = 50 / zoom;
    f.press({200 - h / 2, 150 - h}); // on the top edge, between two handles
    QVERIFY(f.canvas->moving);

    const QRect before = square->boundingRect().toAlignedRect();
    PaintRecorder recorder(f.canvas);
    const QPointF to = f.toCanvas({200 - h / 2 + 4, 150 - h + 3});
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.canvas, &move);
    QCoreApplication::processEvents();

    // The old and the new place of the square with its handles, not the whole canvas.
    const QRectF moved = QRectF(before).united(square->boundingRect());
    const QRectF expected(f.toCanvas(moved.topLeft()), moved.size() * zoom);
    const QRect allowed = expected.adjusted(-40, -40, 40, 40).toAlignedRect();
    QVERIFY(!recorder.painted.isEmpty());
    QVERIFY2(allowed.contains(recorder.painted.boundingRect()),
             qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                            .arg(recorder.painted.boundingRect().x())
                            .arg(recorder.painted.boundingRect().y())
                            .arg(recorder.painted.boundingRect().width())
                            .arg(recorder.painted.boundingRect().height())));
    // What was repainted leaves no trace of the old place.
    QVERIFY(largestDifference(onScreen(f.canvas), drawnStraight(f.canvas, background)) <= 1);
}

// Each sample of a stroke shows at once, although only the stroke's area is painted again.
void TestMeasureWidget::penStrokeShowsAsItIsDrawn()
{
    QFETCH_GLOBAL(double, zoom);
    const QImage background = CanvasFixture(zoom).canvas->grab().toImage();
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeSquare, nullptr);
    f.canvas->setPenMode(true);
    const auto send = [&](QEvent::Type type, const QPointF &p, Qt::MouseButtons buttons) {
        QMouseEvent event(type, f.toCanvas(p),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(f.canvas, &event);
    };
    send(QEvent::MouseButtonPress, {40, 40}, Qt::LeftButton);
    for (const QPointF &p :
         {QPointF(60, 50), QPointF(120, 90), QPointF(250, 60), QPointF(300, 250)}) {
        send(QEvent::MouseMove, p, Qt::LeftButton);
        QVERIFY2(largestDifference(onScreen(f.canvas), drawnStraight(f.canvas, background)) <= 1,
                 qPrintable(QStringLiteral("at %1,%2").arg(p.x()).arg(p.y())));
    }
    send(QEvent::MouseButtonRelease, {300, 250}, Qt::NoButton);
    QVERIFY(largestDifference(onScreen(f.canvas), drawnStraight(f.canvas, background)) <= 1);
}

// The region selection's frame goes from the screen with select mode, also when no shape is
// selected at that moment.
void TestMeasureWidget::regionGoesWithSelectMode()
{
    QFETCH_GLOBAL(double, zoom);
    const QImage background = CanvasFixture(zoom).canvas->grab().toImage();
    CanvasFixture f(zoom);
    f.canvas->setSelectMode(true);
    f.canvas->addNewShape(ShapeCircle, nullptr);
    f.canvas->undo();
    QVERIFY(largestDifference(onScreen(f.canvas), drawnStraight(f.canvas, background)) <= 1);
    QVERIFY(!f.canvas->selectedShape);
    f.canvas->setSelectMode(false);
    QVERIFY(largestDifference(onScreen(f.canvas), drawnStraight(f.canvas, background)) <= 1);
}

QTEST_MAIN(TestMeasureWidget)
#include "tst_measurewidget.moc"
