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

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What stands at `path` itself, a link and not what it points to; false when nothing does.
bool statOf(const QByteArray &path, struct stat *status)
{
    return ::lstat(path.constData(), status) == 0;
}

// Gives the picture file `from` the name `to`, never taking the place of anything that stands
// there (a picture, a link, a folder), and never by a copy: the toolkit's rename looks for a file
// at the new name first and copies the picture whenever the file system then refuses, so that a
// picture saved under the new name in between is overwritten, and a link there that points
// nowhere has the picture written wherever it points. False when it could not, with the file
// where it was.
bool renamePicture(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The library lists pictures only: what took the picture's place since is not the child's to
    // rename.
    struct stat picture;
    if (!statOf(source, &picture) || !S_ISREG(picture.st_mode))
        return false;
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    struct stat there;
    if (errno == EEXIST) {
        // In a folder that tells no letter case apart, the new name that differs from the old
        // one in case only is the picture itself: it takes the new name by way of another one.
        // (Two names of one file in a folder that tells case apart stay as they are: the second
        // step finds the new name taken and the picture gets its name back.)
        if (!statOf(target, &there) || there.st_dev != picture.st_dev ||
            there.st_ino != picture.st_ino || from.compare(to, Qt::CaseInsensitive) != 0)
            return false;
        // The name between keeps the picture's suffix, so that a picture left there by a run
        // that ended between the two steps is still listed, under a name the child can see.
        const int dot = target.lastIndexOf('.');
        const int suffixAt = dot > target.lastIndexOf('/') ? dot : target.size();
        const QByteArray between = target.left(suffixAt) + "~renaming-" +
                                   QByteArray::number(quint64(::getpid()), 16) +
                                   target.mid(suffixAt);
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, between.constData(),
                        RENAME_NOREPLACE) != 0)
            return false;
        if (::renameat2(AT_FDCWD, between.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return true;
        ::renameat2(AT_FDCWD, between.constData(), AT_FDCWD, source.constData(), RENAME_NOREPLACE);
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot rename without replacing: a second name that fails where one is
    // taken, then the old one given up.
    if (::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) == 0)
            return true;
        ::unlink(target.constData());
        return false;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    // Nor one that has more than one name for a file: renamed only when nothing is there. What
    // another program puts there in between is replaced, as in any program on such a file system.
    if (statOf(target, &there) || errno != ENOENT)
        return false;
    return ::rename(source.constData(), target.constData()) == 0;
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
    if (QFile::remove(path) || !QFileInfo::exists(path)) {
        removedIndex = index;
        return true;
    }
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
    // The gallery asked removeFile before it took the entry out: deleting again by the name would
    // take a file that another program put there since. A caller that did not ask has the file
    // deleted here, and the entry stays when it cannot be.
    const bool removed = removedIndex == index;
    removedIndex = -1;
    if (!removed && !removeFile(index))
        return;
    removedIndex = -1;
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
    // saving or removing the entry act on another picture, or on none. A separator would move the
    // picture out of the folder.
    if (unusableName(name) || !renamePicture(oldPath, newPath)) {
        gallery->setThumbName(index, entry.second);
        return;
    }
    entry.first = newPath;
    entry.second = name;
    // The gallery reads the picture again from its path after a save in the picture page.
    gallery->setThumbPath(index, newPath);
}
