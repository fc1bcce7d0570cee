#pragma once

#include "lupictureentry.h"

#include <QFileInfoList>
#include <QList>
#include <QStackedWidget>

#include <functional>

class LuCoverItem;

// What the microscope and slide sections share: a page of covers to choose from, and one detail
// page at a time in the same stack.

// The files of a folder, without links, in name order; none when the folder is missing.
QFileInfoList sectionFiles(const QString &folder);

// Adds a page with one cover per (picture, title), centred side by side `spacing` apart, to
// `stack` and shows it. `wire` connects each cover; a cover's index is its place in the list.
QWidget *addCoverPage(QStackedWidget *stack, const QList<LuPictureEntry> &covers, int spacing,
                      const std::function<void(LuCoverItem *)> &wire);

// Takes the detail page out of the stack and deletes it at once, so it and its bubbles are gone
// before the next page is built.
template <class Page> void dropDetailPage(QStackedWidget *stack, Page *&page)
{
    if (!page)
        return;
    stack->removeWidget(page);
    delete page;
    page = nullptr;
}
