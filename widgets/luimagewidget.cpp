#include "luimagewidget.h"

#include "lupicturereader.h"
#include "luthumbloader.h"
#include "uiscale.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// Pixels of the window kept from one paint to a later one: a rectangle of the window's buffer and
// a copy of what it held.
struct KeptPixels
{
    QRect rect;
    QImage pixels;
};

// The buffer the toolkit paints the window in, when the painter draws into it (not a grab or a
// print), with the place of the painter's origin in it.
struct WindowBuffer
{
    bool isWindow = false;          // the painter draws into the window's buffer
    const QImage *pixels = nullptr; // null where its pixels cannot be read one for one
    QPoint origin;
};

WindowBuffer windowBuffer(const QWidget *widget, const QPainter &painter)
{
    WindowBuffer buffer;
    QBackingStore *store = widget->backingStore();
    const QPaintEngine *engine = painter.paintEngine();
    if (!store || !engine || !engine->paintDevice() ||
        engine->paintDevice() != store->paintDevice())
        return buffer;
    buffer.isWindow = true;
    const QPaintDevice *device = engine->paintDevice();
    const QTransform transform = painter.deviceTransform();
    if (device->devType() != QInternal::Image || transform.type() > QTransform::TxTranslate ||
        transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()))
        return buffer;
    const auto *image = static_cast<const QImage *>(device);
    if (image->devicePixelRatio() != 1.0 || image->depth() % 8 != 0)
        return buffer;
    buffer.pixels = image;
    buffer.origin = QPoint(int(transform.dx()), int(transform.dy()));
    return buffer;
}

bool stillHolds(const QImage &buffer, const KeptPixels &kept)
{
    if (buffer.format() != kept.pixels.format() || !buffer.rect().contains(kept.rect))
        return false;
    const int bytesPerPixel = buffer.depth() / 8;
    const int rowBytes = kept.rect.width() * bytesPerPixel;
    const qsizetype nowStride = buffer.bytesPerLine();
    const qsizetype thenStride = kept.pixels.bytesPerLine();
    const uchar *now =
        buffer.constBits() + qsizetype(kept.rect.y()) * nowStride + kept.rect.x() * bytesPerPixel;
    const uchar *then = kept.pixels.constBits();
    for (int y = 0; y < kept.rect.height(); ++y) {
        // The ring's sides are a pixel wide: there a call per row costs more than its bytes.
        if (rowBytes > 16) {
            if (std::memcmp(now, then, size_t(rowBytes)) != 0)
                return false;
        } else {
            for (int i = 0; i < rowBytes; ++i) {
                if (now[i] != then[i])
                    return false;
            }
        }
        now += nowStride;
        then += thenStride;
    }
    return true;
}

#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
// The memory of a live-frame picture, given back when the last copy of the picture goes.
struct FrameMapping
{
    void *start;
    size_t bytes;

    static void release(void *mapping)
    {
        auto *self = static_cast<FrameMapping *>(mapping);
        munmap(self->start, self->bytes);
        delete self;
    }
};
#endif

void drawPicture(QPainter &painter, const LuImageWidget &view)
{
    painter.drawImage(QRectF(view.offset, QSizeF(view.fitSize)), view.image,
                      QRectF(view.image.rect()));
}

