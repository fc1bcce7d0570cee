#include "lupicturefolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPair>
#include <QStandardPaths>
#include <QVector>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

namespace {

// The modification time in milliseconds since the epoch. Read straight from the file system where
// we can: the toolkit makes a local date and time of it first, which reads the time-zone file
// again for every comparison of a large folder. Compared as local times, pictures saved in the
// hour the clocks go back would also come out of order.
qint64 modifiedMSecs(const QFileInfo &file)
{
#ifdef Q_OS_LINUX
    struct stat status;
    if (::stat(QFile::encodeName(file.filePath()).constData(), &status) == 0)
        return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
#endif
    return file.lastModified().toMSecsSinceEpoch();
}

} // namespace

namespace LuPictureFolders {

QString libraryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/%1").arg(QStringLiteral("Veltrano"));
}

QString libraryFolder()
{
    const QString folder = libraryPath();
    QDir dir(folder);
    if (!dir.exists())
        dir.mkpath(folder);
    return folder;
}

QString sampleFolder()
{
    QDir dir(QCoreApplication::applicationDirPath());
    if (!dir.cdUp() || !dir.cd(QStringLiteral("sample")))
        return QString();
    return dir.path();
}

QString displayName(const QString &fileName)
{
    return QFileInfo(fileName).baseName().mid(3).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QFileInfoList sampleFiles(const QString &folder)
{
    // An empty path would be the working folder.
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
}

QStringList pictureSuffixes()
{
    return {QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
            QStringLiteral("png"), QStringLiteral("tiff")};
}

QFileInfoList libraryPictures(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    dir.setFilter(QDir::Files | QDir::NoSymLinks);
    QStringList filters;
    for (const QString &suffix : pictureSuffixes())
        filters << QStringLiteral("*.") + suffix;
    dir.setNameFilters(filters);
    dir.setSorting(QDir::Unsorted);
    const QFileInfoList files = dir.entryInfoList();
    QVector<QPair<qint64, int>> order;
    order.reserve(files.size());
    for (int i = 0; i < files.size(); ++i)
        order.append(qMakePair(modifiedMSecs(files.at(i)), i));
    std::sort(order.begin(), order.end(),
              [&files](const QPair<qint64, int> &a, const QPair<qint64, int> &b) {
                  if (a.first != b.first)
                      return a.first > b.first;
                  return files.at(a.second).fileName() < files.at(b.second).fileName();
              });
    QFileInfoList sorted;
    sorted.reserve(files.size());
    for (const QPair<qint64, int> &entry : qAsConst(order))
        sorted.append(files.at(entry.second));
    return sorted;
}

} // namespace LuPictureFolders
