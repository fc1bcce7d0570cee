/*
 * Tests the canvas's undo stack once for each zoom row that addZoomRows adds as global data. The
 * checks are that each gesture is one step, that undo and redo bring back the exact model text
 * from describeModel, that setting a value it already has records nothing, and that steps never
 * merge. Further tests cover the selection after undo and redo, the two kinds of reset, and who
 * owns and deletes a shape. CountedText and liveShapes count live shapes, so a test can check that
 * each shape is deleted once, whether it sits on the canvas or is held by a step. Every test works
 * through a CanvasFixture, whose steps() it compares against the number of gestures made.
 */
#include "canvasfixture.h"

#include "commandaddshape.h"
#include "lutext.h"
#include "lutexteditpanel.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Counts its live instances so a test can see when a text shape is deleted; an inline static
// counter needs no definition elsewhere.
class CountedText : public LuText
{
public:
    CountedText() { ++live; }
    ~CountedText() override { --live; }
    static inline int live = 0;
};

// Tests compare this sum before and after, so shapes alive from other tests do not spoil the
// count.
int liveShapes()
{
    return CountedRect::live + CountedPen::live + CountedText::live;
}

} // namespace

class TestUndoCommands : public QObject
{
    Q_OBJECT

private slots:
    // Registering LuShape* lets QSignalSpy store shapeSelected arguments and value<LuShape *>()
    // read them back.
    void initTestCase() { qRegisterMetaType<LuShape *>(); }
    // Every test runs once for each zoom row and reads its zoom with QFETCH_GLOBAL.
    void initTestCase_data() { addZoomRows(); }

    void undoRedoRestoreEverything();
    void unchangedValuesRecordNothing();
    void stepsNeverMerge();
    void selectionAfterUndoAndRedo();
    void textEditEndedInsideAPush();
    void resetUndoesEverything();
    void resetDeletesEverything();

    void ownership_data();
    void ownership();
    void strokeCommandsOutliveTheStroke_data();
    void strokeCommandsOutliveTheStroke();
    void droppedAddDeletesItsShape();
    void destructionIsSilent();
};

void TestUndoCommands::undoRedoRestoreEverything()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    LuMeasureWidget *canvas = f.canvas;
    const double h = 50 / zoom;

    LuShapeStyle style;
    style.color = Qt::blue;
    style.lineStyle = 1;
    style.lineWidth = 4;
    // Every gesture the child can make, each one step.
    const QList<std::function<void()>> gestures = {
        [&] { canvas->addNewShape(ShapeLine, nullptr); },
        [&] { canvas->addNewShape(ShapeRect, &style); },
        [&] {
            f.drag({200, 150}, {200, 170});
        },
        [&] {
            f.drag({200, 170 - h}, {200, 160 - h});
        },
        [&] { canvas->setColor(Qt::green); },
        [&] { canvas->setLineWidth(7); },
        [&] { canvas->setLineStyle(2); },
        [&] { canvas->setBorder(3); },
        [&] { canvas->addNewShape(ShapeSquare, nullptr); },
        [&] {
            // Index 1 is the rectangle added by the second gesture; Delete removes it in a single
            // step.
            canvas->selectShape(canvas->shapes.at(1));
            QTest::keyClick(canvas, Qt::Key_Delete);
        },
        [&] { canvas->addNewShape(ShapeText, nullptr); },
        [&] {
            // Clicking the text shape opens the editor, and clicking elsewhere ends the editing,
            // which records the typed text as one step.
            f.click({200, 150});
            canvas->textEditor->setPlainText(QStringLiteral("Leaf"));
            f.click({20, 280});
        },
        [&] {
            canvas->selectShape(canvas->shapes.last());
            canvas->setFontSize(20);
        },
        [&] { canvas->setFontFamily(11); },
        [&] {
            canvas->setPenMode(true);
            f.drag({30, 30}, {80, 60});
            canvas->setPenMode(false);
        },
        [&] {
            canvas->selectShape(canvas->border);
            f.drag({1, 150}, {30, 150});
        },
    };

    // states.at(0) is the model before any gesture, and states.at(i + 1) is the model after
    // gesture i.
    QStringList states{describeModel(canvas)};
    for (int i = 0; i < gestures.size(); ++i) {
        gestures.at(i)();
        QVERIFY2(f.steps() == i + 1, qPrintable(QStringLiteral("gesture %1").arg(i)));
        QVERIFY(markedShapes(canvas).size() <= 1);
        states << describeModel(canvas);
    }
    // Gesture 11 is the text edit, so states.at(12) must hold the typed text exactly once.
    QCOMPARE(states.at(12).count(QStringLiteral("'Leaf'")), 1);

    // Undoing in reverse must bring back each earlier snapshot in turn, down to the empty start,
    // with nothing left to undo.
    for (int i = gestures.size() - 1; i >= 0; --i) {
        canvas->undo();
        QCOMPARE(describeModel(canvas), states.at(i));
    }
    QVERIFY(!canvas->undoStack->canUndo());
    // Redoing walks forward through the same snapshots and must leave nothing to redo.
    for (int i = 1; i <= gestures.size(); ++i) {
        canvas->redo();
        QCOMPARE(describeModel(canvas), states.at(i));
    }
    QVERIFY(!canvas->undoStack->canRedo());
}

