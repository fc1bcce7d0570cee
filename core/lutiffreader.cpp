#include "luformatreader.h"

#include <QFloat16>
#include <QRgba64>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <tiffio.h>

namespace LuRead {

namespace {

// Decoded with the library's own conversion to 8-bit RGBA, which takes every photometric, depth
// and layout the library reads (16-bit samples brought to 8 bits), or, for grey and RGB samples
// that conversion would narrow or refuses (see SampleLayout), strip by strip or tile by tile by
// the reader itself; either way nothing beside the picture grows with it but one strip or tile.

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

// How the samples of a picture the reader decodes itself lie, rather than through the library's
// conversion to 8-bit RGBA: grey of 8 bits (kept grey), and grey or RGB of 16-bit whole numbers
// or of 16 or 32-bit floats (kept at 16 bits), each with an alpha or not, their samples side by
// side or each in a plane of its own.
enum class SampleKind
{
    Whole,
    HalfFloat,
    Float,
};

struct SampleLayout
{
    bool valid = false;
    int samples = 0; // in a pixel, alpha included
    int planes = 1;  // each sample in a plane of its own, or all side by side
    int bits = 0;
    SampleKind kind = SampleKind::Whole;
    bool grey = false;
    bool invert = false; // grey where 0 is white
    bool alpha = false;
    bool premultiplied = false;
    // At 16 bits a sample, and at 8.
    QImage::Format wide = QImage::Format_Invalid;
    QImage::Format narrow = QImage::Format_Invalid;
};

SampleLayout sampleLayout(TIFF *tiff)
{
    SampleLayout layout;
    uint16_t photometric = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t planar = PLANARCONFIG_CONTIG;
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return layout;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    layout.grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    layout.invert = photometric == PHOTOMETRIC_MINISWHITE;
    const int colours = layout.grey ? 1 : photometric == PHOTOMETRIC_RGB ? 3 : 0;
    if (colours == 0 || samples < colours || samples > colours + 1)
        return layout;
    layout.planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    if (sampleFormat == SAMPLEFORMAT_IEEEFP && (bits == 16 || bits == 32))
        layout.kind = bits == 16 ? SampleKind::HalfFloat : SampleKind::Float;
    else if (sampleFormat != SAMPLEFORMAT_UINT || (bits != 8 && bits != 16))
        return layout;
    if (samples > colours) {
        uint16_t count = 0;
        uint16_t *kinds = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1 && kinds) {
            // A fourth sample of no declared kind is taken as alpha multiplied in, as the
            // library's conversion takes it (files that leave it out mean alpha), so that a
            // picture shows the same whichever way it is decoded.
            const bool unspecified = kinds[0] == EXTRASAMPLE_UNSPECIFIED && samples > 3;
            layout.alpha = unspecified || kinds[0] == EXTRASAMPLE_ASSOCALPHA ||
                           kinds[0] == EXTRASAMPLE_UNASSALPHA;
            layout.premultiplied = unspecified || kinds[0] == EXTRASAMPLE_ASSOCALPHA;
        }
    }
    layout.samples = samples;
    layout.bits = bits;
    const bool greyOnly = layout.grey && samples == 1;
    if (bits == 8 && greyOnly) {
        layout.wide = layout.narrow = QImage::Format_Grayscale8;
    } else if (bits >= 16) {
        layout.wide = greyOnly               ? QImage::Format_Grayscale16
                      : !layout.alpha        ? QImage::Format_RGBX64
                      : layout.premultiplied ? QImage::Format_RGBA64_Premultiplied
                                             : QImage::Format_RGBA64;
        layout.narrow = greyOnly               ? QImage::Format_Grayscale8
                        : !layout.alpha        ? QImage::Format_RGB32
                        : layout.premultiplied ? QImage::Format_ARGB32_Premultiplied
                                               : QImage::Format_ARGB32;
    }
    layout.valid = layout.wide != QImage::Format_Invalid;
    return layout;
}

// One sample as a whole number of 16 bits.
quint16 wideSample(const uint8_t *at, SampleKind kind)
{
    float value = 0;
    if (kind == SampleKind::Whole) {
        quint16 whole;
        std::memcpy(&whole, at, 2);
        return whole;
    }
    if (kind == SampleKind::HalfFloat) {
        qfloat16 half;
        std::memcpy(&half, at, 2);
        value = float(half);
    } else {
        std::memcpy(&value, at, 4);
    }
    // Light is kept from 0 to 1; what lies beyond (or is not a number) is cut off.
    return value > 0 ? quint16(std::lround(std::min(value, 1.0f) * 65535)) : 0;
}

// `count` pixels of a row as the file stores them (the library has put 16-bit samples in the
// machine's order), into `out` in `format`: the layout's wide or narrow one.
void convertRow(const SampleLayout &layout, QImage::Format format, const uint8_t *in, int count,
                uchar *out)
{
    if (layout.bits == 8) {
        for (int x = 0; x < count; ++x)
            out[x] = layout.invert ? uchar(255 - in[x]) : in[x];
        return;
    }
    const int sampleBytes = layout.bits / 8;
    const int stride = layout.samples * sampleBytes;
    const int colours = layout.grey ? 1 : 3;
    for (int x = 0; x < count; ++x) {
        const uint8_t *pixel = in + x * stride;
        quint16 red = wideSample(pixel, layout.kind);
        if (layout.invert)
            red = quint16(65535 - red);
        const quint16 green = layout.grey ? red : wideSample(pixel + sampleBytes, layout.kind);
        const quint16 blue = layout.grey ? red : wideSample(pixel + 2 * sampleBytes, layout.kind);
        const quint16 alpha =
            layout.alpha ? wideSample(pixel + colours * sampleBytes, layout.kind) : quint16(65535);
        const QRgba64 colour = QRgba64::fromRgba64(red, green, blue, alpha);
        switch (format) {
        case QImage::Format_Grayscale16:
            reinterpret_cast<quint16 *>(out)[x] = red;
            break;
        case QImage::Format_Grayscale8:
            out[x] = uchar(colour.red8());
            break;
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
            reinterpret_cast<QRgba64 *>(out)[x] = colour;
            break;
        default:
            reinterpret_cast<QRgb *>(out)[x] = colour.toArgb32();
            break;
        }
    }
}

} // namespace

