#pragma once

#include "lupictureentry.h"

#include <QList>
#include <QWidget>

#include <functional>

class LuListWidget;
class LuTableWidget;
class LuThumbItem;
class QPushButton;
class QStackedWidget;

// The paged picture browser of the library pages: pages of a fixed grid of entries, page buttons,
// and a side list of small square thumbnails. It reports clicks, removals and renames by index and
// leaves the picture files to its owner.
//
// A library may hold thousands of pictures, and every widget costs time and memory even while it
// is hidden. So the widgets of an entry are made only when they are needed: the pages up to the
// one shown (and always the first few, which a small gallery fills completely), and the small
// thumbnails of the side-list rows that come into view. Until then items holds null for the
// entry; its index, order and signals are those of every other entry. The side-list rows of such
// entries are appended together, when a page is set or the list is next used.
//
// A child clicks fast and often twice. Whenever entries or pages move under a pointer that stays
// where it is (a removal, another page, the gallery shown again), the next click would land on
// whatever came in under it: another picture's remove button, or a picture that opens. So after
// every such move no click reaches an entry or a small thumbnail until the pointer has moved; any
// move, however small, lets clicks through again.
class LuThumbWidget : public QWidget
{
    Q_OBJECT
public:
    LuThumbWidget(const bool &editable, const QString &title, QWidget *parent = nullptr);
    ~LuThumbWidget() override;

    void setGrid(const int &rows, const int &columns);
    void addThumb(const LuPictureEntry &entry);
    void setPage(const int &page);
    void removeThumb(const int &index);
    // Shows a name under an entry again, for an owner that could not rename the picture's file.
    void setThumbName(const int &index, const QString &name);
    // The file an entry's picture is read from now, for an owner that has renamed it. A picture
    // still on its way is read again from there.
    void setThumbPath(const int &index, const QString &path);
    // Reads an entry's picture again when it is next shown, for an owner that has rewritten the
    // file (a picture saved over in the picture page).
    void reloadThumb(int index);
    // The number of pages the entries fill, made or not.
    int pageCount() const;

    bool editable = false;
    int count = 0;
    int rows = 0;
    int columns = 0;
    int horizontalSpacing = 10;
    int verticalSpacing = 10;
    int pageSize = 0;
    LuListWidget *openPage = nullptr;
    QList<LuThumbItem *> items;
    QStackedWidget *pages = nullptr;
    LuTableWidget *sideList = nullptr;
    QPushButton *leftButton = nullptr;
    QPushButton *rightButton = nullptr;
    // Asked before an entry whose remove button was clicked is taken out; an entry it refuses
    // stays where it is and no removal is reported. None: every removal goes ahead.
    std::function<bool(int index)> canRemove;

signals:
    void thumbClicked(int index);
    void thumbRemoved(int index);
    void thumbRenamed(int index, QString name);

public slots:
    void onThumbClicked();
    void onSubThumbClicked();
    void onThumbRemoved();
    void onThumbRenamed(QString name);
    void onListEmpty();
    void onLeftBtnClick();
    void onRightBtnClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Entries below this count get their widgets as they are added.
    static constexpr int eagerEntries = 40;

    QPushButton *makePageButton(const QString &picture);
    LuListWidget *page(int index) const;
    void showPage(int index);
    // Holds back clicks on the entries until the pointer moves, when the gallery is shown.
    void holdClicks();
    void finishEditing();
    void buildItem();
    void buildPagesUpTo(int page);
    void makeSmallThumb(int row, QWidget *cell);
    void fillSideList();
    // Gives the side list the rows of the entries added since it was last used.
    void appendPendingRows();

    // Every entry in order; items[i] is null while entry i has no widgets.
    QList<LuPictureEntry> entries;
    // Entries 0 .. built - 1 have their widgets.
    int built = 0;
    // Entries added without widgets whose side-list rows are still to be appended, together.
    int pendingRows = 0;
    // The side-list rows in view when it was last filled.
    int firstShownRow = 0;
    int lastShownRow = -1;

    class ClickHold;
    ClickHold *clickHold = nullptr;
};
