#pragma once

#include <QWidget>

class QPushButton;

// The first screen: the program's title and introduction over a large picture, and the start
// button that leads to the start menu.
class LuLaunchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuLaunchWidget(QWidget *parent = nullptr);

signals:
    void getStarted();

public slots:
    void openLink(const QString &link);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *startButton;
    QWidget *logo;
    QWidget *cameraPicture;
    QWidget *peoplePicture;
};
