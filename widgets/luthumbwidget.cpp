#include "luthumbwidget.h"

#include "lulistwidget.h"
#include "lupanel.h"
#include "lupanelwidget.h"
#include "lutablewidget.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumblabel.h"
#include "uiscale.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

// Watches every mouse event of the program while it holds: the pointer may move anywhere, over
// any widget or none that tracks it, and the toolkit passes even such moves to the application's
// filters. Only the pointer's own position tells a move: when widgets come and go under a still
// pointer the toolkit sends enter, leave and move events of its own, all at the place where the
// pointer stands.
class LuThumbWidget::ClickHold : public QObject
{
public:
    explicit ClickHold(LuThumbWidget *gallery) : QObject(gallery), gallery(gallery) {}
    ~ClickHold() override { release(); }

    void hold()
    {
        heldAt = QCursor::pos();
        if (!holding) {
            holding = true;
            QCoreApplication::instance()->installEventFilter(this);
        }
    }

    void release()
    {
        if (holding) {
            holding = false;
            QCoreApplication::instance()->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->globalPos() != heldAt) {
                release();
            } else if (event->type() != QEvent::MouseMove && onEntry(watched)) {
                // Taken here, so that it reaches neither the entry nor the page beneath.
                event->accept();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // An entry of the pages, with its picture, remove button and name, or a small thumbnail.
    bool onEntry(QObject *watched) const
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !gallery->isAncestorOf(widget))
            return false;
        for (; widget && widget != gallery; widget = widget->parentWidget()) {
            if (qobject_cast<LuThumbItem *>(widget) || qobject_cast<LuThumbImage *>(widget))
                return true;
        }
        return false;
    }

    LuThumbWidget *gallery;
    bool holding = false;
    QPoint heldAt;
};

LuThumbWidget::LuThumbWidget(const bool &editable, const QString &title, QWidget *parent)
    : QWidget(parent), editable(editable)
{
    clickHold = new ClickHold(this);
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
    // Rows coming into view get their small thumbnails.
    connect(sideList->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &LuThumbWidget::fillSideList);
    connect(sideList->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &LuThumbWidget::fillSideList);
    sideList->viewport()->installEventFilter(this);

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
    for (LuThumbItem *item : qAsConst(items)) {
        if (item)
            item->disconnect(this);
    }
    // Nor may the side list, whose rows go after the entries they would be filled from.
    sideList->verticalScrollBar()->disconnect(this);
    sideList->viewport()->removeEventFilter(this);
    delete clickHold;
}

