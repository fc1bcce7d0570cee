#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;

// The sections of the program, shared by the start menu, the tab bar and the pages.
enum LuPageIndex
{
    PageNone = -1,
    PageMicroscope = 0,
    PageSlide = 1,
    PageCamera = 2,
    PageSample = 3,
    PageLibrary = 4,
};

constexpr int LuPageCount = 5;

// What the start menu and the tab bar show for a section.
struct LuPageEntry
{
    const char *icon;
    const char *textKey;
    QRgb color;
};

// The entry of a section index from 0 to 4.
const LuPageEntry &luPageEntry(int index);
inline QColor luPageColor(int index)
{
    return QColor(luPageEntry(index).color);
}

// The frame of every tab page: a pictured centre area that the page lays out itself, and two arrow
// buttons floating over the left and right edges, hidden until the page shows them.
class LuContentWidget : public QWidget
{
    Q_OBJECT
public:
    LuContentWidget(int index, QColor colour, QWidget *parent = nullptr);

    int pageIndex;
    QColor pageColor;
    QWidget *centerWidget;
    QPushButton *leftButton;
    QLabel *leftLabel;
    QPushButton *rightButton;
    QLabel *rightLabel;

public slots:
    virtual void onLeftBtnClicked() {}
    virtual void onRightBtnClicked() {}

protected:
    void resizeEvent(QResizeEvent *event) override;
};
