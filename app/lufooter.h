#pragma once

class QFont;
class QHBoxLayout;
class QLabel;
class QWidget;

// The footer row of the launch screen and the background page: the age line on the left and the
// notice line, which may hold a link, in the middle. The page sets the age text and answers the
// notice's links.
struct LuFooter
{
    LuFooter(const QFont &font, int sideMargin, QWidget *page);

    QLabel *ageLabel;
    QLabel *noticeLabel;
    QHBoxLayout *row;
};
