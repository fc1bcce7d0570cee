/*
 * Offers the three line types as checkable buttons in one exclusive group whose ids are the style
 * values themselves. A click reports the clicked button's id through styleChanged. showStyle
 * checks a button from outside without reporting anything. createStyleButton draws each button as
 * an icon and a caption laid out inside it, since the button itself is given no text.
 */
#include "lumeasurelinestylewidget.h"

#include "lufonttable.h"
#include "lushape.h"
#include "uiscale.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LuMeasureLineStyleWidget::LuMeasureLineStyleWidget(QWidget *parent) : QWidget(parent)
{
    auto *caption = new QLabel(QStringLiteral("Line Type"), this);
    caption->setFont(LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0));

    QPushButton *solid =
        createStyleButton(QStringLiteral(":/images/main/measure/stylesolid.svg"), "Solid");
    QPushButton *dashed =
        createStyleButton(QStringLiteral(":/images/main/measure/styledash.svg"), "Dashed");
    QPushButton *dotted =
        createStyleButton(QStringLiteral(":/images/main/measure/styledot.svg"), "Dotted");

    buttonGroup = new QButtonGroup(this);
    // Checking one button unchecks the others, but none is checked until a click or showStyle
    // picks one.
    buttonGroup->setExclusive(true);
    // The group ids double as the line style values, so nothing maps between a button and its
    // style.
    buttonGroup->addButton(solid, LineSolid);
    buttonGroup->addButton(dashed, LineDashed);
    buttonGroup->addButton(dotted, LineDotted);
    // The group sends buttonClicked only for user clicks, not for setChecked, which is why
    // showStyle can check a button without a styleChanged report.
    connect(buttonGroup, SIGNAL(buttonClicked(int)), this, SLOT(onButtonGroupClicked(int)));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption, 0, Qt::AlignLeft);
    layout->addWidget(solid);
    layout->addWidget(dashed);
    layout->addWidget(dotted);
    layout->setSpacing(WRT(8));
    layout->setContentsMargins(0, 0, 0, 0);
}

QPushButton *LuMeasureLineStyleWidget::createStyleButton(const QString &iconPath,
                                                         const QString &text)
{
    auto *button = new QPushButton(this);
    button->setFixedHeight(WRT(30));
    button->setFlat(true);
    button->setCheckable(true);
    // A checked button gets the translucent dark background, and the flat look plus no border
    // leaves nothing else to mark it.
    button->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;}QPushButton:checked{background-color:rgba(0, 0, 0, 0.3)}"));

    // The icon is drawn as a stylesheet image, so it follows the label's size rather than a fixed
    // icon size.
    auto *icon = new QLabel(button);
    icon->setStyleSheet(QStringLiteral("image:url(%1);").arg(iconPath));
    auto *label = new QLabel(text, button);
    label->setFixedWidth(WRT(75));
    label->setFont(LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0));

    auto *layout = new QHBoxLayout(button);
    layout->setSpacing(WRT(8));
    layout->setContentsMargins(WRT(8), 0, WRT(8), 0);
    // With stretches 3 and 1, the icon takes most of the spare width, while the caption keeps its
    // fixed 75-unit width.
    layout->addWidget(icon, 3, Qt::AlignVCenter);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    return button;
}

void LuMeasureLineStyleWidget::showStyle(const int &style)
{
    if (QAbstractButton *button = buttonGroup->button(style))
        button->setChecked(true);
}

void LuMeasureLineStyleWidget::onButtonGroupClicked(int index)
{
    emit styleChanged(index);
}
