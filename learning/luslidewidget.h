#pragma once

#include "lucontentwidget.h"
#include "lupictureentry.h"

#include <QList>

class LuSlideContentWidget;
class QStackedWidget;

// The slide section: three covers (dry, wet and stained slide), each opening its step-by-step
// guide; the frame's arrows step through the guides and back to the covers. A safety warning stays
// at the bottom throughout.
class LuSlideWidget : public LuContentWidget
{
    Q_OBJECT
public:
    explicit LuSlideWidget(QWidget *parent = nullptr);

    QStackedWidget *stack = nullptr;
    QWidget *coverPage = nullptr;
    // Per guide: (cover picture, title).
    QList<LuPictureEntry> guides;
    LuSlideContentWidget *currentPage = nullptr;
    int currentIndex = -1;

    void createCoverPage();
    void showCoverPage();
    void showItem(int index);

public slots:
    void onLeftBtnClicked() override;
    void onRightBtnClicked() override;
    void onSlideItemClicked();
};
