#include "lucanvascache.h"

#include "luborder.h"
#include "luimagerect.h"
#include "lupen.h"
#include "lushape.h"
#include "lutext.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

// Only the part of a cache that holds shapes and needs painting is copied: under a live picture
// the canvas is painted with every frame, mostly over nothing.
void LuCanvasCache::drawCache(QPainter &painter, const PaintCache &cache, const QRegion &dirty)
{
    if (!cache.valid)
        return;
    for (const QRect &r : dirty) {
        const QRect target = cache.area & r;
        if (!target.isEmpty())
            drawPicture(painter, target, cache.image, cache.ratio);
    }
}

// The pictures hold device pixels and are copied one to one, which antialiasing has nothing to
// add to. With it, the toolkit copies a picture of more device pixels than canvas pixels another
// way when the paint's clip is no rectangle (a widget lies over part of the canvas): where the
// picture's edge cuts a device pixel, that pixel comes out a level apart from the same paint
// under a rectangle, and stays so once the widget is gone.
void LuCanvasCache::drawPicture(QPainter &painter, const QRect &target, const QImage &picture,
                                qreal ratio)
{
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(QRectF(target), picture, devicePixels(target, ratio));
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

QRectF LuCanvasCache::devicePixels(const QRect &r, qreal ratio)
{
    return QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio);
}

// The shapes are kept painted, in stacking order, in one cached picture, and a paint copies it.
// But a shape being dragged changes with every step: repainting the shapes around it each time
// would cost as much as they are many. So from the first paint of a drag it is painted on its own
// instead (see paintAlone), between the cached picture of the shapes below it and one of the
// shapes above it, and a step costs that one shape. Painting the shapes above it into a cache of
// their own costs what they are, so this is done only when they are few (the dragged shape is
// mostly the one just added); under many, each step repaints the shapes around the dragged one in
// the one cache, which costs less than painting all of them at every press.
void LuCanvasCache::paint(QPainter &painter, const QRegion &area, const LuCanvasView &view,
                          const QVector<LuShape *> &content, LuShape *dragged)
{
    m_view = view;
    m_aloneAtPaint = paintedAlone(content, dragged);
    if (!m_aloneAtPaint) {
        refresh(m_below, content);
        // Emptied and kept for the next drag, which then only paints the shapes above.
        if (m_above.valid && !m_above.shapes.isEmpty())
            refresh(m_above, {});
    } else {
        const int index = content.indexOf(m_aloneAtPaint);
        refresh(m_below, content.mid(0, index));
        refresh(m_above, content.mid(index + 1));
    }
    const QRect bounds = area.boundingRect();
    if (!m_aloneAtPaint) {
        drawCache(painter, m_below, bounds);
        return;
    }
    const QRect alone = paintedArea(m_aloneAtPaint) & bounds;
    const bool layered = !alone.isEmpty() && paintAlone(alone);
    drawCache(painter, m_below, layered ? QRegion(bounds) - alone : QRegion(bounds));
    if (layered)
        drawPicture(painter, alone, m_scratch, m_view.ratio);
    else if (!alone.isEmpty())
        paintShape(painter, m_aloneAtPaint, view);
    // Wherever the dragged shape does not reach, the shapes above it still show.
    drawCache(painter, m_above, bounds);
}

// The stroke in progress and the region selection change with every step of the pointer, as a
// dragged shape does. Painted straight onto the canvas they would come out as the paint's clip
// has them: a step repaints where the shape was and where it is, two rectangles that the toolkit
// clips to otherwise than to one, and so does a widget lying over part of the canvas. A line
// thinner than a pixel (the selection's frame at a zoom a little under full size) then comes out
// a level apart from the same line painted under the picture's rectangle, and a thick one cut
// by the clip comes out a few levels apart; once the pointer lets go nothing paints the
// selection's frame again. Painted under the picture's rectangle into a picture of their own, as
// the listed shapes are, they look the same whatever the paint's clip.
void LuCanvasCache::paintApart(QPainter &painter, const QRegion &area, const LuCanvasView &view,
                               LuShape *shape, Apart where)
{
    PaintCache &cache = m_apart[where];
    if (!shape) {
        // A stroke or a selection comes and goes, and its picture is as large as the canvas.
        if (cache.valid)
            cache = PaintCache();
        return;
    }
    m_view = view;
    if (!area.intersects(paintedArea(shape)))
        return;
    refresh(cache, {shape});
    drawCache(painter, cache, area.boundingRect());
}

