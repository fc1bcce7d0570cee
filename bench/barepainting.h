#pragma once

// What the canvas and shape benchmarks measure the annotations against: each drawn with bare
// QPainter calls, the same geometry with the same pen the shape model draws, from what a program
// without the model would keep ready (a sticker as a picture rendered beforehand at its size, a
// text's font made once).

#include "luarrow.h"
#include "lufonttable.h"
#include "lushape.h"
#include "lustamp.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QSvgRenderer>

#include <algorithm>

struct BarePrimitive
{
    int kind = 0;
    QPen pen;
    QPolygonF points; // a line, the arrow's three strokes, a polygon, the pen's polyline
    QRectF box;
    QString text;
    QFont font;
    QImage picture; // a sticker
};

// The pen the shape model paints `shape` with.
inline QPen barePen(const LuShape &shape)
{
    QPen pen;
    if (shape.hasColor)
        pen.setColor(shape.color);
    if (shape.hasLineStyle)
        pen.setStyle(shape.lineStyle == LineDashed   ? Qt::DashLine
                     : shape.lineStyle == LineDotted ? Qt::DotLine
                                                     : Qt::SolidLine);
    if (shape.hasLineWidth)
        pen.setWidth(shape.lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// `shape` made ready; an arrow's head is placed as the arrow's own drawing places it.
inline BarePrimitive barePrimitive(LuShape &shape)
{
    BarePrimitive primitive;
    primitive.kind = shape.kind;
    primitive.pen = barePen(shape);
    const QList<QPointF> &p = shape.points;
    switch (shape.kind) {
    case ShapeArrow: {
        auto &arrow = static_cast<LuArrow &>(shape);
        arrow.updateHead(p.at(1), p.at(0));
        primitive.points << p.at(0) << p.at(1) << arrow.headLeft << p.at(1) << arrow.headRight;
        break;
    }
    case ShapeCircle:
    case ShapeRoundRect:
    case ShapeSquare:
    case ShapeText:
    case ShapeStamp:
        primitive.box = shape.boundingRect();
        break;
    case ShapeRect:
    case ShapeEllipse:
        primitive.box = QRectF(p.at(0), p.at(2));
        break;
    default:
        primitive.points = QPolygonF(QVector<QPointF>(p.begin(), p.end()));
        break;
    }
    if (shape.kind == ShapeText) {
        primitive.text = shape.text;
        const int size = std::max(1, int(shape.fontSize / LuCanvasMetrics::instance().scale));
        primitive.font = LuFontTable::instance().pixelFont(shape.fontFamily, size);
    }
    if (shape.kind == ShapeStamp) {
        primitive.picture =
            QImage(primitive.box.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        primitive.picture.fill(Qt::transparent);
        QPainter painter(&primitive.picture);
        static_cast<LuStamp &>(shape).renderer->render(&painter);
    }
    return primitive;
}

inline void paintBarePrimitive(QPainter &painter, const BarePrimitive &p)
{
    painter.setPen(p.pen);
    switch (p.kind) {
    case ShapeLine:
        painter.drawLine(p.points.at(0), p.points.at(1));
        break;
    case ShapeArrow:
        painter.drawLine(p.points.at(0), p.points.at(1));
        painter.drawLine(p.points.at(1), p.points.at(2));
        painter.drawLine(p.points.at(3), p.points.at(4));
        break;
    case ShapeCircle:
    case ShapeEllipse:
        painter.drawEllipse(p.box);
        break;
    case ShapeSquare:
    case ShapeRect:
        painter.drawRect(p.box);
        break;
    case ShapeRoundRect:
        // The corners the shape draws with the default pen at zoom 1.
        painter.drawRoundedRect(p.box, 12, 12);
        break;
    case ShapeTriangle:
    case ShapePentagon:
    case ShapeStar:
        painter.drawPolygon(p.points);
        break;
    case ShapeText:
        painter.setFont(p.font);
        painter.drawText(p.box, Qt::AlignHCenter, p.text);
        break;
    case ShapePen:
        painter.drawPolyline(p.points);
        break;
    case ShapeStamp:
        painter.drawImage(p.box.topLeft(), p.picture);
        break;
    default:
        break;
    }
}
