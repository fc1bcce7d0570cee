#pragma once

#include <QColor>
#include <QWidget>

class QSvgRenderer;

// One step picture of a slide guide: an SVG drawing in a rounded frame of the step's colour, with
// the step's number in a coloured badge at the top right.
class LuSlideItem : public QWidget
{
    Q_OBJECT
public:
    explicit LuSlideItem(QWidget *parent = nullptr);

    // Set by the guide right after construction.
    QSvgRenderer *renderer = nullptr;
    int number = 0;
    QColor color;

protected:
    void paintEvent(QPaintEvent *event) override;
};
