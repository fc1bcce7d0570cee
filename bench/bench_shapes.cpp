// One full repaint of the annotations: 50, 500 and 5000 mixed shapes (every kind the canvas's
// factory makes, in turn, plus the one border) painted into a 1920 x 1080 picture with
// antialiasing at zoom 1, as the canvas paints them. The anchor paints the same geometry with
// bare QPainter calls in the same run: lines, ellipses, rectangles, polygons, a polyline, a text
// with a font made once, and for each sticker a picture rendered beforehand at its size. So the
// anchor is what the toolkit costs for those primitives, and the ratio is what the shape model
// adds on top.
//
// Left out: the canvas widget and its backing store, the picture beneath the annotations, and
// the first paint of a sticker at a new size (BM_StickerFirstPaint shows that one).
//
// After the run, "ratio" lines give the shapes' time over the anchor's for each count.

#include "barepainting.h"
#include "benchprocess.h"
#include "luarrow.h"
#include "luborder.h"
#include "lucircle.h"
#include "luellipse.h"
#include "lufonttable.h"
#include "luline.h"
#include "lupen.h"
#include "lupentagon.h"
#include "lurect.h"
#include "luroundrect.h"
#include "lusquare.h"
#include "lustamp.h"
#include "lustar.h"
#include "lutext.h"
#include "lutriangle.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int pictureWidth = 1920;
constexpr int pictureHeight = 1080;

QStringList stickerFiles;

// Mean nanoseconds per repaint, by (benchmark, shape count), for the ratios printed at the end.
std::map<std::pair<std::string, int>, double> meanNs;

// One scene: the shapes, and the bare primitives that draw the same geometry.
struct Scene
{
    std::vector<std::unique_ptr<LuShape>> shapes;
    std::unique_ptr<LuBorder> border;

    std::vector<BarePrimitive> primitives;
    QPainterPath ring;
    QBrush ringBrush;
};

std::unique_ptr<LuShape> makeShape(int kind)
{
    switch (kind) {
    case ShapeLine:
        return std::make_unique<LuLine>();
    case ShapeArrow:
        return std::make_unique<LuArrow>();
    case ShapeCircle:
        return std::make_unique<LuCircle>();
    case ShapeSquare:
        return std::make_unique<LuSquare>();
    case ShapeRect:
        return std::make_unique<LuRect>();
    case ShapeTriangle:
        return std::make_unique<LuTriangle>();
    case ShapePentagon:
        return std::make_unique<LuPentagon>();
    case ShapeStar:
        return std::make_unique<LuStar>();
    case ShapeEllipse:
        return std::make_unique<LuEllipse>();
    case ShapeRoundRect:
        return std::make_unique<LuRoundRect>();
    case ShapeText:
        return std::make_unique<LuText>();
    case ShapePen:
        return std::make_unique<LuPen>();
    default:
        return std::make_unique<LuStamp>();
    }
}

// Every shape of kind `onlyKind` when it is not -1. Shapes keep the factory's solid pen of
// width 2 unless `styled`, which gives them dashes, dots and widths up to 8.
Scene makeScene(int count, int onlyKind = -1, bool styled = false)
{
    LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    metrics.imageWidth = pictureWidth;
    metrics.imageHeight = pictureHeight;
    metrics.setScale(1.0);

    QRandomGenerator random{quint32(count)};
    static const QStringList words = {QStringLiteral("Onion skin"), QStringLiteral("Pollen"),
                                      QStringLiteral("A bee's leg"), QStringLiteral("Yeast")};
    Scene scene;
    for (int i = 0; i < count; ++i) {
        const int kind = onlyKind >= 0 ? onlyKind : i % (ShapeStamp + 1);
        std::unique_ptr<LuShape> shape = makeShape(kind);
        shape->color = QColor::fromHsv(random.bounded(360), 220, 230);
        if (styled) {
            shape->lineStyle = random.bounded(3);
            shape->lineWidth = 1 + random.bounded(8);
        }
        // Every default shape is at most 200 pixels wide about the centre.
        const QPointF to(120 + random.bounded(pictureWidth - 240),
                         120 + random.bounded(pictureHeight - 240));
        if (kind == ShapePen) {
            auto *pen = static_cast<LuPen *>(shape.get());
            QPointF p = to;
            for (int s = 0; s < 40; ++s) {
                pen->addPoint(p);
                p += QPointF(random.bounded(9) - 4, random.bounded(9) - 4);
            }
        } else {
            shape->moveBy(to - shape->defaultCenter);
        }
        if (kind == ShapeText)
            shape->text = words.at(i % words.size());
        if (kind == ShapeStamp) {
            auto *stamp = static_cast<LuStamp *>(shape.get());
            stamp->setSvgFile(stickerFiles.at(i % stickerFiles.size()));
            // Three sizes, as a child scales a few stickers.
            static const double sides[] = {100, 60, 150};
            const double side = sides[(i / (ShapeStamp + 1)) % 3];
            stamp->moveHandle(2, stamp->points.at(0) + QPointF(side, side));
        }

        scene.primitives.push_back(barePrimitive(*shape));
        scene.shapes.push_back(std::move(shape));
    }
    scene.border = std::make_unique<LuBorder>();
    scene.border->setBorderIndex(7);
    scene.border->color = Qt::blue;
    scene.border->lineWidth = 20;

    QPainterPath outer;
    outer.addRect(0, 0, pictureWidth, pictureHeight);
    QPainterPath inner;
    inner.addRect(20, 20, pictureWidth - 40, pictureHeight - 40);
    scene.ring = outer.subtracted(inner);
    scene.ringBrush = QBrush(Qt::blue, Qt::BDiagPattern);
    return scene;
}

