#pragma once

#include <QWidget>

class PanelHead;

// A titled side panel. Its owner swaps widgets in and out of the content list; a widget taken out
// stays a hidden child of the content area for its creator to reuse.
class LuPanel : public QWidget
{
    Q_OBJECT
public:
    explicit LuPanel(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setContent(QWidget *widget);
    void insertContentWidget(QWidget *widget, const int &index);
    void removeContentWidget(QWidget *widget);

    PanelHead *head = nullptr;
    QWidget *content = nullptr;
};
