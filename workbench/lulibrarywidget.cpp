#include "lulibrarywidget.h"

#include "ludisplaywidget.h"
#include "lumeasurebar.h"
#include "lupicturefolders.h"
#include "lustringtable.h"
#include "luthumbwidget.h"
#include "luwindowloops.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

// A name that would leave the picture folder or name no file of its own. A leading dot hides the
// file, and the library lists no hidden files: the picture would be gone on the next visit. So
// would a name that the file system's encoding cannot hold as it is (a lone surrogate), which
// would be written as other characters than the entry then names. (The toolkit's decoding takes a
// byte order mark at the start for no character, so the name is decoded after one that stands for
// itself, as the library's listing decodes names.)
bool unusableName(const QString &name)
{
    return name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
           name.contains(QLatin1Char('\\')) || name.contains(QChar(0)) ||
           QFile::decodeName("/" + QFile::encodeName(name)).mid(1) != name;
}

} // namespace

LuLibraryWidget::LuLibraryWidget(QWidget *parent)
    : LuContentWidget(PageLibrary, QColor(255, 120, 59), parent)
{
    const QFileInfoList files =
        LuPictureFolders::libraryPictures(LuPictureFolders::libraryFolder());
    for (const QFileInfo &file : files)
        entries.append(LuPictureEntry(file.filePath(), file.baseName()));

    rightLabel->setText(QStringLiteral("BACK"));

    stack = new QStackedWidget(centerWidget);
    auto *layout = new QVBoxLayout(centerWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);

    gallery = new LuThumbWidget(true, QStringLiteral("MY LIBRARY"), stack);
    gallery->setGrid(2, 4);
    gallery->horizontalSpacing = 20;
    gallery->verticalSpacing = 20;
    for (const LuPictureEntry &entry : qAsConst(entries))
        gallery->addThumb(entry);
    gallery->setPage(0);
    // The file goes first: an entry whose picture could not be deleted must stay listed, or it
    // would come back on the next visit as if the removal had failed silently.
    gallery->canRemove = [this](int index) { return removeFile(index); };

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
    picturePage = new LuDisplayWidget(false, stack);
    openIndex = index;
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
        LuDisplayWidget *page = picturePage;
        picturePage = nullptr;
        stack->removeWidget(page);
        page->hide();
        // A save there rewrote the picture: the gallery must not keep showing what it was.
        gallery->reloadThumb(openIndex);
        openIndex = -1;
        // A click queued while the page runs a menu or dialog arrives inside that nested loop,
        // with the page's own code below on the call stack: the page is deleted only once
        // control is back in the loop that was running before.
        const bool nested = QThread::currentThread()->loopLevel() > 1;
        if (luEndWindowsOf(page) || nested)
            page->deleteLater();
        else
            delete page;
    }
    stack->setCurrentWidget(gallery);
}

bool LuLibraryWidget::removeFile(int index)
{
    if (index < 0 || index >= entries.size())
        return true;
    const QString &path = entries.at(index).first;
    // A picture that has gone already is removed as asked.
    if (QFile::remove(path) || !QFileInfo::exists(path))
        return true;
    auto *box =
        new QMessageBox(QMessageBox::Warning, QString(),
                        LuStringTable::instance().text("id_remove_failed"), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Without a nested loop: the click that asked for the removal is still being delivered.
    box->open();
    return false;
}

void LuLibraryWidget::onLibraryItemRemoved(int index)
{
    if (index < 0 || index >= entries.size())
        return;
    // The gallery asked removeFile before it took the entry out; a caller that did not has the
    // file deleted here.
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
    // replaces an existing file, and a separator would move the picture out of the folder. A link
    // that points nowhere does not count as a file for it, and it copies the picture through the
    // link to wherever that points: out of the library, which lists no links.
    if (unusableName(name) || QFileInfo(newPath).isSymLink() || !QFile::rename(oldPath, newPath)) {
        gallery->setThumbName(index, entry.second);
        return;
    }
    entry.first = newPath;
    entry.second = name;
    // The gallery reads the picture again from its path after a save in the picture page.
    gallery->setThumbPath(index, newPath);
}