void TestUndoCommands::unchangedValuesRecordNothing()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeText, nullptr);
    LuShape *text = f.canvas->shapes.first();
    f.canvas->setColor(text->color);
    f.canvas->setLineStyle(text->lineStyle);
    f.canvas->setLineWidth(text->lineWidth);
    f.canvas->setFontFamily(text->fontFamily);
    f.canvas->setFontSize(text->fontSize);
    f.canvas->setBorder(0);
    // Each setter received the text's current value, so only the addition is a step.
    QCOMPARE(f.steps(), 1);

    // Without a selected shape the setters have nothing to act on; the border needs no selection.
    f.canvas->clearSelection();
    f.canvas->setColor(Qt::blue);
    f.canvas->setLineWidth(9);
    QCOMPARE(f.steps(), 1);
    // The border belongs to the canvas rather than to a selected shape, so it records a step even
    // with no selection.
    f.canvas->setBorder(2);
    QCOMPARE(f.steps(), 2);

    // A click on a shape, a click on nothing and a press and release on the border: no steps.
    f.click({200, 150});
    f.click({20, 20});
    f.click({1, 150});
    QCOMPARE(f.steps(), 2);
}

void TestUndoCommands::stepsNeverMerge()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeCircle, nullptr);
    LuShape *circle = f.canvas->shapes.first();
    f.canvas->setColor(Qt::blue);
    f.canvas->setColor(Qt::green);
    f.drag({200, 150}, {210, 150});
    f.drag({210, 150}, {220, 150});
    // The addition, two colour changes and two moves are five separate steps.
    QCOMPARE(f.steps(), 5);
    // QUndoStack only tries to merge commands that share a non-negative id; -1 on every command
    // keeps each change its own step.
    for (int i = 0; i < f.steps(); ++i)
        QCOMPARE(f.canvas->undoStack->command(i)->id(), -1);

    f.canvas->undo();
    QCOMPARE(circle->points.first(), QPointF(210, 150));
    f.canvas->undo();
    QCOMPARE(circle->points.first(), QPointF(200, 150));
    f.canvas->undo();
    QCOMPARE(circle->color, QColor(Qt::blue));
    f.canvas->undo();
    // Undoing the first colour change brings back the colour the circle was created with.
    QCOMPARE(circle->color, QColor("red"));
}

void TestUndoCommands::selectionAfterUndoAndRedo()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    QSignalSpy selected(f.canvas, &LuMeasureWidget::shapeSelected);

    // Nothing to undo: the selection stays.
    f.canvas->selectShape(f.canvas->border);
    f.canvas->undo();
    // With an empty stack, undo must leave the border selected.
    QCOMPARE(f.canvas->selectedShape, static_cast<LuShape *>(f.canvas->border));

    f.canvas->addNewShape(ShapeLine, nullptr);
    f.canvas->addNewShape(ShapeSquare, nullptr);
    LuShape *line = f.canvas->shapes.at(0);
    LuShape *square = f.canvas->shapes.at(1);

    // Taking a shape away selects the last one left; putting one back selects it.
    selected.clear();
    f.canvas->undo();
    QCOMPARE(f.canvas->selectedShape, line);
    // Two signals arrive in order: null as the removed square loses the selection, then the line
    // as it is selected.
    QCOMPARE(selected.count(), 2);
    QCOMPARE(selected.at(0).at(0).value<LuShape *>(), nullptr);
    QCOMPARE(selected.at(1).at(0).value<LuShape *>(), line);
    f.canvas->redo();
    QCOMPARE(f.canvas->selectedShape, square);
    // Only the square may carry the selection mark after the redo.
    QCOMPARE(markedShapes(f.canvas), QList<LuShape *>{square});

    // Undoing a move leaves nothing selected.
    f.drag({200, 150}, {220, 150});
    f.canvas->undo();
    QVERIFY(!f.canvas->selectedShape);
    QVERIFY(markedShapes(f.canvas).isEmpty());

    // Undoing the addition of the only shape while nothing is selected clears the view at once.
    CanvasFixture g(zoom);
    g.canvas->addNewShape(ShapeSquare, nullptr);
    g.canvas->clearSelection();
    g.canvas->undo();
    QVERIFY(g.canvas->shapes.isEmpty());
    QVERIFY(!g.canvas->selectedShape);
    const QImage shown = g.canvas->grab().toImage();
    // The pixel where the square stood must match the background corner, which shows that the view
    // was repainted without it.
    QCOMPARE(QColor(shown.pixel(g.toCanvas({150, 100}).toPoint())), QColor(shown.pixel(5, 5)));
}

