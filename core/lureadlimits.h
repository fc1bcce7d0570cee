#pragma once

#include "lupicturereader.h"

#include <QByteArray>
#include <QColorSpace>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

// Tells a read when to stop before its end. A read runs under the token installed on its thread
// (Scope); every decoder takes its bytes through the bounded input below, which checks the token
// at every chunk, so a read told to stop ends within one chunk of reading and gives a null
// picture. Any other pass that works through a file at length (the EXIF pass) checks
// stopRequested() as it goes. A read stopped this way says nothing about its file.
//
// A read the child waits for (the picture page's, the compare view's; a read on a thread without
// a token counts as one) goes ahead of the others in the budget that reads share: the others
// wait while it waits, and those that hold the room it needs give way, to be made again.
class LuReadToken
{
public:
    explicit LuReadToken(bool asked = false) : isAsked(asked) {}
    LuReadToken(const LuReadToken &) = delete;
    LuReadToken &operator=(const LuReadToken &) = delete;

    // From any thread, at any time.
    void cancel() { cancelled = true; }
    bool isCancelled() const { return cancelled; }
    // Before the read starts, on its thread: it stops at that time. Time spent waiting for room in
    // the shared budget, behind other reads, does not count.
    void setDeadline(const QDeadlineTimer &deadline) { this->deadline = deadline; }
    // On the read's thread: the deadline moves on by the time the read waited.
    void postponeDeadline(qint64 nsecs)
    {
        if (!deadline.isForever())
            deadline = QDeadlineTimer::addNSecs(deadline, nsecs);
    }
    // Cancelled, made to give way, or every read stopped: the read is not to go on, whatever its
    // time.
    bool toldToStop() const { return cancelled || gaveWay || allStopped(); }
    bool asked() const { return isAsked; }
    // By the shared budget: a read asked for needs the room this read holds.
    void giveWay() { gaveWay = true; }
    // True when the read stopped, or is stopping, to make room for a read asked for; it may be
    // made again with a fresh token.
    bool madeToGiveWay() const { return gaveWay; }
    // Cancelled, past its deadline, made to give way, or every read stopped.
    bool stopped() const { return toldToStop() || deadline.hasExpired(); }

    // Installs a token for the reads the thread makes while the scope lives.
    class Scope
    {
    public:
        explicit Scope(LuReadToken *token) : outer(installed) { installed = token; }
        ~Scope() { installed = outer; }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        LuReadToken *const outer;
    };

    // The token of the read on the calling thread; null when none is installed.
    static LuReadToken *current() { return installed; }
    // True when the read on the calling thread is to stop now.
    static bool stopRequested() { return installed ? installed->stopped() : allStopped(); }
    // Stops every read, under way or to come, for good: the program quits.
    static void stopAll() { everyReadStopped = true; }
    static bool allStopped() { return everyReadStopped; }

private:
    std::atomic<bool> cancelled{false};
    std::atomic<bool> gaveWay{false};
    QDeadlineTimer deadline{QDeadlineTimer::Forever};
    const bool isAsked;

    static thread_local LuReadToken *installed;
    static std::atomic<bool> everyReadStopped;
};

