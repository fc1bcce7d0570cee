#pragma once

#include <QWidget>

class QLabel;

// The description panel beside a microscope picture: the part's name in capitals on an orange
// banner above a paragraph about it, inside a dashed rounded frame.
class ScopeInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ScopeInfoWidget(QWidget *parent = nullptr);

    QLabel *titleLabel = nullptr;
    QLabel *textLabel = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
};
