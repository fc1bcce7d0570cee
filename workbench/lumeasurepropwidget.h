#pragma once

#include <QColor>
#include <QWidget>

class LuMeasureColorWidget;
class LuMeasureFontWidget;
class LuMeasureLineStyleWidget;
class LuMeasureLineWidthWidget;
class LuPageWatch;

// The shape property editor of the picture page's side panel. It keeps the last value of every
// property, chosen or set, so that the next shape from a palette takes it too. The page shows and
// hides the sections itself.
class LuMeasurePropWidget : public QWidget
{
    Q_OBJECT
public:
    // Once a widget it sits in starts being destroyed, the editor reports nothing more.
    explicit LuMeasurePropWidget(QWidget *parent);
    ~LuMeasurePropWidget() override;

    // The setters show a shape's values without reporting them back, except that the font family
    // chooser reports its own change of item.
    void setColor(const QColor &value);
    void setLineStyle(const int &value);
    void setLineWidth(const int &value);
    void setFontFamily(const int &value);
    void setFontSize(const int &value);

    QColor color;
    int lineStyle = 0;
    int lineWidth = 0;
    int fontFamily = 0;
    int fontSize = 0;
    LuMeasureColorWidget *colorWidget = nullptr;
    LuMeasureLineStyleWidget *lineStyleWidget = nullptr;
    LuMeasureLineWidthWidget *lineWidthWidget = nullptr;
    LuMeasureFontWidget *fontWidget = nullptr;

signals:
    void colorChanged(QColor color);
    void lineStyleChanged(int style);
    void lineWidthChanged(int width);
    void fontFamilyChanged(int family);
    void fontSizeChanged(int size);

private slots:
    void onColorChanged(QColor color);
    void onLineStyleChanged(int style);
    void onLineWidthChanged(int width);
    void onFontFamilyChanged(int family);
    void onFontSizeChanged(int size);

private:
    LuPageWatch *pageWatch = nullptr;
};
