#pragma once

#include <QWidget>

class QButtonGroup;
class QPushButton;

// The line-type section of the shape property editor: solid, dashed and dotted, one checked.
class LuMeasureLineStyleWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuMeasureLineStyleWidget(QWidget *parent);

    QPushButton *createStyleButton(const QString &iconPath, const QString &text);
    // Checks the button of a known style; any other value leaves the buttons as they are.
    void showStyle(const int &style);

    QButtonGroup *buttonGroup = nullptr;

signals:
    void styleChanged(int style);

private slots:
    void onButtonGroupClicked(int index);
};
