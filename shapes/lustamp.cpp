#include "lustamp.h"

#include "lustringtable.h"

#include <QCache>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// A canvas repaints every sticker whenever it repaints, and rendering an SVG costs far more than
// drawing a picture. So each sticker file is rendered once per size in device pixels, and every
// sticker that shows that file at that size draws the same picture.
struct StickerKey
{
    QString path;
    QSize pixels;

    bool operator==(const StickerKey &other) const
    {
        return pixels == other.pixels && path == other.path;
    }
};

uint qHash(const StickerKey &key, uint seed = 0)
{
    return ::qHash(key.path, seed) ^
           ::qHash((key.pixels.width() << 16) ^ key.pixels.height(), seed);
}

// Bounded, so a child who resizes many stickers does not keep every size for good. Costs are KiB.
constexpr int stickerCacheKiB = 32 * 1024;
// A larger sticker (only a saved picture far beyond screen size has one) is rendered straight
// into the picture rather than into memory of its own.
constexpr qint64 maxCachedStickerPixels = 2048 * 2048;

QCache<StickerKey, QImage> &stickerCache()
{
    static QCache<StickerKey, QImage> cache(stickerCacheKiB);
    return cache;
}

} // namespace

LuStamp::LuStamp()
    : LuSquare(ShapeStamp, LuStringTable::instance().text("id_mb_sticker")),
      renderer(new QSvgRenderer)
{
    hasColor = false;
    hasLineStyle = false;
    hasLineWidth = false;
}

LuStamp::~LuStamp()
{
    delete renderer;
}

void LuStamp::moveHandle(int index, const QPointF &pos)
{
    if (index < 0 || index > 3 || points.size() < 4)
        return;
    const QPointF &p0 = points.at(0);
    const QPointF &p2 = points.at(2);
    bool allowed = false;
    switch (index) {
    case 0:
        allowed = pos.x() < p2.x() && pos.y() < p2.y();
        break;
    case 1:
        allowed = pos.x() > p0.x() && pos.y() < p2.y();
        break;
    case 2:
        allowed = pos.x() > p0.x() && pos.y() > p0.y();
        break;
    case 3:
        allowed = pos.x() < p2.x() && pos.y() > p0.y();
        break;
    }
    if (!allowed)
        return;
    const QList<QPointF> before = points;
    LuSquare::moveHandle(index, pos);
    // A pointer a hair from the opposite corner can put the dragged one onto it once rounded: the
    // sticker keeps a width and a height.
    const QRectF box = cornerBox();
    if (!(box.width() > 0 && box.height() > 0))
        points = before;
}

void LuStamp::draw(QPainter *painter)
{
    const QRectF box = cornerBox();
    // The renderer draws into a box without width or height at the picture's own size, wherever
    // that reaches: a sticker shows nothing outside its square, and a square of no size is empty.
    if (!renderer->isValid() || !(box.width() > 0 && box.height() > 0))
        return;
    // The combined transform maps to device pixels: it already holds the device's pixel ratio.
    const QTransform toDevice = painter->combinedTransform();
    const QRectF deviceBox = toDevice.mapRect(box);
    const QSize pixels(qRound(deviceBox.width()), qRound(deviceBox.height()));
    // A turned or sheared painter, or a sticker too small or too large for a picture of its own,
    // gets the SVG itself.
    if (toDevice.type() > QTransform::TxScale || pixels.isEmpty() ||
        qint64(pixels.width()) * pixels.height() > maxCachedStickerPixels) {
        // A picture of its own crops what an SVG draws beyond its frame; drawn straight, the
        // square does.
        painter->save();
        painter->setClipRect(box, Qt::IntersectClip);
        renderer->render(painter, box);
        painter->restore();
        return;
    }

    painter->save();
    painter->resetTransform();
    // What is left once the painter's own transforms are gone is the pixel ratio (one for a
    // printer, whatever its device reports).
    const qreal ratio = painter->combinedTransform().m11();

    const StickerKey key{text, pixels};
    QImage picture;
    if (const QImage *cached = stickerCache().object(key)) {
        picture = *cached;
    } else {
        picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter pen(&picture);
        pen.setRenderHints(painter->renderHints());
        renderer->render(&pen, QRectF(QPointF(0, 0), QSizeF(pixels)));
        pen.end();
        picture.setDevicePixelRatio(ratio);
        stickerCache().insert(key, new QImage(picture), int(picture.sizeInBytes() / 1024) + 1);
    }
    // Kept at another ratio (a window moved to another screen), the same pixels get this one: a
    // copy of them, and no copy at all otherwise.
    picture.setDevicePixelRatio(ratio);
    // Whole device pixels: the picture is copied as it was rendered, never resampled.
    painter->drawImage(QPointF(qRound(deviceBox.left()) / ratio, qRound(deviceBox.top()) / ratio),
                       picture);
    painter->restore();
}

void LuStamp::drawHandles(QPainter *painter)
{
    drawHandlesWithOutline(painter);
}

void LuStamp::setSvgFile(const QString &path)
{
    text = path;
    renderer->load(path);
}