// Where the dragged shape reaches, it is painted as the caches paint every shape: over a copy of
// the cached shapes below it, under the picture's rectangle as clip; the copy then takes the place
// of the shapes below on the canvas there. So it shows as a fresh paint shows it wherever no shape
// above it reaches. Painted straight onto the canvas it would not: under the paint's clip, which is
// no rectangle when the shape moves aslant, the toolkit antialiases the edges of a scaled picture
// that it snaps to whole pixels under a rectangle, and blending its edges onto the canvas instead
// of onto the shapes below rounds them otherwise. False when there is no memory for the copy.
bool LuCanvasCache::paintAlone(const QRect &target)
{
    const qreal ratio = m_view.ratio;
    const QSize pixels = (QSizeF(m_view.size) * ratio).toSize();
    if (m_scratch.size() != pixels || m_scratch.format() != QImage::Format_ARGB32_Premultiplied)
        m_scratch = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (m_scratch.isNull())
        return false;
    const QRect device = devicePixels(target, ratio).toAlignedRect();
    QPainter layer(&m_scratch);
    layer.setCompositionMode(QPainter::CompositionMode_Source);
    if (m_below.valid)
        layer.drawImage(device, m_below.image, device);
    else
        layer.fillRect(device, Qt::transparent);
    layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
    preparePainter(layer, ratio);
    m_aloneAtPaint->paint(&layer);
    return true;
}

LuShape *LuCanvasCache::paintedAlone(const QVector<LuShape *> &content, LuShape *dragged) const
{
    const int index = dragged ? int(content.indexOf(dragged)) : -1;
    if (index < 0 || content.size() - 1 - index > maxShapesAboveAlone)
        return nullptr;
    return dragged;
}

void LuCanvasCache::paintShape(QPainter &painter, LuShape *shape, const LuCanvasView &view)
{
    painter.save();
    painter.translate(view.imageRect.topLeft());
    painter.scale(view.scale, view.scale);
    shape->paint(&painter);
    painter.restore();
}

// What a kind adds to the look: a text box's editing flag, a border's pattern, a pasted picture.
qint64 LuCanvasCache::kindStateOf(const LuShape *s)
{
    if (s->kind == ShapeText)
        return static_cast<const LuText *>(s)->editing;
    if (s->kind == ShapeBorder) {
        const auto *frame = static_cast<const LuBorder *>(s);
        return frame->borderIndex * 256 + frame->brushStyle;
    }
    if (s->kind == ShapeImageRect)
        return static_cast<const LuImageRect *>(s)->image.cacheKey();
    return 0;
}

LuCanvasCache::ShapeLook LuCanvasCache::lookOf(const LuShape *s)
{
    ShapeLook look;
    look.kind = s->kind;
    look.selected = s->selected;
    look.labelVisible = s->labelVisible;
    look.hasColor = s->hasColor;
    look.hasLineStyle = s->hasLineStyle;
    look.hasLineWidth = s->hasLineWidth;
    look.points = s->points;
    look.labelOffset = s->labelOffset;
    look.color = s->color;
    look.lineStyle = s->lineStyle;
    look.lineWidth = s->lineWidth;
    look.fontFamily = s->fontFamily;
    look.fontSize = s->fontSize;
    look.text = s->text;
    look.kindState = kindStateOf(s);
    return look;
}

namespace {

// The toolkit compares points fuzzily: a shape moved by far less than a pixel (a drag held
// against the picture's edge moves it by rounding errors) compares equal, yet where an edge of it
// lies on a pixel's border it paints a level or more apart. So a cached shape would keep a look
// that painting afresh no longer gives, and nothing would paint it again.
bool samePoint(const QPointF &a, const QPointF &b)
{
    return a.x() == b.x() && a.y() == b.y();
}

bool samePoints(const QList<QPointF> &a, const QList<QPointF> &b)
{
    return a.isSharedWith(b) || std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), samePoint);
}

} // namespace

bool LuCanvasCache::looksAs(const LuShape *s, const ShapeLook &look)
{
    // A list of points shared with the cached copy compares at once.
    return looksAsBesidesPoints(s, look) && samePoints(s->points, look.points);
}

bool LuCanvasCache::looksAsBesidesPoints(const LuShape *s, const ShapeLook &look)
{
    return s->kind == look.kind && s->selected == look.selected &&
           s->labelVisible == look.labelVisible && s->hasColor == look.hasColor &&
           s->hasLineStyle == look.hasLineStyle && s->hasLineWidth == look.hasLineWidth &&
           s->lineStyle == look.lineStyle && s->lineWidth == look.lineWidth &&
           s->fontFamily == look.fontFamily && s->fontSize == look.fontSize &&
           samePoint(s->labelOffset, look.labelOffset) && s->color == look.color &&
           kindStateOf(s) == look.kindState && s->text == look.text;
}

