#pragma once

#include <QMap>
#include <QWidget>

class LuToolButton;

// The buttons of the annotation bar, in the order they stand in it.
enum LuBarAction : int
{
    BarNone = -1,
    BarLine = 0,
    BarArrow = 1,
    BarShape = 2,
    BarText = 3,
    BarPen = 4,
    BarSticker = 5,
    BarBorder = 6,
    BarSelect = 7,
    BarUndo = 8,
    BarRedo = 9,
    BarCompare = 10,
    BarPrint = 11,
};

// The row of tool buttons above the picture. It only reports clicks; the picture page does the
// work. At most one checkable button is checked: the current action.
class LuMeasureBar : public QWidget
{
    Q_OBJECT
public:
    explicit LuMeasureBar(QWidget *parent);
    ~LuMeasureBar() override;

    // An index that names no button leaves the bar as it is.
    void setCurrentAction(const int &index);
    // Unchecks `index` when it is the current action, without reporting it: for a view the page
    // has already closed by other means, whose action must not run a second time.
    void releaseAction(const int &index);
    // The undo and redo buttons still follow the history while the bar is switched on.
    void setBarEnabled(const bool &on);
    void setCanUndo(const bool &can);
    void setCanRedo(const bool &can);

    QMap<int, LuToolButton *> buttons;
    int currentIndex = BarNone;
    bool canUndo = false;
    bool canRedo = false;

signals:
    // Also sent as (old, false) for the current action when another one replaces it, before the
    // new one is current.
    void barActionClicked(int index, bool checked);

private slots:
    void onButtonClicked();

private:
    // Gives up the current action, reporting it, then makes `index` current.
    void switchAction(const int &index);
};
