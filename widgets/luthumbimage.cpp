#include "luthumbimage.h"

#include "luthumbloader.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>

// A picture file and the cells that show it, which read it once for all of them.
struct LuThumbSource
{
    enum State
    {
        Unread,
        Reading,
        Read
    };

    QString path;
    bool useExifThumbnail = false;
    State state = Unread;
    LuThumbLoader::Ticket ticket = 0;
    QList<QPointer<LuThumbImage>> cells;

    ~LuThumbSource() { stopReading(); }

    // Its answer is dropped: it would come for cells that have gone or show something else.
    void stopReading()
    {
        if (state != Reading)
            return;
        LuThumbLoader::cancel(ticket);
        ticket = 0;
        state = Unread;
    }

    // A cell other than `except` is on the screen, not clipped away (scrolled out of a list).
    bool shownBesides(const LuThumbImage *except) const
    {
        for (const QPointer<LuThumbImage> &cell : cells) {
            if (cell && cell != except && cell->isVisible() && !cell->visibleRegion().isEmpty())
                return true;
        }
        return false;
    }

    // Every cell shows the picture; `painting`, which is being painted, needs no second paint.
    void show(const QImage &picture, const LuThumbImage *painting = nullptr)
    {
        state = Read;
        ticket = 0;
        for (const QPointer<LuThumbImage> &cell : qAsConst(cells)) {
            if (!cell)
                continue;
            cell->image = picture;
            if (cell != painting)
                cell->update();
        }
    }
};

namespace {

// The face of the remove button, drawn straight from its picture: one style sheet per cell would
// be parsed again for every entry of a large library.
class RemoveButton : public QPushButton
{
public:
    explicit RemoveButton(QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QString key = QStringLiteral("lu_remove_button");
        QPixmap face;
        if (!QPixmapCache::find(key, &face)) {
            face = QPixmap(QStringLiteral(":/images/no.png"));
            QPixmapCache::insert(key, face);
        }
        if (face.isNull())
            return;
        QPainter painter(this);
        painter.drawPixmap(rect(), face);
    }
};

} // namespace

LuThumbImage::LuThumbImage(QWidget *parent) : QWidget(parent)
{
    removeButton = new RemoveButton(this);
    removeButton->setFixedSize(WRT(36), WRT(36));
    connect(removeButton, &QPushButton::clicked, this, &LuThumbImage::imageRemoved);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(WRT(8), WRT(8), WRT(8), WRT(8));
    layout->addWidget(removeButton, 0, Qt::AlignRight | Qt::AlignTop);
    removeButton->hide();
}

LuThumbImage::~LuThumbImage()
{
    // A source that no other cell shows goes with this reference, and gives its read up as it
    // goes.
    if (source)
        source->cells.removeAll(this);
}

void LuThumbImage::attach(const QSharedPointer<LuThumbSource> &to)
{
    if (source == to)
        return;
    if (source) {
        source->cells.removeAll(this);
        if (!source->shownBesides(this))
            source->stopReading();
    }
    source = to;
    if (source)
        source->cells.append(this);
}

void LuThumbImage::setSource(const QString &path, const bool &useExifThumbnail, const bool &isSvg)
{
    if (isSvg) {
        delete svgRenderer;
        svgRenderer = new QSvgRenderer(path, this);
        return;
    }
    image = QImage();
    auto fresh = QSharedPointer<LuThumbSource>::create();
    fresh->path = path;
    fresh->useExifThumbnail = useExifThumbnail;
    attach(fresh);
}

void LuThumbImage::shareSource(LuThumbImage *other)
{
    if (!other || other == this || !other->source)
        return;
    attach(other->source);
    image = other->image;
}

