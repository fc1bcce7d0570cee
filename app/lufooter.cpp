/*
 * Builds the footer parts for a page: two labels parented to the page in the given font, and a row
 * that the caller adds to its own layout.
 */
#include "lufooter.h"

#include "lustringtable.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QLabel>

LuFooter::LuFooter(const QFont &font, int sideMargin, QWidget *page)
    : ageLabel(new QLabel(page)),
      noticeLabel(new QLabel(LuStringTable::instance().text("id_copyright"), page)),
      row(new QHBoxLayout)
{
    ageLabel->setFixedHeight(WRT(45));
    ageLabel->setFont(font);
    noticeLabel->setFixedHeight(WRT(45));
    noticeLabel->setAlignment(Qt::AlignCenter);
    noticeLabel->setFont(font);

    row->setSpacing(0);
    row->setContentsMargins(sideMargin, 0, sideMargin, 0);
    // The stretch of 1 here and the closing stretch of 1 balance both sides, so the notice stays
    // centred.
    row->addWidget(ageLabel, 1, Qt::AlignLeft);
    row->addWidget(noticeLabel, 0, Qt::AlignHCenter);
    row->addStretch(1);
}
