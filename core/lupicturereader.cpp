#include "lupicturereader.h"

#include "lupicturefolders.h"
#include "luregularfile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

enum class Format
{
    None,
    Png,
    Jpeg,
    Bmp,
    Tiff,
};

struct Request
{
    QSize fitWithin;
    qint64 maxPixels = LuPictureReader::maxPicturePixels;
    int maxSide = 0;
    Format format = Format::None; // what the caller requires; None takes any
};

Format formatNamed(const char *name);

Format formatOf(QIODevice *device)
{
    const QByteArray head = device->peek(8);
    for (const LuPictureFolders::PictureFormat &format : LuPictureFolders::pictureFormats()) {
        for (const QByteArray &signature : format.signatures) {
            if (head.startsWith(signature))
                return formatNamed(format.name.constData());
        }
    }
    return Format::None;
}

Format formatNamed(const char *name)
{
    if (!name || !*name)
        return Format::None;
    const QByteArray lower = QByteArray(name).toLower();
    if (lower == "png")
        return Format::Png;
    if (lower == "jpg" || lower == "jpeg")
        return Format::Jpeg;
    if (lower == "bmp")
        return Format::Bmp;
    if (lower == "tif" || lower == "tiff")
        return Format::Tiff;
    // A format this reader does not read: nothing can match it.
    return Format(-1);
}

// The bytes QImage takes for a picture of this size and depth, rows padded to 32 bits.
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

// The share of the shared budget that the read on this thread holds, from the moment its cost is
// judged until it ends. Only reads take one: a verdict decodes nothing.
class BudgetShare
{
public:
    BudgetShare() : outer(current) { current = this; }
    ~BudgetShare()
    {
        current = outer;
        if (bytes > 0)
            SharedBudget::instance().give(bytes);
    }
    BudgetShare(const BudgetShare &) = delete;
    BudgetShare &operator=(const BudgetShare &) = delete;

    // Called once a read's cost is judged affordable. A read judged again, or a read made within
    // another on the same thread (a preview inside a picture), already holds its turn and takes
    // what it lacks without waiting.
    static void hold(qint64 cost)
    {
        BudgetShare *share = current;
        if (!share || cost <= share->bytes)
            return;
        if (share->bytes == 0 && !share->outerHolds())
            SharedBudget::instance().take(cost);
        else
            SharedBudget::instance().grow(cost - share->bytes);
        share->bytes = cost;
    }

private:
    bool outerHolds() const
    {
        for (const BudgetShare *s = outer; s; s = s->outer) {
            if (s->bytes > 0)
                return true;
        }
        return false;
    }

    static thread_local BudgetShare *current;
    BudgetShare *const outer;
    qint64 bytes = 0;
};

thread_local BudgetShare *BudgetShare::current = nullptr;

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

// The formats the toolkit's smooth scaling works on without a copy (ARGB32 is premultiplied in
// place first, see toTarget).
bool scalesIn32Bits(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// True when a read may go ahead. It is judged by what the full read costs, whatever size it is
// read at: decoding the picture whole (`decoding`: the picture in `format` and the decoder's
// buffers), and for a picture in a format other than 32 bits the copy that scaling it down
// takes. A read fitted to a size is thus refused whenever the full read is, and otherwise only
// when the small picture it makes does not fit beside that: a picture's cell, its page and the
// compare view agree.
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

    void applyTo(QImage &image) const
    {
        if (!profile.isEmpty()) {
            // One the toolkit cannot use (CMYK, or made of lookup tables) is left out.
            const QColorSpace space = QColorSpace::fromIccProfile(profile);
            if (space.isValid())
                image.setColorSpace(space);
        }
        if (dotsPerMeterX > 0) {
            image.setDotsPerMeterX(dotsPerMeterX);
            image.setDotsPerMeterY(dotsPerMeterY);
        }
    }
};

// How many pieces (PNG chunks, TIFF strips or tiles) a picture of this size may come in.
qint64 piecesAllowed(const QSize &size)
{
    return LuPictureReader::maxPieces +
           qint64(size.width()) * size.height() / LuPictureReader::pixelsPerPiece;
}

// ---- Input --------------------------------------------------------------------------------------

// The caller's device as a decoder sees it: positions count from where the picture starts, and
// no more bytes are taken from it in all than the read allows, so what a decoder takes from a
// file is bounded by the picture it declares, not by the file's size. At first only the header
// may be read; once the header has told the picture's size, allowData() lets the data follow.
// Seeking is free; every byte taken counts, whether it was taken before or not. Small reads (the
// toolkit's BMP decoder takes a byte at a time) are served from a chunk read ahead.
class BoundedInput : public QIODevice
{
public:
    explicit BoundedInput(QIODevice *source) : source(source), start(source->pos())
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // Allows the data of a picture whose samples take `rawBytes` uncompressed.
    void allowData(qint64 rawBytes)
    {
        const qint64 most = (std::numeric_limits<qint64>::max() - LuPictureReader::maxHeaderBytes) /
                            LuPictureReader::maxDataExpansion;
        allowed = LuPictureReader::maxHeaderBytes +
                  LuPictureReader::maxDataExpansion * qBound<qint64>(0, rawBytes, most);
    }
    // True once a decoder asked for more than was allowed: the picture is then unreadable,
    // whatever the decoder made of the bytes it had.
    bool overdrawn() const { return refused; }
    qint64 taken() const { return bytesTaken; }
    // The most a read may take from the file.
    qint64 allowance() const { return allowed; }

    bool isSequential() const override { return source->isSequential(); }
    qint64 size() const override
    {
        return isSequential() ? QIODevice::size() : source->size() - start;
    }
    bool seek(qint64 position) override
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

protected:
    qint64 readData(char *data, qint64 maxSize) override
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
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static constexpr int aheadChunk = 64 * 1024;

    // Reads from the source within what is allowed.
    qint64 take(char *data, qint64 maxSize)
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

    bool fill()
    {
        ahead.resize(aheadChunk);
        const qint64 got = take(ahead.data(), aheadChunk);
        ahead.resize(int(std::max<qint64>(got, 0)));
        next = 0;
        aheadEnd += ahead.size();
        return !ahead.isEmpty();
    }

    QIODevice *source;
    qint64 start;
    qint64 allowed = LuPictureReader::maxHeaderBytes;
    qint64 bytesTaken = 0;
    bool refused = false;
    QByteArray ahead;
    int next = 0;
    // The position just past the chunk read ahead, where the source stands.
    qint64 aheadEnd = 0;
};

// ---- PNG ----------------------------------------------------------------------------------------
//
// The library reports errors by jumping back to the setjmp of the step that failed. Each step is a
// function of its own that holds no object with a destructor, so the jump skips nothing.

