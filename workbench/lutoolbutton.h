#pragma once

#include <QPushButton>
#include <QTimer>

class LuMeasureBar;

// One button of the annotation bar: an icon over a caption.
class LuToolButton : public QPushButton
{
    Q_OBJECT
public:
    LuToolButton(int index, const QString &iconPath, const QString &caption, LuMeasureBar *parent);

    int index;

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // Lets go of the press a shortcut showed after its click.
    QTimer m_shortcutPress;
};
