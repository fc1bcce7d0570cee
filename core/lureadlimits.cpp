#include "lureadlimits.h"

#include "lupicturereader.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QTransform>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

thread_local LuReadToken *LuReadToken::installed = nullptr;
std::atomic<bool> LuReadToken::everyReadStopped{false};

namespace LuRead {

namespace {

// What the reads under way on every thread hold together stays within one read's budget: gallery
// cells are read on several threads at once, and a few large pictures read side by side would
// otherwise take several budgets. A read waits until what it will hold fits beside the others;
// one read alone always goes ahead, so no read waits for ever. A read asked for never waits
// behind the others: while it waits, no other read takes its turn, and the others that hold room
// are made to give way (their reads stop at their next chunk and give their room back).
class SharedBudget
{
public:
    static SharedBudget &instance()
    {
        static SharedBudget budget;
        return budget;
    }

    // False, holding nothing, when the read was told to stop while it waited.
    bool take(qint64 bytes, LuReadToken *token)
    {
        if (token && token->stopped())
            return false;
        const bool asked = !token || token->asked();
        std::unique_lock<std::mutex> lock(mutex);
        const auto fits = [&] { return held == 0 || held + bytes <= LuPictureReader::readBudget; };
        // A read's own time does not run while it waits here.
        const auto stopped = [&] {
            return token ? token->toldToStop() : LuReadToken::allStopped();
        };
        QElapsedTimer waited;
        waited.start();
        if (asked) {
            ++askedWaiting;
            while (!fits() && !stopped()) {
                for (LuReadToken *holder : holders) {
                    if (holder && !holder->asked())
                        holder->giveWay();
                }
                // The reads made to give way notice it at their next chunk; one that stopped
                // reading already gives its room back when it ends.
                freed.wait_for(lock, std::chrono::milliseconds(20));
            }
            --askedWaiting;
        } else {
            while ((askedWaiting > 0 || !fits()) && !stopped())
                freed.wait_for(lock, std::chrono::milliseconds(20));
        }
        if (stopped()) {
            lock.unlock();
            freed.notify_all();
            return false;
        }
        if (token)
            token->postponeDeadline(waited.nsecsElapsed());
        held += bytes;
        holders.push_back(token);
        return true;
    }
    // For a read that already holds its turn: waiting here could wait for itself.
    void grow(qint64 bytes)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        held += bytes;
    }
    void give(qint64 bytes, LuReadToken *token)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            held -= bytes;
            const auto holder = std::find(holders.begin(), holders.end(), token);
            if (holder != holders.end())
                holders.erase(holder);
        }
        freed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable freed;
    qint64 held = 0;
    int askedWaiting = 0;
    // The tokens of the reads that hold room (null for a read without one).
    std::vector<LuReadToken *> holders;
};

