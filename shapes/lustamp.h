#pragma once

#include "lusquare.h"

class QSvgRenderer;

// A sticker: an SVG picture filling a square. The SVG path is kept in `text`.
class LuStamp : public LuSquare
{
public:
    LuStamp();
    ~LuStamp() override;

    void moveHandle(int index, const QPointF &pos) override;
    void draw(QPainter *painter) override;
    void drawHandles(QPainter *painter) override;

    void setSvgFile(const QString &path);

    QSvgRenderer *renderer;
};
