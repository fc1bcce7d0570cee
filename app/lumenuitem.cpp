/*
 * Shows one menu card in a fixed-size graphics view; a press emits the entry's index, and the
 * pointer entering or leaving animates the card's scale.
 */
#include "lumenuitem.h"

#include "cardview.h"
#include "lumenuobject.h"
#include "uiscale.h"

#include <QGraphicsScene>
#include <QMouseEvent>

LuMenuItem::LuMenuItem(const int &index, const QString &title, const QString &iconPath,
                       const QColor &colour, QWidget *parent)
    : QGraphicsView(parent), index(index)
{
    setFixedSize(WRT(360), WRT(360));
    // The card is built at the view's own size.
    card = new LuMenuObject(width(), height(), title, iconPath, colour);
    prepareCardView(this, card);
}

void LuMenuItem::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from reaching the parent.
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
