/*
 * Builds the camera-connection guide: a title above one row per entry of a fixed step table,
 * centred by stretches in one column. Each row takes its step's colour, two resource pictures and
 * a string-table key. It frames both pictures in that colour and puts the looked-up text in a
 * bubble filled with it. All sizes pass through WRT, so they follow the interface scale.
 */
#include "camerainfowidget.h"

#include "lufonttable.h"
#include "lupopoverwidget.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// One guide step; its two colour fields must name the same colour, since nothing derives one from
// the other.
struct GuideStep
{
    // The frames take the style-sheet text, the bubble the colour itself.
    const char *colour;
    QRgb rgb;
    const char *pictureA;
    const char *pictureB;
    const char *textKey;
};

const GuideStep guideSteps[] = {
    {"rgb(93, 78, 141)", qRgb(93, 78, 141), ":/images/microscope/camera/1a.jpg",
     ":/images/microscope/camera/1b.jpg", "id_dc_step1"},
    {"rgb(249, 173, 46)", qRgb(249, 173, 46), ":/images/microscope/camera/2a.jpg",
     ":/images/microscope/camera/2b.jpg", "id_dc_step2"},
    {"rgb(5, 168, 87)", qRgb(5, 168, 87), ":/images/microscope/camera/3a.jpg",
     ":/images/microscope/camera/3b.jpg", "id_dc_step3"},
    {"rgb(47, 170, 219)", qRgb(47, 170, 219), ":/images/microscope/camera/4a.jpg",
     ":/images/microscope/camera/4b.jpg", "id_dc_step4"},
};

// Counted from the table, so adding an entry adds a row with no other change; the four entries
// give 4.
constexpr int guideStepCount = int(sizeof(guideSteps) / sizeof(guideSteps[0]));

// The bubble's arrow sits on its left side, centred, pointing back at the pictures.
constexpr int arrowOnLeft = 2;

} // namespace

CameraInfoWidget::CameraInfoWidget(QWidget *parent) : QWidget(parent)
{
    titleLabel = new QLabel(LuStringTable::instance().text("id_dc_how"), this);
    titleLabel->setFixedSize(WRT(360), WRT(60));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFont(LuFontTable::instance().font(FontLilitaOneRegular, TextSize30, 0));

    QList<QHBoxLayout *> rows;
    for (int step = 1; step <= guideStepCount; ++step)
        rows.append(createStepRow(step));

    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(titleLabel, 0, Qt::AlignHCenter);
    for (QHBoxLayout *row : rows)
        column->addLayout(row);
    column->addStretch(1);
    column->setSpacing(WRT(20));
    column->setContentsMargins(0, 0, 0, 0);
}

QHBoxLayout *CameraInfoWidget::createStepRow(int step)
{
    auto *row = new QHBoxLayout;
    // An out-of-range step gives an empty layout rather than null, so the constructor can add it
    // unchecked.
    if (step < 1 || step > guideStepCount)
        return row;
    // Steps count from 1 and the table from 0: step 3 reads guideSteps[2].
    const GuideStep &s = guideSteps[step - 1];
    const QString colour = QLatin1String(s.colour);

    auto *caption = new QLabel(QStringLiteral("Step %1 :").arg(step), this);
    caption->setFont(LuFontTable::instance().font(FontLilitaOneRegular, TextSize24, 0));

    QWidget *first = createPictureCell(colour, QLatin1String(s.pictureA));
    QWidget *second = createPictureCell(colour, QLatin1String(s.pictureB));
    LuPopoverWidget *bubble =
        createStepPopover(LuStringTable::instance().text(s.textKey), QColor(s.rgb), arrowOnLeft);

    row->addStretch(1);
    row->addWidget(caption);
    row->addWidget(first);
    row->addWidget(second);
    row->addWidget(bubble, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->setSpacing(WRT(20));
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

QWidget *CameraInfoWidget::createPictureCell(const QString &colour, const QString &picture)
{
    auto *cell = new QWidget(this);
    cell->setFixedSize(WRT(180), WRT(180));
    // A rule without a selector also reaches the child label, which is why the label's own rule
    // sets border:none.
    cell->setStyleSheet(QStringLiteral("border:2px solid %1;").arg(colour));

    auto *image = new QLabel(cell);
    image->setObjectName(QStringLiteral("imglbl"));
    image->setStyleSheet(QStringLiteral("#imglbl{border-image:url(%1);border:none;}").arg(picture));

    auto *layout = new QVBoxLayout(cell);
    // Margins of 2 match the 2px border, so the picture fills the frame's inside without covering
    // it.
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(image);
    return cell;
}

LuPopoverWidget *CameraInfoWidget::createStepPopover(const QString &text, const QColor &colour,
                                                     const int &arrowPosition)
{
    auto *bubble = new LuPopoverWidget(false, this);
    bubble->arrowPosition = arrowPosition;
    // Border and fill share the step's colour, so the bubble reads as one solid shape behind the
    // white text.
    bubble->borderColor = colour;
    bubble->fillColor = colour;
    bubble->setContentSize(QSize(WRT(360), WRT(180)));

    auto *label = new QLabel(text, bubble);
    label->setStyleSheet(QStringLiteral("color:white"));
    label->setFont(LuFontTable::instance().font(FontQuicksandBold, TextSize16, 1));
    label->setAlignment(Qt::AlignJustify);
    label->setWordWrap(true);
    bubble->setWidget(label);
    return bubble;
}
