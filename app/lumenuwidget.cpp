/*
 * Builds the start menu: a top row with the logo and a centred title, then one card per section
 * entry set out in two centred rows. Each card's click is forwarded as menuItemSelected with the
 * card's index.
 */
#include "lumenuwidget.h"

#include "lucontentwidget.h"
#include "lufonttable.h"
#include "lumenuitem.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

LuMenuWidget::LuMenuWidget(QWidget *parent) : QWidget(parent)
{
    auto *logo = new QWidget(this);
    logo->setFixedSize(WRT(370), WRT(60));
    logo->setStyleSheet(QStringLiteral("border-image:url(:/images/main/logo.png)"));

    auto *title = new QLabel(LuStringTable::instance().text("id_title"), this);
    title->setFont(LuFontTable::instance().font(FontLilitaOneRegular, TextSize54, 0));
    title->setStyleSheet(QStringLiteral("color:%1").arg(QLatin1String("rgb(93, 78, 141)")));

    auto *topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->addWidget(logo, 1, Qt::AlignLeft);
    // The logo's stretch of 1 and the closing stretch of 1 balance the row, so the title stays
    // centred.
    topRow->addWidget(title, 0, Qt::AlignHCenter);
    topRow->addStretch(1);

    QList<LuMenuItem *> items;
    for (int index = 0; index < LuPageCount; ++index) {
        const LuPageEntry &entry = luPageEntry(index);
        // The titles come from the string table in upper case.
        auto *item = new LuMenuItem(index, LuStringTable::instance().text(entry.textKey).toUpper(),
                                    QLatin1String(entry.icon), QColor(entry.color), this);
        // Connects signal to signal, so the index reaches menuItemSelected unchanged.
        connect(item, &LuMenuItem::menuItemClicked, this, &LuMenuWidget::menuItemSelected);
        items.append(item);
    }

    auto *firstRow = new QHBoxLayout;
    auto *secondRow = new QHBoxLayout;
    for (QHBoxLayout *row : {firstRow, secondRow}) {
        row->setSpacing(WRT(30));
        row->setContentsMargins(0, 0, 0, 0);
        // Stretches before and after the cards centre each row.
        row->addStretch(1);
    }
    for (int index = 0; index < items.size(); ++index)
        (index < 3 ? firstRow : secondRow)->addWidget(items.at(index));
    firstRow->addStretch(1);
    secondRow->addStretch(1);

    auto *cards = new QVBoxLayout;
    cards->setSpacing(WRT(30));
    cards->setContentsMargins(0, 0, 0, 0);
    // A stretch of 1 above and 2 below places the cards in the upper part of the space.
    cards->addStretch(1);
    cards->addLayout(firstRow);
    cards->addLayout(secondRow);
    cards->addStretch(2);

    auto *page = new QVBoxLayout(this);
    page->setSpacing(0);
    page->setContentsMargins(WRT(30), WRT(30), WRT(30), WRT(30));
    page->addLayout(topRow);
    page->addLayout(cards);
}
