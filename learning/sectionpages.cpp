/*
 * Implements the helpers the cover-and-detail sections share: listing a folder's files, building
 * and showing a row of covers in the stack, and setting the frame's arrow labels from a title
 * callback.
 */
#include "sectionpages.h"

#include "lucontentwidget.h"
#include "lucoveritem.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QFileInfoList sectionFiles(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return {};
    dir.setFilter(QDir::Files | QDir::NoSymLinks);
    dir.setSorting(QDir::Name);
    return dir.entryInfoList();
}

QWidget *addCoverPage(QStackedWidget *stack, const QList<LuPictureEntry> &covers, int spacing,
                      const std::function<void(LuCoverItem *)> &wire)
{
    auto *page = new QWidget(stack);
    auto *row = new QHBoxLayout(page);
    row->addStretch(1);
    for (int i = 0; i < covers.size(); ++i) {
        auto *cover = new LuCoverItem(QSize(WRT(360), WRT(540)), covers.at(i).second,
                                      covers.at(i).first, page);
        // The index is set before wire runs, so whatever wire connects can tell which cover was
        // clicked.
        cover->index = i;
        row->addWidget(cover);
        wire(cover);
    }
    row->addStretch(1);
    row->setSpacing(spacing);
    stack->addWidget(page);
    // A new cover page becomes the visible page immediately.
    stack->setCurrentWidget(page);
    return page;
}

void setSectionArrows(LuContentWidget *frame, int index, int count,
                      const std::function<QString(int)> &title)
{
    // On the covers, count and title are not read, which is why showSectionCovers passes 0 and an
    // empty function.
    if (index < 0) {
        frame->leftButton->hide();
        frame->rightButton->hide();
        return;
    }
    const QString &back = LuStringTable::instance().text("id_back");
    // With count 3: at index 0 the left arrow says back and the right one shows title(1); at index
    // 2 the left arrow shows title(1) and the right one says back. With count 1 both arrows say
    // back.
    frame->leftLabel->setText(index == 0 ? back : title(index - 1));
    frame->rightLabel->setText(index == count - 1 ? back : title(index + 1));
    frame->leftButton->show();
    frame->rightButton->show();
}
