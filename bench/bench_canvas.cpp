// The drawing canvas over a 1920 x 1080 picture with 50, 500 and 5000 mixed annotations (and none)
// (every kind the palettes and the bar make, stickers included), in a 1920 x 1080 window on the
// offscreen platform:
//   BM_CanvasFullRepaint  one repaint of the whole picture view with its canvas;
//   BM_CanvasRepaintAfterEdit  the same right after a shape that is not the current one changed;
//   BM_CanvasDragStep     one pointer move of a grabbed shape, up to the painted result.
// Each runs its anchor in the same loop: a bare QWidget that paints the same picture and the same
// primitives straight with QPainter (stickers as pictures drawn once beforehand), and for a drag
// step moves one primitive and repaints only its old and new place. Reported: the canvas's time,
// "anchor_ms" and "ratio" (canvas / anchor). Left out: the page around the picture view, and the
// time the platform takes to show the painted window.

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
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSvgRenderer>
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

// One annotation as the bare widget draws it.
struct Primitive
{
    int kind;
    QPen pen;
    QRectF box;
    QPolygonF polygon;
    QString text;
    QPixmap sticker;
};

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

// A bare widget painting the same picture and primitives.
class BareScene : public QWidget
{
public:
    BareScene(const CanvasScene &scene) : picture(makePicture())
    {
        resize(sceneWidth, sceneHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (const LuShape *s : scene.canvas->shapes) {
            Primitive p;
            p.kind = s->kind;
            p.pen = QPen(s->color, s->lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
            p.box = s->boundingRect();
            p.polygon = QPolygonF(QVector<QPointF>(s->points.begin(), s->points.end()));
            p.text = s->text;
            if (s->kind == ShapeStamp) {
                QPixmap pixmap(p.box.size().toSize());
                pixmap.fill(Qt::transparent);
                QPainter painter(&pixmap);
                QSvgRenderer(s->text).render(&painter);
                p.sticker = pixmap;
            }
            primitives.append(p);
        }
        show();
        QApplication::processEvents();
    }

    // Moves one primitive and repaints its old and new place, as a bare toolkit program would.
    void moveOne(int index, const QPointF &delta)
    {
        Primitive &p = primitives[index];
        const QRectF before = p.box;
        p.box.translate(delta);
        p.polygon.translate(delta);
        const qreal margin = p.pen.widthF() + 2;
        update(before.united(p.box).adjusted(-margin, -margin, margin, margin).toAlignedRect());
        QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    }

    QList<Primitive> primitives;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setClipRegion(event->region());
        painter.drawImage(event->rect(), picture, event->rect());
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Primitive &p : qAsConst(primitives)) {
            painter.setPen(p.pen);
            switch (p.kind) {
            case ShapeCircle:
            case ShapeEllipse:
                painter.drawEllipse(p.box);
                break;
            case ShapeSquare:
            case ShapeRect:
                painter.drawRect(p.box);
                break;
            case ShapeRoundRect:
                painter.drawRoundedRect(p.box, 10, 10);
                break;
            case ShapeTriangle:
            case ShapePentagon:
            case ShapeStar:
                painter.drawPolygon(p.polygon);
                break;
            case ShapeText:
                painter.drawText(p.box, Qt::AlignCenter, p.text);
                break;
            case ShapeStamp:
                painter.drawPixmap(p.box.topLeft(), p.sticker);
                break;
            default:
                painter.drawPolyline(p.polygon);
                break;
            }
        }
    }

private:
    QImage picture;
};

template <typename F> double millisecondsOf(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(benchmark::State &state, double canvasMs, double anchorMs)
{
    const double runs = double(state.iterations());
    state.counters["anchor_ms"] = anchorMs / runs;
    state.counters["ratio"] = anchorMs > 0 ? canvasMs / anchorMs : 0;
}

void BM_CanvasFullRepaint(benchmark::State &state)
{
    CanvasScene scene(int(state.range(0)));
    BareScene bare(scene);
    double canvasMs = 0;
    double anchorMs = 0;
    for (auto _ : state) {
        const double ms = millisecondsOf([&] { scene.view->repaint(); });
        canvasMs += ms;
        state.SetIterationTime(ms / 1000.0);
        anchorMs += millisecondsOf([&] { bare.repaint(); });
    }
    report(state, canvasMs, anchorMs);
}
// With no annotations: what the canvas adds to every repaint of the picture beneath it, as under
// each live frame.
BENCHMARK(BM_CanvasFullRepaint)
    ->Arg(0)
    ->Arg(50)
    ->Arg(500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first repaint after an edit of a shape that is not the current one (an undo, a property
// change): everything but the current shape is painted afresh once.
void BM_CanvasRepaintAfterEdit(benchmark::State &state)
{
    CanvasScene scene(int(state.range(0)));
    BareScene bare(scene);
    LuShape *edited = scene.canvas->shapes.first();
    double canvasMs = 0;
    double anchorMs = 0;
    int step = 0;
    for (auto _ : state) {
        const QColor colour = (step++ % 2) ? Qt::red : Qt::blue;
        const double ms = millisecondsOf([&] {
            scene.canvas->applyColor(edited, colour);
            scene.view->repaint();
        });
        canvasMs += ms;
        state.SetIterationTime(ms / 1000.0);
        anchorMs += millisecondsOf([&] {
            bare.primitives[0].pen.setColor(colour);
            bare.repaint();
        });
    }
    report(state, canvasMs, anchorMs);
}
BENCHMARK(BM_CanvasRepaintAfterEdit)
    ->Arg(50)
    ->Arg(500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A rectangle in the middle, on top of the others, is grabbed by its top edge between two handles
// and moved back and forth by one pixel.
void BM_CanvasDragStep(benchmark::State &state)
{
    CanvasScene scene(int(state.range(0)));
    LuMeasureWidget *canvas = scene.canvas;
    auto *rect = LuMeasureWidget::createShape(ShapeRect, nullptr);
    canvas->addShape(rect);
    BareScene bare(scene);
    const int moved = bare.primitives.size() - 1;

    const QPointF onEdge = (rect->points.at(0) + rect->points.at(5)) / 2;
    const QPointF grab = canvas->imageRect.topLeft() + onEdge * canvas->scale;
    QMouseEvent press(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);

    double canvasMs = 0;
    double anchorMs = 0;
    int step = 0;
    for (auto _ : state) {
        const QPointF delta((step++ % 2) ? -1 : 1, 0);
        const QPointF at = grab + QPointF(step % 2, 0);
        const double ms = millisecondsOf([&] {
            QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(canvas, &move);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        });
        canvasMs += ms;
        state.SetIterationTime(ms / 1000.0);
        anchorMs += millisecondsOf([&] { bare.moveOne(moved, delta); });
    }
    QMouseEvent release(QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &release);
    report(state, canvasMs, anchorMs);
}
BENCHMARK(BM_CanvasDragStep)
    ->Arg(50)
    ->Arg(500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
