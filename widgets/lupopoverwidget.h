#pragma once

#include "uiscale.h"

#include <QColor>
#include <QSize>
#include <QWidget>

class QGraphicsOpacityEffect;

// A speech bubble: a rounded body holding one content widget, with an arrow on one of twelve
// places round its edge, optionally reached through a dashed stem, that points at a spot. Either a
// child of the view it annotates or a frameless popup window; it never takes mouse input and it
// deletes itself when closed.
//
// Arrow positions: 1-3 on the left side (near the top, centre, near the bottom), 4-6 on the top
// (near the left, centre, near the right), 7-9 on the right side (near the top, centre, near the
// bottom), 10-12 on the bottom (near the left, centre, near the right); any other value draws a
// plain rounded box.
//
// Users set the public members, then call setContentSize, pointTo and setWidget, which read them.
class LuPopoverWidget : public QWidget
{
    Q_OBJECT
    // Only the fade animation uses it. Before the first fade there is no effect: reading gives
    // 1 (the bubble is drawn opaque) and writing is ignored.
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
public:
    explicit LuPopoverWidget(bool popup, QWidget *parent = nullptr);

    int arrowPosition = 2;
    int arrowHalfWidth = WRT(15);
    // The tip lies this length less 1 beyond the body's edge.
    int arrowHeadLength = WRT(15);
    // From the body's edge to the widget's edge on the arrow's side; where it differs from the
    // head length, a dashed stem ending in a dot reaches the widget's edge.
    int arrowLength = WRT(15);
    // From the start or end of the side for the near-corner positions; 0 is a quarter of the side.
    int arrowOffset = 0;
    QColor borderColor;
    QColor fillColor = Qt::white;

    // Fixes the widget's size and the content margins for the current arrow members.
    void setContentSize(const QSize &size);
    // Moves the bubble so that its arrow points at the point, given in the parent's coordinates.
    void pointTo(QPoint point);
    // The widget becomes the only content; the previous content is deleted.
    void setWidget(QWidget *widget);
    void fade(bool show);

    double opacity() const;
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool popup;
    QSize contentSize{WRT(200), WRT(200)};
    int fadeDuration = 400;
    QGraphicsOpacityEffect *opacityEffect = nullptr;
};
