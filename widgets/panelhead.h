#pragma once

#include <QWidget>

class QLabel;

// The red title ribbon of a side panel; two dark triangles under its ends make it look folded
// round the panel column's box.
class PanelHead : public QWidget
{
    Q_OBJECT
public:
    explicit PanelHead(QWidget *parent = nullptr);

    QLabel *titleLabel = nullptr;
    int cornerSize = 0;

protected:
    void paintEvent(QPaintEvent *event) override;
};