QPushButton *LuThumbWidget::makePageButton(const QString &picture)
{
    auto *button = new QPushButton(this);
    button->setFlat(true);
    // A gallery takes no keyboard focus: the focus would only draw a box somewhere in it.
    button->setFocusPolicy(Qt::NoFocus);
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

int LuThumbWidget::pageCount() const
{
    return pageSize < 1 ? pages->count() : qMax(pages->count(), (count + pageSize - 1) / pageSize);
}

void LuThumbWidget::addThumb(const LuPictureEntry &entry)
{
    if (pageSize < 1)
        return;
    const int index = count++;
    entries.append(entry);
    items.append(nullptr);
    // A small gallery is made whole, as is every entry whose page has been made already.
    const bool now = built == index && (index < eagerEntries || index / pageSize < pages->count());
    if (now) {
        appendPendingRows();
        buildItem();
        makeSmallThumb(index, sideList->appendCell(WRT(120)));
    } else {
        ++pendingRows;
    }
}

void LuThumbWidget::appendPendingRows()
{
    // Taken first: the new rows move the list's scroll range, which fills the list from here.
    const int rows = pendingRows;
    pendingRows = 0;
    if (rows > 0)
        sideList->appendCells(rows, WRT(120));
}

// Makes the widgets of the first entry that has none, in the next cell of its page.
void LuThumbWidget::buildItem()
{
    const int index = built;
    if (index >= count)
        return;
    const int pageIndex = index / pageSize;
    LuListWidget *target = page(pageIndex);
    if (!target) {
        // Built inside the stack, as every widget below: moving a built widget to another
        // parent applies the style sheets above it once more to all it holds.
        target = new LuListWidget(rows, columns, pages);
        target->horizontalSpacing = horizontalSpacing;
        target->verticalSpacing = verticalSpacing;
        connect(target, &LuListWidget::listEmpty, this, &LuThumbWidget::onListEmpty);
        pages->addWidget(target);
    }

    const LuPictureEntry &entry = entries.at(index);
    auto *item = new LuThumbItem(true, target->nextCell());
    // The picture is read when the entry or its small thumbnail is first painted.
    auto *small = qobject_cast<LuThumbImage *>(sideList->widgetAt(index));
    if (small)
        item->image->shareSource(small);
    else
        item->image->setSource(entry.first, true, false);
    item->label->label->setText(entry.second);
    if (editable) {
        item->image->removable = true;
        item->label->editable = true;
    }
    connect(item, &LuThumbItem::itemImageClicked, this, &LuThumbWidget::onThumbClicked);
    connect(item, &LuThumbItem::itemImageRemoved, this, &LuThumbWidget::onThumbRemoved);
    connect(item, &LuThumbItem::itemTextChanged, this, &LuThumbWidget::onThumbRenamed);
    items[index] = item;
    ++built;

    target->appendWidget(item);
    openPage = built % pageSize == 0 ? nullptr : target;
}

void LuThumbWidget::buildPagesUpTo(int page)
{
    const int needed = qMin(count, (page + 1) * pageSize);
    while (built < needed)
        buildItem();
}

void LuThumbWidget::makeSmallThumb(int row, QWidget *cell)
{
    if (!cell)
        return;
    auto *small = new LuThumbImage(cell);
    small->setFixedSize(WRT(120), WRT(120));
    if (LuThumbItem *item = items.value(row))
        small->shareSource(item->image);
    else
        small->setSource(entries.at(row).first, true, false);
    small->fitWhole = false;
    small->frameColor = Qt::white;
    connect(small, &LuThumbImage::imageClicked, this, &LuThumbWidget::onSubThumbClicked);
    static_cast<QBoxLayout *>(cell->layout())->addWidget(small, 0, Qt::AlignCenter);
}

void LuThumbWidget::reloadThumb(int index)
{
    if (index < 0 || index >= entries.size())
        return;
    appendPendingRows();
    auto *small = qobject_cast<LuThumbImage *>(sideList->widgetAt(index));
    LuThumbImage *cell = items.at(index) ? items.at(index)->image : small;
    if (!cell)
        return;
    cell->setSource(entries.at(index).first, true, false);
    if (small && small != cell)
        small->shareSource(cell);
    cell->update();
    if (small)
        small->update();
}

void LuThumbWidget::fillSideList()
{
    appendPendingRows();
    if (!sideList->isVisible() || sideList->rowCount() == 0)
        return;
    const int first = qMax(0, sideList->rowAt(0));
    int last = sideList->rowAt(sideList->viewport()->height() - 1);
    if (last < 0)
        last = sideList->rowCount() - 1;
    // Rows scrolled out of view do not wait for their pictures any more.
    for (int row = firstShownRow; row <= lastShownRow; ++row) {
        if (row < first || row > last) {
            if (auto *small = qobject_cast<LuThumbImage *>(sideList->widgetAt(row)))
                small->dropRead();
        }
    }
    firstShownRow = first;
    lastShownRow = last;
    for (int row = first; row <= last && row < entries.size(); ++row) {
        if (!sideList->cellWidget(row, 0))
            makeSmallThumb(row, sideList->makeCell(row, 0));
    }
}

bool LuThumbWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sideList->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fillSideList();
    return QWidget::eventFilter(watched, event);
}

void LuThumbWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The gallery comes back in place of a page the child has just clicked away (the picture
    // page's "BACK"): the second click of a double-click must not land on what appeared under the
    // pointer.
    holdClicks();
}

void LuThumbWidget::holdClicks()
{
    // A gallery not shown has nothing under the pointer.
    if (isVisible())
        clickHold->hold();
}