// A stroke in progress grows by a point at every step of the pointer, and only the segments that
// came with it paint anything new (see LuPen::repaintRectFrom): repainting the whole stroke's box
// each time would cost as much as the stroke is long.
QRect LuCanvasCache::grownArea(const LuShape *s, const ShapeLook &look) const
{
    const int before = int(look.points.size());
    if (s->kind != ShapePen || before == 0 || s->points.size() <= before ||
        !looksAsBesidesPoints(s, look) ||
        !std::equal(look.points.cbegin(), look.points.cend(), s->points.cbegin(), samePoint))
        return QRect();
    return onCanvas(static_cast<const LuPen *>(s)->repaintRectFrom(before - 1), m_view);
}

// A painter on a cache's picture, set up as for painting every shape afresh.
void LuCanvasCache::preparePainter(QPainter &painter, qreal ratio) const
{
    const QRectF &imageRect = m_view.imageRect;
    painter.setClipRect(QRectF(imageRect.topLeft() * ratio, imageRect.size() * ratio));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(ratio, ratio);
    painter.translate(imageRect.topLeft());
    painter.scale(m_view.scale, m_view.scale);
}

// Where a cached shape's painting reaches. The border's frame lies along the picture's edges
// only: a change in the middle of the picture has nothing to do with it.
QRegion LuCanvasCache::reachOf(const CachedShape &entry) const
{
    if (entry.look.kind != ShapeBorder || entry.area.isEmpty())
        return entry.area;
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    const int width =
        int(std::ceil(std::max(1, entry.look.lineWidth) * m_view.scale / metrics.scale)) + 2;
    return QRegion(entry.area) - QRegion(entry.area.adjusted(width, width, -width, -width));
}

