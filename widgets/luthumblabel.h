#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// The name under a gallery picture; a double-click turns it into an editor when it may be edited.
class LuThumbLabel : public QWidget
{
    Q_OBJECT
public:
    explicit LuThumbLabel(QWidget *parent = nullptr);

    void setEditing(const bool &on);

    QLabel *label = nullptr;
    QLineEdit *lineEdit = nullptr;
    bool editable = false;

signals:
    void textChanged(QString text);

public slots:
    void onEditFinished();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