class TiffDecoder final : public FormatReader
{
public:
    explicit TiffDecoder(BoundedInput *input) : input(input) {}
    ~TiffDecoder()
    {
        if (started)
            TIFFRGBAImageEnd(&rgba);
        if (tiff)
            TIFFClose(tiff);
    }
    TiffDecoder(const TiffDecoder &) = delete;
    TiffDecoder &operator=(const TiffDecoder &) = delete;

    // Reads the first directory; the others are never looked at.
    bool readHeader() override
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

    QSize size() const override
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

    int orientation() const override
    {
        uint16_t orientation = ORIENTATION_TOPLEFT;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
        return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }

    QImage read(const Request &request) override
    {
        if (!prepare(request))
            return QImage();
        const QSize size = this->size();
        if (direct) {
            // Turned as it is read, a strip or a row of tiles at a time.
            UprightRows rows(size, format, turn, bandRows());
            if (rows.isNull() || !readSamples(rows))
                return QImage();
            QImage image = rows.finish();
            metadata.applyTo(image, transposes(turn));
            upright = turn == orientation();
            return image;
        }
        // A picture turned a quarter as it is read is converted a strip or a row of tiles at a
        // time, and turned as it is; any other whole.
        const bool quarter = transposes(turn);
        UprightRows rows(size, format, turn, quarter ? bandRows() : size.height());
        if (rows.isNull())
            return QImage();
        const int step = quarter ? bandRows() : size.height();
        for (int top = 0; top < size.height(); top += step) {
            const int count = std::min(step, size.height() - top);
            rgba.row_offset = top;
            auto *pixels = reinterpret_cast<uint32_t *>(rows.rows(top, count));
            if (!TIFFRGBAImageGet(&rgba, pixels, uint32_t(size.width()), uint32_t(count)))
                return QImage();
        }
        // The library packs red in the low byte, the toolkit blue: the two swap places, in place.
        QImage image = rows.finish().rgbSwapped();
        metadata.applyTo(image, quarter);
        upright = turn == orientation();
        return image;
    }

