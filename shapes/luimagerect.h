#pragma once

#include "lushape.h"

#include <QImage>

// A picture pasted from the clipboard, at its natural size in the middle of the picture. Its four
// corners (as the square's) resize it with the picture's proportions kept.
class LuImageRect : public LuShape
{
public:
    explicit LuImageRect(const QImage &image);
    ~LuImageRect() override;

    bool contains(const QPointF &p) const override;
    void moveHandle(int index, const QPointF &pos) override;
    void draw(QPainter *painter) override;

    QImage image;
    double aspectRatio = 1.0; // height / width

protected:
    QRectF inkRect() const override;
};