// The formats the toolkit's smooth scaling works on without a copy (ARGB32 is premultiplied in
// place first, see toTarget).
bool scalesInPlace(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBX64 ||
           format == QImage::Format_RGBA64_Premultiplied;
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
BudgetShare::BudgetShare() : token(LuReadToken::current())
{
    Q_ASSERT(!current);
    current = this;
}

BudgetShare::~BudgetShare()
{
    current = nullptr;
    if (bytes > 0)
        SharedBudget::instance().give(bytes, token);
}

bool BudgetShare::hold(qint64 cost)
{
    BudgetShare *share = current;
    if (!share || cost <= share->bytes)
        return true;
    if (share->bytes == 0) {
        if (!SharedBudget::instance().take(cost, share->token))
            return false;
    } else {
        SharedBudget::instance().grow(cost - share->bytes);
    }
    share->bytes = cost;
    return true;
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

// Every read of a picture is judged by what decoding it whole costs, whatever size it is read at,
// so that whether a picture opens is decided once: its cell, its page and the compare view agree.
// A read fitted to a size costs no more while it decodes (a JPEG picture decoded at a smaller
// scale costs less); the small picture it then makes is paid for once the decoder has let go of
// its buffers (see toTarget).
bool affordable(qint64 decoding, qint64 pictureBytes, int orientation)
{
    const qint64 judged =
        transposes(orientation) ? std::max(decoding, quarterTurnCost(pictureBytes)) : decoding;
    if (!withinBudget(judged))
        return false;
    return BudgetShare::hold(judged);
}

// By then only the decoded picture is held. Scaling it takes the small picture and, for a format
// smooth scaling does not work on, a 32-bit copy; at the very edge of the budget, with a target
// nearly as large as the picture, that may not fit, and the picture comes back whole, as a full
// read gives it, for the caller to show scaled.
QImage toTarget(QImage image, const QSize &target)
{
    if (image.isNull() || image.size() == target || !target.isValid())
        return image;
    const int depth = image.depth() > 32 ? 64 : 32;
    const qint64 cost = image.sizeInBytes() +
                        (scalesInPlace(image.format()) ? 0 : imageBytes(image.size(), depth)) +
                        imageBytes(target, depth);
    if (!withinBudget(cost))
        return image;
    BudgetShare::hold(cost);
    // Smooth scaling works on premultiplied pixels: converted in place rather than copied.
    const QImage::Format format = image.format();
    if (format == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    QImage scaled = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Scaling works on colour; a grey picture stays grey, as the whole picture is.
    if (format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16)
        scaled.convertTo(format);
    return scaled;
}

int exifOrientation(const uchar *data, qint64 size)
{
    if (!data || size < 8)
        return 1;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M'))
        return 1;
    const auto read16 = [&](qint64 at) {
        return little ? quint32(data[at]) | quint32(data[at + 1]) << 8
                      : quint32(data[at]) << 8 | quint32(data[at + 1]);
    };
    const auto read32 = [&](qint64 at) {
        return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
    };
    if (read16(2) != 42)
        return 1;
    const qint64 directory = read32(4);
    if (directory < 8 || directory > size - 2)
        return 1;
    const qint64 entries = read16(directory);
    for (qint64 i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + 12 * i;
        if (entry > size - 12)
            break;
        // Orientation, one SHORT.
        if (read16(entry) == 0x0112) {
            const quint32 value = read16(entry + 8);
            return read16(entry + 2) == 3 && read32(entry + 4) == 1 && value >= 1 && value <= 8
                       ? int(value)
                       : 1;
        }
    }
    return 1;
}

QImage turned(QImage image, int orientation)
{
    if (image.isNull())
        return image;
    // Mirrored in place; a quarter turn takes a copy, which the read's verdict counted.
    switch (orientation) {
    case 2:
        return std::move(image).mirrored(true, false);
    case 3:
        return std::move(image).mirrored(true, true);
    case 4:
        return std::move(image).mirrored(false, true);
    default:
        break;
    }
    if (!transposes(orientation))
        return image;
    BudgetShare::hold(quarterTurnCost(image.sizeInBytes()));
    const QImage::Format format = image.format();
    // What a save writes back: the colour profile, which the turned copy leaves behind, and the
    // density, whose sides swap with the picture's.
    const QColorSpace space = image.colorSpace();
    const int dotsPerMeterX = image.dotsPerMeterX();
    const int dotsPerMeterY = image.dotsPerMeterY();
    QImage quarter = image.transformed(QTransform().rotate(orientation == 8 ? 270 : 90));
    image = QImage();
    if (space.isValid())
        quarter.setColorSpace(space);
    quarter.setDotsPerMeterX(dotsPerMeterY);
    quarter.setDotsPerMeterY(dotsPerMeterX);
    // Transpose and transverse: a quarter turn and a mirror.
    if (orientation == 5)
        quarter = std::move(quarter).mirrored(true, false);
    else if (orientation == 7)
        quarter = std::move(quarter).mirrored(false, true);
    if (quarter.format() != format)
        quarter.convertTo(format);
    return quarter;
}

namespace {

// Copies `rows` rows of the band, stored rows from `top` on, to where `orientation` (5 to 8) puts
// them in the picture as shown. Pixel by pixel: each stored row becomes a column.
template <typename Pixel>
void turnBand(const QImage &band, int top, int rows, QImage &picture, int orientation)
{
    const int width = band.width();
    const int height = picture.width(); // the stored picture's
    const qsizetype inStride = band.bytesPerLine();
    const qsizetype outStride = picture.bytesPerLine();
    const uchar *in = band.constBits();
    uchar *out = picture.bits();
    // Stored row y becomes column y (5, 8) or height - 1 - y (6, 7); stored column x becomes row
    // x (5, 6) or width - 1 - x (7, 8).
    const bool columnsAsRows = orientation == 5 || orientation == 8;
    const bool rowsDown = orientation == 5 || orientation == 6;
    for (int x = 0; x < width; ++x) {
        auto *line =
            reinterpret_cast<Pixel *>(out + qsizetype(rowsDown ? x : width - 1 - x) * outStride);
        for (int i = 0; i < rows; ++i) {
            const int y = top + i;
            Pixel pixel;
            std::memcpy(&pixel,
                        in + qsizetype(i) * inStride + qsizetype(x) * qsizetype(sizeof(Pixel)),
                        sizeof(Pixel));
            line[columnsAsRows ? y : height - 1 - y] = pixel;
        }
    }
}

} // namespace

UprightRows::UprightRows(const QSize &stored, QImage::Format format, int orientation, int bandRows)
    : orientation(orientation), quarter(transposes(orientation)),
      bandRows(std::max(1, std::min(bandRows, stored.height()))), stored(stored),
      picture(quarter ? stored.transposed() : stored, format)
{
    if (!quarter || picture.isNull())
        return;
    const int depth = picture.depth();
    if (depth == 8 || depth == 16 || depth == 32 || depth == 64)
        band = QImage(stored.width(), this->bandRows, format);
    else
        picture = QImage(); // no decoder gives such pixels
}

uchar *UprightRows::row(int y)
{
    if (!quarter)
        return picture.scanLine(y);
    const int top = y / bandRows * bandRows;
    if (top != bandTop) {
        flush();
        bandTop = top;
    }
    bandFilled = std::max(bandFilled, y - top + 1);
    return band.scanLine(y - top);
}

uchar *UprightRows::rows(int top, int count)
{
    row(top + count - 1);
    return row(top);
}

void UprightRows::flush()
{
    if (bandTop < 0 || bandFilled == 0)
        return;
    const int rows = std::min(bandFilled, stored.height() - bandTop);
    switch (picture.depth()) {
    case 8:
        turnBand<quint8>(band, bandTop, rows, picture, orientation);
        break;
    case 16:
        turnBand<quint16>(band, bandTop, rows, picture, orientation);
        break;
    case 32:
        turnBand<quint32>(band, bandTop, rows, picture, orientation);
        break;
    case 64:
        turnBand<quint64>(band, bandTop, rows, picture, orientation);
        break;
    default:
        break;
    }
    bandFilled = 0;
}

QImage UprightRows::finish()
{
    if (isNull())
        return QImage();
    if (quarter) {
        flush();
        band = QImage();
        return std::move(picture);
    }
    switch (orientation) {
    case 2:
        return std::move(picture).mirrored(true, false);
    case 3:
        return std::move(picture).mirrored(true, true);
    case 4:
        return std::move(picture).mirrored(false, true);
    default:
        return std::move(picture);
    }
}

qint64 UprightRows::bandBytes(const QSize &stored, QImage::Format format, int orientation,
                              int bandRows)
{
    if (!transposes(orientation))
        return 0;
    const int rows = std::max(1, std::min(bandRows, stored.height()));
    return imageBytes(QSize(stored.width(), rows), QImage::toPixelFormat(format).bitsPerPixel());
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
                // Large reads go straight to the caller, a chunk at a time: a decoder that asks
                // for a whole strip of megabytes at once (a TIFF picture in one strip) is still
                // stopped within a chunk, however slow the disk.
                ahead.clear();
                next = 0;
                while (done < maxSize) {
                    const qint64 asked = std::min<qint64>(maxSize - done, aheadChunk);
                    const qint64 got = take(data + done, asked);
                    aheadEnd += std::max<qint64>(got, 0);
                    done += std::max<qint64>(got, 0);
                    if (got < asked)
                        break;
                }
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
    if (room <= 0 || LuReadToken::stopRequested()) {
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
