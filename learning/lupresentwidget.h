#pragma once

#include <QWidget>

class LuSImageWidget;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The common layout of the microscope section's detail pages: a title, one large framed picture
// with a part overlay, and a hint line with an information icon, in a centred column. A subclass
// inserts its information panel into rowLayout at index 1, left of the column.
class LuPresentWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuPresentWidget(QWidget *parent = nullptr);

    QLabel *titleLabel = nullptr;
    LuSImageWidget *picture = nullptr;
    QLabel *hintLabel = nullptr;
    QVBoxLayout *columnLayout = nullptr;
    QHBoxLayout *rowLayout = nullptr;

    virtual void setPicture(const QString &path);
};
