/*
 * Fills the shared page layout for the camera: a taller picture, a hint whose links open on the
 * desktop, and the guide inserted at index 1 of rowLayout. That puts the guide before the picture
 * column, weighted 9 against the column's 7.
 */
#include "lucamerapresentwidget.h"

#include "camerainfowidget.h"
#include "lusimagewidget.h"
#include "lustringtable.h"
#include "uiscale.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

LuCameraPresentWidget::LuCameraPresentWidget(QWidget *parent) : LuPresentWidget(parent)
{
    picture->setMinimumHeight(WRT(540));

    hintLabel->setText(LuStringTable::instance().text("id_dc_web"));
    connect(hintLabel, &QLabel::linkActivated, this, &LuCameraPresentWidget::openLink);

    auto *guide = new CameraInfoWidget(this);
    auto *guideColumn = new QVBoxLayout;
    guideColumn->setContentsMargins(0, 0, 0, 0);
    guideColumn->addWidget(guide);
    rowLayout->insertLayout(1, guideColumn, 9);
}

void LuCameraPresentWidget::openLink(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}