// No chunk the reader keeps may take more: the largest is the colour profile, the palette and
// transparency are a few hundred bytes, and all others are skipped unread. A larger profile is
// left out; the picture is read without it.
constexpr png_alloc_size_t pngChunkMax = LuPictureReader::maxProfileBytes;
// Ancillary chunks kept in memory at most.
constexpr png_uint_32 pngChunkCacheMax = 64;
// The library's own bound on a side, refused before anything is allocated for a row.
constexpr png_uint_32 pngSideMax = 1000000;
// What the library holds beside the picture, per pixel of a row: the raw row, the previous row
// for the filters and the transformed row, each at most 8 bytes a pixel.
constexpr qint64 pngRowBytesPerPixel = 3 * 8;
// The inflate window and the library's own structures.
constexpr qint64 pngFixedCost = 256 * 1024;

struct PngHeader
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    bool transparency = false;
    QRgb palette[256] = {};
    int paletteSize = 0;
};

void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Where the library reads from, and how many chunks it has begun.
struct PngInput
{
    BoundedInput *input = nullptr;
    qint64 chunks = 0;
    qint64 chunksAllowed = LuPictureReader::maxPieces;
};

void pngRead(png_structp png, png_bytep out, size_t length)
{
    auto *source = static_cast<PngInput *>(png_get_io_ptr(png));
    if ((png_get_io_state(png) & PNG_IO_CHUNK_HDR) && ++source->chunks > source->chunksAllowed)
        png_error(png, "too many chunks");
    if (source->input->read(reinterpret_cast<char *>(out), qint64(length)) != qint64(length))
        png_error(png, "unexpected end of data");
}

bool pngReadHeader(png_structp png, png_infop info, PngHeader *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Only the chunks that make the picture, its colour profile and its density are read; text
    // and everything else are skipped unread, so none of them takes memory whatever it declares.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    const png_byte kept[] = "iCCP\0pHYs";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kept, 2);
    png_set_user_limits(png, pngSideMax, pngSideMax);
    png_set_chunk_malloc_max(png, pngChunkMax);
    png_set_chunk_cache_max(png, pngChunkCacheMax);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &header->depth, &header->colorType,
                 &interlace, nullptr, nullptr);
    header->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_colorp colours = nullptr;
    int count = 0;
    if (header->colorType == PNG_COLOR_TYPE_PALETTE &&
        png_get_PLTE(png, info, &colours, &count) != 0 && colours) {
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (header->transparency)
            png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
        header->paletteSize = count < 256 ? count : 256;
        for (int i = 0; i < header->paletteSize; ++i)
            header->palette[i] = qRgba(colours[i].red, colours[i].green, colours[i].blue,
                                       alphas && i < alphaCount ? alphas[i] : 0xff);
    }
    return true;
}

// Rows come out as one byte a pixel (grey, or an index into the palette) or as the 32-bit pixels
// of QImage's RGB32 and ARGB32: 16-bit samples are brought to 8 bits (the program shows 8-bit
// pictures), small depths widened to a byte.
bool pngSetOutput(png_structp png, png_infop info, bool indexed, bool grey, bool alpha,
                  size_t rowBytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_scale_16(png);
    if (indexed)
        png_set_packing(png);
    else
        png_set_expand(png);
    if (!grey && !indexed) {
        png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        png_set_bgr(png);
        if (!alpha)
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
        if (alpha)
            png_set_swap_alpha(png);
        else
            png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == rowBytes;
}

bool pngReadRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

class PngReader
{
public:
    explicit PngReader(BoundedInput *input)
    {
        source.input = input;
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        if (png)
            info = png_create_info_struct(png);
        if (info)
            png_set_read_fn(png, &source, pngRead);
    }
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

    bool readHeader() { return info && pngReadHeader(png, info, &header); }
    QSize size() const { return QSize(int(header.width), int(header.height)); }

    QImage read(const Request &request)
    {
        if (!prepare(request))
            return QImage();
        const QSize size = this->size();
        QImage image(size, format);
        if (image.isNull())
            return QImage();
        if (indexed) {
            // Indexes past the palette, which a damaged file may hold, show black.
            QVector<QRgb> table(256, qRgb(0, 0, 0));
            std::copy(header.palette, header.palette + header.paletteSize, table.begin());
            table.resize(std::max(header.paletteSize, 1 << std::min(header.depth, 8)));
            image.setColorTable(table);
        }
        std::vector<png_bytep> rows(size_t(size.height()));
        for (int y = 0; y < size.height(); ++y)
            rows[size_t(y)] = image.scanLine(y);
        if (!pngReadRows(png, rows.data()))
            return QImage();
        rows = std::vector<png_bytep>();
        metadata.applyTo(image);
        return toTarget(std::move(image), target);
    }

    // What a read finds before it inflates the rows: the picture data is the run of IDAT chunks
    // that follows the header, each read whole with its checksum, so how many pieces it comes in
    // and how far into the file it reaches are known from the chunk headers alone. Whether the
    // compressed stream inside is whole, ends in the last chunk of the run and matches the
    // checksums is known only by inflating it: a damaged stream passes here and fails the read,
    // and a stream that ends before its run of chunks does (which the format does not allow) is
    // judged by the whole run, which must be followed by a chunk as in every file an encoder
    // writes: a file that ends right after its data is taken as cut short.
    bool judge(QIODevice *device, qint64 start)
    {
        if (!prepare(Request()))
            return false;
        const qint64 fileSize = device->size() - start;
        // The read stands just past the header of the first IDAT chunk.
        qint64 at = source.input->pos() - 8;
        qint64 chunks = source.chunks;
        for (bool first = true;; first = false) {
            uchar head[8];
            if (!device->seek(start + at) || device->read(reinterpret_cast<char *>(head), 8) != 8)
                return false; // cut short: no chunk follows the picture data
            if (std::memcmp(head + 4, "IDAT", 4) != 0)
                return true;
            const quint32 length = quint32(head[0]) << 24 | quint32(head[1]) << 16 |
                                   quint32(head[2]) << 8 | quint32(head[3]);
            if (length > 0x7fffffffu || (!first && ++chunks > source.chunksAllowed))
                return false;
            at += 8 + qint64(length) + 4;
            if (at > fileSize || at > source.input->allowance())
                return false;
        }
    }

private:
    // Checks the header against the request and sets up the read of the rows: false when the
    // picture is refused.
    bool prepare(const Request &request)
    {
        const QSize size = this->size();
        if (!acceptableSize(size, request))
            return false;
        indexed = header.colorType == PNG_COLOR_TYPE_PALETTE && header.paletteSize > 0;
        const bool alpha = (header.colorType & PNG_COLOR_MASK_ALPHA) || header.transparency;
        const bool grey = header.colorType == PNG_COLOR_TYPE_GRAY && !alpha;
        format = indexed ? QImage::Format_Indexed8
                 : grey  ? QImage::Format_Grayscale8
                 : alpha ? QImage::Format_ARGB32
                         : QImage::Format_RGB32;
        const int depth = indexed || grey ? 8 : 32;
        target = fittedSize(size, request.fitWithin);
        metadata = readMetadata();
        const qint64 decoding = imageBytes(size, depth) +
                                qint64(size.height()) * qint64(sizeof(void *)) +
                                pngRowBytesPerPixel * size.width() + pngFixedCost + metadata.cost();
        if (!affordable(decoding, size, format, target))
            return false;
        // The rows as the file stores them, each behind its filter byte.
        source.input->allowData(qint64(size.height()) * (qint64(png_get_rowbytes(png, info)) + 1));
        source.chunksAllowed = piecesAllowed(size);
        return pngSetOutput(png, info, indexed, grey, alpha, size_t(size.width()) * (depth / 8));
    }

private:
    Metadata readMetadata() const
    {
        Metadata metadata;
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length))
            metadata.setProfile(profile, length);
        png_uint_32 x = 0;
        png_uint_32 y = 0;
        int unit = PNG_RESOLUTION_UNKNOWN;
        if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER)
            metadata.setDensity(x, y, 1);
        return metadata;
    }

    png_structp png = nullptr;
    png_infop info = nullptr;
    PngInput source;
    PngHeader header;
    bool indexed = false;
    QImage::Format format = QImage::Format_Invalid;
    QSize target;
    Metadata metadata;
};

