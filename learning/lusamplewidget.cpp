/*
 * Lists the sample folder's pictures once, at construction, into entries and shows them as a
 * two-by-four thumbnail gallery inside a stack. A thumbnail click builds the full view page on
 * first use, or reuses it. showSample then loads that entry and hides whichever frame arrow would
 * step past an end. The back button deletes the page and returns to the gallery, so the next click
 * builds it anew.
 */
#include "lusamplewidget.h"

#include "lufonttable.h"
#include "luimagewidget.h"
#include "lupicturefolders.h"
#include "luthumbwidget.h"
#include "uiscale.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

LuSampleWidget::LuSampleWidget(QWidget *parent)
    : LuSampleWidget(LuPictureFolders::sampleFolder(), parent)
{
}

LuSampleWidget::LuSampleWidget(const QString &folder, QWidget *parent)
    : LuContentWidget(PageSample, QColor(47, 170, 219), parent)
{
    // Each entry keeps the file's path and display name; thumbnail indexes and currentIndex both
    // point into this list.
    for (const QFileInfo &file : LuPictureFolders::sampleFiles(folder))
        entries.append(
            LuPictureEntry(file.filePath(), LuPictureFolders::displayName(file.fileName())));
    createGalleryPage();
}

void LuSampleWidget::createGalleryPage()
{
    stack = new QStackedWidget(this);
    auto *layout = new QVBoxLayout(centerWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);

    gallery = new LuThumbWidget(false, QStringLiteral("SAMPLE LIBRARY"), this);
    gallery->setGrid(2, 4);
    gallery->horizontalSpacing = WRT(30);
    gallery->verticalSpacing = WRT(30);
    for (const LuPictureEntry &entry : qAsConst(entries))
        gallery->addThumb(entry);
    gallery->setPage(0);
    connect(gallery, &LuThumbWidget::thumbClicked, this, &LuSampleWidget::onSampleItemClicked);

    stack->addWidget(gallery);
    stack->setCurrentWidget(gallery);
}

void LuSampleWidget::onSampleItemClicked(int index)
{
    // Out-of-range indexes are ignored; with no samples, every click is.
    if (index < 0 || index >= entries.size())
        return;
    // One full view at a time: a second one would be left behind unreachable.
    if (viewPage) {
        showSample(index);
        stack->setCurrentWidget(viewPage);
        return;
    }

    viewPage = new QWidget(this);

    auto *backButton = new QPushButton(QStringLiteral("BACK"), viewPage);
    backButton->setFixedSize(WRT(120), WRT(45));
    backButton->setFlat(true);
    backButton->setFont(LuFontTable::instance().font(FontLilitaOneRegular, TextSize18, 2));
    backButton->setStyleSheet(
        QStringLiteral("QPushButton{background-color:%1;color:white;border-radius:%2px;}")
            .arg(QStringLiteral("rgb(3, 161, 169)"))
            .arg(8 * uiScale));
    connect(backButton, &QPushButton::clicked, this, &LuSampleWidget::onBackBtnClicked);

    view = new LuImageWidget(viewPage);

    nameLabel = new QLabel(viewPage);
    // A sample's name comes from its file name: never markup.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setFixedHeight(WRT(45));
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setFont(LuFontTable::instance().font(FontQuicksandBold, TextSize18, 0));

    auto *layout = new QVBoxLayout(viewPage);
    layout->addWidget(backButton, 0, Qt::AlignRight);
    layout->addWidget(view);
    layout->addWidget(nameLabel);
    layout->setSpacing(WRT(15));
    layout->setContentsMargins(WRT(30), WRT(30), WRT(30), WRT(30));

    // Called once viewPage is set, so showSample loads the picture and name instead of returning
    // early.
    showSample(index);

    stack->addWidget(viewPage);
    stack->setCurrentWidget(viewPage);
}

void LuSampleWidget::showSample(const int &index)
{
    // Out-of-range indexes are refused here, so an arrow press past an end does nothing: from
    // index 0, 0 - 1 = -1 is dropped.
    if (index < 0 || index >= entries.size())
        return;
    leftButton->setHidden(index == 0);
    currentIndex = index;
    rightButton->setHidden(index + 1 == entries.size());
    // Without a view page only the arrows and currentIndex change.
    if (!viewPage)
        return;

    const LuPictureEntry &entry = entries.at(index);
    view->loadImage(entry.first);
    nameLabel->setText(entry.second);
}

void LuSampleWidget::onLeftBtnClicked()
{
    showSample(currentIndex - 1);
}

void LuSampleWidget::onRightBtnClicked()
{
    showSample(currentIndex + 1);
}

void LuSampleWidget::onBackBtnClicked()
{
    leftButton->hide();
    rightButton->hide();
    if (viewPage) {
        // Taken off the stack before deletion, then every pointer into the page is cleared, so the
        // next click rebuilds it instead of reaching freed widgets.
        stack->removeWidget(viewPage);
        // Deleted inside its own button's click; the button's click handling allows for that.
        delete viewPage;
        viewPage = nullptr;
        view = nullptr;
        nameLabel = nullptr;
    }
    stack->setCurrentWidget(gallery);
}
