#include "luregularfile.h"

#include <QFile>
#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool luOpenRegularFile(QFile &file, const QString &path)
{
    if (file.isOpen())
        file.close();
    // Compiled-in resources live in the program's own memory and never wait.
    if (path.startsWith(QLatin1Char(':')) || path.startsWith(QLatin1String("qrc:"))) {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly);
    }
    // The check is made on what was opened, not on the name, so nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool luOpenRegularFile(QFile &file, const QString &path, qint64 maxBytes)
{
    if (!luOpenRegularFile(file, path))
        return false;
    // Of what was opened, so the size belongs to the file that will be read.
    if (file.size() > maxBytes) {
        file.close();
        return false;
    }
    return true;
}

bool luAbsentOrRegularFile(const QString &path, qint64 maxBytes)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return S_ISREG(info.st_mode) && info.st_size <= maxBytes;
}

bool luNoEntryOrRegularFile(const QString &path, qint64 maxBytes)
{
    // A lock taken where a link leads nowhere can neither be made (the name is taken) nor be read
    // or judged stale, so it would be waited for for good.
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if (S_ISLNK(info.st_mode) && ::stat(name.constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && info.st_size <= maxBytes;
}
