/*
 * Gives the view a scene of its own, parented to the view so it is deleted with it, and hands the
 * card item to that scene.
 */
#include "cardview.h"

#include <QGraphicsScene>
#include <QGraphicsView>

void prepareCardView(QGraphicsView *view, QGraphicsItem *card)
{
    view->setStyleSheet(QStringLiteral("background-color:transparent;border:none;"));
    auto *scene = new QGraphicsScene(view);
    view->setScene(scene);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    view->setCacheMode(QGraphicsView::CacheNone);
    scene->addItem(card);
}