// A picture for live frames. Frames are copied into it and drawn from it 25 times a second, a
// few megabytes each time: in memory pages of 2 MB rather than 4 kB the processor finds it
// through two page-table entries instead of a thousand, which saves about a tenth of the copy
// and of the drawing. Pictures under 2 MB, and systems that do not offer such pages, get an
// ordinary picture.
QImage framePicture(int width, int height)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr size_t hugePage = size_t(2) << 20;
    const qsizetype bytesPerLine = (qsizetype(width) * 3 + 3) / 4 * 4;
    const size_t used = size_t(bytesPerLine) * size_t(height);
    if (used >= hugePage && bytesPerLine <= std::numeric_limits<int>::max()) {
        const size_t bytes = (used + hugePage - 1) / hugePage * hugePage;
        // Mapped fresh rather than taken from the heap, whose pages may already be in use.
        void *mapped = mmap(nullptr, bytes + hugePage, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            auto *mapping = new FrameMapping{mapped, bytes + hugePage};
            const auto start = (quintptr(mapped) + hugePage - 1) & ~quintptr(hugePage - 1);
            madvise(reinterpret_cast<void *>(start), bytes, MADV_HUGEPAGE);
            QImage picture(reinterpret_cast<uchar *>(start), width, height, int(bytesPerLine),
                           QImage::Format_RGB888, &FrameMapping::release, mapping);
            if (!picture.isNull())
                return picture;
            FrameMapping::release(mapping);
        }
    }
#endif
    return QImage(width, height, QImage::Format_RGB888);
}

} // namespace

// The part of a live view that paints its picture, opaque, so that the toolkit paints nothing of
// the page beneath it when a frame arrives; it paints every pixel exactly as the view would.
// At first it covers the pixels the picture covers whole. The pixels along the edges, which the
// picture covers in part, are blended with the page beneath, so there a frame repaints the page,
// every widget from the window down to the view, which with a page of style-sheet pictures costs
// a sixth of the picture's own drawing. So when the view's paint finds the page freshly painted
// beneath all the edges in the window's buffer, those pixels are kept, and from the next frame on
// the area covers the edges too and paints them itself: the kept page, and the picture over it
// with the view's smoothing. The page beneath can only change where the toolkit repaints it, and
// then the window's pixels just around the picture change as well: the ring of those is kept too,
// and when it differs, or the view has moved in the window, or the picture is placed anew, the
// kept pixels are dropped and the edges are left to the page until they are kept again.
class LiveFrameArea : public QWidget
{
public:
    explicit LiveFrameArea(LuImageWidget *view) : QWidget(view), view(view)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // The pixels the picture touches and the pixels it covers whole, in the view; hidden when it
    // covers none whole.
    void place(const QRect &touched, const QRect &whole)
    {
        outer = touched;
        inner = whole;
        forget();
        if (inner.isEmpty()) {
            hide();
            return;
        }
        // Without edges there is nothing of the page to keep.
        kept = outer == inner;
        setGeometry(inner);
        show();
    }

    // Repaints for a new frame; false when the view must repaint the edges over the page.
    bool newFrame()
    {
        if (isHidden())
            return false;
        if (kept && !covering) {
            covering = true;
            setGeometry(outer);
        }
        update();
        return covering;
    }

