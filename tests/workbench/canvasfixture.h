#pragma once

#include "luborder.h"
#include "lumeasurewidget.h"
#include "lupen.h"
#include "lurect.h"
#include "luselection.h"
#include "lushape.h"
#include "shapes/shapetesthelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cstdlib>

Q_DECLARE_METATYPE(LuShape *)

// A shown canvas over a picture of 400 x 300 pixels drawn at `zoom`, 10 pixels right of and
// 20 pixels below the canvas's corner. Pointer positions are given in picture pixels.
class CanvasFixture
{
public:
    static constexpr int pictureWidth = 400;
    static constexpr int pictureHeight = 300;

    explicit CanvasFixture(double zoom)
    {
        LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
        metrics.imageWidth = pictureWidth;
        metrics.imageHeight = pictureHeight;
        metrics.setScale(zoom);
        canvas = new LuMeasureWidget(nullptr);
        canvas->scale = zoom;
        canvas->imageRect = QRectF(10, 20, pictureWidth * zoom, pictureHeight * zoom);
        canvas->resize(int(20 + pictureWidth * zoom), int(40 + pictureHeight * zoom));
        canvas->show();
        exposed = QTest::qWaitForWindowExposed(canvas);
    }
    ~CanvasFixture() { delete canvas; }
    CanvasFixture(const CanvasFixture &) = delete;
    CanvasFixture &operator=(const CanvasFixture &) = delete;

    QPointF toCanvas(const QPointF &picturePoint) const
    {
        return canvas->imageRect.topLeft() + picturePoint * canvas->scale;
    }

    void press(const QPointF &p, Qt::MouseButton button = Qt::LeftButton)
    {
        sendAt(QEvent::MouseButtonPress, toCanvas(p), button, button);
    }
    // Whether the canvas's context menu offers Paste now.
    bool pasteOffered()
    {
        press({200, 150}, Qt::RightButton);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        const bool offered = menu && menu->actions().at(1)->isEnabled();
        if (menu)
            menu->close();
        return offered;
    }
    void move(const QPointF &p)
    {
        sendAt(QEvent::MouseMove, toCanvas(p), Qt::NoButton, Qt::LeftButton);
    }
    void release(const QPointF &p)
    {
        sendAt(QEvent::MouseButtonRelease, toCanvas(p), Qt::LeftButton, Qt::NoButton);
    }
    void click(const QPointF &p)
    {
        press(p);
        release(p);
    }
    // A press, `steps` moves along the straight way and a release.
    void drag(const QPointF &from, const QPointF &to, int steps = 4)
    {
        press(from);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * (double(i) / steps));
        release(to);
    }
    // Positions straight on the canvas, for presses outside the picture.
    void sendAt(QEvent::Type type, const QPointF &canvasPos, Qt::MouseButton button,
                Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, canvasPos, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
        // A pen stroke learns its box from being drawn.
        canvas->repaint();
    }

    int steps() const { return canvas->undoStack->count(); }

    LuMeasureWidget *canvas = nullptr;
    bool exposed = false;
};

// The largest difference of one colour channel between two pictures of the same size; compositing
// a layer may round an antialiased edge by one.
inline int largestDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 256;
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

inline QString describeShape(const LuShape *s)
{
    QStringList points;
    for (const QPointF &p : s->points)
        points << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    return QStringLiteral("kind %1 [%2] %3 style %4 width %5 font %6/%7 '%8'")
        .arg(s->kind)
        .arg(points.join(QLatin1Char(' ')))
        .arg(s->color.name(QColor::HexArgb))
        .arg(s->lineStyle)
        .arg(s->lineWidth)
        .arg(s->fontFamily)
        .arg(s->fontSize)
        .arg(s->text);
}

// Everything an undo must restore: the list in order with every value, and the border.
inline QString describeModel(const LuMeasureWidget *canvas)
{
    QStringList parts;
    for (const LuShape *s : canvas->shapes)
        parts << describeShape(s);
    parts << QStringLiteral("border %1 %2")
                 .arg(canvas->border->borderIndex)
                 .arg(describeShape(canvas->border));
    return parts.join(QLatin1Char('\n'));
}

// Every shape the canvas knows that carries the selection mark.
inline QList<LuShape *> markedShapes(const LuMeasureWidget *canvas)
{
    QList<LuShape *> all = canvas->shapes;
    all << canvas->border;
    if (canvas->region)
        all << canvas->region;
    if (canvas->stroke)
        all << canvas->stroke;
    QList<LuShape *> marked;
    for (LuShape *s : all) {
        if (s->selected)
            marked << s;
    }
    return marked;
}

// A rectangle and a pen stroke that count their living instances, so tests see what was deleted.
class CountedRect : public LuRect
{
public:
    CountedRect() { ++live; }
    ~CountedRect() override { --live; }
    static inline int live = 0;
};

class CountedPen : public LuPen
{
public:
    CountedPen() { ++live; }
    ~CountedPen() override { --live; }
    static inline int live = 0;
};