    // What a read finds before it decodes a strip: every strip or tile of every plane the read
    // decodes (a picture whose samples lie in separate planes may have one, beyond its colours
    // and alpha, that no read looks at) is read, so each must lie within the file, hold bytes (as
    // many as it decodes to, when they are not compressed), and all of them together fit in what
    // the read may take; and the library must know how to decompress them. Only whether
    // compressed data decompresses is known by decoding it.
    bool judge(QIODevice *, qint64) override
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
        // The pieces of a picture in planes come plane by plane.
        const bool separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
        const uint32_t perPlane = separate ? std::max<uint32_t>(pieces / samples, 1) : pieces;
        uint32_t planes = 1;
        if (separate && direct) {
            planes = uint32_t(layout.planes);
        } else if (separate) {
            // The library's conversion reads the planes of the colours, then that of the alpha.
            const bool grey = rgba.photometric == PHOTOMETRIC_MINISBLACK ||
                              rgba.photometric == PHOTOMETRIC_MINISWHITE;
            planes = std::min<uint32_t>(samples, (grey ? 1 : 3) + (rgba.alpha ? 1 : 0));
        }
        const uint32_t read = std::min(perPlane * planes, pieces);
        std::vector<std::pair<qint64, qint64>> extents;
        extents.reserve(read);
        const bool raw = compression == COMPRESSION_NONE;
        const bool ycbcr = !direct && rgba.photometric == PHOTOMETRIC_YCBCR;
        for (uint32_t piece = 0; piece < read; ++piece) {
            const qint64 offset = qint64(std::min<uint64_t>(TIFFGetStrileOffset(tiff, piece),
                                                            std::numeric_limits<qint64>::max()));
            const qint64 rows = std::max<qint64>(
                0,
                std::min<qint64>(rowsPerStrip, height - qint64(piece % perPlane) * rowsPerStrip));
            const qint64 decoded = tiled ? block : qint64(TIFFVStripSize64(tiff, uint32_t(rows)));
            if (raw && (direct || (!tiled && piece > 0))) {
                // Uncompressed pieces are read straight into the buffer, as many bytes as they
                // decode to whatever their byte counts say: by the reader, every strip and tile;
                // by the library's conversion, the strips after the first. (Rows of subsampled
                // YCbCr go in blocks of rows, which the read works out.)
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
        metadata = readMetadata();
        const int shown = turnedWhileRead(size, request.fitWithin, orientation());
        // The reader decodes grey and RGB samples itself, which the library's conversion to 8-bit
        // RGBA would lose (grey, 16 bits, the alpha of 16-bit grey) or refuses (floats): grey of
        // 8 bits stays grey; 16 bits a sample are kept for a whole picture that fits the budget at
        // that depth and is no larger than the largest 8-bit picture accepted, and brought to 8
        // bits otherwise. A picture is decoded the same way whatever size it is read at, so that
        // its cell and its page show the same and a damaged one fails in both. Other pictures go
        // through the library's conversion.
        layout = sampleLayout(tiff);
        if (layout.valid) {
            const qint64 rawBlock = qint64(tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
            const qint64 buffers = rawBlock > 0 && rawBlock <= LuPictureReader::readBudget
                                       ? bufferBytes(rawBlock, pieces)
                                       : -1;
            const auto pictureBytes = [&](QImage::Format format) {
                return imageBytes(size, QImage::toPixelFormat(format).bitsPerPixel());
            };
            // Turned as it is read, a strip or a row of tiles beside the picture, or copied whole
            // once read where that holds less (a picture in one strip).
            const auto decoding = [&](QImage::Format format, bool *whileRead = nullptr) {
                return turningCost(pictureBytes(format) + buffers + directoryBytes +
                                       metadata.cost(),
                                   UprightRows::bandBytes(size, format, shown, bandRows()),
                                   pictureBytes(format), shown, whileRead);
            };
            const bool wide = fittedSize(size, request.fitWithin) == size &&
                              keepsWide(pictureBytes(layout.wide)) &&
                              withinBudget(decoding(layout.wide));
            if (buffers >= 0) {
                direct = true;
                block = rawBlock;
                format = wide ? layout.wide : layout.narrow;
                input->allowData(block * pieces);
                bool whileRead = true;
                const qint64 cost = decoding(format, &whileRead);
                turn = whileRead ? shown : 1;
                return affordable(cost);
            }
        }
        char message[1024];
        if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&rgba, tiff, 1, message))
            return false;
        started = true;
        // Kept in the order the file stores the rows, which are turned as its orientation says.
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
        if (buffers < 0)
            return false;
        // Turned as it is converted, a strip or a row of tiles beside the picture, or copied
        // whole once converted where that holds less (a picture in one strip).
        bool whileRead = true;
        const qint64 cost =
            turningCost(imageBytes(size, 32) + buffers + directoryBytes + metadata.cost(),
                        UprightRows::bandBytes(size, format, shown, bandRows()),
                        imageBytes(size, 32), shown, &whileRead);
        turn = whileRead ? shown : 1;
        return affordable(cost);
    }