    // Called by the view's paint before it draws: when this paint repaints the page beneath all
    // the edges, the window's buffer holds the page there now.
    void keepPage(const QPainter &painter, const QRegion &painted)
    {
        if (kept || isHidden())
            return;
        const QRegion edges = QRegion(outer).subtracted(inner);
        if (!edges.subtracted(painted).isEmpty())
            return;
        const WindowBuffer buffer = windowBuffer(view, painter);
        if (!buffer.pixels)
            return;
        const QRect bounds = buffer.pixels->rect();
        for (const QRect &rect : edges) {
            const QRect inBuffer = rect.translated(buffer.origin);
            if (!bounds.contains(inBuffer)) {
                forget();
                return;
            }
            beneath.push_back({inBuffer, buffer.pixels->copy(inBuffer)});
        }
        const QRegion ring = QRegion(outer.adjusted(-1, -1, 1, 1)).subtracted(outer);
        for (const QRect &rect : ring) {
            const QRect inBuffer = rect.translated(buffer.origin) & bounds;
            if (!inBuffer.isEmpty())
                around.push_back({inBuffer, buffer.pixels->copy(inBuffer)});
        }
        viewOrigin = buffer.origin;
        kept = true;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (covering && !pageUnchanged(painter)) {
            // Painted from the kept pixels this once; the page paints the edges again at once.
            QMetaObject::invokeMethod(
                this, [this] { uncover(); }, Qt::QueuedConnection);
        }
        painter.translate(-pos());
        // Every pixel of the inner rectangle lies wholly inside the fitted picture, where smoothing
        // the edges changes nothing.
        if (!covering) {
            drawPicture(painter, *view);
            return;
        }
        painter.save();
        painter.setClipRect(inner);
        drawPicture(painter, *view);
        painter.restore();

        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const KeptPixels &page : beneath)
            painter.drawImage(page.rect.topLeft() - viewOrigin, page.pixels);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        // Edge by edge: a clip of both edges at once costs the toolkit twice as much. A clip that
        // ends right at an edge pixel smooths it a shade differently from the view, whose clip
        // reaches on into the picture; one more pixel of the picture's inside in the clip, where
        // smoothing changes nothing, smooths it as the view does. No other edge pixel is let in,
        // which would be blended twice.
        for (const KeptPixels &page : beneath) {
            const QRect strip = page.rect.translated(-viewOrigin);
            painter.setClipRegion(QRegion(strip.adjusted(-1, -1, 1, 1) & outer) &
                                  QRegion(inner).united(strip));
            drawPicture(painter, *view);
        }
    }

private:
    bool pageUnchanged(const QPainter &painter) const
    {
        const WindowBuffer buffer = windowBuffer(this, painter);
        if (!buffer.isWindow)
            return true; // a grab or a print shows what the window shows
        if (!buffer.pixels || buffer.origin - pos() != viewOrigin)
            return false;
        return std::all_of(around.cbegin(), around.cend(), [&buffer](const KeptPixels &ring) {
            return stillHolds(*buffer.pixels, ring);
        });
    }

    void forget()
    {
        beneath.clear();
        around.clear();
        kept = false;
        covering = false;
    }

    void uncover()
    {
        if (!covering)
            return;
        forget();
        // The edges it leaves are repainted by the page and the view.
        setGeometry(inner);
    }

    LuImageWidget *view;
    QRect outer;
    QRect inner;
    std::vector<KeptPixels> beneath; // the page beneath the edges
    std::vector<KeptPixels> around;  // the window just around the picture
    QPoint viewOrigin;               // the view's origin in the window's buffer
    bool kept = false;
    bool covering = false;
};

// A turning ring in the middle of a view whose picture is on its way, over whatever the view
// carries; clicks go through it to the view.
class ReadingSign : public QWidget
{
public:
    explicit ReadingSign(QWidget *view) : QWidget(view)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        const int side = std::max(WRT(72), 24);
        resize(side, side);
        timer.setInterval(40);
        connect(&timer, &QTimer::timeout, this, [this] {
            angle = (angle + 12) % 360;
            update();
        });
        timer.start();
    }

    void place()
    {
        const QWidget *view = parentWidget();
        move((view->width() - width()) / 2, (view->height() - height()) / 2);
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal line = width() / 9.0;
        const QRectF ring = QRectF(rect()).adjusted(line, line, -line, -line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 200));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(3, 161, 169, 60), line, Qt::SolidLine, Qt::RoundCap));
        painter.drawEllipse(ring);
        painter.setPen(QPen(QColor(3, 161, 169), line, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, -angle * 16, 100 * 16);
    }

private:
    QTimer timer;
    int angle = 0;
};

LuImageWidget::LuImageWidget(QWidget *parent) : QWidget(parent) {}

LuImageWidget::~LuImageWidget()
{
    LuThumbLoader::cancel(readTicket);
}

void LuImageWidget::readImage(const QString &path, const QSize &fitWithin)
{
    stopReading();
    LuThumbLoader::Request request;
    request.path = path;
    request.fitWithin = fitWithin;
    request.asked = true;
    QPointer<LuImageWidget> self(this);
    readTicket = LuThumbLoader::instance()->read(request, [self](const QImage &picture) {
        if (!self)
            return;
        self->readTicket = 0;
        self->setImage(picture);
        emit self->imageRead();
    });
    if (!readingSign)
        readingSign = new ReadingSign(this);
    readingSign->place();
    readingSign->show();
}