void TestUndoCommands::textEditEndedInsideAPush()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->addNewShape(ShapeText, nullptr);
    LuShape *text = f.canvas->shapes.first();
    f.click({200, 150});
    f.canvas->textEditor->setPlainText(QStringLiteral("Onion"));

    // Adding a shape ends the editing: the text step lands first, the addition after it.
    f.canvas->addNewShape(ShapeLine, nullptr);
    // The steps are the text's addition, the text edit, then the line; the edit is pushed before
    // the line is added.
    QCOMPARE(f.steps(), 3);
    QCOMPARE(text->text, QStringLiteral("Onion"));
    f.canvas->undo();
    // Undoing the line removes it but leaves the typed text; only the next undo clears the text.
    QCOMPARE(f.canvas->shapes.size(), 1);
    QCOMPARE(text->text, QStringLiteral("Onion"));
    f.canvas->undo();
    QCOMPARE(text->text, QString());
}

void TestUndoCommands::resetUndoesEverything()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    QSignalSpy canUndo(f.canvas, &LuMeasureWidget::canUndoChanged);
    const QString start = describeModel(f.canvas);
    for (int kind : {int(ShapeLine), int(ShapeStar), int(ShapeStamp)})
        f.canvas->addNewShape(kind, nullptr);
    f.canvas->setColor(Qt::blue);
    f.canvas->setBorder(5);

    // ResetUndoAll undoes every step and empties the stack, and its last canUndoChanged must
    // report false.
    f.canvas->reset(ResetUndoAll);
    QCOMPARE(describeModel(f.canvas), start);
    QCOMPARE(f.steps(), 0);
    QVERIFY(!canUndo.isEmpty());
    QCOMPARE(canUndo.last().at(0).toBool(), false);
    QVERIFY(markedShapes(f.canvas).isEmpty());
}

void TestUndoCommands::resetDeletesEverything()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    // The shape is pushed straight into a command so that its deletion shows in the count.
    f.canvas->undoStack->push(new CommandAddShape(f.canvas, new CountedRect));
    f.canvas->undoStack->push(new CommandAddShape(f.canvas, new CountedRect));
    f.canvas->setBorder(4);
    // Delete removes a shape in a step that still holds it, so both rectangles stay alive.
    QTest::keyClick(f.canvas, Qt::Key_Delete);
    f.canvas->setSelectMode(true);
    QCOMPARE(liveShapes(), 2);

    f.canvas->reset(ResetDeleteAll);
    // ResetDeleteAll deletes every shape, both those on the canvas and those held by steps, and
    // empties the stack.
    QCOMPARE(liveShapes(), 0);
    QVERIFY(f.canvas->shapes.isEmpty());
    QVERIFY(!f.canvas->region);
    QVERIFY(!f.canvas->selectedShape);
    // The saved picture already holds the frame; it is not drawn a second time over it.
    QCOMPARE(f.canvas->border->borderIndex, 0);
    QCOMPARE(f.steps(), 0);

    // A stroke being drawn stays.
    f.canvas->setPenMode(true);
    LuPen *stroke = f.canvas->stroke;
    f.canvas->reset(ResetDeleteAll);
    // The stroke in progress is neither deleted nor replaced.
    QCOMPARE(f.canvas->stroke, stroke);
}

void TestUndoCommands::ownership_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("undone add") << "add undo";
    QTest::newRow("done remove") << "add delete";
    QTest::newRow("done remove, undone") << "add delete undo";
    QTest::newRow("undone add, redone") << "add undo redo";
    QTest::newRow("open text editor") << "text edit";
    QTest::newRow("open text editor, changed") << "text edit type";
}

void TestUndoCommands::ownership()
{
    QFETCH(QString, script);
    // Counting relative to before keeps shapes alive elsewhere out of the check.
    const int before = liveShapes();
    {
        QFETCH_GLOBAL(double, zoom);
        CanvasFixture f(zoom);
        for (const QString &step : script.split(QLatin1Char(' '))) {
            if (step == QLatin1String("add")) {
                f.canvas->undoStack->push(new CommandAddShape(f.canvas, new CountedRect));
            } else if (step == QLatin1String("text")) {
                f.canvas->undoStack->push(new CommandAddShape(f.canvas, new CountedText));
            } else if (step == QLatin1String("undo")) {
                f.canvas->undo();
            } else if (step == QLatin1String("redo")) {
                f.canvas->redo();
            } else if (step == QLatin1String("delete")) {
                QTest::keyClick(f.canvas, Qt::Key_Delete);
            } else if (step == QLatin1String("edit")) {
                f.click({200, 150});
                // The click on the text shape must open its editor.
                QVERIFY(f.canvas->textEditor);
            } else if (step == QLatin1String("type")) {
                f.canvas->textEditor->setPlainText(QStringLiteral("Moss"));
            }
        }
        // After every script exactly one counted shape is alive, held by the canvas, by an undone
        // addition or by a done removal.
        QCOMPARE(liveShapes(), before + 1);
    }
    // Destroying the fixture deletes that shape, and deletes it only once.
    QCOMPARE(liveShapes(), before);
}

