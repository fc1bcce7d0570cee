#include "lupicturereader.h"

#include "lupicturefolders.h"
#include "luregularfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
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

// What bringing a decoded picture to its target size costs beyond the decoded picture: the
// toolkit's smooth scaling works on a premultiplied or opaque 32-bit copy of any other format.
qint64 scalingCost(const QSize &size, const QSize &target, bool scaledAs32Bit)
{
    if (size == target)
        return 0;
    return (scaledAs32Bit ? 0 : imageBytes(size, 32)) + imageBytes(target, 32);
}

QImage toTarget(const QImage &image, const QSize &target)
{
    if (image.isNull() || image.size() == target)
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// ---- PNG ----------------------------------------------------------------------------------------
//
// The library reports errors by jumping back to the setjmp of the step that failed. Each step is a
// function of its own that holds no object with a destructor, so the jump skips nothing.

// No chunk may declare more (the library's own default); the chunks the reader keeps (palette and
// transparency) are a few hundred bytes, and all others are skipped unread.
constexpr png_alloc_size_t pngChunkMax = 8 * 1000 * 1000;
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

void pngRead(png_structp png, png_bytep out, size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char *>(out), qint64(length)) != qint64(length))
        png_error(png, "unexpected end of data");
}

bool pngReadHeader(png_structp png, png_infop info, PngHeader *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Only the chunks that make the picture are read; text, profiles and everything else are
    // skipped unread, so none of them takes memory whatever it declares.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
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
    explicit PngReader(QIODevice *device)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
        if (png)
            info = png_create_info_struct(png);
        if (info)
            png_set_read_fn(png, device, pngRead);
    }
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    PngReader(const PngReader &) = delete;
    PngReader &operator=(const PngReader &) = delete;

    bool readHeader() { return info && pngReadHeader(png, info, &header); }
    QSize size() const { return QSize(int(header.width), int(header.height)); }

    QImage read(const Request &request)
    {
        const QSize size = this->size();
        if (!acceptableSize(size, request))
            return QImage();
        const bool indexed = header.colorType == PNG_COLOR_TYPE_PALETTE && header.paletteSize > 0;
        const bool alpha = (header.colorType & PNG_COLOR_MASK_ALPHA) || header.transparency;
        const bool grey = header.colorType == PNG_COLOR_TYPE_GRAY && !alpha;
        const QImage::Format format = indexed ? QImage::Format_Indexed8
                                      : grey  ? QImage::Format_Grayscale8
                                      : alpha ? QImage::Format_ARGB32
                                              : QImage::Format_RGB32;
        const int depth = indexed || grey ? 8 : 32;
        const QSize target = fittedSize(size, request.fitWithin);
        const qint64 cost = imageBytes(size, depth) +
                            qint64(size.height()) * qint64(sizeof(void *)) +
                            pngRowBytesPerPixel * size.width() + pngFixedCost +
                            scalingCost(size, target, format == QImage::Format_RGB32);
        if (!withinBudget(cost))
            return QImage();
        QImage image(size, format);
        if (image.isNull() ||
            !pngSetOutput(png, info, indexed, grey, alpha, size_t(size.width()) * (depth / 8)))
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
        return toTarget(image, target);
    }

private:
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngHeader header;
};

// ---- JPEG ---------------------------------------------------------------------------------------

// More scans than any encoder writes; a file with thousands of tiny scans would otherwise keep the
// decoder busy for minutes.
constexpr int jpegMaxScans = 256;
constexpr size_t jpegInputChunk = 64 * 1024;
// What the decoder holds beside the picture and the coefficients, per sample of a row: the MCU
// row, the upsampling context and the colour conversion.
constexpr qint64 jpegRowBytesPerSample = 128;

struct JpegJob
{
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    QIODevice *device = nullptr;
    bool created = false;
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

void jpegProgress(j_common_ptr info)
{
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > jpegMaxScans)
        longjmp(jobOf(info)->jump, 1);
}

void jpegInitSource(j_decompress_ptr) {}