void LuImageWidget::stopReading()
{
    LuThumbLoader::cancel(readTicket);
    readTicket = 0;
    delete readingSign;
    readingSign = nullptr;
}

void LuImageWidget::setFrame(void *data, int width, int height)
{
    if (!data || width <= 0 || height <= 0)
        return;
    stopReading();

    // A frame of another size or a picture set in another format (another camera, or a still
    // picture put back) gets a picture of its own; every other frame is copied in place.
    if (image.width() != width || image.height() != height ||
        image.format() != QImage::Format_RGB888) {
        image = framePicture(width, height);
        if (image.isNull())
            return;
        fitImage();
    }

    const size_t rowBytes = size_t(width) * 3;
    const size_t stride = (rowBytes + 3) / 4 * 4;
    const uchar *source = static_cast<const uchar *>(data);
    // Only the pixels of each row are read, so a frame whose last row carries no padding is never
    // read past its end.
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(height - 1 - row), source + size_t(row) * stride, rowBytes);

    if (!frameArea) {
        frameArea = new LiveFrameArea(this);
        // Beneath whatever the view carries, such as a drawing canvas.
        frameArea->lower();
        placeFrameArea();
    }
    // Only the picture changed: the rest of the view, and the page around it, stay as they are.
    if (!frameArea->newFrame())
        update(fittedRect().toAlignedRect());
}

void LuImageWidget::loadImage(const QString &path)
{
    // Sample pictures lie in a folder anyone can put a file into: a file that declares an absurd
    // size is left unread like any unreadable one.
    setImage(LuPictureReader::read(path));
}

void LuImageWidget::setImage(const QImage &picture)
{
    stopReading();
    image = picture;
    if (!image.isNull())
        fitImage();
    else
        placeFrameArea();
    // Also for a null picture: the one shown before must not stay on screen.
    update();
}

void LuImageWidget::fitImage()
{
    if (image.isNull())
        return;
    const double widgetWidth = width();
    const double widgetHeight = height();
    const double pictureRatio = double(image.width()) / image.height();
    const double widgetRatio = widgetWidth / widgetHeight;

    double w = widgetWidth;
    double h = widgetHeight;
    if (widgetRatio > pictureRatio)
        w = pictureRatio * widgetHeight;
    else if (pictureRatio > widgetRatio)
        h = widgetWidth / pictureRatio;

    scale = w / image.width();
    offset = QPointF((widgetWidth - w) * 0.5, (widgetHeight - h) * 0.5);
    fitSize = QSize(int(w), int(h));
    placeFrameArea();
}

QRectF LuImageWidget::fittedRect() const
{
    return QRectF(offset, QSizeF(fitSize));
}

void LuImageWidget::placeFrameArea()
{
    if (!frameArea)
        return;
    const QRectF fitted = fittedRect();
    const QPoint topLeft(int(std::ceil(fitted.left())), int(std::ceil(fitted.top())));
    const QPoint end(int(std::floor(fitted.right())), int(std::floor(fitted.bottom())));
    const QRect whole(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
    frameArea->place(fitted.toAlignedRect(), image.isNull() ? QRect() : whole);
}

void LuImageWidget::paintEvent(QPaintEvent *event)
{
    if (image.isNull())
        return;
    QPainter painter(this);
    if (frameArea)
        frameArea->keepPage(painter, event->region());
    painter.setRenderHint(QPainter::Antialiasing);
    drawPicture(painter, *this);
}

void LuImageWidget::resizeEvent(QResizeEvent *)
{
    if (readingSign)
        readingSign->place();
    if (!image.isNull())
        fitImage();
}
