#include "lumenuitem.h"

#include "lumenuobject.h"
#include "uiscale.h"

#include <QGraphicsScene>
#include <QMouseEvent>

LuMenuItem::LuMenuItem(const int &index, const QString &title, const QString &iconPath,
                       const QColor &colour, QWidget *parent)
    : QGraphicsView(parent), index(index)
{
    setFixedSize(WRT(360), WRT(360));
    setStyleSheet(QStringLiteral("background-color:transparent;border:none;"));

    auto *scene = new QGraphicsScene(this);
    setScene(scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    setCacheMode(QGraphicsView::CacheNone);

    card = new LuMenuObject(width(), height(), title, iconPath, colour);
    scene->addItem(card);
}

void LuMenuItem::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit menuItemClicked(index);
}

void LuMenuItem::enterEvent(QEvent *event)
{
    QGraphicsView::enterEvent(event);
    card->setHovered(true);
}

void LuMenuItem::leaveEvent(QEvent *event)
{
    QGraphicsView::leaveEvent(event);
    card->setHovered(false);
}
