/*
 * Builds the launch screen: three pictures placed by hand, a centred column of title, introduction
 * and start button in a layout, and a footer. A click on the start button is passed on as
 * getStarted, and notice links open in the system's handler. paintEvent has the style draw the
 * style-sheet background, and resizeEvent sizes and places the pictures again on each resize.
 */
#include "lulaunchwidget.h"

#include "lufonttable.h"
#include "lufooter.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// These widgets are drawn only by their style sheet and belong to no layout, so resizeEvent gives
// them their sizes and positions.
QWidget *picture(const char *styleSheet, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setStyleSheet(QLatin1String(styleSheet));
    return widget;
}

// adjustSize gives the label the size of its text at once.
QLabel *textLabel(const char *key, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(LuStringTable::instance().text(key), parent);
    label->setFont(font);
    label->adjustSize();
    return label;
}

} // namespace

LuLaunchWidget::LuLaunchWidget(QWidget *parent) : QWidget(parent)
{
    const LuFontTable &fonts = LuFontTable::instance();
    const LuStringTable &texts = LuStringTable::instance();

    setObjectName(QStringLiteral("launchWidget"));
    setStyleSheet(
        QStringLiteral("#launchWidget{border-image:url(:/images/main/launchbackground.png)}"));

    // The pictures are created before the texts, so as earlier siblings they are drawn beneath
    // them.
    logo = picture("image:url(:/images/main/logo.png)", this);
    cameraPicture = picture("border-image:url(:/images/main/insert_camera.png)", this);
    peoplePicture = picture("border-image:url(:/images/main/insert_people.png)", this);
    // The style sheets load their pictures when the page is polished (the border images from the
    // pixmap cache, where the start leaves them decoded). That happens now, before the texts,
    // while the start reads the font database on another thread for them (see showMainWindow),
    // instead of once the page is shown, after the texts have waited for it.
    ensurePolished();

    QLabel *title = textLabel("id_title", fonts.font(FontLilitaOneRegular, TextSize72, 0), this);
    title->setStyleSheet(QStringLiteral("color:%1").arg(QLatin1String("rgb(93, 78, 141)")));
    title->setAlignment(Qt::AlignCenter);

    const QFont bodyFont = fonts.font(FontQuicksandMedium, TextSize36, 0);

    QLabel *firstLine = textLabel("id_content1", bodyFont, this);
    firstLine->setAlignment(Qt::AlignCenter);

    QFont stemFont = fonts.font(FontQuicksandBold, TextSize36, 0);
    // Weight 75 is bold on Qt 5's scale, whatever weight the font table gave.
    stemFont.setWeight(75);
    auto *secondLine = new QHBoxLayout;
    secondLine->setSpacing(0);
    secondLine->setContentsMargins(0, 0, 0, 0);
    // The stretches on both sides centre the bold stem and the text after it as one line.
    secondLine->addStretch(1);
    secondLine->addWidget(textLabel("id_stem", stemFont, this));
    secondLine->addWidget(textLabel("id_content2", bodyFont, this));
    secondLine->addStretch(1);

    auto *textColumn = new QVBoxLayout;
    textColumn->setSpacing(WRT(15));
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->addWidget(firstLine);
    textColumn->addLayout(secondLine);
    // The third line appears only when the string table has non-empty text for its key.
    if (!texts.text("id_content3").isEmpty()) {
        QLabel *thirdLine = textLabel("id_content3", bodyFont, this);
        thirdLine->setAlignment(Qt::AlignCenter);
        textColumn->addWidget(thirdLine);
    }

    startButton = new QPushButton(this);
    startButton->setFixedSize(WRT(360), WRT(90));
    startButton->setFlat(true);
    // The corner radius follows uiScale, so the scale must be set before this page is built.
    startButton->setStyleSheet(
        QStringLiteral("QPushButton{background-color:%1;border-radius:%2px;}")
            .arg(QLatin1String("rgb(3, 161, 169)"))
            .arg(10 * uiScale));
    // The face's labels let presses through, so the whole button face starts the program.
    QLabel *startText =
        textLabel("id_start", fonts.font(FontLilitaOneRegular, TextSize36, 0), startButton);
    startText->setStyleSheet(QStringLiteral("color:white"));
    startText->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *startIcon = new QLabel(startButton);
    startIcon->setFixedSize(WRT(30), WRT(30));
    startIcon->setStyleSheet(QStringLiteral("image:url(:/images/main/start.svg)"));
    startIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The layout is set on the button itself, so the text and icon are laid out over its face.
    auto *startFace = new QHBoxLayout(startButton);
    startFace->setSpacing(WRT(15));
    startFace->setContentsMargins(0, 0, 0, 0);
    startFace->addStretch(1);
    startFace->addWidget(startText, 0, Qt::AlignVCenter);
    startFace->addWidget(startIcon, 0, Qt::AlignVCenter);
    startFace->addStretch(1);
    connect(startButton, &QPushButton::clicked, this, &LuLaunchWidget::getStarted);

    // Same footer as the background page, with a larger font and a narrower side margin.
    const LuFooter footer(fonts.font(FontQuicksandSemiBold, TextSize18, 0), WRT(50), this);
    footer.ageLabel->setText(texts.text("id_age"));
    connect(footer.noticeLabel, &QLabel::linkActivated, this, &LuLaunchWidget::openLink);

    auto *page = new QVBoxLayout(this);
    page->setSpacing(WRT(40));
    // Spare height goes 2 parts above the title, 1 to the start button's cell and 1 below it, so
    // the content sits below the middle.
    page->addStretch(2);
    page->addWidget(title);
    page->addLayout(textColumn);
    page->addWidget(startButton, 1, Qt::AlignCenter);
    page->addStretch(1);
    page->addLayout(footer.row);
}

QStringList LuLaunchWidget::borderPictures()
{
    // This list must match the border-image urls set on this page, or the early decoding misses a
    // picture.
    return {QStringLiteral(":/images/main/launchbackground.png"),
            QStringLiteral(":/images/main/insert_camera.png"),
            QStringLiteral(":/images/main/insert_people.png")};
}

void LuLaunchWidget::openLink(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

// A QWidget subclass with Q_OBJECT draws its style-sheet background only when it paints PE_Widget
// itself.
void LuLaunchWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void LuLaunchWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The sizes do not depend on the window; only the positions do: the logo sits top-left, the
    // camera bottom-left and the people top-right.
    logo->setFixedSize(WRT(460), WRT(75));
    logo->move(WRT(50), WRT(50));
    cameraPicture->setFixedSize(WRT(480), WRT(480));
    cameraPicture->move(0, height() - cameraPicture->height());
    peoplePicture->setFixedSize(WRT(800), WRT(800));
    peoplePicture->move(width() - peoplePicture->width(), 0);
}
