#include "luformatreader.h"

#include <QVector>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <png.h>
#include <zlib.h>

namespace LuRead {

namespace {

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
// How far from the end of the file EXIF data written after the picture data is looked for: the
// largest EXIF data phones write, with a few chunks after it.
constexpr qint64 exifTail = 128 * 1024;

struct PngHeader
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    bool transparency = false;
    bool interlaced = false;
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
    // Only the chunks that make the picture, its colour profile, its density and its EXIF data
    // (for its orientation) are read; text and everything else are skipped unread, so none of
    // them takes memory whatever it declares.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    const png_byte kept[] = "iCCP\0pHYs\0eXIf";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kept, 3);
    png_set_user_limits(png, pngSideMax, pngSideMax);
    png_set_chunk_malloc_max(png, pngChunkMax);
    png_set_chunk_cache_max(png, pngChunkCacheMax);
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &header->depth, &header->colorType,
                 &interlace, nullptr, nullptr);
    header->interlaced = interlace != PNG_INTERLACE_NONE;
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
// of QImage's RGB32 and ARGB32, small depths widened to a byte; or, `wide`, 16-bit samples as they
// are, as the 16-bit pixels of Grayscale16 or the 64-bit ones of RGBX64 and RGBA64 (16-bit
// halfwords in the order red, green, blue, alpha, each in the machine's byte order). Otherwise
// 16-bit samples are brought to 8 bits.
bool pngSetOutput(png_structp png, png_infop info, bool indexed, bool grey, bool alpha, bool wide,
                  size_t rowBytes)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (wide) {
        png_set_expand(png);
        if (!grey) {
            png_set_gray_to_rgb(png);
            if (!alpha)
                png_set_filler(png, 0xffff, PNG_FILLER_AFTER);
        }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        png_set_swap(png);
#endif
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        return png_get_rowbytes(png, info) == rowBytes;
    }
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

// The next row of a picture stored row after row (not interlaced).
bool pngReadRow(png_structp png, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

} // namespace

class PngDecoder final : public FormatReader
{
public:
    explicit PngDecoder(BoundedInput *input)
    {
        source.input = input;
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        if (png)
            info = png_create_info_struct(png);
        if (info)
            png_set_read_fn(png, &source, pngRead);
    }
    ~PngDecoder() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngDecoder(const PngDecoder &) = delete;
    PngDecoder &operator=(const PngDecoder &) = delete;

    bool readHeader() override
    {
        if (!info || !pngReadHeader(png, info, &header))
            return false;
        png_uint_32 length = 0;
        png_bytep exif = nullptr;
        if (png_get_eXIf_1(png, info, &length, &exif)) {
            exifLength = length;
            turn = exifOrientation(exif, length);
        } else {
            const QByteArray trailing = exifAfterData();
            exifLength = trailing.size();
            turn = exifOrientation(reinterpret_cast<const uchar *>(trailing.constData()),
                                   trailing.size());
        }
        return true;
    }
    QSize size() const override { return QSize(int(header.width), int(header.height)); }
    int orientation() const override { return turn; }
    // What the EXIF data takes while the picture is read.
    qint64 exifBytes() const { return exifLength; }

    QImage read(const Request &request) override
    {
        if (!prepare(request))
            return QImage();
        const QSize size = this->size();
        // A picture stored row after row is turned as it is read, a band of rows at a time; an
        // interlaced one comes whole, and is turned once it is read.
        UprightRows rows(size, format, rowTurn, uprightBandRows);
        QImage &image = rows.shown();
        if (rows.isNull())
            return QImage();
        if (indexed) {
            // Indexes past the palette, which a damaged file may hold, show black.
            QVector<QRgb> table(256, qRgb(0, 0, 0));
            std::copy(header.palette, header.palette + header.paletteSize, table.begin());
            table.resize(std::max(header.paletteSize, 1 << std::min(header.depth, 8)));
            image.setColorTable(table);
        }
        if (!header.interlaced) {
            for (int y = 0; y < size.height(); ++y) {
                if (!pngReadRow(png, rows.row(y)))
                    return QImage();
            }
            QImage shown = rows.finish();
            metadata.applyTo(shown, transposes(rowTurn));
            upright = rowTurn == orientation();
            return shown;
        }
        std::vector<png_bytep> lines(size_t(size.height()));
        for (int y = 0; y < size.height(); ++y)
            lines[size_t(y)] = image.scanLine(y);
        if (!pngReadRows(png, lines.data()))
            return QImage();
        lines = std::vector<png_bytep>();
        QImage stored = rows.finish();
        metadata.applyTo(stored);
        return stored;
    }