QImage canvasImage()
{
    QImage image(pictureWidth, pictureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void paintShapes(const Scene &scene, QImage *image)
{
    image->fill(Qt::transparent);
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto &shape : scene.shapes)
        shape->paint(&painter);
    scene.border->paint(&painter);
}

void paintPrimitives(const Scene &scene, QImage *image)
{
    image->fill(Qt::transparent);
    QPainter painter(image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const BarePrimitive &p : scene.primitives)
        paintBarePrimitive(painter, p);
    painter.fillPath(scene.ring, scene.ringBrush);
}

template <void (*paint)(const Scene &, QImage *)>
void repaint(benchmark::State &state, const char *name)
{
    const int count = int(state.range(0));
    const bool styled = state.range(1) != 0;
    const Scene scene = makeScene(count, -1, styled);
    QImage image = canvasImage();
    paint(scene, &image); // stickers reach their steady state after the first paint
    QElapsedTimer timer;
    qint64 total = 0;
    for (auto _ : state) {
        timer.start();
        paint(scene, &image);
        total += timer.nsecsElapsed();
        benchmark::DoNotOptimize(image.constBits());
    }
    meanNs[{std::string(name) + (styled ? " styled" : ""), count}] =
        double(total) / double(state.iterations());
}

// Second argument 1: dashed, dotted and wide pens, which cost the toolkit far more to stroke.
void repaintArguments(benchmark::internal::Benchmark *b)
{
    for (int styled : {0, 1})
        for (int count : {50, 500, 5000})
            b->Args({count, styled});
}

void BM_ShapesRepaint(benchmark::State &state)
{
    repaint<paintShapes>(state, "shapes");
}
BENCHMARK(BM_ShapesRepaint)->Apply(repaintArguments)->Unit(benchmark::kMillisecond);

void BM_BareQPainterRepaint(benchmark::State &state)
{
    repaint<paintPrimitives>(state, "anchor");
}
BENCHMARK(BM_BareQPainterRepaint)->Apply(repaintArguments)->Unit(benchmark::kMillisecond);

// 500 shapes of one kind, to see where a mixed repaint spends its time.
void BM_ShapesOfOneKind(benchmark::State &state)
{
    const Scene scene = makeScene(500, int(state.range(0)), true);
    QImage image = canvasImage();
    paintShapes(scene, &image);
    for (auto _ : state) {
        paintShapes(scene, &image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ShapesOfOneKind)->DenseRange(ShapeLine, ShapeStamp)->Unit(benchmark::kMillisecond);

void BM_BareOfOneKind(benchmark::State &state)
{
    const Scene scene = makeScene(500, int(state.range(0)), true);
    QImage image = canvasImage();
    for (auto _ : state) {
        paintPrimitives(scene, &image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BareOfOneKind)->DenseRange(ShapeLine, ShapeStamp)->Unit(benchmark::kMillisecond);

// A sticker painted once at a size no sticker had before: the cost of a first paint or of one
// resize step.
void BM_StickerFirstPaint(benchmark::State &state)
{
    makeScene(0);
    LuStamp stamp;
    stamp.setSvgFile(stickerFiles.at(0));
    QImage image = canvasImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    double side = 100;
    for (auto _ : state) {
        side += 1;
        if (side > 400)
            side = 100;
        stamp.points = {QPointF(100, 100), QPointF(100 + side, 100),
                        QPointF(100 + side, 100 + side), QPointF(100, 100 + side)};
        stamp.paint(&painter);
    }
}
BENCHMARK(BM_StickerFirstPaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    prepareBenchProcess(BenchPlatform::Offscreen);
    QApplication app(argc, argv);
    LuFontTable::instance().load();
    const QDir stickers(QStringLiteral(":/images/main/measure/stamp"));
    for (const QString &name : stickers.entryList(QDir::Files, QDir::Name))
        stickerFiles << stickers.filePath(name);
    if (stickerFiles.isEmpty()) {
        std::fprintf(stderr, "no compiled-in stickers found\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const char *style : {"", " styled"}) {
        for (int count : {50, 500, 5000}) {
            const auto shapes = meanNs.find({std::string("shapes") + style, count});
            const auto anchor = meanNs.find({std::string("anchor") + style, count});
            if (shapes == meanNs.end() || anchor == meanNs.end())
                continue;
            std::printf("ratio %5d shapes%-7s: %8.2f ms / %8.2f ms bare = %.2fx\n", count, style,
                        shapes->second / 1e6, anchor->second / 1e6,
                        shapes->second / anchor->second);
        }
    }
    return 0;
}
