/*
 * Builds the background page: a style-sheet picture with a tile layer over it, a page stack above
 * a footer row, and a figure widget held in the bottom-right corner by hand. toggleCompact flips
 * the mode, scales the figure to a new height while keeping its width-to-height ratio, moves it
 * back into the corner and blanks or restores the age text. resizeEvent moves the figure again
 * after every size change. Notice links open in the system's handler, and focus then returns to
 * the page stack.
 */
#include "lubackgroundwidget.h"

#include "lubackgroundtiles.h"
#include "lufonttable.h"
#include "lufooter.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QDesktopServices>
#include <QImageReader>
#include <QLabel>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char figurePicture[] = ":/images/main/girl.png";

} // namespace

LuBackgroundWidget::LuBackgroundWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bgWidget"));
    setStyleSheet(QStringLiteral("#bgWidget{border-image:url(:/images/main/background.png)}"));
    // Lies beneath the edges of the live picture, which are repainted with every frame.
    new LuBackgroundTiles(this);

    m_pageStack = new QStackedWidget(this);

    // The footer struct is local; its labels are children of this page and its row is taken over
    // by the page layout below, so only the label pointers are kept.
    const LuFooter footer(LuFontTable::instance().font(FontQuicksandSemiBold, TextSize16, 0),
                          WRT(120), this);
    ageLabel = footer.ageLabel;
    noticeLabel = footer.noticeLabel;
    connect(noticeLabel, &QLabel::linkActivated, this, &LuBackgroundWidget::onLinkActivated);

    auto *page = new QVBoxLayout(this);
    page->setSpacing(0);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_pageStack);
    page->addLayout(footer.row);

    // Created last so that it lies above the pages; it is shown at the picture's own size until
    // the first change of mode.
    figure = new QWidget(this);
    figure->setStyleSheet(QStringLiteral("border-image:url(%1)").arg(QLatin1String(figurePicture)));
    // An unreadable picture gives an invalid size of -1 by -1, which expandedTo turns into 0 by 0;
    // toggleCompact then skips the scaling.
    figure->setFixedSize(QImageReader(QLatin1String(figurePicture)).size().expandedTo(QSize(0, 0)));
}

void LuBackgroundWidget::toggleCompact()
{
    // compact starts true, so the first call, from MainWindow::onGetStarted, switches to the full
    // mode.
    compact = !compact;
    const int newHeight = compact ? WRT(240) : WRT(360);
    if (figure->height() > 0) {
        // Scales from the current size; a figure 200 wide and 400 high going to a height of 360
        // becomes 360 * 200 / 400 = 180 wide.
        const int newWidth = int(double(newHeight) * figure->width() / figure->height());
        figure->setFixedSize(newWidth, newHeight);
    }
    placeFigure();
    ageLabel->setText(compact ? QString() : LuStringTable::instance().text("id_age"));
}

void LuBackgroundWidget::onLinkActivated(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
    m_pageStack->setFocus(Qt::OtherFocusReason);
}

void LuBackgroundWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs after the base handler, so width() and height() already hold the new size.
    placeFigure();
}

void LuBackgroundWidget::placeFigure()
{
    // Anchors the figure's bottom-right corner to the page's.
    figure->move(width() - figure->width(), height() - figure->height());
}
