#include "luthumbloader.h"

#include "luexifthumbnail.h"
#include "lupicturereader.h"
#include "lureadlimits.h"
#include "luregularfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRunnable>
#include <QThread>

#include <atomic>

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
    if (!request.useExifThumbnail) {
        // A picture fitted inside a size is scaled while it is decoded where the format can
        // (JPEG), which costs far less than decoding it whole.
        if (request.asked && request.fitMode == Qt::KeepAspectRatio)
            return LuPictureReader::read(&file, request.fitWithin);
        return LuPictureReader::read(&file);
    }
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

// What the main thread and the thread of one read share.
struct LuThumbLoader::ReadState
{
    enum Turn
    {
        Waiting,
        Running,
        Passed, // it let the next read start beside it
        Ended
    };

    void cancel()
    {
        const std::lock_guard<std::mutex> lock(tokenMutex);
        cancelled = true;
        if (token)
            token->cancel();
    }

    std::atomic<bool> cancelled{false};
    std::atomic<int> turn{Waiting};
    // A picture the child asked to see.
    bool asked = false;
    // Set when the read starts; read by the main thread under the loader's lock of running reads.
    QDeadlineTimer turnEnds;
    // The token of the read while it runs.
    std::mutex tokenMutex;
    LuReadToken *token = nullptr;
};

// One read on a thread of the pool. It holds nothing of the main thread's: its answer goes back
// through the event loop under its ticket.
class LuThumbLoader::Job : public QRunnable
{
public:
    Job(LuThumbLoader *loader, Ticket ticket, const Request &request,
        const QSharedPointer<ReadState> &state, bool outOfTimeBefore = false)
        : loader(loader), ticket(ticket), request(request), state(state),
          outOfTimeBefore(outOfTimeBefore)
    {
    }

    void run() override
    {
        if (state->cancelled || LuReadToken::allStopped())
            return;
        LuReadToken token(request.asked);
        // The child waits for the picture asked for however long it takes; a cell that takes
        // longer than any honest picture does is given up.
        if (!request.asked)
            token.setDeadline(QDeadlineTimer(cellReadMsecs));
        {
            const std::lock_guard<std::mutex> lock(state->tokenMutex);
            if (state->cancelled)
                return;
            state->token = &token;
        }
        if (request.asked)
            state->turn = ReadState::Running;
        else
            loader->started(state);
        bool answered = false;
        {
            const LuReadToken::Scope scope(&token);
            answered = read(token);
        }
        {
            const std::lock_guard<std::mutex> lock(state->tokenMutex);
            state->token = nullptr;
        }
        if (request.asked)
            loader->askedEnded(state);
        else
            loader->ended(state);
        if (state->cancelled || LuReadToken::allStopped())
            return;
        // It made room for a picture the child asked for, and is made again once that one has
        // what it needs.
        if (token.madeToGiveWay()) {
            loader->again(new Job(loader, ticket, request, state, outOfTimeBefore));
            return;
        }
        // A disk that took its time once (one waking up, a file being copied) is given a second
        // chance after the reads that wait, so the cell does not stay empty while it is shown;
        // a file that runs out of time twice waits until its cell is shown again.
        if (!answered && !outOfTimeBefore)
            loader->again(new Job(loader, ticket, request, state, true));
    }

private:
    // False when the read ran out of time, or was told to stop, before it had a verdict.
    bool read(const LuReadToken &token)
    {
        std::function<void(const QString &)> hook;
        {
            const std::lock_guard<std::mutex> lock(hookMutex);
            hook = beforeReadHook;
        }
        if (hook) {
            hook(request.path);
            if (token.toldToStop())
                return false;
        }
        // The loader waits for its jobs before it goes, so it is still there.
        const QImage picture = loader->readCached(request, token);
        // A read past its time has no verdict on its file (a slow disk, a file still being
        // written): the cell is left waiting rather than told the file cannot be read.
        if (token.toldToStop() || (picture.isNull() && token.stopped()))
            return false;
        loader->answer(ticket, picture);
        return true;
    }

    LuThumbLoader *loader;
    Ticket ticket;
    Request request;
    QSharedPointer<ReadState> state;
    const bool outOfTimeBefore;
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
    // The page's picture and the compare view's may be on their way at once.
    askedPool.setMaxThreadCount(2);
    turnTimer.setInterval(cellTurnMsecs / 5);
    connect(&turnTimer, &QTimer::timeout, this, [this] { passTurns(); });
    // Reads under way stop as the program quits rather than keep it running after its window
    // has gone. Only those: the event loop may be run again (tests do), and its reads must run.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { cancelAll(); });
}

LuThumbLoader::~LuThumbLoader()
{
    if (theLoader == this)
        theLoader = nullptr;
    stopAll();
    pool.waitForDone();
    askedPool.waitForDone();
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
    Pending read{std::move(done), QSharedPointer<ReadState>::create()};
    const QSharedPointer<ReadState> state = read.state;
    state->asked = request.asked;
    pending.insert(ticket, std::move(read));
    if (request.asked) {
        askedPool.start(new Job(this, ticket, request, state));
    } else {
        pool.start(new Job(this, ticket, request, state));
        if (!turnTimer.isActive())
            turnTimer.start();
    }
    return ticket;
}

