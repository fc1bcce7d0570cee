/*
 * Builds a panel from a fixed-height head and a content area beneath it, indented on both sides by
 * the head's corner size. The content's vertical layout is made by the first setContent.
 * insertContentWidget and removeContentWidget do nothing before then.
 */
#include "lupanel.h"

#include "panelhead.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

LuPanel::LuPanel(const QString &title, QWidget *parent) : QWidget(parent)
{
    head = new PanelHead(this);
    head->setFixedHeight(WRT(45));
    content = new QWidget(this);

    const int c = head->cornerSize;
    auto *contentRow = new QHBoxLayout;
    contentRow->addWidget(content);
    contentRow->setContentsMargins(c, 0, c, 0);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(head);
    layout->addLayout(contentRow);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    setTitle(title);
}

void LuPanel::setTitle(const QString &title)
{
    head->titleLabel->setText(title);
    // An empty title hides the head.
    head->setVisible(!title.isEmpty());
}

void LuPanel::setContent(QWidget *widget)
{
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());
    if (!layout) {
        // A layout of another kind is left alone and the widget is not shown.
        if (content->layout())
            return;
        layout = new QVBoxLayout(content);
        layout->setSpacing(WRT(15));
        layout->setContentsMargins(WRT(15), 0, WRT(15), 0);
    }
    // Old widgets are hidden, not deleted: they stay children of the content area.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->hide();
        delete item;
    }
    widget->show();
    layout->addWidget(widget);
}

void LuPanel::insertContentWidget(QWidget *widget, const int &index)
{
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());
    if (!widget || !layout)
        return;
    widget->show();
    // A negative index adds the widget at the end.
    layout->insertWidget(index, widget);
}

void LuPanel::removeContentWidget(QWidget *widget)
{
    auto *layout = qobject_cast<QVBoxLayout *>(content->layout());
    if (!widget || !layout)
        return;
    widget->hide();
    layout->removeWidget(widget);
}