void TestUndoCommands::strokeCommandsOutliveTheStroke_data()
{
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("end");
    // An end of 0 destroys the fixture; the other rows reset with the given mode.
    QTest::newRow("discarded, canvas destroyed") << false << 0;
    QTest::newRow("discarded, reset 1") << false << int(ResetUndoAll);
    QTest::newRow("discarded, reset 2") << false << int(ResetDeleteAll);
    QTest::newRow("addition dropped, canvas destroyed") << true << 0;
    QTest::newRow("addition dropped, reset 2") << true << int(ResetDeleteAll);
}

// The child changes the pen's colour and width while drawing; the stroke is then thrown away,
// either as a click or when its undone addition is dropped. The property steps stay on the stack
// and must act on a stroke that is still there.
void TestUndoCommands::strokeCommandsOutliveTheStroke()
{
    QFETCH(bool, finished);
    QFETCH(int, end);
    QFETCH_GLOBAL(double, zoom);
    auto f = std::make_unique<CanvasFixture>(zoom);
    LuMeasureWidget *canvas = f->canvas;
    // Pen mode and the stroke are set directly so that the stroke's lifetime can be counted.
    canvas->penMode = true;
    canvas->stroke = new CountedPen;

    // The press starts the stroke and selects it, so the colour and width setters act on it.
    f->press({50, 50});
    QCOMPARE(canvas->selectedShape, static_cast<LuShape *>(canvas->stroke));
    canvas->setColor(Qt::blue);
    canvas->setLineWidth(8);
    if (finished) {
        f->move({90, 70});
        f->release({90, 70});
        // The colour step, the width step and the stroke's addition make 3.
        QCOMPARE(f->steps(), 3);
        canvas->undo();
        // A new step drops the undone addition from the redo side; the line's undo then leaves
        // only the property steps.
        canvas->addNewShape(ShapeLine, nullptr);
        QVERIFY(!canvas->undoStack->canRedo());
        canvas->undo();
    } else {
        // A release at the press point is a click, which discards the stroke; the two property
        // steps stay.
        f->release({50, 50});
        QVERIFY(!canvas->stroke);
        QCOMPARE(f->steps(), 2);
    }
    // One pen is still alive because the property steps keep the stroke they act on.
    QCOMPARE(CountedPen::live, 1);

    // Undoing and redoing the property steps must act on that kept stroke.
    canvas->undo();
    canvas->undo();
    canvas->redo();
    canvas->redo();
    canvas->undo();

    if (end == 0) {
        f.reset();
    } else {
        canvas->reset(end);
        QCOMPARE(f->steps(), 0);
    }
    // However the test ends, the stroke is deleted exactly once.
    QCOMPARE(CountedPen::live, 0);
}

void TestUndoCommands::droppedAddDeletesItsShape()
{
    QFETCH_GLOBAL(double, zoom);
    CanvasFixture f(zoom);
    f.canvas->undoStack->push(new CommandAddShape(f.canvas, new CountedRect));
    f.canvas->undo();
    // The undone addition still owns its shape.
    QCOMPARE(CountedRect::live, 1);
    // The new step drops the undone addition from the stack, and the addition deletes its shape.
    f.canvas->setBorder(2);
    QCOMPARE(CountedRect::live, 0);
    QVERIFY(!f.canvas->undoStack->canRedo());
}

void TestUndoCommands::destructionIsSilent()
{
    QFETCH_GLOBAL(double, zoom);
    auto f = std::make_unique<CanvasFixture>(zoom);
    f->canvas->addNewShape(ShapeLine, nullptr);
    f->canvas->addNewShape(ShapeLine, nullptr);
    f->canvas->undo();
    QSignalSpy canUndo(f->canvas, &LuMeasureWidget::canUndoChanged);
    QSignalSpy canRedo(f->canvas, &LuMeasureWidget::canRedoChanged);
    QSignalSpy selected(f->canvas, &LuMeasureWidget::shapeSelected);
    // Destroying the canvas with steps on both sides must emit none of the three signals.
    f.reset();
    QCOMPARE(canUndo.count(), 0);
    QCOMPARE(canRedo.count(), 0);
    QCOMPARE(selected.count(), 0);
}

QTEST_MAIN(TestUndoCommands)
#include "tst_undocommands.moc"