    // What a read finds before it inflates the rows: the picture data is the run of IDAT chunks
    // that follows the header, each read whole with its checksum, so how many pieces it comes in
    // and how far into the file it reaches are known from the chunk headers alone. Whether the
    // compressed stream inside is whole, ends in the last chunk of the run and matches the
    // checksums is known only by inflating it: a damaged stream passes here and fails the read,
    // and a stream that ends before its run of chunks does (which the format does not allow) is
    // judged by the whole run, which must be followed by a chunk as in every file an encoder
    // writes: a file that ends right after its data is taken as cut short.
    bool judge(QIODevice *device, qint64 start) override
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
        metadata = readMetadata();
        const qint64 beside = qint64(size.height()) * qint64(sizeof(void *)) +
                              pngRowBytesPerPixel * size.width() + pngFixedCost + metadata.cost() +
                              exifBytes();
        // A picture stored row after row is turned as it is read, a band beside the picture,
        // rather than copied whole once read; an interlaced one comes whole, and is copied.
        const int shown = turnedWhileRead(size, request.fitWithin, orientation());
        const auto judged = [&](QImage::Format format, bool *whileRead = nullptr) {
            const qint64 picture = imageBytes(size, QImage::toPixelFormat(format).bitsPerPixel());
            const qint64 band = header.interlaced
                                    ? std::numeric_limits<qint64>::max() / 4
                                    : UprightRows::bandBytes(size, format, shown, uprightBandRows);
            return turningCost(picture + beside, band, picture, shown, whileRead);
        };
        // A whole picture of 16 bits a sample keeps them where the budget allows it at that
        // depth (see keepsWide); a fitted one, or one past it, is read at 8 bits.
        const QImage::Format wideFormat = grey    ? QImage::Format_Grayscale16
                                          : alpha ? QImage::Format_RGBA64
                                                  : QImage::Format_RGBX64;
        const bool wide = header.depth == 16 && fittedSize(size, request.fitWithin) == size &&
                          keepsWide(imageBytes(size, grey ? 16 : 64)) &&
                          withinBudget(judged(wideFormat));
        format = wide      ? wideFormat
                 : indexed ? QImage::Format_Indexed8
                 : grey    ? QImage::Format_Grayscale8
                 : alpha   ? QImage::Format_ARGB32
                           : QImage::Format_RGB32;
        const int depth = QImage::toPixelFormat(format).bitsPerPixel();
        bool whileRead = true;
        const qint64 cost = judged(format, &whileRead);
        rowTurn = whileRead && !header.interlaced ? shown : 1;
        if (!affordable(cost))
            return false;
        // The rows as the file stores them, each behind its filter byte.
        source.input->allowData(qint64(size.height()) * (qint64(png_get_rowbytes(png, info)) + 1));
        source.chunksAllowed = piecesAllowed(size);
        return pngSetOutput(png, info, indexed, grey, alpha, wide,
                            size_t(size.width()) * size_t(depth / 8));
    }

private:
    // EXIF data that comes after the picture data, where some programs write it although the
    // format asks for it before: the eXIf chunk among the chunks that end the file, found in its
    // last exifTail bytes by a run of chunks from it to the end chunk, and its checksum. Empty
    // when there is none. The work is bounded by the bytes looked at: each position is followed
    // at most once, and only a few chunks that lead to the end have their checksums worked out.
    // The read goes on from where it stood.
    QByteArray exifAfterData()
    {
        BoundedInput *input = source.input;
        const qint64 resume = input->pos();
        const qint64 fileSize = input->size();
        if (input->isSequential() || fileSize <= resume)
            return QByteArray();
        const qint64 from = std::max(resume, fileSize - exifTail);
        QByteArray tail;
        if (input->seek(from))
            tail = input->read(fileSize - from);
        input->seek(resume);
        const int size = tail.size();
        const auto be32 = [&tail](int at) {
            const auto *b = reinterpret_cast<const uchar *>(tail.constData() + at);
            return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
        };
        // Where the chunk at `at` ends, or -1 when it does not end within the tail.
        const auto chunkEnd = [&](int at) {
            return size - at >= 12 && be32(at) <= quint32(size - at - 12) ? at + 12 + int(be32(at))
                                                                          : -1;
        };
        static const char end[] = "\0\0\0\0IEND\xae\x42\x60\x82";
        // Whether the run of chunks from a position reaches the end chunk: 1, 0, or -1 while
        // not known yet.
        std::vector<signed char> reaches(size_t(size) + 1, -1);
        std::vector<int> run;
        const auto reachesEnd = [&](int at) {
            run.clear();
            bool found = false;
            for (int next = at;; next = chunkEnd(next)) {
                if (next < 0)
                    break;
                if (reaches[size_t(next)] >= 0) {
                    found = reaches[size_t(next)] == 1;
                    break;
                }
                if (size - next >= 12 && std::memcmp(tail.constData() + next, end, 12) == 0) {
                    found = true;
                    reaches[size_t(next)] = 1;
                    break;
                }
                run.push_back(next);
            }
            for (int position : run)
                reaches[size_t(position)] = found ? 1 : 0;
            return found;
        };
        int checked = 0;
        for (int type = tail.indexOf("eXIf", 4); type >= 4 && checked < 4;
             type = tail.indexOf("eXIf", type + 1)) {
            const int at = type - 4;
            const int next = chunkEnd(at);
            if (next < 0 || !reachesEnd(next))
                continue;
            ++checked;
            const quint32 length = be32(at);
            const auto *bytes = reinterpret_cast<const Bytef *>(tail.constData() + type);
            if (crc32(crc32(0, nullptr, 0), bytes, uInt(4 + length)) ==
                be32(type + 4 + int(length)))
                return tail.mid(at + 8, int(length));
        }
        return QByteArray();
    }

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
    Metadata metadata;
    int turn = 1;
    // The orientation the rows are turned by as they are read.
    int rowTurn = 1;
    qint64 exifLength = 0;
};

std::unique_ptr<FormatReader> pngReader(BoundedInput *input)
{
    return std::make_unique<PngDecoder>(input);
}

} // namespace LuRead
