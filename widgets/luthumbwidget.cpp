#include "luthumbwidget.h"

#include "lulistwidget.h"
#include "lupanel.h"
#include "lupanelwidget.h"
#include "lutablewidget.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumblabel.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

LuThumbWidget::LuThumbWidget(const bool &editable, const QString &title, QWidget *parent)
    : QWidget(parent), editable(editable)
{
    leftButton = makePageButton(QStringLiteral(":/images/main/left.png"));
    rightButton = makePageButton(QStringLiteral(":/images/main/right.png"));
    connect(leftButton, &QPushButton::clicked, this, &LuThumbWidget::onLeftBtnClick);
    connect(rightButton, &QPushButton::clicked, this, &LuThumbWidget::onRightBtnClicked);

    pages = new QStackedWidget(this);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(leftButton);
    buttonRow->addWidget(rightButton);
    buttonRow->setSpacing(WRT(15));
    buttonRow->setContentsMargins(0, 0, 0, 0);

    auto *pageColumn = new QVBoxLayout;
    pageColumn->addLayout(buttonRow);
    pageColumn->addWidget(pages);
    pageColumn->setSpacing(WRT(15));
    pageColumn->setContentsMargins(0, 0, 0, WRT(180));

    auto *sideColumn = new LuPanelWidget(this);
    sideColumn->setFixedWidth(WRT(225));
    auto *panel = new LuPanel(title, sideColumn);
    sideColumn->addPanel(panel, 0, Qt::Alignment());
    sideList = new LuTableWidget(1, panel->content);
    panel->setContent(sideList);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(sideColumn);
    layout->addLayout(pageColumn);
    layout->setSpacing(WRT(30));
    layout->setContentsMargins(WRT(30), WRT(30), WRT(30), WRT(30));
}

LuThumbWidget::~LuThumbWidget()
{
    // A window being torn down hides itself after this destructor, and an open name editor then
    // finishes its edit; that report must not reach a half-destroyed gallery.
    for (LuThumbItem *item : qAsConst(items))
        item->disconnect(this);
}

QPushButton *LuThumbWidget::makePageButton(const QString &picture)
{
    auto *button = new QPushButton(this);
    button->setFlat(true);
    button->setFixedSize(WRT(48), WRT(48));
    auto *arrow = new QLabel(button);
    arrow->setStyleSheet(QStringLiteral("border-image:url(%1)").arg(picture));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(WRT(8), WRT(8), WRT(8), WRT(8));
    layout->addWidget(arrow);
    button->setStyleSheet(QStringLiteral("QPushButton{background-color:%1;border-radius:%3px;}"
                                         "QPushButton:disabled{background-color:%2;}")
                              .arg(QStringLiteral("rgb(3, 161, 169)"),
                                   QStringLiteral("rgb(194, 194, 194)"),
                                   QString::number(button->width() / 2)));
    return button;
}

LuListWidget *LuThumbWidget::page(int index) const
{
    return qobject_cast<LuListWidget *>(pages->widget(index));
}

void LuThumbWidget::setGrid(const int &rows, const int &columns)
{
    this->rows = rows;
    this->columns = columns;
    pageSize = rows * columns;
}

