#include "lubackgroundtiles.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace {

// What the toolkit paints as a widget's background when it is not a window.
void paintBackground(QWidget *widget, QPainter &painter)
{
    if (widget->autoFillBackground())
        painter.fillRect(widget->rect(), widget->palette().brush(widget->backgroundRole()));
    if (widget->testAttribute(Qt::WA_StyledBackground)) {
        QStyleOption option;
        option.initFrom(widget);
        widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
    }
}

qint64 areaOf(const QRegion &region)
{
    qint64 area = 0;
    for (const QRect &rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

} // namespace

LuBackgroundTiles::LuBackgroundTiles(QWidget *widget) : QObject(widget), widget(widget)
{
    // The toolkit's own background painting is skipped; the paint event below does it instead.
    // The widget stays transparent: what lies beneath it is painted as before.
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->installEventFilter(this);
}

int LuBackgroundTiles::pictureCount() const
{
    return int(std::count_if(tiles.cbegin(), tiles.cend(),
                             [](const QImage &tile) { return !tile.isNull(); }));
}

bool LuBackgroundTiles::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != widget)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        paint(static_cast<QPaintEvent *>(event));
        break;
    case QEvent::Resize:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ScreenChangeInternal:
        tiles.clear();
        break;
    default:
        break;
    }
    return false;
}

void LuBackgroundTiles::paint(const QPaintEvent *event)
{
    const QRegion &region = event->region();
    QPainter painter(widget);
    // A picture scaled smoothly comes out slightly differently on pictures of other formats, so
    // tiles are made in the format of the picture the widget is painted on (the window's buffer).
    const QPaintDevice *device =
        painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const QImage::Format format = device && device->devType() == QInternal::Image
                                      ? static_cast<const QImage *>(device)->format()
                                      : QImage::Format_Invalid;
    // Tiles are whole device pixels only at a ratio of 1.
    if (format == QImage::Format_Invalid || widget->devicePixelRatioF() != 1.0 ||
        areaOf(region) > qint64(tileSize) * tileSize) {
        painter.setClipRegion(region);
        paintBackground(widget, painter);
        return;
    }
    if (format != tileFormat) {
        tiles.clear();
        tileFormat = format;
    }
    for (const QRect &rect : region) {
        for (int y = rect.top() / tileSize; y <= rect.bottom() / tileSize; ++y) {
            for (int x = rect.left() / tileSize; x <= rect.right() / tileSize; ++x) {
                const QRect tileRect(x * tileSize, y * tileSize, tileSize, tileSize);
                const QRect part = rect & tileRect;
                if (part.isEmpty())
                    continue;
                // Inside the repainted region anyway, but a plain rectangle spares the painter
                // testing every line against the region.
                painter.setClipRect(part);
                const QImage &image = tile(x, y);
                if (image.isNull())
                    paintBackground(widget, painter);
                else
                    painter.drawImage(part.topLeft(), image, part.translated(-tileRect.topLeft()));
            }
        }
    }
}

const QImage &LuBackgroundTiles::tile(int column, int row)
{
    const quint64 key = quint64(quint32(column)) << 32 | quint32(row);
    auto found = tiles.constFind(key);
    if (found != tiles.constEnd())
        return *found;
    if (tiles.size() >= maxTiles)
        tiles.clear();
    // Painted as the widget paints itself, shifted by whole pixels, so each pixel is the one the
    // toolkit would paint there. Only a tile the background covers whole is kept as a picture: one
    // with pixels it leaves uncovered or blends (round corners) is painted directly each time.
    const auto render = [this, column, row](QImage::Format format) {
        QImage image(tileSize, tileSize, format);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-column * tileSize, -row * tileSize);
        paintBackground(widget, painter);
        return image;
    };
    QImage image = render(QImage::Format_ARGB32_Premultiplied);
    bool opaque = true;
    for (int y = 0; y < tileSize && opaque; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < tileSize && opaque; ++x)
            opaque = qAlpha(line[x]) == 255;
    }
    if (!opaque)
        image = QImage();
    else if (tileFormat != QImage::Format_ARGB32_Premultiplied)
        image = render(tileFormat);
    return *tiles.insert(key, image);
}
