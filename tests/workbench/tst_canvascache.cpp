// The canvas's paint cache on its own, painting onto pictures instead of a window: what it paints
// again after a change, and what it shows on a screen of two device pixels per canvas pixel.

#include "canvasfixture.h"

#include "lucanvascache.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A rectangle that counts how often it is painted.
class PaintCountingRect : public LuRect
{
public:
    void draw(QPainter *painter) override
    {
        ++draws;
        LuRect::draw(painter);
    }
    int draws = 0;
};

constexpr int pictureWidth = 400;
constexpr int pictureHeight = 300;

// Rectangles on a picture of 400 x 300 pixels laid 10 pixels right of and 20 below the canvas's
// corner at `zoom`, painted through a cache onto pictures of the canvas's size.
class Scene
{
public:
    explicit Scene(double zoom = 1.0, qreal ratio = 1.0)
    {
        fitPicture(pictureWidth, pictureHeight, zoom);
        view.scale = zoom;
        view.imageRect = QRectF(10, 20, pictureWidth * zoom, pictureHeight * zoom);
        view.size = QSize(int(20 + pictureWidth * zoom), int(40 + pictureHeight * zoom));
        view.ratio = ratio;
    }

    // A rectangle from `topLeft` of `size` picture pixels, put on top.
    PaintCountingRect *add(const QPointF &topLeft, const QSizeF &size, const QColor &color)
    {
        auto *rect = new PaintCountingRect;
        rect->points = boxHandles(QRectF(topLeft, size));
        rect->color = color;
        rect->lineWidth = 5;
        owned.emplace_back(rect);
        content.append(rect);
        return rect;
    }