// ---- JPEG ---------------------------------------------------------------------------------------

// More scans than any encoder writes. What the scans decode is bounded by maxScanPasses; this
// bounds what setting each of them up costs, however few blocks it covers.
constexpr int jpegMaxScans = 256;
constexpr size_t jpegInputChunk = 64 * 1024;
// What the decoder holds beside the picture and the coefficients, per sample of a row: the MCU
// row, the upsampling context and the colour conversion.
constexpr qint64 jpegRowBytesPerSample = 128;

class JpegMarkers;

struct JpegJob
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    BoundedInput *input = nullptr;
    // When set, the decoder is given the markers of the input alone (see JpegMarkers).
    JpegMarkers *markers = nullptr;
    bool created = false;
    // While the scans are gathered into coefficients: the work done, in sixteenths of a block
    // (jpegProgress), and the most allowed.
    bool gathering = false;
    qint64 work = 0;
    qint64 workAllowed = 0;
    // Whose components' sizes the work is counted by (the decoder's own when null), and how many
    // rows of blocks each step of the decoder stands for.
    const jpeg_decompress_struct *workOf = nullptr;
    qint64 rowsPerStep = 1;
    JOCTET buffer[jpegInputChunk];
};

JpegJob *jobOf(j_common_ptr info)
{
    return reinterpret_cast<JpegJob *>(reinterpret_cast<char *>(info->err) -
                                       offsetof(JpegJob, error));
}

void jpegErrorExit(j_common_ptr info)
{
    longjmp(jobOf(info)->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

// The work of decoding one row of blocks (an iMCU row) of the scan `scan` is reading, in
// sixteenths of a pass over the blocks of that row, with the components as large as those of
// `sizes`: a scan is a pass over the blocks of its components, and one that refines AC
// coefficients visits every coefficient of its band in every block besides. The read counts its
// scans by this rule as it decodes them, and the verdict on a picture by the same rule, so the
// two cannot come apart.
qint64 jpegRowWork(const jpeg_decompress_struct &scan, const jpeg_decompress_struct &sizes)
{
    qint64 blocks = 0;
    for (int i = 0; i < scan.comps_in_scan; ++i) {
        const jpeg_component_info &component =
            sizes.comp_info[scan.cur_comp_info[i]->component_index];
        blocks += qint64(component.width_in_blocks) * component.v_samp_factor;
    }
    const bool refining = scan.Ss > 0 && scan.Ah != 0;
    return blocks * (16 + (refining ? scan.Se - scan.Ss + 1 : 0));
}

// Called before every step of decoding. While a picture in several scans is gathered, each step
// decodes one row of blocks of the scan's components, unless it reads the markers between scans.
void jpegProgress(j_common_ptr common)
{
    if (!common->is_decompressor)
        return;
    const auto *info = reinterpret_cast<j_decompress_ptr>(common);
    JpegJob *job = jobOf(common);
    if (info->input_scan_number > jpegMaxScans)
        longjmp(job->jump, 1);
    if (!job->gathering || info->input_iMCU_row >= info->total_iMCU_rows)
        return;
    job->work += job->rowsPerStep * jpegRowWork(*info, job->workOf ? *job->workOf : *info);
    if (job->work > job->workAllowed)
        longjmp(job->jump, 1);
}

qint64 jpegReadMarkers(JpegMarkers *markers, JOCTET *out, size_t room);

void jpegInitSource(j_decompress_ptr) {}

boolean jpegFillInput(j_decompress_ptr info)
{
    JpegJob *job = jobOf(reinterpret_cast<j_common_ptr>(info));
    qint64 got = job->markers ? jpegReadMarkers(job->markers, job->buffer, jpegInputChunk)
                              : job->input->read(reinterpret_cast<char *>(job->buffer),
                                                 qint64(jpegInputChunk));
    if (job->input->overdrawn())
        longjmp(job->jump, 1);
    if (got <= 0) {
        // A truncated file ends as if the end marker had come, as the library's own readers do:
        // what was decoded so far is kept and the rest stays grey.
        job->buffer[0] = 0xff;
        job->buffer[1] = JPEG_EOI;
        got = 2;
    }
    job->source.next_input_byte = job->buffer;
    job->source.bytes_in_buffer = size_t(got);
    return TRUE;
}

void jpegSkipInput(j_decompress_ptr info, long count)
{
    JpegJob *job = jobOf(reinterpret_cast<j_common_ptr>(info));
    if (count <= 0)
        return;
    while (count > long(job->source.bytes_in_buffer)) {
        count -= long(job->source.bytes_in_buffer);
        jpegFillInput(info);
    }
    job->source.next_input_byte += count;
    job->source.bytes_in_buffer -= size_t(count);
}

void jpegTermSource(j_decompress_ptr) {}

bool jpegReadHeader(JpegJob *job)
{
    if (setjmp(job->jump))
        return false;
    jpeg_create_decompress(&job->info);
    job->created = true;
    job->source.init_source = jpegInitSource;
    job->source.fill_input_buffer = jpegFillInput;
    job->source.skip_input_data = jpegSkipInput;
    job->source.resync_to_restart = jpeg_resync_to_restart;
    job->source.term_source = jpegTermSource;
    job->source.next_input_byte = nullptr;
    job->source.bytes_in_buffer = 0;
    job->info.src = &job->source;
    job->progress.progress_monitor = jpegProgress;
    job->info.progress = &job->progress;
    // The colour profile comes in APP2 segments before the picture; those between the scans
    // are skipped.
    jpeg_save_markers(&job->info, JPEG_APP0 + 2, 0xffff);
    const bool read = jpeg_read_header(&job->info, TRUE) == JPEG_HEADER_OK;
    jpeg_save_markers(&job->info, JPEG_APP0 + 2, 0);
    return read;
}

// The colour profile put together from its segments, in memory the caller frees; false when
// there is none, or its pieces do not fit together.
bool jpegReadProfile(JpegJob *job, JOCTET **data, unsigned int *length)
{
    if (setjmp(job->jump))
        return false;
    return jpeg_read_icc_profile(&job->info, data, length);
}

// Sets the output colours and the scale (1/denominator), and works out the output size.
bool jpegConfigure(JpegJob *job, int denominator)
{
    if (setjmp(job->jump))
        return false;
    jpeg_decompress_struct &info = job->info;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        break;
    default:
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        info.out_color_space = JCS_EXT_BGRX;
#else
        info.out_color_space = JCS_EXT_XRGB;
#endif
        break;
    }
    info.scale_num = 1;
    info.scale_denom = unsigned(denominator);
    info.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&info);
    return true;
}

