#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

class LuShape;
class QPainter;
class QRegion;

// How the canvas shows the picture: everything besides the shapes that their place and look on
// the canvas follow from.
struct LuCanvasView
{
    double scale = 1.0; // canvas pixels per picture pixel
    QRectF imageRect;   // where the picture lies, in canvas pixels
    QSize size;         // the canvas, in canvas pixels
    qreal ratio = 1.0;  // device pixels per canvas pixel
};

// The drawing canvas's listed shapes and border, kept painted in cached pictures so that a paint
// copies them instead of painting every shape again. A paint is handed the shapes as they are now
// and finds by itself what changed since the last one (see refresh); it then paints again only the
// shapes around what changed.
class LuCanvasCache
{
public:
    // Paints `area` (canvas pixels) of the shapes of `content`, bottom to top, as painting them all
    // afresh onto a clear picture of the canvas's size and laying that over what `painter` shows
    // would: `painter` paints on the canvas, clipped to the picture. `dragged`, when not null, is
    // the shape under the pointer, which changes with every step of a drag (see paint's comment).
    void paint(QPainter &painter, const QRegion &area, const LuCanvasView &view,
               const QVector<LuShape *> &content, LuShape *dragged);
    // The shape the last paint painted on its own instead of holding it: once its drag ends, the
    // whole canvas has to be painted again for it to go back into the cache.
    LuShape *paintedAlone() const { return m_aloneAtPaint; }

    // A shape the canvas shows apart from the listed ones: the stroke in progress, beneath them,
    // and the region selection, above them.
    enum Apart
    {
        Beneath,
        Above,
    };
    // Paints `area` of `shape` as painting it alone onto a clear picture of the canvas's size and
    // laying that over what `painter` shows would, from a picture of its own kept between paints.
    // Without a shape, that picture is given back.
    void paintApart(QPainter &painter, const QRegion &area, const LuCanvasView &view,
                    LuShape *shape, Apart where);

    // Everything a shape's painting can touch (its repaint box), in canvas pixels.
    static QRect paintedArea(const LuShape *s, const LuCanvasView &view);
    // A box of the picture's pixels on the canvas, with a pixel more for the rounding, inside the
    // picture.
    static QRect onCanvas(const QRectF &box, const LuCanvasView &view);
    // Paints a shape straight onto the canvas, at its place on the picture.
    static void paintShape(QPainter &painter, LuShape *shape, const LuCanvasView &view);

private:
    // Everything a shape's painting depends on besides the zoom and the picture's place.
    struct ShapeLook
    {
        int kind = -1;
        bool selected = false;
        bool labelVisible = false;
        bool hasColor = false;
        bool hasLineStyle = false;
        bool hasLineWidth = false;
        QList<QPointF> points;
        QPointF labelOffset;
        QColor color;
        int lineStyle = 0;
        int lineWidth = 0;
        int fontFamily = 0;
        int fontSize = 0;
        QString text;
        qint64 kindState = 0; // see kindStateOf
    };
    struct CachedShape
    {
        LuShape *shape = nullptr; // compared, never followed: it may be gone
        ShapeLook look;
        QRect area;
    };
    // Shapes as they were last painted into `image`, bottom to top, and what that painting
    // depended on besides them.
    struct PaintCache
    {
        QImage image; // device pixels, as many as the canvas has while valid
        QVector<CachedShape> shapes;
        QRect area; // where they reach, in canvas pixels
        qreal ratio = 0;
        double scale = 0;
        QRectF imageRect;
        QSize picture;
        double metricsScale = 0;
        bool valid = false;
    };

    LuShape *paintedAlone(const QVector<LuShape *> &content, LuShape *dragged) const;
    void refresh(PaintCache &cache, const QVector<LuShape *> &content);
    bool paintAlone(const QRect &target);
    static qint64 kindStateOf(const LuShape *s);
    static ShapeLook lookOf(const LuShape *s);
    static bool looksAs(const LuShape *s, const ShapeLook &look);
    static bool looksAsBesidesPoints(const LuShape *s, const ShapeLook &look);
    // Where a stroke that only grew since `look` paints otherwise; empty for any other change.
    QRect grownArea(const LuShape *s, const ShapeLook &look) const;
    QRegion reachOf(const CachedShape &entry) const;
    void preparePainter(QPainter &painter, qreal ratio) const;
    static void drawCache(QPainter &painter, const PaintCache &cache, const QRegion &dirty);
    static void drawPicture(QPainter &painter, const QRect &target, const QImage &picture,
                            qreal ratio);
    // A part of the canvas in a cached picture's pixels.
    static QRectF devicePixels(const QRect &r, qreal ratio);
    QRect paintedArea(const LuShape *s) const { return paintedArea(s, m_view); }

    // A dragged shape with more shapes than this above it is not painted alone (see paint). The
    // canvas's border, above every listed shape, is one of them.
    static constexpr int maxShapesAboveAlone = 9;

    // The view of the paint under way.
    LuCanvasView m_view;
    // Every shape, or while a shape is dragged alone (see paintedAlone) those below it; and then
    // those above it.
    PaintCache m_below;
    PaintCache m_above;
    // The shapes apart (see paintApart).
    PaintCache m_apart[2];
    // Where a cache's repair and the shape painted alone are painted before they are copied in
    // (see refresh and paintAlone).
    QImage m_scratch;
    // The shape painted straight onto the canvas at the last paint.
    LuShape *m_aloneAtPaint = nullptr;
};
