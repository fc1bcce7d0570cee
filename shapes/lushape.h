#pragma once

#include "lufonttable.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

class QImage;
class QPainter;

// The kind code stored in every shape. The canvas's factory makes kinds 0 to 13; the region
// selection and the pasted picture are made by the canvas itself.
enum LuShapeKind : int
{
    ShapeLine = 0,
    ShapeArrow = 1,
    ShapeCircle = 2,
    ShapeSquare = 3,
    ShapeRect = 4,
    ShapeTriangle = 5,
    ShapePentagon = 6,
    ShapeStar = 7,
    ShapeEllipse = 8,
    ShapeRoundRect = 9,
    ShapeText = 10,
    ShapePen = 11,
    ShapeStamp = 12,
    ShapeBorder = 13,
    ShapeSelection = 14,
    ShapeImageRect = 15,
};

// The shape palette offers circle to rounded rectangle, in kind order.
constexpr int FirstPaletteShape = ShapeCircle;
constexpr int LastPaletteShape = ShapeRoundRect;
constexpr int ShapeKindCount = ShapeImageRect + 1;

inline bool isPaletteShape(int kind)
{
    return kind >= FirstPaletteShape && kind <= LastPaletteShape;
}

// A text box's font size in screen pixels before the UI scale; the font follows the zoom.
constexpr int DefaultTextSize = 12;

// Also the button ids of the line-type editor. Any other value draws solid.
enum LuLineStyle : int
{
    LineSolid = 0,
    LineDashed = 1,
    LineDotted = 2,
};

enum LuMeasureQuantity : int
{
    MeasureLength = 0,
    MeasureWidth = 1,
    MeasureHeight = 2,
    MeasureDiameter = 3,
    MeasurePerimeter = 4,
    MeasureArea = 5,
};

// The attributes the picture page hands to the canvas's factory for a new shape. The palettes
// fill only some fields, so every field starts with a value a shape can carry.
struct LuShapeStyle
{
    QColor color;
    int lineStyle = LineSolid;
    int lineWidth = 2;
    int fontFamily = FontQuicksandMedium;
    int fontSize = DefaultTextSize;
    QString stampPath;
};

// How large the annotated picture is and how far it is zoomed. The picture view writes it after
// every fit; shapes read it at the moment of use, so lengths meant to look the same on screen at
// every zoom are divided by the scale.
class LuCanvasMetrics
{
public:
    static LuCanvasMetrics &instance();

    // A zoom that is not a positive finite number is ignored: every screen-constant length is
    // divided by it.
    void setScale(const double &s);

    int imageWidth = 0;
    int imageHeight = 0;
    double scale = 1.0;
    double handleSize = 6.0;   // radius of a drawn handle
    double handleMargin = 3.0; // hit tolerance of outlines and segments

private:
    LuCanvasMetrics() = default;
};

class LuShape;

// Flattens annotations onto a picture for saving, printing and copying.
class LuShapePainter
{
public:
    static LuShapePainter &instance();

    void paintShapes(QImage *image, const QList<LuShape *> &shapes) const;

private:
    LuShapePainter() = default;
};

// Base of every annotation. Points are picture pixels; the layout of `points` is the subclass's.
//
// Measurement labels: every kind can describe itself in a small label above it (measurements,
// labelAnchor, drawLabel, labelContains, moveLabel), the canvas can drag that label and undo the
// drag. No tool sets `labelVisible` yet, so nothing shows a label today. The code is kept, and
// tested, because it is one piece with the canvas's label drag and its undo command: a tool that
// switches labels on needs no other change.
class LuShape
{
public:
    LuShape(const int &kind, const QString &name);
    LuShape(const LuShape &) = delete;
    LuShape &operator=(const LuShape &) = delete;

    virtual ~LuShape();
    virtual int handleAt(const QPointF &p) const;
    virtual bool contains(const QPointF &p) const;
    virtual bool labelContains(const QPointF &p) const;
    virtual void moveHandle(int index, const QPointF &pos);
    virtual void moveBy(const QPointF &delta);
    virtual void moveLabel(const QPointF &delta);
    virtual void draw(QPainter *painter);
    virtual void drawHandles(QPainter *painter);
    virtual void drawLabel(QPainter *painter);
    virtual QRectF boundingRect() const;
    virtual QPointF labelAnchor() const;
    virtual QStringList measurements() const;

    // Draws the shape with its own pen, then its handles when selected.
    void paint(QPainter *painter);
    // Everything paint() can touch as the shape now is, in picture pixels: its ink with the pen's
    // width, arrow heads and text included, and while selected its handles and label, plus a
    // little for antialiasing. A canvas that repaints this box before and after a change has
    // repainted all the change shows. (boundingRect is the geometry the canvas keeps inside the
    // picture, which the pen and the handles may overhang.)
    QRectF repaintRect() const;
    void backupPoints();

    static QString measureText(LuMeasureQuantity q, double value);

    int kind;
    QString name;
    bool selected = false;
    bool hasColor = true;
    bool hasLineStyle = true;
    bool hasLineWidth = true;
    bool hasFont = false;
    double defaultSize;
    QPointF defaultCenter;
    QList<QPointF> points;
    QPointF labelOffset;
    QList<QPointF> pointsBackup;
    QPointF labelOffsetBackup;
    QRectF labelRect;
    QColor color = QColor(QStringLiteral("red"));
    int lineStyle = LineSolid;
    int lineWidth = 2;
    // Only the text box shows its font; the other kinds carry the same values so that the hidden
    // font editor and the undo commands always read a font that exists.
    int fontFamily = FontQuicksandMedium;
    int fontSize = DefaultTextSize;
    bool labelVisible = false;
    // A text box's text; a sticker keeps its picture's path here (see LuStamp::svgFile).
    QString text;

protected:
    // What draw() inks, in picture pixels. By default the box of the points grown by half the pen,
    // which holds for every outline drawn with round joins and flat caps.
    virtual QRectF inkRect() const;
    // The true box of the points; (0, 0, 0, 0) without points.
    QRectF pointsBox() const;
    // Half the width of the pen that paint() prepares.
    double penReach() const;
    // What repaintRect adds around the ink for antialiasing and the canvas's rounding to whole
    // screen pixels, in picture pixels.
    static double antialiasingEdge();
    // Where drawLabel puts the label box and its lines.
    struct LabelLayout
    {
        QFont font;
        QRectF box;
        QList<QRectF> lineRects;
    };
    LabelLayout labelLayout(const QStringList &lines) const;

    // The round handle of every grabbable point, shared by the kinds that show only some points.
    static void drawHandleCircles(QPainter *painter, const QList<QPointF> &at);
    // The handles, then a white dashed outline from point 0 to point 2 (text box and sticker).
    void drawHandlesWithOutline(QPainter *painter);
    // The box from point 0 to point 2 as the points lie, so an inside-out box keeps its negative
    // width or height.
    QRectF cornerBox() const;
    // Puts corner `index` of a four-corner box at `corner`; its two neighbours follow, so the box
    // stays axis-aligned.
    void placeCorner(int index, const QPointF &corner);
    // The rule of the box shapes: the box from `topLeft` to `bottomRight` grown by `margin`.
    static bool boxContains(const QPointF &topLeft, const QPointF &bottomRight, double margin,
                            const QPointF &p);
};

double pointDistance(const QPointF &a, const QPointF &b);
// The foot of the perpendicular from p on the line through a and b.
QPointF projectOntoLine(const QPointF &p, const QPointF &a, const QPointF &b);
// Whether p lies within the hit tolerance of the segment from a to b.
bool isNearSegment(const QPointF &a, const QPointF &b, const QPointF &p);