void LuThumbWidget::showPage(int index)
{
    const bool moved = index != pages->currentIndex();
    pages->setCurrentIndex(index);
    // Entries that appear in place of others may come up under a pointer that was clicking.
    if (moved)
        holdClicks();
    leftButton->setEnabled(index > 0);
    rightButton->setEnabled(index < pageCount() - 1);
}

void LuThumbWidget::setPage(const int &page)
{
    if (page < 0 || page >= pageCount())
        return;
    appendPendingRows();
    buildPagesUpTo(page);
    if (page < pages->count())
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
    auto *item = qobject_cast<LuThumbItem *>(sender());
    const int index = item ? items.indexOf(item) : -1;
    if (index < 0)
        return;
    finishEditing();
    emit thumbClicked(index);
}

void LuThumbWidget::onSubThumbClicked()
{
    auto *small = qobject_cast<LuThumbImage *>(sender());
    QWidget *cell = small ? small->parentWidget() : nullptr;
    if (!cell)
        return;
    int row = sideList->indexAt(cell->geometry().center()).row();
    // A cell not laid out yet (a list never shown) has no place to go by: look it up instead.
    if (row < 0 || sideList->cellWidget(row, 0) != cell) {
        row = -1;
        for (int r = 0; r < sideList->rowCount() && row < 0; ++r) {
            if (sideList->cellWidget(r, 0) == cell)
                row = r;
        }
    }
    if (row < 0)
        return;
    finishEditing();
    emit thumbClicked(row);
}

void LuThumbWidget::onThumbRenamed(QString name)
{
    auto *item = qobject_cast<LuThumbItem *>(sender());
    const int index = item ? items.indexOf(item) : -1;
    if (index < 0)
        return;
    entries[index].second = name;
    emit thumbRenamed(index, name);
}

void LuThumbWidget::setThumbName(const int &index, const QString &name)
{
    if (index < 0 || index >= items.size())
        return;
    entries[index].second = name;
    LuThumbItem *item = items.at(index);
    if (!item)
        return;
    LuThumbLabel *label = item->label;
    label->label->setText(name);
    // The owner may answer from inside the edit's own signal; the editor then still holds the
    // refused text and would report it a second time when it loses the focus as it hides.
    label->lineEdit->setText(name);
}

void LuThumbWidget::setThumbPath(const int &index, const QString &path)
{
    if (index < 0 || index >= entries.size())
        return;
    entries[index].first = path;
    appendPendingRows();
    // The entry and its small thumbnail share one source.
    LuThumbImage *cell = items.at(index) ? items.at(index)->image
                                         : qobject_cast<LuThumbImage *>(sideList->widgetAt(index));
    if (cell)
        cell->renameSource(path);
}

// An open name editor ends its edit when it loses the focus, and a click on a picture or its
// remove button does not take the focus: the editor would end only once the owner has acted on
// the click, when the entries have moved (the new name would go to another entry's picture) or
// the picture is open under its old file. The name as typed is reported first, as a Return would.
void LuThumbWidget::finishEditing()
{
    for (LuThumbItem *item : qAsConst(items)) {
        if (item && !item->label->lineEdit->isReadOnly())
            item->label->onEditFinished();
    }
}

void LuThumbWidget::onThumbRemoved()
{
    auto *item = qobject_cast<LuThumbItem *>(sender());
    const int index = items.indexOf(item);
    if (!item || index < 0)
        return;
    finishEditing();
    if (canRemove && !canRemove(index))
        return;
    removeThumb(index);
    sideList->removeRow(index);
    fillSideList();
    emit thumbRemoved(index);
}

void LuThumbWidget::removeThumb(const int &index)
{
    if (index < 0 || index >= count)
        return;
    appendPendingRows();
    --count;
    entries.removeAt(index);
    items.removeAt(index);
    openPage = nullptr;
    if (index >= built)
        return;
    --built;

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
    // The last page made has a free cell now: the next entry without widgets moves in.
    if (built < count && built % pageSize != 0)
        buildItem();
    openPage = nullptr;

    // Every later entry has moved one cell back, the next one into the place under the pointer,
    // or an emptied page has made way for the one before.
    holdClicks();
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
