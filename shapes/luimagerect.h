#pragma once

#include "lushape.h"

#include <QImage>

// A picture pasted from the clipboard, at its natural size in the middle of the picture. Its four
// corners (as the square's) resize it with the picture's proportions kept.
class LuImageRect : public LuShape
{
public:
    // `naturalSize` is the size of the picture as it was pasted, when `image` keeps it at fewer
    // pixels; by default the image's own size.
    explicit LuImageRect(const QImage &image, const QSize &naturalSize = QSize());
    ~LuImageRect() override;

    bool contains(const QPointF &p) const override;
    void moveHandle(int index, const QPointF &pos) override;
    void draw(QPainter *painter) override;

    QImage image;
    double aspectRatio = 1.0; // height / width

protected:
    QRectF inkRect() const override;
};