// A cache holds its shapes painted in stacking order, and each paint first compares every shape
// with what the cache shows of it. Where a shape was added, removed, moved, restyled, selected or
// dropped from the selection, the cache is cleared over where it reached before and where it
// reaches now, and only the shapes that reach into that area are painted again, in stacking order:
// so an edit, an undo or a selection change costs the shapes around the one that changed, not all
// of them, and a paint with nothing changed costs the same with five shapes or five thousand.
// Whatever changed a shape, the comparison sees it, so nothing but the paint has to keep the
// caches up to date. Changes to the zoom, the picture's place or the canvas's size paint
// everything afresh.
//
// The shapes are painted again whole, with the same clip and into a picture of the same size as
// when painting afresh, and only the area to repair is copied from there into the cache: the
// toolkit draws a thick straight line a little differently when a clip cuts through it, and the
// repaired area would then differ from the same shapes painted afresh.
void LuCanvasCache::refresh(PaintCache &cache, const QVector<LuShape *> &content)
{
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    const qreal ratio = m_view.ratio;
    const QSize pixels = (QSizeF(m_view.size) * ratio).toSize();
    const QSize picture(metrics.imageWidth, metrics.imageHeight);
    const bool afresh = !cache.valid || cache.image.size() != pixels || cache.ratio != ratio ||
                        cache.scale != m_view.scale || cache.imageRect != m_view.imageRect ||
                        cache.picture != picture || cache.metricsScale != metrics.scale;

    // Mostly nothing changed (a live frame, a drag step over the cache): then nothing is built.
    // Otherwise the shapes found unchanged here are not compared again below.
    int unchanged = 0;
    if (!afresh && cache.shapes.size() == content.size()) {
        while (unchanged < content.size() &&
               cache.shapes.at(unchanged).shape == content.at(unchanged) &&
               looksAs(content.at(unchanged), cache.shapes.at(unchanged).look))
            ++unchanged;
        if (unchanged == content.size())
            return;
    }

    QVector<CachedShape> next(content.size());
    QRegion dirty;
    const auto fresh = [&](int i) {
        LuShape *s = content.at(i);
        next[i] = {s, lookOf(s), paintedArea(s)};
    };
    if (afresh) {
        cache.ratio = ratio;
        cache.scale = m_view.scale;
        cache.imageRect = m_view.imageRect;
        cache.picture = picture;
        cache.metricsScale = metrics.scale;
        if (cache.image.size() != pixels ||
            cache.image.format() != QImage::Format_ARGB32_Premultiplied)
            cache.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Without a picture of its own (a canvas of no size) the cache is made again next time.
        cache.valid = !cache.image.isNull();
        cache.shapes.clear();
        cache.area = QRect();
        if (!cache.valid)
            return;
        for (int i = 0; i < content.size(); ++i)
            fresh(i);
    } else {
        // The shapes that kept their place at the bottom and at the top of the stack are compared
        // one by one; whatever lies between them was taken out or put in.
        const QVector<CachedShape> &before = cache.shapes;
        const int common = int(std::min(before.size(), content.size()));
        int bottom = unchanged;
        while (bottom < common && before.at(bottom).shape == content.at(bottom))
            ++bottom;
        int top = 0;
        while (top < common - bottom &&
               before.at(before.size() - 1 - top).shape == content.at(content.size() - 1 - top))
            ++top;
        const auto compare = [&](int was, int is) {
            const CachedShape &old = before.at(was);
            if (looksAs(content.at(is), old.look)) {
                next[is] = old;
                return;
            }
            fresh(is);
            const QRect grown = grownArea(content.at(is), old.look);
            if (!grown.isEmpty()) {
                dirty += grown;
                return;
            }
            dirty += reachOf(old);
            dirty += reachOf(next.at(is));
        };
        for (int i = 0; i < unchanged; ++i)
            next[i] = before.at(i);
        for (int i = unchanged; i < bottom; ++i)
            compare(i, i);
        for (int i = 1; i <= top; ++i)
            compare(before.size() - i, content.size() - i);
        const bool nothingElse = dirty.isEmpty() && before.size() - top == bottom;
        for (int i = bottom; i < before.size() - top; ++i)
            dirty += reachOf(before.at(i));
        for (int i = bottom; i < content.size() - top; ++i) {
            fresh(i);
            dirty += reachOf(next.at(i));
        }
        // Shapes put in where nothing painted later reaches (a shape added on top, a finished
        // stroke, the dragged shape coming back) are only painted over the cache, as painting
        // afresh would paint them over the same shapes below.
        if (nothingElse && !dirty.isEmpty()) {
            bool reachedLater = false;
            for (int i = content.size() - top; i < content.size() && !reachedLater; ++i)
                reachedLater = reachOf(next.at(i)).intersects(dirty);
            if (!reachedLater) {
                cache.shapes = next;
                QPainter painter(&cache.image);
                preparePainter(painter, ratio);
                for (int i = bottom; i < content.size() - top; ++i) {
                    cache.area |= next.at(i).area;
                    next.at(i).shape->paint(&painter);
                }
                return;
            }
        }
    }
    cache.shapes = next;
    cache.area = QRect();
    for (const CachedShape &entry : qAsConst(cache.shapes))
        cache.area |= entry.area;
    if (!afresh && dirty.isEmpty())
        return;

    // In device pixels, so that what is cleared and what is copied meet exactly.
    QRegion deviceDirty;
    for (const QRect &r : dirty)
        deviceDirty += devicePixels(r, ratio).toAlignedRect();
    if (!afresh && (m_scratch.size() != pixels || m_scratch.format() != cache.image.format()))
        m_scratch = QImage(pixels, cache.image.format());
    QImage &target = afresh ? cache.image : m_scratch;
    // Without memory for the repair, everything is painted afresh next time.
    if (target.isNull()) {
        cache.valid = false;
        return;
    }
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (afresh) {
        painter.fillRect(target.rect(), Qt::transparent);
    } else {
        for (const QRect &r : deviceDirty)
            painter.fillRect(r, Qt::transparent);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    preparePainter(painter, ratio);
    const QRect bounds = dirty.boundingRect();
    for (const CachedShape &entry : qAsConst(cache.shapes)) {
        if (afresh || (entry.area.intersects(bounds) &&
                       (entry.look.kind == ShapeBorder ? reachOf(entry).intersects(dirty)
                                                       : dirty.intersects(entry.area))))
            entry.shape->paint(&painter);
    }
    painter.end();
    if (afresh)
        return;
    QPainter copy(&cache.image);
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : deviceDirty)
        copy.drawImage(r, m_scratch, r);
}

QRect LuCanvasCache::paintedArea(const LuShape *s, const LuCanvasView &view)
{
    if (!s)
        return QRect();
    const QRect picture = view.imageRect.toAlignedRect();
    // The border has no points; without a pattern it paints nothing.
    if (s->kind == ShapeBorder)
        return static_cast<const LuBorder *>(s)->borderIndex != 0 ? picture : QRect();
    const QRectF box = s->repaintRect();
    if (box.isNull())
        return QRect();
    return onCanvas(box, view);
}

QRect LuCanvasCache::onCanvas(const QRectF &box, const LuCanvasView &view)
{
    const QRectF canvasBox(view.imageRect.topLeft() + box.topLeft() * view.scale,
                           box.size() * view.scale);
    return canvasBox.adjusted(-1, -1, 1, 1).toAlignedRect() & view.imageRect.toAlignedRect();
}
