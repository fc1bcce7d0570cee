#pragma once

#include "lucontentwidget.h"
#include "lupictureentry.h"

#include <QList>

class LuDisplayWidget;
class LuThumbWidget;
class QStackedWidget;

// The child's own picture library: the pictures saved into the picture folder, newest first, in an
// editable gallery. A picture opens in a still-mode picture page; "BACK" returns to the gallery.
// The tab bar builds the page on every visit, so the folder is read only here.
class LuLibraryWidget : public LuContentWidget
{
    Q_OBJECT
public:
    explicit LuLibraryWidget(QWidget *parent = nullptr);

    QStackedWidget *stack = nullptr;
    LuThumbWidget *gallery = nullptr;
    LuDisplayWidget *picturePage = nullptr;
    // Entry i is gallery index i.
    QList<LuPictureEntry> entries;

public slots:
    void onRightBtnClicked() override;
    void onLibraryItemClicked(int index);
    void onLibraryItemRemoved(int index);
    void onLibraryItemRenamed(int index, QString name);

private:
    // Deletes the picture file of an entry; when it cannot, tells the child and keeps the entry.
    bool removeFile(int index);

    // The entry whose file removeFile has just deleted, for the removal that follows.
    int removedIndex = -1;
    // The entry shown in picturePage, whose picture a save there may have rewritten.
    int openIndex = -1;
};
