#include "luthumbloader.h"

#include "luexifthumbnail.h"
#include "lupicturereader.h"
#include "luregularfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRunnable>
#include <QThread>

#include <sys/stat.h>

namespace {

LuThumbLoader *theLoader = nullptr;

// The standard library's locks, which thread checkers see through.
std::mutex hookMutex;
std::function<void(const QString &)> beforeReadHook;

// The picture of a cell. A thumbnail shows only where the picture itself would open, which the
// thumbnail reader judges, so the cell, the page and the compare view agree.
QImage readPicture(QFile &file, const LuThumbLoader::Request &request)
{
    if (!request.useExifThumbnail)
        return LuPictureReader::read(&file);
    // The file opened and checked, not whatever stands at its path by now; the path names it in
    // messages.
    return LuExifThumbnail::instance().read(file, request.path);
}

// A cell of its own keeps its picture at the size it is shown at: a palette of many pictures then
// holds a few kilobytes for each instead of a whole thumbnail.
QImage fitted(const QImage &picture, const LuThumbLoader::Request &request)
{
    if (picture.isNull() || request.fitWithin.isEmpty())
        return picture;
    const QSize size = picture.size().scaled(request.fitWithin, request.fitMode);
    if (size.width() < picture.width() && size.height() < picture.height() && !size.isEmpty())
        return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

// The file as it is on the disk, with what is asked of it: a file written or replaced since has
// another key.
QString cacheKey(const LuThumbLoader::Request &request, const struct stat &status)
{
    return request.path + QLatin1Char('\n') +
           QString::number(int(request.useExifThumbnail) + 2 * int(request.fitMode)) +
           QLatin1Char(' ') + QString::number(request.fitWithin.width()) + QLatin1Char('x') +
           QString::number(request.fitWithin.height()) + QLatin1Char(' ') +
           QString::number(quint64(status.st_dev)) + QLatin1Char(':') +
           QString::number(quint64(status.st_ino)) + QLatin1Char(' ') +
           QString::number(qint64(status.st_size)) + QLatin1Char(' ') +
           QString::number(qint64(status.st_mtim.tv_sec)) + QLatin1Char('.') +
           QString::number(qint64(status.st_mtim.tv_nsec)) + QLatin1Char(' ') +
           QString::number(qint64(status.st_ctim.tv_sec)) + QLatin1Char('.') +
           QString::number(qint64(status.st_ctim.tv_nsec));
}

} // namespace

// One read on a thread of the pool. It holds nothing of the main thread's: its answer goes back
// through the event loop under its ticket.
class LuThumbLoader::Job : public QRunnable
{
public:
    Job(LuThumbLoader *loader, Ticket ticket, const Request &request,
        const QSharedPointer<std::atomic<bool>> &cancelled)
        : loader(loader), ticket(ticket), request(request), cancelled(cancelled)
    {
    }

    void run() override
    {
        if (*cancelled)
            return;
        std::function<void(const QString &)> hook;
        {
            const std::lock_guard<std::mutex> lock(hookMutex);
            hook = beforeReadHook;
        }
        if (hook) {
            hook(request.path);
            if (*cancelled)
                return;
        }
        // The loader waits for its jobs before it goes, so it is still there.
        loader->answer(ticket, loader->readCached(request));
    }

private:
    LuThumbLoader *loader;
    Ticket ticket;
    Request request;
    QSharedPointer<std::atomic<bool>> cancelled;
};

LuThumbLoader::LuThumbLoader(QObject *parent) : QObject(parent)
{
    // The thumbnail reader sets Exiv2's XMP parser up when it is made, and that set-up must not
    // run on two threads at once: it is made here, on the main thread, before any read runs on
    // the pool.
    LuExifThumbnail::instance();
    cache.setMaxCost(cacheBytes / 1024);
    // The main thread keeps a core of its own where there are several.
    pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 4));
}

LuThumbLoader::~LuThumbLoader()
{
    if (theLoader == this)
        theLoader = nullptr;
    for (const Pending &read : qAsConst(pending))
        *read.cancelled = true;
    pending.clear();
    pool.clear();
    pool.waitForDone();
}

LuThumbLoader *LuThumbLoader::instance()
{
    if (!theLoader)
        theLoader = new LuThumbLoader(QCoreApplication::instance());
    return theLoader;
}

LuThumbLoader::Ticket LuThumbLoader::read(const Request &request,
                                          std::function<void(const QImage &)> done)
{
    const Ticket ticket = ++lastTicket;
    Pending read{std::move(done), QSharedPointer<std::atomic<bool>>::create(false)};
    const QSharedPointer<std::atomic<bool>> cancelled = read.cancelled;
    pending.insert(ticket, std::move(read));
    pool.start(new Job(this, ticket, request, cancelled));
    return ticket;
}

void LuThumbLoader::cancel(Ticket ticket)
{
    if (!theLoader || ticket == 0)
        return;
    const auto read = theLoader->pending.find(ticket);
    if (read == theLoader->pending.end())
        return;
    *read->cancelled = true;
    theLoader->pending.erase(read);
}

void LuThumbLoader::answer(Ticket ticket, const QImage &picture)
{
    const std::lock_guard<std::mutex> lock(answersMutex);
    answers.append({ticket, picture});
    if (deliveryAsked)
        return;
    deliveryAsked = true;
    // One delivery takes along whatever arrives until the main thread comes to it.
    QMetaObject::invokeMethod(
        this, [this] { deliverAnswers(); }, Qt::QueuedConnection);
}

void LuThumbLoader::deliverAnswers()
{
    QVector<Answer> arrived;
    {
        const std::lock_guard<std::mutex> lock(answersMutex);
        arrived.swap(answers);
        deliveryAsked = false;
    }
    for (const Answer &arrival : qAsConst(arrived)) {
        // Cancelled meanwhile, or cancelled by what an earlier answer did.
        const auto read = pending.find(arrival.ticket);
        if (read == pending.end())
            continue;
        const std::function<void(const QImage &)> done = std::move(read->done);
        pending.erase(read);
        done(arrival.picture);
    }
}

QImage LuThumbLoader::readNow(const Request &request)
{
    QFile file;
    if (!luOpenRegularFile(file, request.path))
        return QImage();
    return fitted(readPicture(file, request), request);
}

QImage LuThumbLoader::readCached(const Request &request)
{
    // Opened here, never on the main thread: a file on a slow disk holds its open too.
    QFile file;
    if (!luOpenRegularFile(file, request.path))
        return QImage();
    struct stat status;
    QString key;
    if (file.handle() >= 0 && ::fstat(file.handle(), &status) == 0) {
        key = cacheKey(request, status);
        const std::lock_guard<std::mutex> lock(cacheMutex);
        if (const QImage *kept = cache.object(key))
            return *kept;
    }
    const QImage picture = fitted(readPicture(file, request), request);
    if (!key.isEmpty()) {
        // An unreadable file is kept too: a hostile one is not worked through again.
        const std::lock_guard<std::mutex> lock(cacheMutex);
        cache.insert(key, new QImage(picture), int(picture.sizeInBytes() / 1024) + 1);
    }
    return picture;
}

bool LuThumbLoader::waitForIdle(int msecs)
{
    return pool.waitForDone(msecs);
}

void LuThumbLoader::setBeforeRead(std::function<void(const QString &)> hook)
{
    const std::lock_guard<std::mutex> lock(hookMutex);
    beforeReadHook = std::move(hook);
}