// Sets up the decoder; a picture in several scans is gathered whole, all its scans decoded.
bool jpegStart(JpegJob *job)
{
    if (setjmp(job->jump))
        return false;
    job->gathering = true;
    if (!jpeg_start_decompress(&job->info))
        return false;
    job->gathering = false;
    return true;
}

// Decodes into the rows of the picture; a CMYK picture goes through `cmykRow` and is converted as
// the toolkit's own reader does (Adobe's inverted CMYK).
bool jpegReadRows(JpegJob *job, uchar *bits, qint64 bytesPerLine, JOCTET *cmykRow)
{
    if (setjmp(job->jump))
        return false;
    jpeg_decompress_struct &info = job->info;
    while (info.output_scanline < info.output_height) {
        uchar *line = bits + qint64(info.output_scanline) * bytesPerLine;
        JSAMPROW row = cmykRow ? cmykRow : line;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            return false;
        if (cmykRow) {
            auto *out = reinterpret_cast<QRgb *>(line);
            const JOCTET *in = cmykRow;
            for (JDIMENSION x = 0; x < info.output_width; ++x, in += 4) {
                const int k = in[3];
                out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
        }
    }
    return true;
}

// A JPEG stream as its markers alone: what a decoder is given to judge a picture without decoding
// it. Every marker and its segment go through as the file has them, except that the frame header
// says the picture is a single pixel; the entropy-coded data of the scans, and anything else
// between the markers, is left out. The decoder then checks every table, scan header and marker
// as it does in a read, but decodes a single block of each scan, from no data.
//
// What a read takes from the file is the same: in a picture of several scans every byte up to the
// end marker is read, by the entropy decoder or on the way to the next marker, and the bytes are
// taken through the same bounded input, only when the decoder needs the next marker. The restart
// markers inside a scan, which the read checks every restart interval of the picture's true size,
// are followed here as the library follows them, and only those it would leave for later reach
// the decoder.
class JpegMarkers
{
public:
    // `picture` is the header of the picture read from the file, `decoder` the decompressor that
    // reads this stream.
    JpegMarkers(BoundedInput *input, const jpeg_decompress_struct &picture,
                const jpeg_decompress_struct &decoder)
        : input(input), picture(picture), decoder(decoder)
    {
    }

    // Up to `room` bytes of the stream, or 0 once the file has ended (or the input refused to
    // give more): the decoder then takes it as an end marker, as a read does.
    qint64 read(JOCTET *out, qint64 room)
    {
        qint64 produced = 0;
        if (step == Step::ScanStart)
            startScan();
        while (produced < room && (queued > 0 || step != Step::Done)) {
            if (queued > 0) {
                out[produced++] = queue[2 - queued];
                --queued;
                continue;
            }
            if (at == end && (produced > 0 || !fill()))
                break;
            switch (step) {
            case Step::Start:
                // The start of image, which the decoder wants first, as it stands.
                out[produced++] = chunk[at++];
                if (--left == 0)
                    step = Step::Seek;
                break;
            case Step::Seek: {
                const void *mark = std::memchr(chunk + at, 0xff, size_t(end - at));
                at = mark ? int(static_cast<const uchar *>(mark) - chunk) + 1 : end;
                if (mark)
                    step = Step::AfterFf;
                break;
            }
            case Step::AfterFf: {
                const uchar c = chunk[at++];
                if (c == 0)
                    step = Step::Seek; // a stuffed data byte
                else if (c != 0xff)
                    found(c);
                break;
            }
            case Step::LengthHigh:
                length = chunk[at] << 8;
                out[produced++] = chunk[at++];
                step = Step::LengthLow;
                break;
            case Step::LengthLow:
                length |= chunk[at];
                out[produced++] = chunk[at++];
                // A length below 2 makes the decoder read the length alone.
                left = std::max(length - 2, 0);
                offset = 0;
                step = Step::Segment;
                if (left == 0 && endSegment())
                    return produced;
                break;
            case Step::Segment: {
                uchar c = chunk[at++];
                // The height and the width of a frame header: 1 and 1.
                if (frameHeader(marker) && offset >= 1 && offset <= 4)
                    c = offset % 2 == 0 ? 1 : 0;
                out[produced++] = c;
                ++offset;
                if (--left == 0 && endSegment())
                    return produced;
                break;
            }
            case Step::ScanStart:
            case Step::Done:
                break;
            }
        }
        return produced;
    }

private:
    enum class Step
    {
        Start,      // the first two bytes
        Seek,       // looking for the next marker
        AfterFf,    // after a 0xff byte
        LengthHigh, // the length of a marker's segment
        LengthLow,
        Segment,   // the rest of the segment
        ScanStart, // a scan header has been given; its data follows
        Done,      // after the end of image, or the file
    };

    static bool frameHeader(int code)
    {
        return code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
    }
    static bool restartMarker(int code) { return code >= 0xd0 && code <= 0xd7; }
    int restart(int ahead) const { return 0xd0 + ((restartNumber + ahead) & 7); }

    bool fill()
    {
        const qint64 got = input->read(reinterpret_cast<char *>(chunk), sizeof chunk);
        at = 0;
        end = int(std::max<qint64>(got, 0));
        if (end == 0)
            step = Step::Done;
        return end > 0;
    }

    // True when the call must end here: after a scan header, so that the decoder has read it
    // before its data is asked for.
    bool endSegment()
    {
        if (marker != 0xda) {
            step = Step::Seek;
            return false;
        }
        step = Step::ScanStart;
        return true;
    }

    // Sets out to follow the data of the scan whose header the decoder has just read: its restart
    // markers are checked after every restart interval of the picture's true size.
    void startScan()
    {
        qint64 units = 0;
        if (decoder.comps_in_scan == 1) {
            const jpeg_component_info &component =
                picture.comp_info[decoder.cur_comp_info[0]->component_index];
            units = qint64(component.width_in_blocks) * component.height_in_blocks;
        } else {
            const qint64 columns = DCTSIZE * picture.max_h_samp_factor;
            units =
                qint64(picture.total_iMCU_rows) * ((picture.image_width + columns - 1) / columns);
        }
        const qint64 interval = decoder.restart_interval;
        boundaries = interval > 0 && units > 0 ? (units - 1) / interval : 0;
        restartNumber = 0;
        step = Step::Seek;
    }

    // A marker found in the file: given to the decoder, or, inside a scan, first checked at the
    // next restart boundary as the library checks it.
    void found(int code)
    {
        while (boundaries > 0) {
            if (code == restart(0)) {
                passBoundary();
                step = Step::Seek;
                return;
            }
            const bool isRestart = restartMarker(code);
            // Not a marker at all, or a restart already past: looked beyond, at this boundary.
            if (code < 0xc0 || (isRestart && (code == restart(-1) || code == restart(-2)))) {
                step = Step::Seek;
                return;
            }
            if (isRestart && code != restart(1) && code != restart(2)) {
                // Far from the restart expected: dropped, and taken as that restart.
                passBoundary();
                step = Step::Seek;
                return;
            }
            // One of the next restarts, or any other marker: left where it is for the next
            // boundary, and for the decoder once the scan is over. Only a restart can be taken
            // at a later boundary.
            passBoundary();
            if (!isRestart)
                boundaries = 0;
        }
        give(code);
    }

    void passBoundary()
    {
        restartNumber = (restartNumber + 1) & 7;
        --boundaries;
    }

    void give(int code)
    {
        queue[0] = 0xff;
        queue[1] = uchar(code);
        queued = 2;
        marker = code;
        if (code == 0xd9)
            step = Step::Done; // the read takes nothing after the end of image
        else if (restartMarker(code) || code == 0xd8 || code == 0x01)
            step = Step::Seek; // no segment
        else
            step = Step::LengthHigh;
    }

    BoundedInput *input;
    const jpeg_decompress_struct &picture;
    const jpeg_decompress_struct &decoder;
    Step step = Step::Start;
    uchar chunk[16 * 1024];
    int at = 0;
    int end = 0;
    uchar queue[2] = {};
    int queued = 0;
    int marker = 0;
    int length = 0;
    int left = 2; // bytes of the start of image, then of the segment
    int offset = 0;
    qint64 boundaries = 0;
    int restartNumber = 0;
};

qint64 jpegReadMarkers(JpegMarkers *markers, JOCTET *out, size_t room)
{
    return markers->read(out, qint64(room));
}

class JpegReader
{
public:
    explicit JpegReader(BoundedInput *input) : job(new JpegJob)
    {
        job->input = input;
        job->info.err = jpeg_std_error(&job->error);
        job->error.error_exit = jpegErrorExit;
        job->error.output_message = jpegOutputMessage;
    }
    ~JpegReader()
    {
        if (job->created)
            jpeg_destroy_decompress(&job->info);
    }
    JpegReader(const JpegReader &) = delete;
    JpegReader &operator=(const JpegReader &) = delete;

    bool readHeader() { return jpegReadHeader(job.get()); }
    QSize size() const { return QSize(int(job->info.image_width), int(job->info.image_height)); }

    QImage read(const Request &request)
    {
        if (!prepare(request))
            return QImage();
        QImage image(decoded, format);
        if (image.isNull())
            return QImage();
        std::vector<JOCTET> cmykRow(cmyk ? size_t(decoded.width()) * 4 : 0);
        if (!jpegStart(job.get()) || !jpegReadRows(job.get(), image.bits(), image.bytesPerLine(),
                                                   cmyk ? cmykRow.data() : nullptr))
            return QImage();
        metadata.applyTo(image);
        return toTarget(std::move(image), target);
    }

    // A read is refused by its header, by what setting up the decoder finds (tables, scan
    // headers, colours), and, for a picture in several scans, by the markers and scans up to
    // the end of image: too many scans or passes, or more bytes than the read may take. All of
    // it is found here without decoding a block of the picture, by a decoder of one pixel given
    // the markers alone (see JpegMarkers). Left to the read are what only the coded data tells:
    // a picture in one scan is read no further than its blocks need, so whether its codes take
    // more bytes than the read allows (over 256 a block, four times what the worst honest coding
    // takes) is not known here; and a first scan of DC coefficients whose differences add up past
    // what a coefficient holds stops the decoder.
    bool judge(QIODevice *device, qint64 start)
    {
        if (!prepare(Request()) || !device->seek(start))
            return false;
        BoundedInput input(device);
        input.allowData(rawBytes);
        JpegReader decoder(&input);
        JpegMarkers markers(&input, job->info, decoder.job->info);
        decoder.job->markers = &markers;
        decoder.job->workOf = &job->info;
        decoder.job->rowsPerStep = job->info.total_iMCU_rows;
        decoder.job->workAllowed = job->workAllowed;
        return decoder.readHeader() && jpegConfigure(decoder.job.get(), 1) &&
               jpegStart(decoder.job.get()) && !input.overdrawn();
    }

private:
    // Checks the header against the request and sets up the decoding: false when the picture is
    // refused.
    bool prepare(const Request &request)
    {
        const QSize size = this->size();
        if (!acceptableSize(size, request))
            return false;
        target = fittedSize(size, request.fitWithin);
        // The smallest scale the library offers that still covers the target.
        int denominator = 1;
        while (denominator < 8) {
            const int next = denominator * 2;
            if ((size.width() + next - 1) / next < target.width() ||
                (size.height() + next - 1) / next < target.height())
                break;
            denominator = next;
        }
        if (!jpegConfigure(job.get(), denominator))
            return false;
        const jpeg_decompress_struct &info = job->info;
        decoded = QSize(int(info.output_width), int(info.output_height));
        if (decoded.isEmpty())
            return false;
        const bool grey = info.out_color_space == JCS_GRAYSCALE;
        cmyk = info.out_color_space == JCS_CMYK;
        format = grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
        const int depth = grey ? 8 : 32;

        // Judged by the picture decoded whole; at a smaller scale the picture and its rows only
        // shrink.
        qint64 decoding = imageBytes(size, depth) + (cmyk ? qint64(size.width()) * 4 : 0) +
                          jpegRowBytesPerSample * info.image_width * info.num_components +
                          qint64(sizeof(JpegJob));
        // A picture in several scans (progressive) is gathered whole as coefficients first: 64
        // of 2 bytes for every block of every component, whatever the scale of the output.
        qint64 blocks = 0;
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info &component = info.comp_info[c];
            blocks += roundUp(component.width_in_blocks, component.h_samp_factor) *
                      roundUp(component.height_in_blocks, component.v_samp_factor);
        }
        if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info)))
            decoding += blocks * qint64(DCTSIZE2 * sizeof(JCOEF));
        metadata = readMetadata();
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
            decoding += marker->data_length;
        decoding += metadata.cost();
        if (!affordable(decoding, size, format, target))
            return false;
        rawBytes = blocks * DCTSIZE2;
        job->input->allowData(rawBytes);
        job->workAllowed = blocks * 16 * LuPictureReader::maxScanPasses;
        // The library's own bound on its big buffers, in case the reckoning above missed one:
        // past it, with nowhere to spill, it stops with an error.
        job->info.mem->max_memory_to_use =
            long(LuPictureReader::readBudget - imageBytes(decoded, depth));
        return true;
    }

