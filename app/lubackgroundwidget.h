#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;

// The page behind the start menu and the tab bar: a picture background, a page stack for either
// of them, a footer with the notice line, and a figure in the bottom-right corner that is large
// beside the menu and small beside a page.
//
// Declared without a meta-object of its own, so the style sheet's background is drawn by the
// toolkit as for a plain widget.
class LuBackgroundWidget : public QWidget
{
public:
    explicit LuBackgroundWidget(QWidget *parent = nullptr);

    QStackedWidget *pageStack() const { return m_pageStack; }
    bool isCompact() const { return compact; }

    // Switches between the full mode beside the menu and the compact mode beside a page.
    void toggleCompact();
    void onLinkActivated(const QString &link);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeFigure();

    QStackedWidget *m_pageStack;
    QWidget *figure;
    QLabel *ageLabel;
    QLabel *noticeLabel;
    bool compact = true;
};
