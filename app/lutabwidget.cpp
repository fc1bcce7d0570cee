#include "lutabwidget.h"

#include "lucamerawidget.h"
#include "lucontentwidget.h"
#include "lufonttable.h"
#include "lulibrarywidget.h"
#include "lusamplewidget.h"
#include "luscopewidget.h"
#include "luslidewidget.h"
#include "lustringtable.h"
#include "lutabitem.h"
#include "luwindowloops.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

bool isTabIndex(int index)
{
    return index >= 0 && index < LuPageCount;
}

} // namespace

LuTabWidget::LuTabWidget(QWidget *parent) : QWidget(parent)
{
    auto *header = new QWidget(this);
    header->setFixedHeight(WRT(60));

    auto *logo = new QWidget(header);
    logo->setFixedSize(WRT(300), WRT(50));
    logo->setStyleSheet(QStringLiteral("border-image:url(:/images/main/logo.png)"));

    auto *menuButton = new QPushButton(LuStringTable::instance().text("id_menu"), header);
    menuButton->setFixedSize(WRT(120), WRT(45));
    menuButton->setFlat(true);
    menuButton->setFont(LuFontTable::instance().font(FontLilitaOneRegular, TextSize18, 2));
    menuButton->setStyleSheet(
        QStringLiteral("QPushButton{background-color:%1;color:white;border-radius:5px;}")
            .arg(QLatin1String("rgb(3, 161, 169)")));
    connect(menuButton, &QPushButton::clicked, this, &LuTabWidget::menuClicked);

    for (int index = 0; index < LuPageCount; ++index) {
        const LuPageEntry &entry = luPageEntry(index);
        tabs.append(new LuTabItem(index, LuStringTable::instance().text(entry.textKey),
                                  QColor(entry.color), header));
    }

    auto *headerRow = new QHBoxLayout;
    headerRow->setSpacing(0);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(logo);
    headerRow->addStretch(2);
    headerRow->addWidget(menuButton);
    headerRow->addStretch(1);
    for (LuTabItem *tab : qAsConst(tabs)) {
        headerRow->addWidget(tab);
        connect(tab, &LuTabItem::clicked, this, &LuTabWidget::onTabItemClicked);
    }
    headerRow->addStretch(2);

    colourBar = new QLabel(header);
    colourBar->setAutoFillBackground(true);
    colourBar->setFixedHeight(WRT(9));

    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setSpacing(0);
    headerColumn->setContentsMargins(WRT(30), 0, WRT(30), 0);
    headerColumn->addLayout(headerRow);
    headerColumn->addWidget(colourBar);

    pageStack = new QStackedWidget(this);

    auto *page = new QVBoxLayout(this);
    page->setSpacing(0);
    page->setContentsMargins(0, WRT(30), 0, 0);
    page->addWidget(header);
    page->addWidget(pageStack);
}

LuTabWidget::~LuTabWidget()
{
    // The pages that are still leaving go with the other children.
    if (settleToken) {
        disconnect(settleToken, nullptr, this, nullptr);
        delete settleToken;
    }
}

void LuTabWidget::selectPage(const int &index)
{
    if (index == currentIndex)
        return;
    // The old page goes before the new one is built: a page holds resources (the camera) that
    // the next page may want.
    if (isTabIndex(currentIndex)) {
        if (QWidget *page = pageStack->currentWidget()) {
            pageStack->removeWidget(page);
            page->hide();
            leavingPages.append(page);
        }
    }
    currentIndex = index;
    if (isTabIndex(index)) {
        QPalette palette = colourBar->palette();
        palette.setColor(QPalette::Window, luPageColor(index));
        colourBar->setPalette(palette);
    }
    // Without an event loop running, no event is being handled and so no page can be waiting on
    // the call stack.
    if (QThread::currentThread()->loopLevel() == 0)
        settlePages();
    else
        scheduleSettle();
}

void LuTabWidget::scheduleSettle()
{
    if (settleToken)
        return;
    // A deferred deletion is carried out only once the loop that was running when it was asked
    // for is back in control, that is once every handler below this call has returned.
    settleToken = new QObject;
    connect(settleToken, &QObject::destroyed, this, [this] {
        settleToken = nullptr;
        settlePages();
    });
    settleToken->deleteLater();
}

void LuTabWidget::settlePages()
{
    for (QWidget *page : qAsConst(leavingPages)) {
        if (luEndWindowsOf(page)) {
            // Their callers return once their loops have ended; try again after that.
            scheduleSettle();
            return;
        }
    }
    if (settleToken) {
        disconnect(settleToken, nullptr, this, nullptr);
        delete settleToken;
        settleToken = nullptr;
    }
    const QList<QWidget *> doomed = leavingPages;
    leavingPages.clear();
    qDeleteAll(doomed);

    if (isTabIndex(currentIndex) && !pageStack->currentWidget()) {
        LuContentWidget *page = createPage(currentIndex);
        pageStack->addWidget(page);
        pageStack->setCurrentWidget(page);
    }
}

QWidget *LuTabWidget::currentPage() const
{
    return pageStack->currentWidget();
}

void LuTabWidget::onTabItemClicked(int index)
{
    selectPage(index);
}

// Sections whose page is not built yet show an empty frame in their colour.
LuContentWidget *LuTabWidget::createPage(int index)
{
    switch (index) {
    case PageMicroscope:
        return new LuScopeWidget(this);
    case PageSlide:
        return new LuSlideWidget(this);
    case PageCamera:
        return new LuCameraWidget(this);
    case PageSample:
        return new LuSampleWidget(this);
    case PageLibrary:
        return new LuLibraryWidget(this);
    }
    return nullptr;
}
