#include "luthumbimage.h"

#include "luexifthumbnail.h"
#include "lupicturereader.h"
#include "luregularfile.h"
#include "uiscale.h"

#include <QCursor>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>

#include <climits>

// A picture file waiting to be read, and the cells that show it.
struct LuThumbSource
{
    QString path;
    bool useExifThumbnail = false;
    bool read = false;
    QList<QPointer<LuThumbImage>> cells;
};

namespace {

// The picture of a cell. Whatever the thumbnail, a file that declares more pixels than any
// microscope picture has is treated as unreadable: its size is the only thing that keeps a small
// hostile file from taking all memory while the gallery fills. Only a regular file is read: a
// FIFO put in a picture's place would otherwise stop the gallery at its open.
QImage readPicture(const QString &path, bool useExifThumbnail)
{
    QFile file;
    if (!luOpenRegularFile(file, path))
        return QImage();
    if (!useExifThumbnail)
        return LuPictureReader::read(&file);
    if (!LuPictureReader::acceptable(LuPictureReader::declaredSize(&file)))
        return QImage();
    // The file checked above, not whatever stands at its path by now.
    return LuExifThumbnail::instance().read(file, path);
}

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

void LuThumbImage::setSource(const QString &path, const bool &useExifThumbnail, const bool &isSvg)
{
    if (isSvg) {
        delete svgRenderer;
        svgRenderer = new QSvgRenderer(path, this);
        return;
    }
    image = QImage();
    source.reset(new LuThumbSource);
    source->path = path;
    source->useExifThumbnail = useExifThumbnail;
    source->cells.append(this);
}

void LuThumbImage::shareSource(LuThumbImage *other)
{
    if (!other || other == this || !other->source)
        return;
    source = other->source;
    source->cells.append(this);
    image = other->image;
}

void LuThumbImage::loadImage()
{
    if (!source || source->read)
        return;
    source->read = true;
    QImage picture = readPicture(source->path, source->useExifThumbnail);

    // A cell of its own keeps its picture at the size it is shown at: a palette of many pictures
    // then holds a few kilobytes for each instead of a whole thumbnail.
    const qreal ratio = devicePixelRatioF();
    const QSize shown = (QSizeF(size()) * ratio).toSize();
    if (source->cells.size() == 1 && isVisible() && !picture.isNull() && !shown.isEmpty()) {
        const QSize fitted = picture.size().scaled(
            shown, fitWhole ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        if (fitted.width() < picture.width() && fitted.height() < picture.height() &&
            !fitted.isEmpty())
            picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    for (const QPointer<LuThumbImage> &cell : qAsConst(source->cells)) {
        if (!cell)
            continue;
        cell->image = picture;
        if (cell != this)
            cell->update();
    }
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
