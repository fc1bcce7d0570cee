#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QWidget>

class LiveFrameArea;

// Shows one picture scaled to fit inside the widget, proportions kept, centred. The picture comes
// from a file, from another picture, or from live camera frames copied into a picture of its own.
class LuImageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuImageWidget(QWidget *parent = nullptr);

    // Screen pixels per picture pixel, the fitted rectangle's top-left and its truncated size;
    // valid after the first fit.
    double scale = 1.0;
    QPointF offset;
    QImage image;
    QSize fitSize{-1, -1};

    // A live frame: RGB bytes, rows padded to a multiple of 4 bytes, the last row in memory being
    // the top of the picture. The bytes are read only during the call.
    virtual void setFrame(void *data, int width, int height);
    virtual void loadImage(const QString &path);
    virtual void setImage(const QImage &picture);
    virtual void fitImage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF fittedRect() const;
    void placeFrameArea();

    // Live views draw their picture through an opaque child over the fitted picture, so that a
    // new frame repaints only that rectangle and nothing beneath it.
    LiveFrameArea *frameArea = nullptr;
};
