#include "sectionpages.h"

#include "lucoveritem.h"
#include "uiscale.h"

#include <QDir>
#include <QHBoxLayout>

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
        cover->index = i;
        row->addWidget(cover);
        wire(cover);
    }
    row->addStretch(1);
    row->setSpacing(spacing);
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    return page;
}