private:
    Metadata readMetadata()
    {
        Metadata metadata;
        const jpeg_decompress_struct &info = job->info;
        // Put together only when its pieces take no more than a profile may.
        qint64 length = 0;
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
            if (marker->marker == JPEG_APP0 + 2 && marker->data_length >= 14 &&
                std::memcmp(marker->data, "ICC_PROFILE", 12) == 0)
                length += marker->data_length - 14;
        }
        JOCTET *profile = nullptr;
        unsigned int profileLength = 0;
        if (length <= LuPictureReader::maxProfileBytes &&
            jpegReadProfile(job.get(), &profile, &profileLength))
            metadata.setProfile(profile, profileLength);
        std::free(profile);
        if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2))
            metadata.setDensity(info.X_density, info.Y_density,
                                info.density_unit == 1 ? 100 / 2.54 : 100);
        return metadata;
    }

    static qint64 roundUp(qint64 value, qint64 step)
    {
        return step > 0 ? (value + step - 1) / step * step : value;
    }

    std::unique_ptr<JpegJob> job;
    QSize target;
    QSize decoded;
    QImage::Format format = QImage::Format_Invalid;
    bool cmyk = false;
    Metadata metadata;
    qint64 rawBytes = 0;
};

// ---- TIFF ---------------------------------------------------------------------------------------
//
// Decoded with the library's own conversion to 8-bit RGBA, which takes every photometric, depth
// and layout the library reads (16-bit samples brought to 8 bits) a strip or tile at a time, so
// nothing beside the picture grows with it but one strip or tile.

