#include "lulibrarywidget.h"

#include "ludisplaywidget.h"
#include "lumeasurebar.h"
#include "luthumbwidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A name that would leave the picture folder or name no file of its own. A leading dot hides the
// file, and the library lists no hidden files: the picture would be gone on the next visit.
bool unusableName(const QString &name)
{
    return name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
           name.contains(QLatin1Char('\\')) || name.contains(QChar(0));
}

} // namespace

LuLibraryWidget::LuLibraryWidget(QWidget *parent)
    : LuContentWidget(PageLibrary, QColor(255, 120, 59), parent)
{
    QDir dir(LuDisplayWidget::libraryFolder());
    dir.setFilter(QDir::Files | QDir::NoSymLinks);
    dir.setNameFilters({QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                        QStringLiteral("*.png"), QStringLiteral("*.tiff")});
    dir.setSorting(QDir::Time);
    const QFileInfoList files = dir.entryInfoList();
    for (const QFileInfo &file : files)
        entries.append(LuPictureEntry(file.filePath(), file.baseName()));

    rightLabel->setText(QStringLiteral("BACK"));

    stack = new QStackedWidget(centerWidget);
    auto *layout = new QVBoxLayout(centerWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);

    gallery = new LuThumbWidget(true, QStringLiteral("MY LIBRARY"), this);
    gallery->setGrid(2, 4);
    gallery->horizontalSpacing = 20;
    gallery->verticalSpacing = 20;
    for (const LuPictureEntry &entry : qAsConst(entries))
        gallery->addThumb(entry);
    gallery->setPage(0);

    connect(gallery, &LuThumbWidget::thumbClicked, this, &LuLibraryWidget::onLibraryItemClicked);
    connect(gallery, &LuThumbWidget::thumbRemoved, this, &LuLibraryWidget::onLibraryItemRemoved);
    connect(gallery, &LuThumbWidget::thumbRenamed, this, &LuLibraryWidget::onLibraryItemRenamed);

    stack->addWidget(gallery);
    stack->setCurrentWidget(gallery);
}

void LuLibraryWidget::onLibraryItemClicked(int index)
{
    if (index < 0 || index >= entries.size())
        return;
    // Only one picture is open at a time; a second one would leave the first unreachable.
    if (picturePage)
        onRightBtnClicked();
    const LuPictureEntry &entry = entries.at(index);
    picturePage = new LuDisplayWidget(false, this);
    picturePage->titleLabel->setText(entry.second);
    picturePage->openFile(entry.first);
    picturePage->measureBar->setBarEnabled(true);
    stack->addWidget(picturePage);
    stack->setCurrentWidget(picturePage);
    rightButton->show();
}

void LuLibraryWidget::onRightBtnClicked()
{
    rightButton->hide();
    if (picturePage) {
        stack->removeWidget(picturePage);
        delete picturePage;
        picturePage = nullptr;
    }
    stack->setCurrentWidget(gallery);
}

void LuLibraryWidget::onLibraryItemRemoved(int index)
{
    if (index < 0 || index >= entries.size())
        return;
    QFile::remove(entries.at(index).first);
    entries.removeAt(index);
}

void LuLibraryWidget::onLibraryItemRenamed(int index, QString name)
{
    if (index < 0 || index >= entries.size())
        return;
    LuPictureEntry &entry = entries[index];
    const QString oldPath = entry.first;
    const int slash = oldPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    QString newPath = oldPath;
    newPath.replace(slash + 1, entry.second.size(), name);
    if (newPath == oldPath) {
        entry.second = name;
        return;
    }
    // A refused rename keeps the entry on its own file: holding the new path would make opening,
    // saving or removing the entry act on another picture, or on none. QFile::rename never
    // replaces an existing file, and a separator would move the picture out of the folder.
    if (unusableName(name) || !QFile::rename(oldPath, newPath)) {
        gallery->setThumbName(index, entry.second);
        return;
    }
    entry.first = newPath;
    entry.second = name;
}
