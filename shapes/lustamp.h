#pragma once

#include "lusquare.h"

class QSvgRenderer;

// A sticker: an SVG picture filling a square. It never turns inside out.
class LuStamp : public LuSquare
{
public:
    LuStamp();
    ~LuStamp() override;

    void moveHandle(int index, const QPointF &pos) override;
    void draw(QPainter *painter) override;
    void drawHandles(QPainter *painter) override;

    // The path stays in `text`, where the picture page and its tests have always read it back; a
    // field of its own would have to be kept equal to `text` for them. A sticker's `text` is
    // never edited: only the canvas's text editing writes `text`, and only for text boxes.
    void setSvgFile(const QString &path);
    const QString &svgFile() const { return text; }

    QSvgRenderer *renderer;
};