// The library reads from the input through these, with offsets from where the picture starts; it
// never writes or maps.
tmsize_t tiffRead(thandle_t handle, void *data, tmsize_t size)
{
    return static_cast<BoundedInput *>(handle)->read(static_cast<char *>(data), size);
}

tmsize_t tiffWrite(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto *input = static_cast<BoundedInput *>(handle);
    qint64 position = qint64(offset);
    if (whence == SEEK_CUR)
        position += input->pos();
    else if (whence == SEEK_END)
        position += input->size();
    return position >= 0 && input->seek(position) ? toff_t(position) : toff_t(-1);
}

int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    return toff_t(static_cast<BoundedInput *>(handle)->size());
}

int tiffMap(thandle_t, void **, toff_t *)
{
    return 0;
}

void tiffUnmap(thandle_t, void *, toff_t) {}

// Errors and warnings end with the read that has them; the library's default handlers would print
// them, from whatever thread.
int tiffQuiet(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// The conversion tables (16-bit samples to 8 bits, alpha, YCbCr, palettes) and the library's own
// structures.
constexpr qint64 tiffFixedCost = 1024 * 1024;

class TiffReader
{
public:
    explicit TiffReader(BoundedInput *input) : input(input) {}
    ~TiffReader()
    {
        if (started)
            TIFFRGBAImageEnd(&rgba);
        if (tiff)
            TIFFClose(tiff);
    }
    TiffReader(const TiffReader &) = delete;
    TiffReader &operator=(const TiffReader &) = delete;

    // Reads the first directory; the others are never looked at.
    bool readHeader()
    {
        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        if (!options)
            return false;
        // No single allocation may take more than a whole read may.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(LuPictureReader::readBudget));
        TIFFOpenOptionsSetErrorHandlerExtR(options, tiffQuiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
        tiff = TIFFClientOpenExt("picture", "rm", input, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                 tiffSize, tiffMap, tiffUnmap, options);
        TIFFOpenOptionsFree(options);
        // The directory as the library holds it: no more than twice what it read, where tables of
        // 4-byte offsets become 8-byte ones.
        directoryBytes = 2 * input->taken();
        return tiff != nullptr;
    }

    QSize size() const
    {
        uint32_t width = 0;
        uint32_t height = 0;
        if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
            !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
            width > uint32_t(std::numeric_limits<int>::max()) ||
            height > uint32_t(std::numeric_limits<int>::max()))
            return QSize();
        return QSize(int(width), int(height));
    }

    QImage read(const Request &request)
    {
        if (!prepare(request))
            return QImage();
        const QSize size = this->size();
        QImage image(size, format);
        if (image.isNull())
            return QImage();
        auto *pixels = reinterpret_cast<uint32_t *>(image.bits());
        if (!TIFFRGBAImageGet(&rgba, pixels, uint32_t(size.width()), uint32_t(size.height())))
            return QImage();
        // The library packs red in the low byte, the toolkit blue: the two swap places, in place.
        image = std::move(image).rgbSwapped();
        metadata.applyTo(image);
        return toTarget(std::move(image), target);
    }

    // What a read finds before it decodes a strip: every strip or tile of the first plane is read
    // (the colours of a picture whose samples lie in separate planes begin there), so each must
    // lie within the file, hold bytes (as many as it decodes to, when they are not compressed),
    // and all of them together fit in what the read may take; and the library must know how to
    // decompress them. Only whether compressed data decompresses is known by decoding it. The
    // strips of the other planes are left to the read.
    bool judge(QIODevice *, qint64)
    {
        if (!prepare(Request()))
            return false;
        const qint64 fileSize = input->size();
        const bool tiled = TIFFIsTiled(tiff);
        uint16_t planar = PLANARCONFIG_CONTIG;
        uint16_t samples = 1;
        uint16_t compression = COMPRESSION_NONE;
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // A scheme the library cannot decompress fails at the first strip.
        if (!TIFFIsCODECConfigured(compression))
            return false;
        const qint64 height = size().height();
        const uint32_t read =
            planar == PLANARCONFIG_SEPARATE && samples > 1 ? pieces / samples : pieces;
        std::vector<std::pair<qint64, qint64>> extents;
        extents.reserve(read);
        const bool raw = compression == COMPRESSION_NONE;
        const bool ycbcr = rgba.photometric == PHOTOMETRIC_YCBCR;
        for (uint32_t piece = 0; piece < read; ++piece) {
            const qint64 offset = qint64(std::min<uint64_t>(TIFFGetStrileOffset(tiff, piece),
                                                            std::numeric_limits<qint64>::max()));
            const qint64 rows = std::max<qint64>(
                0, std::min<qint64>(rowsPerStrip, height - qint64(piece) * rowsPerStrip));
            const qint64 decoded = tiled ? block : qint64(TIFFVStripSize64(tiff, uint32_t(rows)));
            if (!tiled && raw && piece > 0) {
                // Uncompressed strips after the first are read straight into the strip buffer:
                // as many bytes as their rows take, whatever their byte counts say. (Rows of
                // subsampled YCbCr go in blocks of rows, which the read works out.)
                if (ycbcr)
                    continue;
                if (offset > fileSize || decoded > fileSize - offset)
                    return false;
                extents.emplace_back(offset, offset + decoded);
                continue;
            }
            qint64 stored = qint64(std::min<uint64_t>(TIFFGetStrileByteCount(tiff, piece),
                                                      std::numeric_limits<qint64>::max()));
            // The library reads no more of a piece than ten times its decoded size and a little.
            if (stored > 1024 * 1024 && (stored - 4096) / 10 > block)
                stored = block * 10 + 4096;
            if (stored <= 0 || offset > fileSize || stored > fileSize - offset ||
                (raw && !ycbcr && stored < decoded))
                return false;
            extents.emplace_back(offset, offset + stored);
        }
        // Every byte of a piece is taken from the file at least once, however the pieces overlap.
        std::sort(extents.begin(), extents.end());
        qint64 taken = 0;
        qint64 covered = 0;
        for (const auto &extent : extents) {
            taken += std::max<qint64>(0, extent.second - std::max(extent.first, covered));
            covered = std::max(covered, extent.second);
        }
        return taken <= input->allowance();
    }

private:
    // Checks the directory against the request and sets up the decoding: false when the picture
    // is refused.
    bool prepare(const Request &request)
    {
        const QSize size = this->size();
        if (!acceptableSize(size, request))
            return false;
        const bool tiled = TIFFIsTiled(tiff);
        pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
        if (pieces == 0 || pieces > piecesAllowed(size))
            return false;
        char message[1024];
        if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&rgba, tiff, 1, message))
            return false;
        started = true;
        // Kept in the order the file stores the rows, as the toolkit shows TIFF pictures.
        rgba.req_orientation = rgba.orientation;
        // One strip or tile decoded, as the library works it out now that it knows the colours
        // it gives.
        block = qint64(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
        if (block <= 0 || block > LuPictureReader::readBudget)
            return false;
        input->allowData(block * pieces);
        // The library multiplies colours by alpha, except for grey with an alpha of its own.
        const bool grey = rgba.photometric == PHOTOMETRIC_MINISBLACK ||
                          rgba.photometric == PHOTOMETRIC_MINISWHITE;
        format = !rgba.alpha ? QImage::Format_RGB32
                 : grey && rgba.alpha == EXTRASAMPLE_UNASSALPHA
                     ? QImage::Format_ARGB32
                     : QImage::Format_ARGB32_Premultiplied;
        const qint64 buffers = bufferBytes(block, pieces);
        target = fittedSize(size, request.fitWithin);
        metadata = readMetadata();
        return buffers >= 0 &&
               affordable(imageBytes(size, 32) + buffers + directoryBytes + metadata.cost(), size,
                          format, target);
    }

private:
    Metadata readMetadata() const
    {
        Metadata metadata;
        uint32_t length = 0;
        void *profile = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile))
            metadata.setProfile(profile, length);
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        float x = 0;
        float y = 0;
        if ((unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER) &&
            TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) &&
            TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
            metadata.setDensity(x, y, unit == RESUNIT_INCH ? 100 / 2.54 : 100);
        return metadata;
    }

    // What the library allocates beside the picture while it decodes: one strip or tile decoded,
    // for each plane when the samples lie in separate planes, and the largest one as the file
    // stores it; for a JPEG-compressed picture also the coefficients of a strip that comes in
    // several scans. -1 when a strip of a JPEG-compressed picture is progressive, or any of it is
    // more than a read may take.
    qint64 bufferBytes(qint64 block, uint32_t pieces) const
    {
        const qint64 budget = LuPictureReader::readBudget;
        uint16_t planar = PLANARCONFIG_CONTIG;
        uint16_t samples = 1;
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        const qint64 planes = planar == PLANARCONFIG_SEPARATE ? std::max<qint64>(samples, 1) : 1;
        qint64 stored = 0;
        for (uint32_t piece = 0; piece < pieces; ++piece)
            stored = std::max(stored, qint64(TIFFGetStrileByteCount(tiff, piece)));
        if (stored > budget || planes > budget / block)
            return -1;
        if (compression == COMPRESSION_JPEG && !jpegPiecesSequential(pieces))
            return -1;
        const qint64 coefficients = compression == COMPRESSION_JPEG ? 2 * block : 0;
        return block * planes + stored + coefficients + tiffFixedCost;
    }

    // True when no strip or tile of a JPEG-compressed picture is a progressive JPEG stream. TIFF
    // does not allow them, and their scans could cost the decoder far more than their bytes; the
    // library's own bound on them (100 scans) still lets a file take seconds. Only the markers
    // before each frame header are read.
    bool jpegPiecesSequential(uint32_t pieces) const
    {
        for (uint32_t piece = 0; piece < pieces; ++piece) {
            qint64 at = qint64(TIFFGetStrileOffset(tiff, piece));
            char marker[4];
            if (at < 0 || !input->seek(at) || input->read(marker, 2) != 2 ||
                uchar(marker[0]) != 0xff || uchar(marker[1]) != 0xd8)
                return false;
            at += 2;
            for (int segment = 0;; ++segment) {
                if (segment == 64 || !input->seek(at) || input->read(marker, 4) != 4 ||
                    uchar(marker[0]) != 0xff)
                    return false;
                const int code = uchar(marker[1]);
                // A frame header: progressive ones are C2, C6, CA and CE.
                if (code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc) {
                    if ((code & 0x3) == 0x2)
                        return false;
                    break;
                }
                at += 2 + (uchar(marker[2]) << 8 | uchar(marker[3]));
            }
        }
        return true;
    }

    BoundedInput *input;
    TIFF *tiff = nullptr;
    qint64 directoryBytes = 0;
    TIFFRGBAImage rgba = {};
    bool started = false;
    uint32_t pieces = 0;
    qint64 block = 0;
    QImage::Format format = QImage::Format_Invalid;
    QSize target;
    Metadata metadata;
};

