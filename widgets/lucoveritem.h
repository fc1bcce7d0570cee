#pragma once

#include <QFont>
#include <QGraphicsObject>
#include <QGraphicsView>
#include <QImage>
#include <QRectF>
#include <QSize>

// The painted card of a section cover: a light-orange rounded card with a picture, a separator
// line and a title. Its own "scale" property shrinks or grows the drawing around the card's
// centre; the item's transform is never touched.
class LuCoverObject : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(double scale READ scale WRITE setScale)
public:
    LuCoverObject(const QSize &size, const QString &title, const QString &imagePath,
                  QGraphicsItem *parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale);

    // Grows the card to full size when the pointer comes in and shrinks it back when it leaves;
    // a repeat of the current state changes nothing.
    void setHovered(const bool &on);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    QSize itemSize;
    bool hovered = false;
    QFont font;
    QString title;
    QImage image;
    // Both fixed by the first paint; the card never changes size.
    QRectF textRect;
    QRectF imageRect;

private:
    double m_scale = 0.92;
};

// The big picture button of a section cover: a transparent view showing one card, which grows
// while the pointer is over it. A press with any mouse button sends the button's index.
class LuCoverItem : public QGraphicsView
{
    Q_OBJECT
public:
    LuCoverItem(const QSize &size, const QString &title, const QString &imagePath,
                QWidget *parent = nullptr);

    // Set by the creator right after construction.
    int index = -1;
    LuCoverObject *coverObject;

signals:
    void coverClicked(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
