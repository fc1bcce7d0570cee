#pragma once

#include "lucontentwidget.h"
#include "lupictureentry.h"

#include <QList>

class LuImageWidget;
class LuThumbWidget;
class QLabel;
class QStackedWidget;

// The library of ready-made sample pictures that ship in the "sample" folder beside the program's
// folder: a gallery that cannot be edited, and a full view that steps through the samples with the
// frame's arrows. The folder is only read.
class LuSampleWidget : public LuContentWidget
{
    Q_OBJECT
public:
    explicit LuSampleWidget(QWidget *parent = nullptr);
    // Lists `folder` in place of the program's own sample folder.
    LuSampleWidget(const QString &folder, QWidget *parent);

    QStackedWidget *stack = nullptr;
    LuThumbWidget *gallery = nullptr;
    QList<LuPictureEntry> entries;
    QWidget *viewPage = nullptr;
    LuImageWidget *view = nullptr;
    QLabel *nameLabel = nullptr;
    int currentIndex = -1;

    void createGalleryPage();
    void showSample(const int &index);

public slots:
    void onLeftBtnClicked() override;
    void onRightBtnClicked() override;
    void onSampleItemClicked(int index);
    void onBackBtnClicked();
};
