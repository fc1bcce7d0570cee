#include "lutoolbutton.h"

#include "lufonttable.h"
#include "lumeasurebar.h"
#include "uiscale.h"

#include <QLabel>
#include <QVBoxLayout>

LuToolButton::LuToolButton(int index, const QString &iconPath, const QString &caption,
                           LuMeasureBar *parent)
    : QPushButton(parent), index(index)
{
    setFixedWidth(WRT(75));
    setFlat(true);
    setStyleSheet(QStringLiteral("QPushButton{border:none;background-color:transparent;}"
                                 "QPushButton:pressed{background-color:%1;}"
                                 "QPushButton:checked{background-color:%1;}")
                      .arg(QStringLiteral("rgb(93, 78, 141)")));

    auto *icon = new QLabel(this);
    icon->setFixedSize(WRT(32), WRT(32));
    icon->setStyleSheet(QStringLiteral("image:url(%1);").arg(iconPath));

    auto *label = new QLabel(caption, this);
    label->setStyleSheet(QStringLiteral("color:white;"));
    label->setFont(LuFontTable::instance().font(FontQuicksandSemiBold, TextSize16, 0));
    label->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->setSpacing(WRT(3));
    layout->setContentsMargins(0, 0, 0, 0);

    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Expanding);
    setSizePolicy(policy);
}
