#pragma once

#include "lucontentwidget.h"
#include "lupictureentry.h"

#include <QList>
#include <QStringList>

class LuPresentWidget;
class QStackedWidget;

// The microscope section: a row of covers, one per kind of microscope picture, each opening its
// detail page; the frame's arrows step through the detail pages and back to the covers.
class LuScopeWidget : public LuContentWidget
{
    Q_OBJECT
public:
    explicit LuScopeWidget(QWidget *parent = nullptr);

    QStackedWidget *stack = nullptr;
    QWidget *coverPage = nullptr;
    LuPresentWidget *currentPage = nullptr;
    QList<LuPictureEntry> pictures;
    QStringList names;
    int currentIndex = -1;

    void createCoverPage();
    void showCoverPage();
    void showItem(int index);
    // The detail pages the section can show: a picture only counts while it has a name.
    int pageCount() const;

public slots:
    void onLeftBtnClicked() override;
    void onRightBtnClicked() override;
    void onScopeItemClicked(int index);
};
