#pragma once

#include <QColor>
#include <QLabel>
#include <QPainterPath>
#include <QPen>

// A slanted, coloured tab of the tab bar. A press with any mouse button chooses it.
class LuTabItem : public QLabel
{
    Q_OBJECT
public:
    LuTabItem(const int &index, const QString &title, QColor colour, QWidget *parent = nullptr);

signals:
    void clicked(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int index;
    QColor colour;
    QString text;
    QPen pen;
    QPainterPath shape;
};
