#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVector>

#include <atomic>
#include <functional>
#include <mutex>

class LuReadToken;

// Reads the pictures of picture cells on threads of its own and hands each back to the main
// thread, so that a page of large or slow files never holds the window: the cells show what has
// been read so far and the window keeps answering. The picture the child asked to see (a picture
// page's, the compare view's) is read the same way, on threads of its own, so it never waits for
// the cells.
//
// Everything but the reading itself happens on the main thread: a read is asked for there, its
// answer arrives there through the event loop, and an answer whose read was cancelled in between
// is dropped there, so a cell that has gone or shows another picture by then never sees it. A read
// cancelled before it has started never starts; one under way is told to stop. The answers that
// have come while the main thread was busy are handed over together, before the window is painted
// again. The decoded pictures of cells are kept in a small cache, bounded in bytes and keyed by
// the file as it is on the disk, so a page shown again is not decoded again; a file written since
// is read anew.
//
// A cell read that is still at work after cellTurnMsecs gives its place in the pool up to the
// next one and goes on beside it, so a few slow or hostile files never keep the rest of a page
// waiting; it is given up after cellReadMsecs. The picture the child asked for goes ahead of the
// cells in the memory budget that reads share too (LuReadToken): cell reads that hold the room
// it needs give way and are made again after it.
class LuThumbLoader : public QObject
{
public:
    struct Request
    {
        QString path;
        bool useExifThumbnail = false;
        // A larger picture comes back scaled down to this size (keeping its proportions, fitting
        // inside it or covering it); none: at the size it was read.
        QSize fitWithin;
        Qt::AspectRatioMode fitMode = Qt::KeepAspectRatio;
        // The picture the child asked to see: read ahead of every cell, never given up for taking
        // its time, and not kept in the cache, which is for small pictures.
        bool asked = false;
    };
    // Names one read; 0 is none.
    using Ticket = quint64;

    // The loader of the process, made on first use as a child of the application. Main thread
    // only.
    static LuThumbLoader *instance();

    // Reads in the background; `done` is called on the main thread with the picture (null when
    // the file cannot be read) unless the read is cancelled first or, for a cell, given up for
    // its time.
    Ticket read(const Request &request, std::function<void(const QImage &)> done);
    // Forgets a read: it never starts if it has not yet, it stops if it is under way, and its
    // picture is dropped if it has come.
    static void cancel(Ticket ticket);
    // Reads at once, on the calling thread, without the cache: for compiled-in pictures, which
    // are in memory already.
    static QImage readNow(const Request &request);

    // Stops every read, under way or to come, for good: the program is quitting. False when
    // some read has not ended within `msecs`.
    static bool shutDown(int msecs);

    // Waits until no read is queued or running. Their pictures are delivered by the event loop.
    bool waitForIdle(int msecs = -1);
    // For tests: called on the reading thread before each read with the file's path.
    static void setBeforeRead(std::function<void(const QString &path)> hook);
    // For tests, on a reading thread: true once the read it runs has been cancelled or made to
    // give way, or the program quits; its time running out is not counted.
    static bool stopRequested();

    // What the cache may hold, in bytes of pixels.
    static constexpr int cacheBytes = 32 * 1024 * 1024;
    // How long a cell read keeps its place in the pool before the next one starts beside it.
    static constexpr int cellTurnMsecs = 250;
    // How long a cell read may take at all. The costliest honest pictures (40 megapixels, a
    // progressive JPEG of many scans) take two or three seconds on a slow computer; a file that
    // takes longer (one that keeps growing, one made to be slow to decode) is tried once more
    // after the reads waiting, and after a second time leaves its cell empty while it is shown:
    // it gets no answer, so it is read again when it is shown again.
    static constexpr int cellReadMsecs = 6000;

    ~LuThumbLoader() override;

private:
    explicit LuThumbLoader(QObject *parent);
    class Job;
    struct ReadState;
    // On a reading thread: the picture goes to the answers to hand over.
    void answer(Ticket ticket, const QImage &picture);
    // On the main thread: hands the answers gathered so far to those who asked.
    void deliverAnswers();
    QImage readCached(const Request &request, const LuReadToken &token);
    // From any thread: a read made to give way is made again.
    void again(Job *job);
    // On the main thread: cell reads that have had their turn let the next one start.
    void passTurns();
    // On a reading thread, as a cell read starts and ends.
    void started(const QSharedPointer<ReadState> &state);
    void ended(const QSharedPointer<ReadState> &state);
    // On a reading thread, as a read asked for ends.
    void askedEnded(const QSharedPointer<ReadState> &state);
    // Cancels every read under way or queued; reads asked for later run.
    void cancelAll();
    // And every read to come: the program is going.
    void stopAll();

    struct Pending
    {
        std::function<void(const QImage &)> done;
        QSharedPointer<ReadState> state;
    };
    QHash<Ticket, Pending> pending;
    Ticket lastTicket = 0;

    struct Answer
    {
        Ticket ticket;
        QImage picture;
    };
    std::mutex answersMutex;
    QVector<Answer> answers;
    // Set while a delivery of the answers is on its way to the main thread.
    bool deliveryAsked = false;

    std::mutex cacheMutex;
    // Costs in kilobytes.
    QCache<QString, QImage> cache;

    // Cell reads under way, and how many of them have given their place up.
    std::mutex runningMutex;
    QVector<QSharedPointer<ReadState>> running;
    int turnsPassed = 0;
    QTimer turnTimer;

    QThreadPool pool;
    // The pictures asked for: never behind a cell, nor behind a read asked for and then given up.
    QThreadPool askedPool;
    // How many of the reads asked for and given up still run, each with its place given to the
    // next; a few, however often the child goes BACK from pictures on a disk that stopped
    // answering.
    std::atomic<int> askedPassed{0};
    static constexpr int maxAskedPassed = 8;
};