void LuThumbImage::loadImage()
{
    if (!source || source->state != LuThumbSource::Unread)
        return;
    LuThumbLoader::Request request;
    request.path = source->path;
    request.useExifThumbnail = source->useExifThumbnail;
    // A cell of its own keeps its picture at the size it is shown at.
    const QSize shown = (QSizeF(size()) * devicePixelRatioF()).toSize();
    if (source->cells.size() == 1 && isVisible() && !shown.isEmpty()) {
        request.fitWithin = shown;
        request.fitMode = fitWhole ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding;
    }
    // Compiled-in pictures (the border palette's) are in the program's memory and never wait.
    if (request.path.startsWith(QLatin1Char(':')) ||
        request.path.startsWith(QLatin1String("qrc:"))) {
        source->show(LuThumbLoader::readNow(request), this);
        return;
    }
    source->state = LuThumbSource::Reading;
    // The source may be gone by the time the picture arrives, or have given the read up and asked
    // for another: the loader then drops the answer, and the weak reference stays empty.
    const QWeakPointer<LuThumbSource> weak = source;
    source->ticket = LuThumbLoader::instance()->read(request, [weak](const QImage &picture) {
        if (const QSharedPointer<LuThumbSource> reading = weak.toStrongRef())
            reading->show(picture);
    });
}

void LuThumbImage::renameSource(const QString &path)
{
    if (!source || source->path == path)
        return;
    source->path = path;
    if (source->state != LuThumbSource::Reading)
        return;
    source->stopReading();
    for (const QPointer<LuThumbImage> &cell : qAsConst(source->cells)) {
        if (cell)
            cell->update();
    }
}

void LuThumbImage::dropRead()
{
    if (source && source->state == LuThumbSource::Reading && !source->shownBesides(this))
        source->stopReading();
}

void LuThumbImage::setSelected(const bool &on)
{
    if (!selectable || on == selected)
        return;
    selected = on;
    update();
}

void LuThumbImage::mousePressEvent(QMouseEvent *event)
{
    if (selectable && !selected) {
        selected = true;
        update();
    }
    event->accept();
    emit imageClicked();
}

void LuThumbImage::enterEvent(QEvent *event)
{
    if (removable)
        removeButton->show();
    update();
    QWidget::enterEvent(event);
}

void LuThumbImage::leaveEvent(QEvent *event)
{
    if (removable)
        removeButton->hide();
    update();
    QWidget::leaveEvent(event);
}

void LuThumbImage::hideEvent(QHideEvent *event)
{
    // A page left, a window closed: its pictures are not waited for any more.
    dropRead();
    QWidget::hideEvent(event);
}

void LuThumbImage::paintEvent(QPaintEvent *)
{
    loadImage();

    const double cellW = width();
    const double cellH = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, cellW, cellH), backgroundColor);

    QRectF frame(0, 0, cellW, cellH);
    if (svgRenderer) {
        svgRenderer->render(&painter, frame);
    } else {
        const double w = image.width();
        const double h = image.height();
        const double cellRatio = cellW / cellH;
        // With no picture the ratio is not a number, so neither comparison holds and the picture
        // (none) covers the whole cell.
        const double ratio = w / h;
        if (fitWhole) {
            double dw = cellW;
            double dh = cellH;
            if (cellRatio > ratio) {
                dw = ratio * cellH;
            } else if (cellRatio < ratio) {
                dh = cellW / ratio;
            }
            frame = QRectF((cellW - dw) * 0.5, (cellH - dh) * 0.5, dw, dh);
            if (!image.isNull())
                painter.drawImage(frame, image, QRectF(0, 0, w, h));
        } else {
            QRectF source(0, 0, w, h);
            if (cellRatio > ratio)
                source.setHeight(w / cellRatio);
            else if (cellRatio < ratio)
                source.setWidth(h * cellRatio);
            if (!image.isNull())
                painter.drawImage(QRectF(0, 0, cellW, cellH), image, source);
        }
    }

    QPen pen(selected ? selectedFrameColor : frameColor);
    pen.setWidthF(1.2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0.6, 0.6, -0.6, -0.6));
}
