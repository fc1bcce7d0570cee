#pragma once

#include <QGraphicsView>

class LuMenuObject;

// One entry of the start menu: a view showing its card, which grows while the pointer is over it.
// A press with any mouse button chooses the entry.
class LuMenuItem : public QGraphicsView
{
    Q_OBJECT
public:
    LuMenuItem(const int &index, const QString &title, const QString &iconPath,
               const QColor &colour, QWidget *parent = nullptr);

    LuMenuObject *menuObject() const { return card; }

signals:
    void menuItemClicked(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int index;
    LuMenuObject *card;
};
