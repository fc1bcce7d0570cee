#include "luthumbimage.h"

#include "luexifthumbnail.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>

LuThumbImage::LuThumbImage(QWidget *parent) : QWidget(parent)
{
    removeButton = new QPushButton(this);
    removeButton->setFlat(true);
    removeButton->setFixedSize(WRT(36), WRT(36));
    removeButton->setStyleSheet(QStringLiteral("border-image:url(:/images/no.png)"));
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
    } else if (useExifThumbnail) {
        image = LuExifThumbnail::instance().read(path);
    } else {
        image = QImage(path);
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
