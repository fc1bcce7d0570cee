#include "luformatreader.h"

#include "lujpegmarkers.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace LuRead {

namespace {

// More scans than any encoder writes. What the scans decode is bounded by maxScanPasses; this
// bounds what setting each of them up costs, however few blocks it covers.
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

void jpegInitSource(j_decompress_ptr) {}

boolean jpegFillInput(j_decompress_ptr info)
{
    JpegJob *job = jobOf(reinterpret_cast<j_common_ptr>(info));
    qint64 got = job->markers ? job->markers->read(job->buffer, qint64(jpegInputChunk))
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
    // The EXIF data (for the orientation) and the colour profile come in APP1 and APP2 segments
    // before the picture; those between the scans are skipped.
    jpeg_save_markers(&job->info, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&job->info, JPEG_APP0 + 2, 0xffff);
    const bool read = jpeg_read_header(&job->info, TRUE) == JPEG_HEADER_OK;
    jpeg_save_markers(&job->info, JPEG_APP0 + 1, 0);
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

// Sets the output colours and the scale (1/denominator), and works out the output size and
// whether the picture comes in several scans.
bool jpegConfigure(JpegJob *job, int denominator, bool *multipleScans)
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
    *multipleScans = jpeg_has_multiple_scans(&info);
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
bool jpegReadRows(JpegJob *job, UprightRows *rows, JOCTET *cmykRow)
{
    if (setjmp(job->jump))
        return false;
    jpeg_decompress_struct &info = job->info;
    while (info.output_scanline < info.output_height) {
        // The rows come from what was gathered or read ahead, with nothing more taken from the
        // file for many of them: a read told to stop is stopped here too.
        if (LuReadToken::stopRequested())
            return false;
        uchar *line = rows->row(int(info.output_scanline));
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

} // namespace

class JpegDecoder final : public FormatReader
{
public:
    explicit JpegDecoder(BoundedInput *input) : job(new JpegJob)
    {
        job->input = input;
        job->info.err = jpeg_std_error(&job->error);
        job->error.error_exit = jpegErrorExit;
        job->error.output_message = jpegOutputMessage;
    }
    ~JpegDecoder()
    {
        if (job->created)
            jpeg_destroy_decompress(&job->info);
    }
    JpegDecoder(const JpegDecoder &) = delete;
    JpegDecoder &operator=(const JpegDecoder &) = delete;

    bool readHeader() override { return jpegReadHeader(job.get()); }
    QSize size() const override
    {
        return QSize(int(job->info.image_width), int(job->info.image_height));
    }
    // From the first EXIF segment, as other programs take it.
    int orientation() const override
    {
        for (jpeg_saved_marker_ptr marker = job->info.marker_list; marker; marker = marker->next) {
            if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
                std::memcmp(marker->data, "Exif\0\0", 6) == 0)
                return exifOrientation(marker->data + 6, qint64(marker->data_length) - 6);
        }
        return 1;
    }

    QImage read(const Request &request) override
    {
        if (!prepare(request))
            return QImage();
        // Turned as it is decoded, a band of rows at a time.
        UprightRows rows(decoded, format, turn, uprightBandRows);
        if (rows.isNull())
            return QImage();
        std::vector<JOCTET> cmykRow(cmyk ? size_t(decoded.width()) * 4 : 0);
        if (!jpegStart(job.get()) ||
            !jpegReadRows(job.get(), &rows, cmyk ? cmykRow.data() : nullptr))
            return QImage();
        QImage image = rows.finish();
        metadata.applyTo(image, transposes(turn));
        upright = turn == orientation();
        return image;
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
    bool judge(QIODevice *device, qint64 start) override
    {
        if (!prepare(Request()) || !device->seek(start))
            return false;
        BoundedInput input(device);
        input.allowData(rawBytes);
        JpegDecoder decoder(&input);
        JpegMarkers markers(&input, job->info, decoder.job->info);
        decoder.job->markers = &markers;
        decoder.job->workOf = &job->info;
        decoder.job->rowsPerStep = job->info.total_iMCU_rows;
        decoder.job->workAllowed = job->workAllowed;
        bool multipleScans = false;
        return decoder.readHeader() && jpegConfigure(decoder.job.get(), 1, &multipleScans) &&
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
        bool multipleScans = false;
        if (!jpegConfigure(job.get(), denominator, &multipleScans))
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
        if (multipleScans)
            decoding += blocks * qint64(DCTSIZE2 * sizeof(JCOEF));
        metadata = readMetadata();
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
            decoding += marker->data_length;
        decoding += metadata.cost();
        // Turned as it is decoded, a band of rows beside the picture, rather than copied whole.
        const int shown = turnedWhileRead(size, request.fitWithin, orientation());
        bool whileRead = true;
        const qint64 judged =
            turningCost(decoding, UprightRows::bandBytes(size, format, shown, uprightBandRows),
                        imageBytes(size, depth), shown, &whileRead);
        turn = whileRead ? shown : 1;
        if (!affordable(judged))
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
    QSize decoded;
    QImage::Format format = QImage::Format_Invalid;
    bool cmyk = false;
    Metadata metadata;
    qint64 rawBytes = 0;
    // The orientation the rows are turned by as they are decoded.
    int turn = 1;
};

std::unique_ptr<FormatReader> jpegReader(BoundedInput *input)
{
    return std::make_unique<JpegDecoder>(input);
}

} // namespace LuRead