void LuThumbLoader::cancel(Ticket ticket)
{
    if (!theLoader || ticket == 0)
        return;
    const auto read = theLoader->pending.find(ticket);
    if (read == theLoader->pending.end())
        return;
    const QSharedPointer<ReadState> state = read->state;
    state->cancel();
    theLoader->pending.erase(read);
    // A read told to stop ends at its next chunk, unless the disk it waits for has stopped
    // answering: then it may hold its thread for good, and the next picture the child asks for
    // must not wait behind it. Its place goes to the next one; it takes it back when it ends.
    int turn = ReadState::Running;
    if (state->asked && theLoader->askedPassed < maxAskedPassed &&
        state->turn.compare_exchange_strong(turn, ReadState::Passed)) {
        ++theLoader->askedPassed;
        theLoader->askedPool.releaseThread();
    }
}

void LuThumbLoader::askedEnded(const QSharedPointer<ReadState> &state)
{
    if (state->turn.exchange(ReadState::Ended) == ReadState::Passed) {
        --askedPassed;
        askedPool.reserveThread();
    }
}

void LuThumbLoader::stopAll()
{
    LuReadToken::stopAll();
    cancelAll();
}

void LuThumbLoader::cancelAll()
{
    for (const Pending &read : qAsConst(pending))
        read.state->cancel();
    pending.clear();
    pool.clear();
    askedPool.clear();
    turnTimer.stop();
}

bool LuThumbLoader::shutDown(int msecs)
{
    LuReadToken::stopAll();
    if (!theLoader)
        return true;
    theLoader->stopAll();
    const QDeadlineTimer deadline(msecs);
    return theLoader->pool.waitForDone(int(deadline.remainingTime())) &&
           theLoader->askedPool.waitForDone(int(deadline.remainingTime()));
}

void LuThumbLoader::started(const QSharedPointer<ReadState> &state)
{
    const std::lock_guard<std::mutex> lock(runningMutex);
    state->turnEnds = QDeadlineTimer(cellTurnMsecs);
    state->turn = ReadState::Running;
    running.append(state);
}

void LuThumbLoader::ended(const QSharedPointer<ReadState> &state)
{
    const std::lock_guard<std::mutex> lock(runningMutex);
    running.removeOne(state);
    if (state->turn.exchange(ReadState::Ended) == ReadState::Passed) {
        // Its place is taken again; the pool lets a thread go when it has more than its count.
        --turnsPassed;
        pool.reserveThread();
    }
}

void LuThumbLoader::passTurns()
{
    const std::lock_guard<std::mutex> lock(runningMutex);
    if (running.isEmpty() && pool.activeThreadCount() == 0) {
        turnTimer.stop();
        return;
    }
    // No more reads beside the pool's own than it has threads: a page of slow files costs the
    // window's core its share at most twice over.
    for (const QSharedPointer<ReadState> &state : qAsConst(running)) {
        if (turnsPassed >= pool.maxThreadCount())
            return;
        int turn = ReadState::Running;
        if (state->turnEnds.hasExpired() &&
            state->turn.compare_exchange_strong(turn, ReadState::Passed)) {
            ++turnsPassed;
            pool.releaseThread();
        }
    }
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

void LuThumbLoader::again(Job *job)
{
    pool.start(job);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!turnTimer.isActive())
                turnTimer.start();
        },
        Qt::QueuedConnection);
}

QImage LuThumbLoader::readCached(const Request &request, const LuReadToken &token)
{
    // Opened here, never on the main thread: a file on a slow disk holds its open too.
    QFile file;
    if (!luOpenRegularFile(file, request.path))
        return QImage();
    if (request.asked)
        return fitted(readPicture(file, request), request);
    struct stat status;
    QString key;
    if (file.handle() >= 0 && ::fstat(file.handle(), &status) == 0) {
        key = cacheKey(request, status);
        const std::lock_guard<std::mutex> lock(cacheMutex);
        if (const QImage *kept = cache.object(key))
            return *kept;
    }
    const QImage picture = fitted(readPicture(file, request), request);
    // A read told to stop, or past its time, has no verdict on the file.
    if (!key.isEmpty() && !token.toldToStop() && (!picture.isNull() || !token.stopped())) {
        // An unreadable file is kept too: a hostile one is not worked through again.
        const std::lock_guard<std::mutex> lock(cacheMutex);
        cache.insert(key, new QImage(picture), int(picture.sizeInBytes() / 1024) + 1);
    }
    return picture;
}

bool LuThumbLoader::waitForIdle(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    return pool.waitForDone(int(deadline.remainingTime())) &&
           askedPool.waitForDone(int(deadline.remainingTime()));
}

bool LuThumbLoader::stopRequested()
{
    const LuReadToken *token = LuReadToken::current();
    return token ? token->toldToStop() : LuReadToken::allStopped();
}

void LuThumbLoader::setBeforeRead(std::function<void(const QString &)> hook)
{
    const std::lock_guard<std::mutex> lock(hookMutex);
    beforeReadHook = std::move(hook);
}