// What every decoder of LuPictureReader shares: what a read is asked for, how its cost is judged
// and held against the budget that all reads under way share, and the device that bounds what a
// decoder takes from its file. Private to the reader.
namespace LuRead {

struct Request
{
    QSize fitWithin;
    qint64 maxPixels = LuPictureReader::maxPicturePixels;
    int maxSide = 0;
};

// The bytes QImage takes for a picture of this size and depth, rows padded to 32 bits.
qint64 imageBytes(const QSize &size, int depth);
bool withinBudget(qint64 cost);
bool acceptableSize(const QSize &size, const Request &request);
QSize fittedSize(const QSize &size, const QSize &fitWithin);
// True when a read whose decoding (the picture decoded whole and the decoder's buffers) costs
// `decoding` may go ahead; it then holds that much of the shared budget. A picture of
// `pictureBytes` that its orientation turns a quarter is copied once the decoder is gone, which
// may cost more.
bool affordable(qint64 decoding, qint64 pictureBytes = 0, int orientation = 1);
// The decoded picture scaled down to `target`, once its decoder is gone, or as it is when the
// scaling would cost more than a read may.
QImage toTarget(QImage image, const QSize &target);
// The EXIF orientation (1 to 8, 1 when none is told) in the EXIF data of a picture, a TIFF
// structure that starts with its byte order.
int exifOrientation(const uchar *data, qint64 size);
// True when the orientation swaps the picture's width and height.
inline bool transposes(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}
// What turning a picture of `pictureBytes` a quarter holds: the picture, its turned copy, and what
// the read keeps beside them until it ends (the file's buffer, the headers of both pictures).
inline qint64 quarterTurnCost(qint64 pictureBytes)
{
    return 2 * pictureBytes + 64 * 1024;
}
// What a read holds at most to give a picture turned as `orientation` says, when decoding it
// holds `decoding` and the picture takes `pictureBytes`: turned as it is read, a band of `band`
// bytes beside what decoding holds (see UprightRows), or turned whole once the decoder has let go
// of its buffers, which holds the picture twice (see quarterTurnCost); whichever holds less.
// `whileRead`, when given, tells which. A picture only mirrored is mirrored in place once it is
// read and scaled, as any fitted read is: mirrored before it is scaled, its scaled pixels would
// not be the mirror image of the same picture stored upright.
inline qint64 turningCost(qint64 decoding, qint64 band, qint64 pictureBytes, int orientation,
                          bool *whileRead = nullptr)
{
    const bool quarter = transposes(orientation);
    const qint64 banded = decoding + (quarter ? band : 0);
    const qint64 whole = quarter ? std::max(decoding, quarterTurnCost(pictureBytes)) : decoding;
    if (whileRead)
        *whileRead = quarter && banded <= whole;
    return std::min(banded, whole);
}
// The orientation a decoder turns a picture of `stored` size by as it reads it, asked to fit it
// within `fitWithin` (see UprightRows): a picture read to be scaled down is turned once it is
// small, which holds no second whole copy, and its scaled pixels are those of the same picture
// stored upright, scaled and turned.
inline int turnedWhileRead(const QSize &stored, const QSize &fitWithin, int orientation)
{
    return fittedSize(stored, fitWithin) == stored ? orientation : 1;
}
// The picture turned as its orientation says, upright as other programs show it, with its colour
// profile and density.
QImage turned(QImage image, int orientation);

// Where a decoder puts the rows of a picture as its file stores them, from the top down, and where
// they come out turned as the picture's orientation says. A quarter turn of a whole picture would
// hold the picture twice, which for the largest pictures accepted is more than a read may hold: so
// the rows are turned a band at a time as they come, into the picture as it is shown, and a read
// holds the picture and one band (see bandBytes). The rows of one band may be written in any order
// (the strips and tiles of a TIFF picture); a row below the band sends the band on.
class UprightRows
{
public:
    UprightRows(const QSize &stored, QImage::Format format, int orientation, int bandRows);
    UprightRows(const UprightRows &) = delete;
    UprightRows &operator=(const UprightRows &) = delete;

    // True when there was no memory for the picture or its band.
    bool isNull() const { return picture.isNull() || (quarter && band.isNull()); }
    // The picture as it is shown, to give it its colour table; its rows are not for the decoder.
    QImage &shown() { return picture; }
    // Where the pixels of stored row `y` go; no row above the band may be asked for again.
    uchar *row(int y);
    // Where the pixels of `count` stored rows from `top` go, one after another a row's length of
    // the picture apart; they lie in one band.
    uchar *rows(int top, int count);
    // The picture, upright, once every row is in.
    QImage finish();

    // What a picture of `stored` size in `format` holds beside itself while it is turned so.
    static qint64 bandBytes(const QSize &stored, QImage::Format format, int orientation,
                            int bandRows);

private:
    void flush();

    const int orientation;
    const bool quarter;
    const int bandRows;
    const QSize stored;
    QImage picture;
    QImage band;
    // The first stored row the band holds, -1 while it holds none, and how many it holds.
    int bandTop = -1;
    int bandFilled = 0;
};

// True when a picture decoded at 16 bits a sample into `pictureBytes` may be kept at that depth:
// no larger than the largest picture accepted at 8 bits, which is what the program is made to
// keep beside a read. A larger one is read at 8 bits.
inline bool keepsWide(qint64 pictureBytes)
{
    return pictureBytes <= LuPictureReader::maxPicturePixels * 4;
}

// How many pieces (PNG chunks, TIFF strips or tiles) a picture of this size may come in.
qint64 piecesAllowed(const QSize &size);

// The colour profile and the pixel density a file declares, given to the picture read from it so
// that saving the picture again keeps them. Text and other metadata are left behind.
struct Metadata
{
    QByteArray profile;
    int dotsPerMeterX = 0; // 0: not declared
    int dotsPerMeterY = 0;