// ---- BMP ----------------------------------------------------------------------------------------

// The header declares the size and pixel format, and the toolkit decodes straight into the
// picture.
class BmpReader
{
public:
    explicit BmpReader(BoundedInput *input) : input(input), reader(input, "bmp")
    {
        reader.setAutoDetectImageFormat(false);
    }

    bool readHeader()
    {
        declared = reader.size();
        return declared.isValid();
    }
    QSize size() const { return declared; }

    QImage read(const Request &request)
    {
        if (!prepare(request))
            return QImage();
        QImage image = reader.read();
        if (image.isNull() || image.size() != declared || image.depth() > depth)
            return QImage();
        return toTarget(std::move(image), target);
    }

    // The header is all that can be judged without decoding: whether the pixel data is whole,
    // and whether run lengths ever finish the rows, only the decoder finds out.
    bool judge(QIODevice *, qint64) { return prepare(Request()); }

private:
    bool prepare(const Request &request)
    {
        if (!acceptableSize(declared, request))
            return false;
        const QImage::Format format = reader.imageFormat();
        // A reader that cannot tell its pixel format is counted at the widest one it gives.
        depth = format == QImage::Format_Invalid
                    ? 32
                    : int(QImage::toPixelFormat(format).bitsPerPixel());
        target = fittedSize(declared, request.fitWithin);
        const qint64 decoded = imageBytes(declared, depth);
        if (!affordable(decoded, declared, format, target))
            return false;
        input->allowData(decoded);
        return true;
    }