    // What lies beneath the canvas.
    static QColor background() { return QColor(40, 120, 60); }
    QImage blank() const
    {
        QImage image(QSizeF(QSizeF(view.size) * view.ratio).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(view.ratio);
        image.fill(background());
        return image;
    }

    // The canvas after the cache painted `area` of it, as a window shows it: what lies beneath
    // is shown again there first.
    QImage paint(const QRegion &area, LuShape *dragged = nullptr)
    {
        if (shown.isNull())
            shown = blank();
        QPainter painter(&shown);
        painter.setClipRegion(area);
        painter.fillRect(QRect(QPoint(), view.size), background());
        painter.setClipRect(view.imageRect);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRegion(area, Qt::IntersectClip);
        cache.paint(painter, area, view, content, dragged);
        return shown;
    }
    QImage paintAll(LuShape *dragged = nullptr)
    {
        return paint(QRect(QPoint(), view.size), dragged);
    }

    // Every shape painted afresh onto a clear picture laid over the background.
    QImage afresh() const
    {
        QImage layer(QSizeF(QSizeF(view.size) * view.ratio).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(view.ratio);
        layer.fill(Qt::transparent);
        {
            QPainter painter(&layer);
            painter.setClipRect(view.imageRect);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(view.imageRect.topLeft());
            painter.scale(view.scale, view.scale);
            for (LuShape *s : content)
                s->paint(&painter);
        }
        QImage image = blank();
        QPainter painter(&image);
        painter.drawImage(QPointF(0, 0), layer);
        return image;
    }

    QRect areaOf(const LuShape *s) const { return LuCanvasCache::paintedArea(s, view); }

    int draws() const
    {
        int all = 0;
        for (const LuShape *s : content)
            all += static_cast<const PaintCountingRect *>(s)->draws;
        return all;
    }
    void forgetDraws()
    {
        for (LuShape *s : content)
            static_cast<PaintCountingRect *>(s)->draws = 0;
    }

    LuCanvasView view;
    LuCanvasCache cache;
    QVector<LuShape *> content;
    QImage shown;

private:
    std::vector<std::unique_ptr<LuShape>> owned;
};

} // namespace

class TestCanvasCache : public QObject
{
    Q_OBJECT

private slots:
    void paintsOnlyAroundChange();
    void dragStepPaintsTheDraggedShape_data();
    void dragStepPaintsTheDraggedShape();
    void twoDevicePixelsPerCanvasPixel();
};

// A paint with nothing changed paints no shape; a change paints again the shapes that reach where
// the changed one reached or reaches, and no other.
void TestCanvasCache::paintsOnlyAroundChange()
{
    Scene scene;
    PaintCountingRect *left = scene.add({20, 20}, {80, 60}, Qt::red);
    PaintCountingRect *overLeft = scene.add({60, 50}, {80, 60}, Qt::blue);
    PaintCountingRect *far = scene.add({250, 180}, {100, 80}, Qt::yellow);
    PaintCountingRect *top = scene.add({30, 200}, {60, 40}, Qt::magenta);
    scene.paintAll();
    QCOMPARE(scene.draws(), 4);

    scene.forgetDraws();
    scene.paintAll();
    QCOMPARE(scene.draws(), 0);

    left->color = Qt::cyan;
    scene.paintAll();
    QCOMPARE(left->draws, 1);
    QCOMPARE(overLeft->draws, 1);
    QCOMPARE(far->draws + top->draws, 0);
    QCOMPARE(largestDifference(scene.shown, scene.afresh()), 0);

    // Taken out of the stack: what lay beneath it is painted again there.
    scene.forgetDraws();
    scene.content.removeOne(overLeft);
    scene.paintAll();
    QCOMPARE(left->draws, 1);
    QCOMPARE(far->draws + top->draws + overLeft->draws, 0);
    QCOMPARE(largestDifference(scene.shown, scene.afresh()), 0);

    // Put back on top, where nothing above reaches: painted over the cache, alone.
    scene.forgetDraws();
    scene.content.append(overLeft);
    scene.paintAll();
    QCOMPARE(overLeft->draws, 1);
    QCOMPARE(left->draws + far->draws + top->draws, 0);
    QCOMPARE(largestDifference(scene.shown, scene.afresh()), 0);

    // Another zoom moves every shape on the canvas.
    scene.forgetDraws();
    scene.view.scale = 0.8;
    scene.view.imageRect.setSize(QSizeF(pictureWidth, pictureHeight) * 0.8);
    scene.shown = QImage();
    scene.paintAll();
    QCOMPARE(scene.draws(), 4);
}

void TestCanvasCache::dragStepPaintsTheDraggedShape_data()
{
    QTest::addColumn<int>("above");
    QTest::addColumn<bool>("alone");
    QTest::newRow("on top") << 0 << true;
    QTest::newRow("under a few") << 8 << true;
    QTest::newRow("under many") << 20 << false;
}

// A step of a dragged shape under few others paints that shape alone, and the shapes above it
// still show over it; under many, the shapes around it are painted again in the cache instead.
void TestCanvasCache::dragStepPaintsTheDraggedShape()
{
    QFETCH(int, above);
    QFETCH(bool, alone);
    Scene scene;
    scene.add({20, 20}, {300, 200}, Qt::darkRed);
    PaintCountingRect *dragged = scene.add({60, 60}, {100, 80}, Qt::blue);
    for (int i = 0; i < above; ++i)
        scene.add({40.0 + i * 12, 100.0 + (i % 3) * 9}, {50, 40},
                  QColor::fromHsv(i * 17, 200, 220));
    scene.paintAll();

    for (int step = 1; step <= 3; ++step) {
        scene.forgetDraws();
        const QRect before = scene.areaOf(dragged);
        dragged->moveBy(QPointF(7, 3));
        scene.paint(QRegion(before) + scene.areaOf(dragged), dragged);
        QCOMPARE(scene.cache.paintedAlone(), alone ? dragged : nullptr);
        // The first step splits the cache around the dragged shape; the next ones cost it alone.
        QCOMPARE(dragged->draws, 1);
        if (step > 1 && alone)
            QCOMPARE(scene.draws(), 1);
        else if (step > 1)
            QVERIFY(scene.draws() > 1);
        // The shapes above, laid over it from a picture of their own, may round an antialiased
        // edge by two.
        QVERIFY2(largestDifference(scene.shown, scene.afresh()) <= 2,
                 qPrintable(QStringLiteral("step %1").arg(step)));
    }
    // The drag ends: the shape goes back into the cache.
    scene.forgetDraws();
    scene.paintAll();
    QCOMPARE(scene.cache.paintedAlone(), nullptr);
    QCOMPARE(largestDifference(scene.shown, scene.afresh()), 0);
}

// On a screen of two device pixels per canvas pixel the cache holds the shapes in device pixels:
// they are as sharp as painted afresh, and a repair after a change meets the rest exactly.
void TestCanvasCache::twoDevicePixelsPerCanvasPixel()
{
    Scene scene(1.5, 2.0);
    PaintCountingRect *bottom = scene.add({20.3, 20.7}, {80, 60}, Qt::red);
    scene.add({60.5, 50.25}, {80, 60}, QColor(0, 0, 255, 160));
    scene.add({90.2, 40.8}, {40, 90}, Qt::darkYellow);
    scene.paintAll();
    QCOMPARE(largestDifference(scene.shown, scene.afresh()), 0);

    const QRect before = scene.areaOf(bottom);
    bottom->moveBy(QPointF(13.4, 7.1));
    bottom->color = Qt::black;
    scene.paint(QRegion(before) + scene.areaOf(bottom));
    QCOMPARE(largestDifference(scene.shown, scene.afresh()), 0);
}

QTEST_MAIN(TestCanvasCache)
#include "tst_canvascache.moc"
