// The drawing canvas over a 1920 x 1080 picture with 50, 500 and 5000 mixed annotations (and none)
// (every kind the palettes and the bar make, stickers included), in a 1920 x 1080 window on the
// offscreen platform. Every figure is the time until the picture view with its canvas is painted:
//   BM_CanvasFullRepaint       a repaint with nothing changed (a live frame, a window uncovered);
//   BM_CanvasRepaintAfterEdit  the repaint that follows an edit, one figure per kind of edit:
//       recolour     the current shape, one in the middle of the stack, gets another colour;
//       undo_redo    that recolour undone and redone in turn (each drops the selection);
//       select       the current shape changes between two shapes in the middle of the stack;
//       add          a circle from the palette is added (and, untimed, taken back again);
//   BM_CanvasDragStep          one pointer move of a grabbed shape:
//       on_top       lying on top of the others, as the shape just added does;
//       under_others lying in the middle of the stack, under half of the others;
//   BM_CanvasDragFromPress     the press that grabs a shape on top, not yet current, and its first
//                              move, each painted: what a child waits for when a drag starts.
// The anchor of every figure ("anchor_ms") is a bare QPainter drawing the same picture and every
// annotation (stickers as pictures rendered once beforehand) into a pixmap of the same size,
// measured in the same loop; "ratio" is the canvas's time over the anchor's. The anchor is timed
// at least three times and then whenever its total falls behind the canvas's, so a fast canvas
// figure does not wait for thousands of slow anchor runs. Left out: the page around the picture
// view, and the time the platform takes to show the painted window.

#include "barepainting.h"
#include "benchprocess.h"
#include "lumeasurewidget.h"
#include "lumimagewidget.h"
#include "lushape.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QUndoStack>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int sceneWidth = 1920;
constexpr int sceneHeight = 1080;

QStringList stickerPaths()
{
    QStringList paths;
    const QDir dir(QStringLiteral(":/images/main/measure/stamp"));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        paths << dir.filePath(name);
    return paths;
}

