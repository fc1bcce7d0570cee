/*
 * Builds the common frame of a tab page and the table of section entries. The centre widget
 * carries the page picture through a style sheet with rounded bottom corners, and
 * LuBackgroundTiles paints that background. The layout holds only the centre widget, so the two
 * arrow buttons are free children of the frame, and resizeEvent places them. Each button contains
 * its own row of arrow picture and wrapping label. Clicks go to virtual slots that do nothing here
 * and that a page overrides.
 */
#include "lucontentwidget.h"

#include "lubackgroundtiles.h"
#include "lufonttable.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace {

// Read by index through luPageEntry, so the rows stay in the order of LuPageIndex, from
// PageMicroscope to PageLibrary.
const LuPageEntry pageEntries[LuPageCount] = {
    {":images/main/microscope.svg", "id_microscope", qRgb(249, 173, 46)},
    {":images/main/slide.svg", "id_slide", qRgb(239, 32, 41)},
    {":images/main/camera.svg", "id_camera", qRgb(5, 168, 87)},
    {":images/main/sample.svg", "id_sample", qRgb(47, 170, 219)},
    {":images/main/library.svg", "id_library", qRgb(255, 120, 59)},
};

const char accentColor[] = "rgb(3, 161, 169)";

QLabel *arrowPicture(const char *picture, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(WRT(30), WRT(30));
    // The picture is stretched over the whole fixed square of the label.
    label->setStyleSheet(QStringLiteral("border-image:url(%1)").arg(QLatin1String(picture)));
    return label;
}

// The rounded corners face the inside of the page.
QPushButton *arrowButton(const char *styleSheet, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(WRT(180), WRT(72));
    button->setFlat(true);
    // The height is read after setFixedSize, so %2 is half the fixed height and the rounded side
    // becomes a half circle: a height of 72 gives a radius of 36.
    button->setStyleSheet(
        QString::fromLatin1(styleSheet).arg(QLatin1String(accentColor)).arg(button->height() / 2));
    return button;
}

QLabel *arrowText(Qt::Alignment alignment, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Word wrap lets a long translation break into more lines inside the fixed button height.
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace

const LuPageEntry &luPageEntry(int index)
{
    // The check runs only in debug builds, so callers must pass 0 to LuPageCount - 1.
    Q_ASSERT(index >= 0 && index < LuPageCount);
    return pageEntries[index];
}

LuContentWidget::LuContentWidget(int index, QColor colour, QWidget *parent)
    : QWidget(parent), pageIndex(index), pageColor(colour)
{
    centerWidget = new QWidget(this);
    centerWidget->setObjectName(QStringLiteral("centerWidget"));
    centerWidget->setStyleSheet(
        QStringLiteral(
            "#centerWidget{border-bottom-left-radius:%1px;border-bottom-right-radius:%1px;"
            "border-image:url(:/images/main/inbackground.png)}")
            .arg(15 * uiScale));
    // Lies beneath the edges of a live picture, which are repainted with every frame.
    new LuBackgroundTiles(centerWidget);

    // Side margins of 30 leave room at each edge where the floating arrow buttons overlap.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(WRT(30), 0, WRT(30), 0);
    layout->addWidget(centerWidget);

    const QFont buttonFont = LuFontTable::instance().font(FontLilitaOneRegular, TextSize18, 0);

    leftButton = arrowButton("background-color:%1;color:white;border-top-right-radius:%2px;"
                             "border-bottom-right-radius:%2px;",
                             this);
    // Left margin, arrow, spacing, text, then a stretch that packs them to the left; the right
    // button mirrors this order.
    auto *leftRow = new QHBoxLayout(leftButton);
    leftRow->setContentsMargins(WRT(15), 0, 0, 0);
    leftRow->setSpacing(WRT(9));
    leftRow->addWidget(arrowPicture(":/images/main/left.png", leftButton), 0, Qt::AlignVCenter);
    leftLabel = arrowText(Qt::AlignLeft, buttonFont, leftButton);
    leftRow->addWidget(leftLabel);
    leftRow->addStretch();

    rightButton = arrowButton("background-color:%1;color:white;border-top-left-radius:%2px;"
                              "border-bottom-left-radius:%2px;",
                              this);
    auto *rightRow = new QHBoxLayout(rightButton);
    rightRow->setContentsMargins(0, 0, WRT(15), 0);
    rightRow->setSpacing(WRT(9));
    rightRow->addStretch();
    rightLabel = arrowText(Qt::AlignRight, buttonFont, rightButton);
    rightRow->addWidget(rightLabel);
    rightRow->addWidget(arrowPicture(":/images/main/right.png", rightButton), 0, Qt::AlignVCenter);

    connect(leftButton, &QPushButton::clicked, this, &LuContentWidget::onLeftBtnClicked);
    connect(rightButton, &QPushButton::clicked, this, &LuContentWidget::onRightBtnClicked);
    leftButton->hide();
    rightButton->hide();
}

void LuContentWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Moved on every resize because no layout places the buttons: with a height of 600 and a
    // button height of 72, y is 300 - 36 = 264.
    leftButton->move(0, height() / 2 - leftButton->height() / 2);
    rightButton->move(width() - rightButton->width(), height() / 2 - rightButton->height() / 2);
}
