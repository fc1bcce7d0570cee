#pragma once

// Shared by the picture page suites: a page built at a chosen scale, live frames of one colour,
// and the small look-ups the suites need into the page's widget tree.

#include "ludisplaywidget.h"
#include "lufonttable.h"
#include "lumeasurebar.h"
#include "lumeasurepropwidget.h"
#include "lumeasurewidget.h"
#include "lumimagewidget.h"
#include "lupanel.h"
#include "lustringtable.h"
#include "lutoolbutton.h"
#include "panelhead.h"
#include "scaleguard.h"
#include "uiscale.h"

#include <QApplication>
#include <QBoxLayout>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

inline void loadTables()
{
    LuStringTable::instance().load();
    LuFontTable::instance().load();
}

// The picture library as the page finds it; the suites make and remove it themselves.
inline QString libraryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/Veltrano");
}

// Opens a picture on the page and returns once the page shows it (or shows that it could not).
inline void openPicture(LuDisplayWidget &page, const QString &path)
{
    page.openFile(path);
    QTRY_VERIFY_WITH_TIMEOUT(!page.imageView->isReading(), 30000);
}

inline QImage solidPicture(int width, int height, const QColor &color)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    return picture;
}

// A live frame in the camera's layout: RGB, rows padded to 4 bytes, bottom row first.
inline QByteArray solidFrame(int width, int height, const QColor &color)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    QByteArray bytes(stride * height, '\0');
    for (int y = 0; y < height; ++y) {
        char *row = bytes.data() + y * stride;
        for (int x = 0; x < width; ++x) {
            row[x * 3] = char(color.red());
            row[x * 3 + 1] = char(color.green());
            row[x * 3 + 2] = char(color.blue());
        }
    }
    return bytes;
}

inline void sendFrame(LuDisplayWidget &page, const QColor &color, int width = 64, int height = 48)
{
    QByteArray frame = solidFrame(width, height, color);
    page.setFrame(frame.data(), width, height);
}

inline QColor shownColor(const LuDisplayWidget &page)
{
    const QImage &image = page.imageView->image;
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

inline bool editing(const LuDisplayWidget &page)
{
    return !page.saveButton->isHidden();
}

inline QString panelTitle(const LuDisplayWidget &page)
{
    return page.propPanel->head->isHidden() ? QString() : page.propPanel->head->titleLabel->text();
}

inline LuToolButton *barButton(const LuDisplayWidget &page, int index)
{
    return page.measureBar->buttons.value(index);
}

// A page the size of a small window, shown so its layouts and fits have run.
inline std::unique_ptr<LuDisplayWidget> makePage(bool live, LuPanel *ctrlPanel = nullptr)
{
    auto page = std::make_unique<LuDisplayWidget>(live, nullptr, ctrlPanel);
    page->resize(1280, 720);
    page->show();
    page->measureBar->setBarEnabled(true);
    return page;
}

// A still page on a picture file of its own in a temporary folder; no page when the picture could
// not be written.
struct StillPage
{
    StillPage(const QString &name, const QImage &picture) : path(dir.filePath(name))
    {
        if (!picture.save(path))
            return;
        page = makePage(false);
        openPicture(*page, path);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<LuDisplayWidget> page;
};

// Acts on the modal dialog of type T once it is up. A single-shot timer can fire before the
// dialog's own event loop runs (anything that processes events on the way there), and the test
// would then wait for a person; polling until the dialog shows cannot miss it.
template <class T, class Act> void whenModalShown(Act act)
{
    auto *timer = new QTimer;
    auto ticksLeft = std::make_shared<int>(1000);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ticksLeft, act] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog && --*ticksLeft > 0)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            act(dialog);
    });
    timer->start();
}
