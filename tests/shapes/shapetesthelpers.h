#pragma once

#include "lushape.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QtTest>

// Puts the shared metrics into the state a picture view leaves after fitting a picture.
inline void fitPicture(int width, int height, double zoom)
{
    LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    metrics.imageWidth = width;
    metrics.imageHeight = height;
    metrics.setScale(zoom);
}

// The eight handles of the rectangle family for a box: four corners, then the middles of the
// left, top, right and bottom edges.
inline QList<QPointF> boxHandles(const QRectF &box)
{
    const QPointF c = box.center();
    return {box.topLeft(),
            box.topRight(),
            box.bottomRight(),
            box.bottomLeft(),
            QPointF(box.left(), c.y()),
            QPointF(c.x(), box.top()),
            QPointF(box.right(), c.y()),
            QPointF(c.x(), box.bottom())};
}

// A box from (100, 100) to (300, 200).
inline QList<QPointF> standardBox()
{
    return boxHandles(QRectF(100, 100, 200, 100));
}

// The zooms at which every screen-constant length is checked.
inline QList<double> testZooms()
{
    return {0.5, 1.0, 2.0};
}

// A "zoom" column with one row per test zoom; the canvas suites run every pointer script at each
// of them as global data (QFETCH_GLOBAL).
inline void addZoomRows()
{
    QTest::addColumn<double>("zoom");
    for (double zoom : testZooms())
        QTest::newRow(QByteArray::number(zoom)) << zoom;
}

// Rows "zoom", "p", "expected" for a box hit up to the margin beyond its outline: its inside, its
// left edge, exactly the margin right of its right edge, and a little further, at every test zoom.
inline void addBoxHitRows(const QPointF &inside, double left, double right)
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<bool>("expected");
    for (double zoom : testZooms()) {
        const QByteArray z = QByteArray::number(zoom);
        const double m = 3.0 / zoom;
        const double y = inside.y();
        QTest::newRow(z + " inside") << zoom << inside << true;
        QTest::newRow(z + " on the edge") << zoom << QPointF(left, y) << true;
        QTest::newRow(z + " at the margin") << zoom << QPointF(right + m, y) << true;
        QTest::newRow(z + " beyond the margin") << zoom << QPointF(right + m + 0.01, y) << false;
    }
}

inline QImage whitePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

inline QImage paintedPicture(LuShape *shape, int width, int height)
{
    QImage image = whitePicture(width, height);
    LuShapePainter::instance().paintShapes(&image, {shape});
    return image;
}

inline bool isWhite(const QImage &image, int x, int y)
{
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

inline bool isFuzzyPoint(const QPointF &a, const QPointF &b, double tolerance = 1e-9)
{
    return qAbs(a.x() - b.x()) <= tolerance && qAbs(a.y() - b.y()) <= tolerance;
}

#define COMPARE_POINT(actual, expected)                                                            \
    do {                                                                                           \
        const QPointF a_ = (actual);                                                               \
        const QPointF e_ = (expected);                                                             \
        if (!isFuzzyPoint(a_, e_))                                                                 \
            QFAIL(qPrintable(QStringLiteral("point (%1, %2), expected (%3, %4)")                   \
                                 .arg(a_.x(), 0, 'g', 12)                                          \
                                 .arg(a_.y(), 0, 'g', 12)                                          \
                                 .arg(e_.x(), 0, 'g', 12)                                          \
                                 .arg(e_.y(), 0, 'g', 12)));                                       \
    } while (false)
