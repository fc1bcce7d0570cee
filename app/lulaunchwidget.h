#pragma once

#include <QStringList>
#include <QWidget>

class QPushButton;

// The first screen: the program's title and introduction over a large picture, and the start
// button that leads to the start menu.
class LuLaunchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuLaunchWidget(QWidget *parent = nullptr);

    // The pictures this page's style sheets draw as border images, so that the start can decode
    // them ahead of the page (see showMainWindow).
    static QStringList borderPictures();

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
