#include "lureadlimits.h"

#include "lupicturereader.h"

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace LuRead {

namespace {

// What the reads under way on every thread hold together stays within one read's budget: gallery
// cells are read on several threads at once, and a few large pictures read side by side would
// otherwise take several budgets. A read waits until what it will hold fits beside the others;
// one read alone always goes ahead, so no read waits for ever.
class SharedBudget
{
public:
    static SharedBudget &instance()
    {
        static SharedBudget budget;
        return budget;
    }

    void take(qint64 bytes)
    {
        std::unique_lock<std::mutex> lock(mutex);
        freed.wait(lock, [&] { return held == 0 || held + bytes <= LuPictureReader::readBudget; });
        held += bytes;
    }
    // For a read that already holds its turn: waiting here could wait for itself.
    void grow(qint64 bytes)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        held += bytes;
    }
    void give(qint64 bytes)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            held -= bytes;
        }
        freed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable freed;
    qint64 held = 0;
};

// The formats the toolkit's smooth scaling works on without a copy (ARGB32 is premultiplied in
// place first, see toTarget).
bool scalesIn32Bits(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

qint64 imageBytes(const QSize &size, int depth)
{
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    return (qint64(size.width()) * depth + 31) / 32 * 4 * size.height();
}

bool withinBudget(qint64 cost)
{
    return cost >= 0 && cost <= LuPictureReader::readBudget;
}

thread_local BudgetShare *BudgetShare::current = nullptr;

// A thread reads one picture at a time: no read is made within another.
BudgetShare::BudgetShare()
{
    Q_ASSERT(!current);
    current = this;
}

BudgetShare::~BudgetShare()
{
    current = nullptr;
    if (bytes > 0)
        SharedBudget::instance().give(bytes);
}

void BudgetShare::hold(qint64 cost)
{
    BudgetShare *share = current;
    if (!share || cost <= share->bytes)
        return;
    if (share->bytes == 0)
        SharedBudget::instance().take(cost);
    else
        SharedBudget::instance().grow(cost - share->bytes);
    share->bytes = cost;
}

bool acceptableSize(const QSize &size, const Request &request)
{
    if (!LuPictureReader::acceptable(size, request.maxPixels))
        return false;
    return request.maxSide <= 0 ||
           (size.width() <= request.maxSide && size.height() <= request.maxSide);
}

QSize fittedSize(const QSize &size, const QSize &fitWithin)
{
    if (!fitWithin.isValid() || fitWithin.isEmpty() ||
        (size.width() <= fitWithin.width() && size.height() <= fitWithin.height()))
        return size;
    return size.scaled(fitWithin, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Judged by what the full read costs, whatever size it is read at: decoding the picture whole
// (`decoding`: the picture in `format` and the decoder's buffers), and for a picture in a format
// other than 32 bits the copy that scaling it down takes. A read fitted to a size is thus refused
// whenever the full read is, and otherwise only when the small picture it makes does not fit
// beside that: a picture's cell, its page and the compare view agree.
bool affordable(qint64 decoding, const QSize &size, QImage::Format format, const QSize &target)
{
    const qint64 judged = decoding + (scalesIn32Bits(format) ? 0 : imageBytes(size, 32));
    const qint64 total = judged + (target == size ? 0 : imageBytes(target, 32));
    if (!withinBudget(judged) || !withinBudget(total))
        return false;
    BudgetShare::hold(total);
    return true;
}

QImage toTarget(QImage image, const QSize &target)
{
    if (image.isNull() || image.size() == target)
        return image;
    // Smooth scaling works on premultiplied pixels: converted in place rather than copied.
    if (image.format() == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

qint64 piecesAllowed(const QSize &size)
{
    return LuPictureReader::maxPieces +
           qint64(size.width()) * size.height() / LuPictureReader::pixelsPerPiece;
}

BoundedInput::BoundedInput(QIODevice *source)
    : source(source), start(source->pos()), allowed(LuPictureReader::maxHeaderBytes)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void BoundedInput::allowData(qint64 rawBytes)
{
    const qint64 most = (std::numeric_limits<qint64>::max() - LuPictureReader::maxHeaderBytes) /
                        LuPictureReader::maxDataExpansion;
    allowed = LuPictureReader::maxHeaderBytes +
              LuPictureReader::maxDataExpansion * qBound<qint64>(0, rawBytes, most);
}

qint64 BoundedInput::size() const
{
    return isSequential() ? QIODevice::size() : source->size() - start;
}

bool BoundedInput::seek(qint64 position)
{
    if (!QIODevice::seek(position))
        return false;
    // Within the chunk read ahead, or the source goes there.
    const qint64 chunkStart = aheadEnd - ahead.size();
    if (position >= chunkStart && position <= aheadEnd) {
        next = int(position - chunkStart);
        return true;
    }
    ahead.clear();
    next = 0;
    aheadEnd = position;
    return source->seek(start + position);
}

qint64 BoundedInput::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize) {
        if (next == ahead.size()) {
            if (maxSize - done >= aheadChunk) {
                // Large reads go straight to the caller.
                ahead.clear();
                next = 0;
                const qint64 got = take(data + done, maxSize - done);
                aheadEnd += std::max<qint64>(got, 0);
                done += std::max<qint64>(got, 0);
                break;
            }
            if (!fill())
                break;
        }
        const int count = int(std::min<qint64>(maxSize - done, ahead.size() - next));
        std::copy_n(ahead.constData() + next, count, data + done);
        next += count;
        done += count;
    }
    return done > 0 || !refused ? done : -1;
}

// Reads from the source within what is allowed.
qint64 BoundedInput::take(char *data, qint64 maxSize)
{
    const qint64 room = allowed - bytesTaken;
    if (room <= 0) {
        refused = true;
        return -1;
    }
    const qint64 got = source->read(data, std::min(maxSize, room));
    bytesTaken += std::max<qint64>(got, 0);
    return got;
}

bool BoundedInput::fill()
{
    ahead.resize(aheadChunk);
    const qint64 got = take(ahead.data(), aheadChunk);
    ahead.resize(int(std::max<qint64>(got, 0)));
    next = 0;
    aheadEnd += ahead.size();
    return !ahead.isEmpty();
}

} // namespace LuRead