    // The rows of one strip, or of one row of tiles.
    int bandRows() const
    {
        uint32_t rows = 0;
        if (TIFFIsTiled(tiff))
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
        else
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        return int(std::min<uint32_t>(std::max<uint32_t>(rows, 1),
                                      uint32_t(std::max(size().height(), 1))));
    }

    // Decodes every strip or tile (of every plane) into one buffer and puts its rows into the
    // picture.
    bool readSamples(UprightRows &picture)
    {
        const QSize size = this->size();
        const int width = size.width();
        const int height = size.height();
        const QImage::Format outFormat = format;
        const int planes = layout.planes;
        std::vector<uint8_t> buffer(static_cast<size_t>(block) * size_t(planes));
        // The samples of a pixel put side by side again, when each lies in a plane of its own.
        const size_t sampleBytes = size_t(layout.bits / 8);
        std::vector<uint8_t> pixels(planes > 1 ? size_t(width) * size_t(planes) * sampleBytes : 0);
        const auto convert = [&](qint64 offset, int count, uchar *out) {
            if (planes == 1) {
                convertRow(layout, outFormat, buffer.data() + offset, count, out);
                return;
            }
            for (int plane = 0; plane < planes; ++plane) {
                const uint8_t *in = buffer.data() + qint64(plane) * block + offset;
                for (int x = 0; x < count; ++x)
                    std::memcpy(&pixels[(size_t(x) * size_t(planes) + size_t(plane)) * sampleBytes],
                                in + size_t(x) * sampleBytes, sampleBytes);
            }
            convertRow(layout, outFormat, pixels.data(), count, out);
        };
        if (!TIFFIsTiled(tiff)) {
            uint32_t rowsPerStrip = 0;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            const qint64 rowBytes = qint64(TIFFScanlineSize64(tiff));
            const qint64 stripRows = std::min<qint64>(std::max<uint32_t>(rowsPerStrip, 1), height);
            if (rowBytes <= 0 || rowBytes * stripRows > block)
                return false;
            for (qint64 top = 0; top < height; top += stripRows) {
                const qint64 rows = std::min<qint64>(stripRows, height - top);
                const tmsize_t wanted = tmsize_t(rows * rowBytes);
                for (int plane = 0; plane < planes; ++plane) {
                    if (TIFFReadEncodedStrip(
                            tiff, TIFFComputeStrip(tiff, uint32_t(top), uint16_t(plane)),
                            buffer.data() + qint64(plane) * block, wanted) != wanted)
                        return false;
                }
                for (qint64 row = 0; row < rows; ++row)
                    convert(row * rowBytes, width, picture.row(int(top + row)));
            }
            return true;
        }
        uint32_t tileWidth = 0;
        uint32_t tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const qint64 rowBytes = qint64(TIFFTileRowSize64(tiff));
        if (tileWidth == 0 || tileHeight == 0 || rowBytes <= 0 || rowBytes * tileHeight > block)
            return false;
        const int pictureBytes = QImage::toPixelFormat(outFormat).bitsPerPixel() / 8;
        for (qint64 top = 0; top < height; top += tileHeight) {
            for (qint64 left = 0; left < width; left += tileWidth) {
                for (int plane = 0; plane < planes; ++plane) {
                    if (TIFFReadEncodedTile(tiff,
                                            TIFFComputeTile(tiff, uint32_t(left), uint32_t(top), 0,
                                                            uint16_t(plane)),
                                            buffer.data() + qint64(plane) * block,
                                            tmsize_t(block)) < 0)
                        return false;
                }
                const int columns = int(std::min<qint64>(tileWidth, width - left));
                const qint64 rows = std::min<qint64>(tileHeight, height - top);
                for (qint64 row = 0; row < rows; ++row)
                    convert(row * rowBytes, columns,
                            picture.row(int(top + row)) + left * pictureBytes);
            }
        }
        return true;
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
    bool direct = false;
    // The orientation the rows are turned by as they are read.
    int turn = 1;
    SampleLayout layout;
    Metadata metadata;
};

std::unique_ptr<FormatReader> tiffReader(BoundedInput *input)
{
    return std::make_unique<TiffDecoder>(input);
}

} // namespace LuRead
