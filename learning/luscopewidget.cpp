#include "luscopewidget.h"

#include "lucamerapresentwidget.h"
#include "lucoveritem.h"
#include "luscopepresentwidget.h"
#include "lustringtable.h"
#include "sectionpages.h"
#include "uiscale.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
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
    for (const QFileInfo &info : sectionFiles(QLatin1String(pictureFolder)))
        pictures.append(LuPictureEntry(info.filePath(), info.baseName()));

    const LuStringTable &texts = LuStringTable::instance();
    names << texts.text("id_cm").toUpper() << texts.text("id_dc").toUpper()
          << texts.text("id_sm").toUpper();

    createCoverPage();
}

int LuScopeWidget::pageCount() const
{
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
    for (int i = 0; i < pageCount() && i < coverFiles.size(); ++i)
        covers.append(LuPictureEntry(coverFiles.at(i).filePath(), names.at(i)));
    coverPage = addCoverPage(stack, covers, WRT(45), [this](LuCoverItem *cover) {
        connect(cover, &LuCoverItem::coverClicked, this, &LuScopeWidget::onScopeItemClicked);
    });
}

void LuScopeWidget::removeCurrentPage()
{
    dropDetailPage(stack, currentPage);
}

void LuScopeWidget::showCoverPage()
{
    currentIndex = -1;
    leftButton->hide();
    rightButton->hide();
    removeCurrentPage();
    stack->setCurrentWidget(coverPage);
}

void LuScopeWidget::showItem(int index)
{
    const int count = pageCount();
    if (index < 0 || index >= count)
        return;
    // Only one detail page exists at a time, however this was reached.
    removeCurrentPage();

    const QString &back = LuStringTable::instance().text("id_back");
    leftLabel->setText(index == 0 ? back : names.at(index - 1));
    rightLabel->setText(index == count - 1 ? back : names.at(index + 1));
    leftButton->show();
    rightButton->show();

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
    if (index < 0 || index >= pageCount())
        return;
    currentIndex = index;
    showItem(index);
}

void LuScopeWidget::onLeftBtnClicked()
{
    removeCurrentPage();
    --currentIndex;
    if (currentIndex < 0)
        showCoverPage();
    else
        showItem(currentIndex);
}

void LuScopeWidget::onRightBtnClicked()
{
    removeCurrentPage();
    ++currentIndex;
    if (currentIndex >= pageCount())
        showCoverPage();
    else
        showItem(currentIndex);
}
