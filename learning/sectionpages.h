#pragma once

#include "lupictureentry.h"

#include <QFileInfoList>
#include <QList>
#include <QStackedWidget>
#include <QString>

#include <functional>

class LuContentWidget;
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

// The frame's arrows on detail page `index` of `count`: each shows the title of the page it leads
// to, or the back text where it leads back to the covers. On the covers (index -1) both are hidden.
void setSectionArrows(LuContentWidget *frame, int index, int count,
                      const std::function<QString(int)> &title);

// The steps below are the same in both sections, which name the members they act on alike:
// `stack`, `coverPage`, `currentPage` (the one detail page, null on the covers) and
// `currentIndex` (-1 on the covers).

template <class Section> void showSectionCovers(Section *section)
{
    section->currentIndex = -1;
    setSectionArrows(section, -1, 0, {});
    dropDetailPage(section->stack, section->currentPage);
    section->stack->setCurrentWidget(section->coverPage);
}

// Makes way for detail page `index` of `count`, with the arrows pointing at its neighbours; false,
// with nothing changed, when there is no such page.
template <class Section>
bool prepareDetailPage(Section *section, int index, int count,
                       const std::function<QString(int)> &title)
{
    if (index < 0 || index >= count)
        return false;
    // Only one detail page exists at a time, however this was reached.
    dropDetailPage(section->stack, section->currentPage);
    setSectionArrows(section, index, count, title);
    return true;
}

// An arrow's click: the page `step` places on from the one shown, or the covers beyond either end.
template <class Section> void stepSection(Section *section, int step, int count)
{
    dropDetailPage(section->stack, section->currentPage);
    section->currentIndex += step;
    if (section->currentIndex < 0 || section->currentIndex >= count)
        section->showCoverPage();
    else
        section->showItem(section->currentIndex);
}
