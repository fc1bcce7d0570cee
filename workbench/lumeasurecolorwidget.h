#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class LuThumbImage;

// The colour section of the shape property editor: ten swatches, at most one selected.
class LuMeasureColorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuMeasureColorWidget(QWidget *parent);

    // Selects the swatch of the colour's red, green and blue, or none when no swatch has them.
    // Sends nothing.
    void showColor(const QColor &color);

    QList<LuThumbImage *> swatches;
    LuThumbImage *currentSwatch = nullptr;

signals:
    void colorChanged(QColor color);

private slots:
    void onColorSelected();
};
