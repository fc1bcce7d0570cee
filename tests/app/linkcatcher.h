#pragma once

#include <QObject>
#include <QUrl>

// Stands in for the desktop's URL opener (QDesktopServices::setUrlHandler), so a test sees which
// links a page opens without starting a browser.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};