    BoundedInput *input;
    QImageReader reader;
    QSize declared;
    int depth = 32;
    QSize target;
};

// ---- The entry points ---------------------------------------------------------------------------

template <typename Reader, typename Use> void useReader(BoundedInput *input, const Use &use)
{
    Reader reader(input);
    if (reader.readHeader())
        use(reader);
}

// Hands the reader of `format` to `use` once it has read the header.
template <typename Use> void withReader(Format format, BoundedInput *input, const Use &use)
{
    switch (format) {
    case Format::Png:
        return useReader<PngReader>(input, use);
    case Format::Jpeg:
        return useReader<JpegReader>(input, use);
    case Format::Bmp:
        return useReader<BmpReader>(input, use);
    case Format::Tiff:
        return useReader<TiffReader>(input, use);
    case Format::None:
        break;
    }
}

QImage readPicture(QIODevice *device, const Request &request)
{
    if (!device || !device->isReadable())
        return QImage();
    const Format format = formatOf(device);
    if (format == Format::None || (request.format != Format::None && request.format != format))
        return QImage();
    BoundedInput input(device);
    QImage image;
    const BudgetShare share;
    withReader(format, &input, [&](auto &reader) { image = reader.read(request); });
    // A decoder stopped short of what it asked for may still have made a picture of what it had.
    return input.overdrawn() ? QImage() : image;
}

// The verdict on what readPicture() makes of `device` with no fit asked for, from where it stands.
bool judgePicture(QIODevice *device)
{
    if (!device || !device->isReadable() || device->isSequential())
        return false;
    const Format format = formatOf(device);
    if (format == Format::None)
        return false;
    const qint64 start = device->pos();
    bool readable = false;
    {
        BoundedInput input(device);
        withReader(format, &input, [&](auto &reader) { readable = reader.judge(device, start); });
        readable = readable && !input.overdrawn();
    }
    device->seek(start);
    return readable;
}

QImage readData(const QByteArray &data, const Request &request)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    return readPicture(&buffer, request);
}

} // namespace

bool LuPictureReader::acceptable(const QSize &size, qint64 maxPixels)
{
    return size.width() > 0 && size.height() > 0 &&
           qint64(size.width()) * size.height() <= maxPixels;
}

QImage LuPictureReader::read(const QString &path, const QSize &fitWithin, qint64 maxPixels)
{
    QFile file;
    if (!luOpenRegularFile(file, path))
        return QImage();
    return read(&file, fitWithin, maxPixels);
}

QImage LuPictureReader::read(QIODevice *device, const QSize &fitWithin, qint64 maxPixels)
{
    Request request;
    request.fitWithin = fitWithin;
    request.maxPixels = maxPixels;
    return readPicture(device, request);
}

QImage LuPictureReader::fromData(const QByteArray &data, const char *format, qint64 maxPixels)
{
    Request request;
    request.maxPixels = maxPixels;
    request.format = formatNamed(format);
    return readData(data, request);
}

QSize LuPictureReader::declaredSize(QIODevice *device)
{
    if (!device || !device->isReadable())
        return QSize();
    const qint64 start = device->pos();
    QSize size;
    {
        BoundedInput input(device);
        withReader(formatOf(device), &input, [&](auto &reader) { size = reader.size(); });
    }
    device->seek(start);
    return size.isValid() ? size : QSize();
}

bool LuPictureReader::readable(QIODevice *device)
{
    return judgePicture(device);
}

QList<QByteArray> LuPictureReader::mimeTypes()
{
    QList<QByteArray> types;
    for (const LuPictureFolders::PictureFormat &format : LuPictureFolders::pictureFormats())
        types += format.mimeTypes;
    return types;
}

bool LuPictureReader::acceptableThumbnail(const QSize &size)
{
    return acceptable(size) && size.width() <= maxThumbnailSide &&
           size.height() <= maxThumbnailSide;
}

QImage LuPictureReader::thumbnailFromData(const QByteArray &data, const char *format)
{
    Request request;
    request.maxSide = maxThumbnailSide;
    request.format = formatNamed(format);
    return readData(data, request);
}
