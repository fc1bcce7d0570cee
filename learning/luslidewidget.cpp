/*
 * Builds the slide section from a fixed table of three guides. Each guide names a cover picture,
 * string keys for its titles, tip and steps, and a folder of step pictures. The constructor turns
 * the table into cover entries, and the cover page places the stack above a warning strip. A cover
 * click identifies its sender, checks the index against the guide count, records it and calls
 * showItem. showItem builds a guide page, fills in its texts and steps, and shows it in the stack.
 */
#include "luslidewidget.h"

#include "lucoveritem.h"
#include "luslidecontentwidget.h"
#include "lustringtable.h"
#include "sectionpages.h"
#include "uiscale.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

struct Guide
{
    const char *cover;
    const char *titleKey;
    const char *pageTitleKey;
    const char *tipKey;
    const char *stepFolder;
    // Sized by maxSteps, so each guide has one text key for every step a page can show.
    const char *stepKeys[LuSlideContentWidget::maxSteps];
};

const Guide guideTable[] = {
    {":/images/slide/DRY SLIDE.png",
     "id_ds",
     "id_ds_how",
     "id_ds_tip",
     ":/images/slide/dry",
     {"id_ds_step1", "id_ds_step2", "id_ds_step3", "id_ds_step4"}},
    {":/images/slide/WET SLIDE.png",
     "id_ws",
     "id_ws_how",
     "id_ws_tip",
     ":/images/slide/wet",
     {"id_ws_step1", "id_ws_step2", "id_ws_step3", "id_ws_step4"}},
    {":/images/slide/STAIN SLIDE.png",
     "id_ss",
     "id_ss_how",
     "id_ss_tip",
     ":/images/slide/stain",
     {"id_ss_step1", "id_ss_step2", "id_ss_step3", "id_ss_step4"}},
};

} // namespace

LuSlideWidget::LuSlideWidget(QWidget *parent)
    : LuContentWidget(PageSlide, QColor(239, 32, 41), parent)
{
    const LuStringTable &texts = LuStringTable::instance();
    // guides keeps table order, so a cover's index i means guideTable[i] in showItem.
    for (const Guide &guide : guideTable)
        guides.append(LuPictureEntry(QLatin1String(guide.cover), texts.text(guide.titleKey)));
    createCoverPage();
}

void LuSlideWidget::createCoverPage()
{
    stack = new QStackedWidget(this);

    auto *warning = new QLabel(this);
    warning->setFixedSize(WRT(800), WRT(45));
    warning->setStyleSheet(QStringLiteral("border-image:url(:/images/slide/warning.png)"));

    auto *centre = new QVBoxLayout(centerWidget);
    centre->addWidget(stack);
    centre->addWidget(warning, 0, Qt::AlignHCenter);
    centre->setSpacing(0);
    centre->setContentsMargins(0, 0, 0, WRT(30));

    coverPage = addCoverPage(stack, guides, WRT(30), [this](LuCoverItem *cover) {
        connect(cover, &LuCoverItem::coverClicked, this, &LuSlideWidget::onSlideItemClicked);
    });
}

void LuSlideWidget::showCoverPage()
{
    showSectionCovers(this);
}

void LuSlideWidget::showItem(int index)
{
    if (!prepareDetailPage(this, index, guides.size(),
                           [this](int i) { return guides.at(i).second; }))
        return;

    const LuStringTable &texts = LuStringTable::instance();
    const Guide &guide = guideTable[index];
    currentPage = new LuSlideContentWidget(this);
    currentPage->titleLabel->setText(texts.text(guide.pageTitleKey));
    currentPage->tipLabel->setText(texts.text(guide.tipKey));

    QList<LuPictureEntry> steps;
    const QFileInfoList files = sectionFiles(QLatin1String(guide.stepFolder));
    // Step files pair with step keys by position. A folder with fewer than four files gives fewer
    // steps, and files past the fourth are left out.
    for (int i = 0; i < files.size() && i < LuSlideContentWidget::maxSteps; ++i)
        steps.append(LuPictureEntry(files.at(i).filePath(), texts.text(guide.stepKeys[i])));
    // The steps are set before the page goes into the stack.
    currentPage->setSteps(steps);

    stack->addWidget(currentPage);
    stack->setCurrentWidget(currentPage);
}

void LuSlideWidget::onSlideItemClicked()
{
    // When the slot is not called by a cover's signal, sender() gives no cover and nothing opens.
    auto *cover = qobject_cast<LuCoverItem *>(sender());
    if (!cover)
        return;
    // Guards the table lookups against a cover made elsewhere with another index.
    if (cover->index < 0 || cover->index >= guides.size())
        return;
    currentIndex = cover->index;
    showItem(currentIndex);
}

void LuSlideWidget::onLeftBtnClicked()
{
    // Steps back by one guide, bounded by the number of guides.
    stepSection(this, -1, guides.size());
}

void LuSlideWidget::onRightBtnClicked()
{
    stepSection(this, 1, guides.size());
}
