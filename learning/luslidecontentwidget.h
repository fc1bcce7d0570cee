#pragma once

#include "lupictureentry.h"

#include <QList>
#include <QWidget>

class LuSlideItem;
class QHBoxLayout;
class QLabel;
class QPainter;
class QPointF;

// One slide-preparation guide: a title, a zigzag row of numbered step pictures joined by dotted
// arrows, each with a speech bubble holding its instruction, and a tip box at the bottom.
class LuSlideContentWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuSlideContentWidget(QWidget *parent = nullptr);

    QLabel *titleLabel = nullptr;
    QLabel *tipLabel = nullptr;
    QHBoxLayout *stepsLayout = nullptr;
    // In step order; the pictures are children of the guide.
    QList<LuSlideItem *> items;

    // Pairs of (SVG path, step text). Called once, right after construction. A guide is drawn for
    // four steps; anything past the fourth is left out.
    void setSteps(const QList<LuPictureEntry> &steps);
    void drawArrowHead(QPainter *painter, const QPointF &tip, const bool &up);

    static constexpr int maxSteps = 4;
    // The colour of step 1 to 4.
    static QColor stepColor(int number);

protected:
    void paintEvent(QPaintEvent *event) override;
};