QImage makePicture()
{
    QImage image(sceneWidth, sceneHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QRadialGradient background(sceneWidth / 2, sceneHeight / 2, sceneWidth / 2);
    background.setColorAt(0, QColor(240, 230, 200));
    background.setColorAt(1, QColor(90, 70, 120));
    painter.fillRect(image.rect(), background);
    return image;
}

// The kinds a child puts on a picture, in turn.
const int kinds[] = {ShapeLine,     ShapeArrow,    ShapeCircle, ShapeSquare,  ShapeRect,
                     ShapeTriangle, ShapePentagon, ShapeStar,   ShapeEllipse, ShapeRoundRect,
                     ShapeText,     ShapePen,      ShapeStamp};

// The page's picture view with its canvas, holding `count` annotations spread over the picture.
class CanvasScene
{
public:
    explicit CanvasScene(int count)
    {
        window.resize(sceneWidth, sceneHeight);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new LuMImageWidget(&window);
        layout->addWidget(view);
        window.show();
        view->setImage(makePicture());
        QApplication::processEvents();
        canvas = view->canvas;

        const QStringList stickers = stickerPaths();
        QRandomGenerator random(7);
        for (int i = 0; i < count; ++i) {
            const int kind = kinds[i % int(std::size(kinds))];
            LuShapeStyle style;
            style.color = QColor::fromHsv(int(random.bounded(360)), 220, 220);
            style.lineWidth = 2 + int(random.bounded(4));
            style.stampPath = stickers.isEmpty() ? QString() : stickers.at(i % stickers.size());
            LuShape *shape = LuMeasureWidget::createShape(kind, &style);
            if (kind == ShapePen) {
                for (int k = 0; k < 40; ++k)
                    shape->points.append(QPointF(k * 3, 30 * std::sin(k / 4.0)));
            }
            const QPointF target(random.bounded(sceneWidth - 200) + 100,
                                 random.bounded(sceneHeight - 200) + 100);
            shape->moveBy(target - shape->boundingRect().center());
            canvas->addShape(shape);
        }
        canvas->undoStack->clear();
        canvas->clearSelection();
        QApplication::processEvents();
    }

    QWidget window;
    LuMImageWidget *view = nullptr;
    LuMeasureWidget *canvas = nullptr;
};

// A bare QPainter drawing the same picture and primitives into a pixmap of the canvas's size.
class BarePainter
{
public:
    explicit BarePainter(const CanvasScene &scene)
        : picture(makePicture()), pixmap(scene.canvas->size())
    {
        for (LuShape *shape : scene.canvas->shapes)
            primitives.append(barePrimitive(*shape));
        offset = scene.canvas->imageRect.topLeft();
        zoom = scene.canvas->scale;
    }

    // Every annotation over the picture, as a bare toolkit program paints its window.
    void paintAll()
    {
        QPainter painter(&pixmap);
        painter.drawImage(QRectF(offset, QSizeF(picture.size()) * zoom), picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(offset);
        painter.scale(zoom, zoom);
        for (const BarePrimitive &p : qAsConst(primitives))
            paintBarePrimitive(painter, p);
    }

private:
    QList<BarePrimitive> primitives;
    QImage picture;
    QPixmap pixmap;
    QPointF offset;
    double zoom = 1.0;
};

template <typename F> double millisecondsOf(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The canvas's time per iteration goes to the benchmark; the anchor runs in the same loop, at
// least three times and then whenever its total falls behind the canvas's.
class Timing
{
public:
    Timing(benchmark::State &state, BarePainter &bare) : state(state), bare(bare) {}
    ~Timing()
    {
        state.counters["anchor_ms"] = anchorRuns ? anchorMs / anchorRuns : 0;
        const double canvasPerRun = state.iterations() ? canvasMs / double(state.iterations()) : 0;
        state.counters["ratio"] = anchorMs > 0 ? canvasPerRun / (anchorMs / anchorRuns) : 0;
    }

    template <typename F> void canvas(F &&work)
    {
        const double ms = millisecondsOf(work);
        canvasMs += ms;
        state.SetIterationTime(ms / 1000.0);
        if (anchorRuns < 3 || anchorMs < canvasMs) {
            anchorMs += millisecondsOf([&] { bare.paintAll(); });
            ++anchorRuns;
        }
    }

private:
    benchmark::State &state;
    BarePainter &bare;
    double canvasMs = 0;
    double anchorMs = 0;
    int anchorRuns = 0;
};

// What the event loop does with the canvas's pending repaints.
void paintPending()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// The canvas with 50, 500 and 5000 annotations, timed by hand (the canvas's share of each loop).
void withAnnotationCounts(benchmark::internal::Benchmark *family)
{
    family->Arg(50)->Arg(500)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void BM_CanvasFullRepaint(benchmark::State &state)
{
    CanvasScene scene(int(state.range(0)));
    BarePainter bare(scene);
    Timing timing(state, bare);
    for (auto _ : state)
        timing.canvas([&] { scene.view->repaint(); });
}
// With no annotations: what the canvas adds to every repaint of the picture beneath it, as under
// each live frame.
BENCHMARK(BM_CanvasFullRepaint)->Arg(0)->Apply(withAnnotationCounts);

enum class Edit
{
    Recolour,
    UndoRedo,
    Select,
    Add
};

// The repaint that follows an edit as the picture page makes it, through the canvas's own
// operations. The edited shapes lie in the middle of the stack, under half of the others.
void BM_CanvasRepaintAfterEdit(benchmark::State &state, Edit edit)
{
    CanvasScene scene(int(state.range(0)));
    BarePainter bare(scene);
    LuMeasureWidget *canvas = scene.canvas;
    LuShape *middle = canvas->shapes.at(canvas->shapes.size() / 2);
    LuShape *other = canvas->shapes.at(canvas->shapes.size() / 3);
    canvas->selectShape(middle);
    if (edit == Edit::UndoRedo)
        canvas->setColor(Qt::blue);
    scene.view->repaint();

    LuShapeStyle style;
    style.color = Qt::darkGreen;
    style.lineWidth = 4;
    Timing timing(state, bare);
    int step = 0;
    for (auto _ : state) {
        const bool odd = step++ % 2;
        switch (edit) {
        case Edit::Recolour:
            timing.canvas([&] {
                canvas->setColor(odd ? Qt::red : Qt::blue);
                scene.view->repaint();
            });
            break;
        case Edit::UndoRedo:
            timing.canvas([&] {
                if (odd)
                    canvas->redo();
                else
                    canvas->undo();
                scene.view->repaint();
            });
            break;
        case Edit::Select:
            timing.canvas([&] {
                canvas->selectShape(odd ? middle : other);
                scene.view->repaint();
            });
            break;
        case Edit::Add:
            timing.canvas([&] {
                canvas->addNewShape(ShapeCircle, &style);
                scene.view->repaint();
            });
            canvas->undo();
            scene.view->repaint();
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_CanvasRepaintAfterEdit, recolour, Edit::Recolour)->Apply(withAnnotationCounts);
BENCHMARK_CAPTURE(BM_CanvasRepaintAfterEdit, undo_redo, Edit::UndoRedo)
    ->Apply(withAnnotationCounts);
BENCHMARK_CAPTURE(BM_CanvasRepaintAfterEdit, select, Edit::Select)->Apply(withAnnotationCounts);
BENCHMARK_CAPTURE(BM_CanvasRepaintAfterEdit, add, Edit::Add)->Apply(withAnnotationCounts);

// A rectangle in the middle of the picture, on top of the others (the shape just added), grabbed
// by its top edge between two handles; or in the middle of the stack, under half of the others,
// made current and grabbed by its bottom right corner.
enum class Place
{
    OnTop,
    UnderOthers
};

struct DragScene
{
    DragScene(int count, Place place) : scene(count)
    {
        rect = LuMeasureWidget::createShape(ShapeRect, nullptr);
        LuMeasureWidget *canvas = scene.canvas;
        QPointF at = (rect->points.at(0) + rect->points.at(5)) / 2;
        if (place == Place::OnTop) {
            canvas->addShape(rect);
            canvas->clearSelection();
        } else {
            canvas->addShape(rect, int(canvas->shapes.size() / 2));
            at = rect->points.at(2);
        }
        grab = canvas->imageRect.topLeft() + at * canvas->scale;
        scene.view->repaint();
    }

    void send(QEvent::Type type, const QPointF &at, Qt::MouseButton button,
              Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(scene.canvas, &event);
    }
    void press() { send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(const QPointF &at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void release(const QPointF &at)
    {
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    CanvasScene scene;
    LuShape *rect = nullptr;
    QPointF grab;
};

// The rectangle, already grabbed, moves back and forth by one pixel.
void BM_CanvasDragStep(benchmark::State &state, Place place)
{
    DragScene drag(int(state.range(0)), place);
    BarePainter bare(drag.scene);
    drag.press();
    paintPending();
    Timing timing(state, bare);
    int step = 0;
    for (auto _ : state) {
        const QPointF at = drag.grab + QPointF(++step % 2, 0);
        timing.canvas([&] {
            drag.moveTo(at);
            paintPending();
        });
    }
    drag.release(drag.grab);
}
BENCHMARK_CAPTURE(BM_CanvasDragStep, on_top, Place::OnTop)->Apply(withAnnotationCounts);
BENCHMARK_CAPTURE(BM_CanvasDragStep, under_others, Place::UnderOthers)->Apply(withAnnotationCounts);

// The press on the rectangle while nothing is current, then its first move by one pixel, each
// painted. The release (which records the move) and dropping the selection again are not timed.
void BM_CanvasDragFromPress(benchmark::State &state)
{
    DragScene drag(int(state.range(0)), Place::OnTop);
    BarePainter bare(drag.scene);
    Timing timing(state, bare);
    for (auto _ : state) {
        timing.canvas([&] {
            drag.press();
            paintPending();
            drag.moveTo(drag.grab + QPointF(1, 0));
            paintPending();
        });
        drag.release(drag.grab + QPointF(1, 0));
        drag.scene.canvas->undo();
        paintPending();
    }
}
BENCHMARK(BM_CanvasDragFromPress)->Apply(withAnnotationCounts);

} // namespace

int main(int argc, char **argv)
{
    prepareBenchProcess(BenchPlatform::Offscreen);
    QApplication app(argc, argv);
    if (stickerPaths().isEmpty())
        std::fprintf(stderr, "no stickers found: the canvas would draw none\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