boolean jpegFillInput(j_decompress_ptr info)
{
    JpegJob *job = jobOf(reinterpret_cast<j_common_ptr>(info));
    qint64 got = job->device->read(reinterpret_cast<char *>(job->buffer), qint64(jpegInputChunk));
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
    return jpeg_read_header(&job->info, TRUE) == JPEG_HEADER_OK;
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

// Decodes into the rows of the picture; a CMYK picture goes through `cmykRow` and is converted as
// the toolkit's own reader does (Adobe's inverted CMYK).
bool jpegReadRows(JpegJob *job, uchar *bits, qint64 bytesPerLine, JOCTET *cmykRow)
{
    if (setjmp(job->jump))
        return false;
    jpeg_decompress_struct &info = job->info;
    if (!jpeg_start_decompress(&info))
        return false;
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

class JpegReader
{
public:
    explicit JpegReader(QIODevice *device) : job(new JpegJob)
    {
        job->device = device;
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
        const QSize size = this->size();
        if (!acceptableSize(size, request))
            return QImage();
        const QSize target = fittedSize(size, request.fitWithin);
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
            return QImage();
        const jpeg_decompress_struct &info = job->info;
        const QSize decoded(int(info.output_width), int(info.output_height));
        if (decoded.isEmpty())
            return QImage();
        const bool grey = info.out_color_space == JCS_GRAYSCALE;
        const bool cmyk = info.out_color_space == JCS_CMYK;
        const QImage::Format format = grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
        const int depth = grey ? 8 : 32;

        qint64 cost = imageBytes(decoded, depth) + (cmyk ? qint64(decoded.width()) * 4 : 0) +
                      jpegRowBytesPerSample * info.image_width * info.num_components +
                      qint64(sizeof(JpegJob)) + scalingCost(decoded, target, !grey);
        // A picture in several scans (progressive) is gathered whole as coefficients first: 64
        // of 2 bytes for every block of every component, whatever the scale of the output.
        if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) {
            for (int c = 0; c < info.num_components; ++c) {
                const jpeg_component_info &component = info.comp_info[c];
                const qint64 columns = roundUp(component.width_in_blocks, component.h_samp_factor);
                const qint64 rows = roundUp(component.height_in_blocks, component.v_samp_factor);
                cost += columns * rows * qint64(DCTSIZE2 * sizeof(JCOEF));
            }
        }
        if (!withinBudget(cost))
            return QImage();
        QImage image(decoded, format);
        if (image.isNull())
            return QImage();
        // The library's own bound on its big buffers, in case the reckoning above missed one:
        // past it, with nowhere to spill, it stops with an error.
        job->info.mem->max_memory_to_use =
            long(LuPictureReader::readBudget - imageBytes(decoded, depth));
        std::vector<JOCTET> cmykRow(cmyk ? size_t(decoded.width()) * 4 : 0);
        if (!jpegReadRows(job.get(), image.bits(), image.bytesPerLine(),
                          cmyk ? cmykRow.data() : nullptr))
            return QImage();
        return toTarget(image, target);
    }

private:
    static qint64 roundUp(qint64 value, qint64 step)
    {
        return step > 0 ? (value + step - 1) / step * step : value;
    }

    std::unique_ptr<JpegJob> job;
};

// ---- BMP and TIFF -------------------------------------------------------------------------------

// The TIFF library reads from the device through these, with offsets from where the picture
// starts; it never writes or maps.
struct TiffSource
{
    QIODevice *device;
    qint64 start;
};

tmsize_t tiffRead(thandle_t handle, void *data, tmsize_t size)
{
    return static_cast<TiffSource *>(handle)->device->read(static_cast<char *>(data), size);
}

tmsize_t tiffWrite(thandle_t, void *, tmsize_t)
{
    return -1;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    const auto *source = static_cast<TiffSource *>(handle);
    qint64 position = qint64(offset);
    if (whence == SEEK_CUR)
        position += source->device->pos() - source->start;
    else if (whence == SEEK_END)
        position += source->device->size() - source->start;
    return position >= 0 && source->device->seek(source->start + position) ? toff_t(position)
                                                                           : toff_t(-1);
}

int tiffClose(thandle_t)
{
    return 0;
}

toff_t tiffSize(thandle_t handle)
{
    const auto *source = static_cast<TiffSource *>(handle);
    return toff_t(source->device->size() - source->start);
}

int tiffMap(thandle_t, void **, toff_t *)
{
    return 0;
}

void tiffUnmap(thandle_t, void *, toff_t) {}

// What the TIFF library allocates beside the picture while it decodes the first page: its strip
// or tile buffer, taken once for each plane when the samples lie in separate planes. The header
// alone does not tell it: many samples per pixel, or deep ones, make a buffer far larger than the
// picture the toolkit makes of it, so the library works it out from the whole directory. -1 when
// the library cannot read the directory. The device is left where it was.
qint64 tiffBufferBytes(QIODevice *device)
{
    TiffSource source{device, device->pos()};
    qint64 bytes = -1;
    if (TIFF *tiff = TIFFClientOpen("picture", "rm", &source, tiffRead, tiffWrite, tiffSeek,
                                    tiffClose, tiffSize, tiffMap, tiffUnmap)) {
        const qint64 block =
            qint64(TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
        const qint64 line = qint64(TIFFScanlineSize64(tiff));
        uint16_t planar = PLANARCONFIG_CONTIG;
        uint16_t samples = 1;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        const qint64 planes = planar == PLANARCONFIG_SEPARATE ? qMax<qint64>(samples, 1) : 1;
        // A size the library cannot express comes back as 0, and one past the budget would be
        // refused anyway: neither page is read.
        const qint64 budget = LuPictureReader::readBudget;
        if (block > 0 && line > 0 && block <= budget && line <= budget)
            bytes = (block + line) * planes;
        TIFFClose(tiff);
    }
    device->seek(source.start);
    return bytes;
}

// The toolkit's name of a format it decodes here.
const char *toolkitFormat(Format format)
{
    return format == Format::Bmp ? "bmp" : "tiff";
}

// Both declare their size and pixel format in their header, and the toolkit decodes them straight
// into the picture. TIFF also reads through the library's strip or tile buffer, which can be as
// large as the decoded picture itself, or larger (tiffBufferBytes).
QImage readWithToolkit(QIODevice *device, Format format, const Request &request)
{
    qint64 buffers = 0;
    if (format == Format::Tiff) {
        buffers = tiffBufferBytes(device);
        if (buffers < 0)
            return QImage();
    }
    QImageReader reader(device, toolkitFormat(format));
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!acceptableSize(size, request))
        return QImage();
    const QImage::Format declared = reader.imageFormat();
    // A reader that cannot tell its pixel format is counted at the widest one.
    const int depth = declared == QImage::Format_Invalid
                          ? 64
                          : int(QImage::toPixelFormat(declared).bitsPerPixel());
    const QSize target = fittedSize(size, request.fitWithin);
    const qint64 decoded = imageBytes(size, depth);
    const bool wide = depth > 32;
    const bool scaledAs32Bit =
        declared == QImage::Format_RGB32 || declared == QImage::Format_ARGB32_Premultiplied;
    const qint64 cost = decoded + buffers + (wide ? imageBytes(size, 32) : 0) +
                        scalingCost(size, target, scaledAs32Bit && !wide);
    if (!withinBudget(cost))
        return QImage();
    QImage image = reader.read();
    if (image.isNull() || image.size() != size || image.depth() > depth)
        return QImage();
    if (wide)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    return toTarget(image, target);
}

// ---- The entry points ---------------------------------------------------------------------------

QImage readPicture(QIODevice *device, const Request &request)
{
    if (!device || !device->isReadable())
        return QImage();
    const Format format = formatOf(device);
    if (format == Format::None || (request.format != Format::None && request.format != format))
        return QImage();
    switch (format) {
    case Format::Png: {
        PngReader reader(device);
        return reader.readHeader() ? reader.read(request) : QImage();
    }
    case Format::Jpeg: {
        JpegReader reader(device);
        return reader.readHeader() ? reader.read(request) : QImage();
    }
    case Format::Bmp:
    case Format::Tiff:
        return readWithToolkit(device, format, request);
    case Format::None:
        break;
    }
    return QImage();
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

QImage LuPictureReader::fromData(const QByteArray &data, const QSize &fitWithin, qint64 maxPixels)
{
    Request request;
    request.fitWithin = fitWithin;
    request.maxPixels = maxPixels;
    return readData(data, request);
}

QSize LuPictureReader::declaredSize(QIODevice *device)
{
    if (!device || !device->isReadable())
        return QSize();
    const qint64 start = device->pos();
    QSize size;
    const Format format = formatOf(device);
    switch (format) {
    case Format::Png: {
        PngReader reader(device);
        if (reader.readHeader())
            size = reader.size();
        break;
    }
    case Format::Jpeg: {
        JpegReader reader(device);
        if (reader.readHeader())
            size = reader.size();
        break;
    }
    case Format::Bmp:
    case Format::Tiff: {
        QImageReader reader(device, toolkitFormat(format));
        reader.setAutoDetectImageFormat(false);
        size = reader.size();
        break;
    }
    case Format::None:
        break;
    }
    device->seek(start);
    return size.isValid() ? size : QSize();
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