    // A profile larger than profiles ever are is left out; the picture is read without it.
    void setProfile(const void *data, qint64 length)
    {
        if (data && length > 0 && length <= LuPictureReader::maxProfileBytes)
            profile = QByteArray(static_cast<const char *>(data), int(length));
    }
    // A density given in dots per unit, `unitsPerMeter` units a metre; kept when both are
    // densities a picture could have.
    void setDensity(double x, double y, double unitsPerMeter)
    {
        const auto perMeter = [unitsPerMeter](double dots) {
            const double value = dots * unitsPerMeter;
            return std::isfinite(value) && value >= 1 && value < std::numeric_limits<int>::max()
                       ? int(std::lround(value))
                       : 0;
        };
        if (perMeter(x) > 0 && perMeter(y) > 0) {
            dotsPerMeterX = perMeter(x);
            dotsPerMeterY = perMeter(y);
        }
    }
    // What the profile takes while the picture is read: the decoder's copy, this one and the
    // colour space made of it.
    qint64 cost() const { return 3 * qint64(profile.size()); }

    // `transposed`: the picture is turned a quarter from the way the file stores it, and its
    // densities swap sides with it.
    void applyTo(QImage &image, bool transposed = false) const
    {
        if (!profile.isEmpty()) {
            // One the toolkit cannot use (CMYK, or made of lookup tables) is left out.
            const QColorSpace space = QColorSpace::fromIccProfile(profile);
            if (space.isValid())
                image.setColorSpace(space);
        }
        if (dotsPerMeterX > 0) {
            image.setDotsPerMeterX(transposed ? dotsPerMeterY : dotsPerMeterX);
            image.setDotsPerMeterY(transposed ? dotsPerMeterX : dotsPerMeterY);
        }
    }
};

// The share of the shared budget that the read on this thread holds, from the moment its cost is
// judged until it ends. Only reads take one: a verdict decodes nothing.
class BudgetShare
{
public:
    BudgetShare();
    ~BudgetShare();
    BudgetShare(const BudgetShare &) = delete;
    BudgetShare &operator=(const BudgetShare &) = delete;

    // Called once a read's cost is judged affordable. A read judged again already holds its turn
    // and takes what it lacks without waiting. False when the read was told to stop while it
    // waited for its turn: it holds nothing then.
    static bool hold(qint64 cost);

private:
    static thread_local BudgetShare *current;
    LuReadToken *const token;
    qint64 bytes = 0;
};

// The caller's device as a decoder sees it: positions count from where the picture starts, and
// no more bytes are taken from it in all than the read allows, so what a decoder takes from a
// file is bounded by the picture it declares, not by the file's size. A read whose token says
// stop (LuReadToken) takes nothing more and is refused as an overdrawn one is. At first only the
// header may be read; once the header has told the picture's size, allowData() lets the data
// follow. Seeking is free; every byte taken counts, whether it was taken before or not. Small reads
// (the toolkit's BMP decoder takes a byte at a time) are served from a chunk read ahead.
class BoundedInput : public QIODevice
{
public:
    explicit BoundedInput(QIODevice *source);

    // Allows the data of a picture whose samples take `rawBytes` uncompressed.
    void allowData(qint64 rawBytes);
    // True once a decoder asked for more than was allowed: the picture is then unreadable,
    // whatever the decoder made of the bytes it had.
    bool overdrawn() const { return refused; }
    qint64 taken() const { return bytesTaken; }
    // The most a read may take from the file.
    qint64 allowance() const { return allowed; }

    bool isSequential() const override { return source->isSequential(); }
    qint64 size() const override;
    bool seek(qint64 position) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static constexpr int aheadChunk = 64 * 1024;

    qint64 take(char *data, qint64 maxSize);
    bool fill();

    QIODevice *source;
    qint64 start;
    qint64 allowed;
    qint64 bytesTaken = 0;
    bool refused = false;
    QByteArray ahead;
    int next = 0;
    // The position just past the chunk read ahead, where the source stands.
    qint64 aheadEnd = 0;
};

} // namespace LuRead
