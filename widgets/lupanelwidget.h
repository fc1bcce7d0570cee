#pragma once

#include <QWidget>

class LuPanel;
class QVBoxLayout;

// The side column: panels stacked on an orange rounded box, inset so the ribbons reach past it.
class LuPanelWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuPanelWidget(QWidget *parent = nullptr);

    void addPanel(LuPanel *panel, int stretch, Qt::Alignment alignment);

    QVBoxLayout *columnLayout = nullptr;
    int margin = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
};
