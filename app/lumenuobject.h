#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsObject>

class QSvgRenderer;

// The painted card of a start-menu entry. Its own "scale" property shrinks or grows the drawing
// around the card's centre; the item's transform is never touched.
class LuMenuObject : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(double scale READ scale WRITE setScale)
public:
    LuMenuObject(int width, int height, const QString &title, const QString &iconPath,
                 const QColor &colour, QGraphicsItem *parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale);

    // Grows the card to full size while hovered and shrinks it back otherwise.
    void setHovered(bool hovered);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    int width;
    int height;
    QString title;
    QSvgRenderer *renderer;
    QColor colour;
    QFont font;
    QRectF titleBox;
    QRectF iconBox;
    double m_scale = 0.92;
};
