/*
 * Builds the annotation bar's twelve tool buttons from one table and keeps track of the single
 * current action among its checkable ones. Each click goes through onButtonClicked, which first
 * lets switchAction uncheck and report the action being replaced, then reports the clicked button.
 * setCurrentAction and releaseAction change the current action from the page's side without
 * reporting the new one. Every button starts disabled until setBarEnabled, and undo and redo are
 * further held back by canUndo and canRedo.
 */
#include "lumeasurebar.h"

#include "lustringtable.h"
#include "lutoolbutton.h"
#include "uiscale.h"

#include <QHBoxLayout>
#include <QKeySequence>

namespace {

struct BarButton
{
    const char *icon;
    const char *captionKey;
    bool checkable;
};

// A button's position in this table is its index, so the table must follow LuBarAction. Entry 8 is
// undo and entry 9 is redo, which the constructor looks up as BarUndo and BarRedo. Six entries are
// checkable and can become the current action.
const BarButton barButtons[] = {
    {"line", "id_mb_line", false},      {"arrow", "id_mb_arrow", false},
    {"shape", "id_mb_shape", true},     {"text", "id_mb_text", false},
    {"pen", "id_mb_pen", true},         {"sticker", "id_mb_sticker", true},
    {"border", "id_mb_border", true},   {"select", "id_mb_select", true},
    {"undo", "id_mb_undo", false},      {"redo", "id_mb_redo", false},
    {"compare", "id_mb_compare", true}, {"print", "id_mb_print", false},
};

} // namespace

LuMeasureBar::LuMeasureBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(WRT(80));

    const LuStringTable &strings = LuStringTable::instance();
    int value = 0;
    for (const BarButton &b : barButtons) {
        auto *button = new LuToolButton(
            value, QStringLiteral(":/images/main/measure/%1.svg").arg(QLatin1String(b.icon)),
            strings.text(b.captionKey), this);
        if (b.checkable) {
            button->setCheckable(true);
            button->setChecked(false);
        }
        buttons.insert(value, button);
        connect(button, &QPushButton::clicked, this, &LuMeasureBar::onButtonClicked);
        ++value;
    }
    buttons[BarUndo]->setEnabled(false);
    buttons[BarUndo]->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Z));
    buttons[BarRedo]->setEnabled(false);
    buttons[BarRedo]->setShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Z));

    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("measureBar"));
    frame->setStyleSheet(
        QStringLiteral("#measureBar{background-color:rgb(128, 112, 182);border:%2px solid %1;"
                       "border-radius:%3px;}")
            .arg(QStringLiteral("rgb(93, 78, 141)"))
            .arg(double(3 * uiScale))
            .arg(double(6 * uiScale)));

    auto *frameLayout = new QHBoxLayout(frame);
    for (LuToolButton *button : qAsConst(buttons))
        frameLayout->addWidget(button);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(WRT(3), WRT(3), WRT(3), WRT(3));

    auto *layout = new QHBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(frame);
    layout->addStretch(1);
    layout->setContentsMargins(0, 0, 0, 0);

    // The buttons are switched off here, after the undo and redo set-up, so the bar does nothing
    // until the page calls setBarEnabled. That call turns undo and redo back on only as far as
    // canUndo and canRedo allow.
    for (LuToolButton *button : qAsConst(buttons))
        button->setEnabled(false);
}

LuMeasureBar::~LuMeasureBar() = default;

void LuMeasureBar::setCurrentAction(const int &index)
{
    if (index == currentIndex)
        return;
    if (index != BarNone && !buttons.contains(index))
        return;
    switchAction(index);
}

void LuMeasureBar::releaseAction(const int &index)
{
    if (index == BarNone || index != currentIndex)
        return;
    buttons.value(currentIndex)->setChecked(false);
    currentIndex = BarNone;
}

void LuMeasureBar::switchAction(const int &index)
{
    if (currentIndex != BarNone) {
        buttons.value(currentIndex)->setChecked(false);
        emit barActionClicked(currentIndex, false);
    }
    currentIndex = index;
    LuToolButton *button = buttons.value(index);
    if (button && button->isCheckable())
        button->setChecked(true);
}

void LuMeasureBar::onButtonClicked()
{
    auto *button = qobject_cast<LuToolButton *>(sender());
    if (!button)
        return;
    // A button this click left unchecked, which includes every non-checkable one, gives no current
    // action. For example, with shape current, clicking pen sends (shape, false) from switchAction
    // and then (pen, true). Clicking line instead sends (shape, false) and then (line, false), and
    // leaves no action current.
    const int next = button->isChecked() ? button->index : BarNone;
    if (next != currentIndex)
        switchAction(next);
    emit barActionClicked(button->index, button->isChecked());
}

void LuMeasureBar::setBarEnabled(const bool &on)
{
    for (LuToolButton *button : qAsConst(buttons))
        button->setEnabled(on);
    buttons.value(BarUndo)->setEnabled(on && canUndo);
    buttons.value(BarRedo)->setEnabled(on && canRedo);
}

void LuMeasureBar::setCanUndo(const bool &can)
{
    canUndo = can;
    buttons.value(BarUndo)->setEnabled(can);
}

void LuMeasureBar::setCanRedo(const bool &can)
{
    canRedo = can;
    buttons.value(BarRedo)->setEnabled(can);
}
