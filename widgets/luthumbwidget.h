#pragma once

#include "lupictureentry.h"

#include <QList>
#include <QWidget>

class LuListWidget;
class LuTableWidget;
class LuThumbItem;
class QPushButton;
class QStackedWidget;

// The paged picture browser of the library pages: pages of a fixed grid of entries, page buttons,
// and a side list of small square thumbnails. It reports clicks, removals and renames by index and
// leaves the picture files to its owner.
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

private:
    QPushButton *makePageButton(const QString &picture);
    LuListWidget *page(int index) const;
    void showPage(int index);
};
