/*
 * Builds the microscope section. The constructor collects the pictures from the resource folder
 * and three upper-cased names, then builds a stacked widget that holds the cover page. A cover
 * click checks its index, records it and calls showItem. showItem makes a camera page for index 1
 * and a microscope page otherwise, then sets the page's title and its picture. The arrow buttons
 * step through the pages with the shared section helpers, bounded by pageCount.
 */
#include "luscopewidget.h"

#include "lucamerapresentwidget.h"
#include "lucoveritem.h"
#include "luscopepresentwidget.h"
#include "lustringtable.h"
#include "sectionpages.h"
#include "uiscale.h"

#include <QDebug>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const char pictureFolder[] = ":/images/microscope";
const char coverFolder[] = ":/images/microscope/thumbnail";

// The digital camera sits between the two microscopes in name order.
constexpr int cameraIndex = 1;

} // namespace

LuScopeWidget::LuScopeWidget(QWidget *parent)
    : LuContentWidget(PageMicroscope, QColor(249, 173, 46), parent)
{
    // Each picture is paired with its file's base name, in the order sectionFiles returns them;
    // names use the same indices, so picture i goes with name i.
    for (const QFileInfo &info : sectionFiles(QLatin1String(pictureFolder)))
        pictures.append(LuPictureEntry(info.filePath(), info.baseName()));

    const LuStringTable &texts = LuStringTable::instance();
    // There are exactly three names, so pageCount never exceeds three, however many pictures the
    // folder holds.
    names << texts.text("id_cm").toUpper() << texts.text("id_dc").toUpper()
          << texts.text("id_sm").toUpper();

    createCoverPage();
}

int LuScopeWidget::pageCount() const
{
    // For example, three pictures and three names give 3 pages, while two pictures give 2 and the
    // third name goes unused.
    return qMin(pictures.size(), names.size());
}

void LuScopeWidget::createCoverPage()
{
    stack = new QStackedWidget(this);
    auto *centre = new QVBoxLayout(centerWidget);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(stack);

    QList<LuPictureEntry> covers;
    const QFileInfoList coverFiles = sectionFiles(QLatin1String(coverFolder));
    // A cover needs both a page and a cover file, so the loop stops at whichever runs out first.
    // Each cover is labelled with the page's name, not the file's name.
    for (int i = 0; i < pageCount() && i < coverFiles.size(); ++i)
        covers.append(LuPictureEntry(coverFiles.at(i).filePath(), names.at(i)));
    coverPage = addCoverPage(stack, covers, WRT(45), [this](LuCoverItem *cover) {
        connect(cover, &LuCoverItem::coverClicked, this, &LuScopeWidget::onScopeItemClicked);
    });
}

void LuScopeWidget::showCoverPage()
{
    showSectionCovers(this);
}

void LuScopeWidget::showItem(int index)
{
    if (!prepareDetailPage(this, index, pageCount(), [this](int i) { return names.at(i); }))
        return;

    // Only index 1 gets the camera page; indices 0 and 2 get microscope pages, which read part
    // maps from their pictures.
    if (index == cameraIndex)
        currentPage = new LuCameraPresentWidget(this);
    else
        currentPage = new LuScopePresentWidget(this);
    currentPage->titleLabel->setText(names.at(index));
    stack->addWidget(currentPage);
    stack->setCurrentWidget(currentPage);

    const QString &path = pictures.at(index).first;
    qDebug().noquote() << path;
    // The title goes first: a microscope page names its general entry after it.
    currentPage->setPicture(path);
}

void LuScopeWidget::onScopeItemClicked(int index)
{
    // Rejects indices outside 0 to pageCount - 1 before they reach names.at and pictures.at in
    // showItem.
    if (index < 0 || index >= pageCount())
        return;
    currentIndex = index;
    showItem(index);
}

void LuScopeWidget::onLeftBtnClicked()
{
    stepSection(this, -1, pageCount());
}

void LuScopeWidget::onRightBtnClicked()
{
    stepSection(this, 1, pageCount());
}
