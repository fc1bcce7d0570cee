#pragma once

class QGraphicsItem;
class QGraphicsView;

// Makes `view` a borderless, transparent stage for one animated card (menu entries and section
// covers): the card draws itself larger or smaller, so the view never scrolls and repaints only
// the card's area.
void prepareCardView(QGraphicsView *view, QGraphicsItem *card);