void LuThumbWidget::addThumb(const LuPictureEntry &entry)
{
    if (pageSize < 1)
        return;
    ++count;
    auto *item = new LuThumbItem(true, this);
    item->image->setSource(entry.first, true, false);
    item->label->label->setText(entry.second);
    if (editable) {
        item->image->removable = true;
        item->label->editable = true;
    }
    connect(item, &LuThumbItem::itemImageClicked, this, &LuThumbWidget::onThumbClicked);
    connect(item, &LuThumbItem::itemImageRemoved, this, &LuThumbWidget::onThumbRemoved);
    connect(item, &LuThumbItem::itemTextChanged, this, &LuThumbWidget::onThumbRenamed);
    items.append(item);

    if (!openPage) {
        // After a removal the last page may still have room; entry i must stay on page
        // i / pageSize for removals and clicks to find it.
        const int pageIndex = (items.size() - 1) / pageSize;
        if (pageIndex < pages->count()) {
            openPage = page(pageIndex);
        } else {
            openPage = new LuListWidget(rows, columns);
            openPage->horizontalSpacing = horizontalSpacing;
            openPage->verticalSpacing = verticalSpacing;
            connect(openPage, &LuListWidget::listEmpty, this, &LuThumbWidget::onListEmpty);
            pages->addWidget(openPage);
        }
    }
    openPage->appendWidget(item);
    if (items.size() % pageSize == 0)
        openPage = nullptr;

    auto *small = new LuThumbImage(this);
    small->setFixedSize(WRT(120), WRT(120));
    small->image = item->image->image;
    small->fitWhole = false;
    small->frameColor = Qt::white;
    connect(small, &LuThumbImage::imageClicked, this, &LuThumbWidget::onSubThumbClicked);
    sideList->appendWidget(small);
}

void LuThumbWidget::showPage(int index)
{
    pages->setCurrentIndex(index);
    leftButton->setEnabled(index > 0);
    rightButton->setEnabled(index < pages->count() - 1);
}

void LuThumbWidget::setPage(const int &page)
{
    if (page >= 0 && page < pages->count())
        showPage(page);
}

void LuThumbWidget::onLeftBtnClick()
{
    setPage(pages->currentIndex() - 1);
}

void LuThumbWidget::onRightBtnClicked()
{
    setPage(pages->currentIndex() + 1);
}

void LuThumbWidget::onThumbClicked()
{
    const int index = items.indexOf(qobject_cast<LuThumbItem *>(sender()));
    if (index >= 0)
        emit thumbClicked(index);
}

void LuThumbWidget::onSubThumbClicked()
{
    auto *small = qobject_cast<LuThumbImage *>(sender());
    if (!small || !small->parentWidget())
        return;
    const int row = sideList->indexAt(small->parentWidget()->geometry().center()).row();
    if (row >= 0)
        emit thumbClicked(row);
}

void LuThumbWidget::onThumbRenamed(QString name)
{
    const int index = items.indexOf(qobject_cast<LuThumbItem *>(sender()));
    if (index >= 0)
        emit thumbRenamed(index, name);
}

void LuThumbWidget::setThumbName(const int &index, const QString &name)
{
    if (index < 0 || index >= items.size())
        return;
    LuThumbLabel *label = items.at(index)->label;
    label->label->setText(name);
    // The owner may answer from inside the edit's own signal; the editor then still holds the
    // refused text and would report it a second time when it loses the focus as it hides.
    label->lineEdit->setText(name);
}

void LuThumbWidget::onThumbRemoved()
{
    auto *item = qobject_cast<LuThumbItem *>(sender());
    const int index = items.indexOf(item);
    if (!item || index < 0)
        return;
    removeThumb(index);
    sideList->removeRow(index);
    emit thumbRemoved(index);
}

void LuThumbWidget::removeThumb(const int &index)
{
    if (index < 0 || index >= count)
        return;
    --count;
    items.removeAt(index);
    openPage = nullptr;

    const int first = index / pageSize;
    const int cell = index % pageSize;
    for (int k = first; k < pages->count(); ++k) {
        if (k == first)
            delete page(k)->takeWidgetAt(cell / columns, cell % columns);
        if (k < pages->count() - 1) {
            QWidget *moved = page(k + 1)->takeWidgetAt(0, 0);
            page(k)->setWidgetAt(moved, rows - 1, columns - 1);
        }
    }
}

void LuThumbWidget::onListEmpty()
{
    auto *emptied = qobject_cast<QWidget *>(sender());
    if (!emptied)
        return;
    int shown = pages->currentIndex();
    const int index = pages->indexOf(emptied);
    if (index < 0)
        return;
    if (index != 0) {
        pages->removeWidget(emptied);
        emptied->deleteLater();
    }
    if (shown == index)
        --shown;
    if (shown >= 0 && shown < pages->count())
        showPage(shown);
}
