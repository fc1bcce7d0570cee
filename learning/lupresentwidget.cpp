/*
 * Builds the common detail page: title, framed picture and hint row stacked in a centred column.
 * rowLayout holds that column between two stretches weighted 2 to its 7. Subclasses fill the
 * widgets in through the public pointers and may insert more into rowLayout; setPicture only hands
 * the path to the picture widget.
 */
#include "lupresentwidget.h"

#include "lufonttable.h"
#include "lusimagewidget.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

LuPresentWidget::LuPresentWidget(QWidget *parent) : QWidget(parent)
{
    const LuFontTable &fonts = LuFontTable::instance();

    titleLabel = new QLabel(this);
    titleLabel->setFont(fonts.font(FontLilitaOneRegular, TextSize30, 0));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setFixedHeight(WRT(90));

    picture = new LuSImageWidget(this);

    // The frame's border and corner stay thin at every scale, so they are fixed pixels.
    auto *frame = new QWidget(this);
    frame->setObjectName("presentWidget");
    frame->setStyleSheet(QStringLiteral("#presentWidget{background-color:%1;border:2px solid "
                                        "black;border-radius:10px;}")
                             .arg("rgb(241, 241, 241)"));
    auto *frameLayout = new QVBoxLayout(frame);
    // Scaled margins only above and below, so the picture spans the frame's full width.
    frameLayout->setContentsMargins(0, WRT(30), 0, WRT(30));
    frameLayout->addWidget(picture);

    auto *iconLabel = new QLabel(this);
    iconLabel->setFont(fonts.font(FontAwesomeProRegular, TextSize18, 0));
    // This code point is drawn from the icon font set just above, so the label shows an icon
    // rather than a letter.
    iconLabel->setText(QString(QChar(0xF05A)));

    hintLabel = new QLabel(this);
    hintLabel->setStyleSheet("padding-bottom:4px");
    hintLabel->setFont(fonts.font(FontQuicksandSemiBold, TextSize18, 0));
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setFixedHeight(WRT(45));

    auto *hintRow = new QHBoxLayout;
    hintRow->addStretch(1);
    hintRow->addWidget(iconLabel);
    hintRow->addWidget(hintLabel);
    hintRow->addStretch(1);
    hintRow->setSpacing(WRT(8));
    hintRow->setContentsMargins(0, 0, 0, 0);

    columnLayout = new QVBoxLayout;
    // The stretches above and below keep the column's content vertically centred.
    columnLayout->addStretch(1);
    columnLayout->addWidget(titleLabel);
    columnLayout->addWidget(frame);
    columnLayout->addLayout(hintRow, 0);
    columnLayout->addStretch(1);
    columnLayout->setSpacing(0);
    columnLayout->setContentsMargins(0, 0, 0, 0);

    rowLayout = new QHBoxLayout(this);
    rowLayout->addStretch(2);
    rowLayout->addLayout(columnLayout, 7);
    rowLayout->addStretch(2);
    rowLayout->setSpacing(WRT(45));
    rowLayout->setContentsMargins(0, 0, 0, 0);
}

void LuPresentWidget::setPicture(const QString &path)
{
    picture->loadImage(path);
}
