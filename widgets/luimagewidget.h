#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QWidget>

class LiveFrameArea;
class ReadingSign;

// Shows one picture scaled to fit inside the widget, proportions kept, centred. The picture comes
// from a file, from another picture, or from live camera frames copied into a picture of its own.
class LuImageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuImageWidget(QWidget *parent = nullptr);
    ~LuImageWidget() override;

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

    // Reads the picture file on a thread of its own, ahead of any picture cell, and shows it once
    // it has come (a null picture when the file cannot be read); until then the view shows that
    // it is working. With a valid fitWithin, a larger picture comes fitted inside it. A picture
    // set or read later replaces one still on its way.
    void readImage(const QString &path, const QSize &fitWithin = QSize());
    bool isReading() const { return readTicket != 0; }

signals:
    // A picture read with readImage is shown, or shown to be unreadable.
    void imageRead();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF fittedRect() const;
    void placeFrameArea();
    void stopReading();

    // Live views draw their picture through an opaque child over the fitted picture, so that a
    // new frame repaints only that rectangle and nothing beneath it.
    LiveFrameArea *frameArea = nullptr;
    // The read under way, and what shows it.
    quint64 readTicket = 0;
    ReadingSign *readingSign = nullptr;
};
