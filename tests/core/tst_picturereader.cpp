#include "allocationpeak.h"
#include "luexifthumbnail.h"
#include "lupicturefolders.h"
#include "lupicturereader.h"
#include "lureadlimits.h"
#include "luthumbimage.h"
#include "luthumbitem.h"
#include "luthumbloader.h"
#include "luthumbwidget.h"
#include "pngchunks.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDataStream>
#include <QFloat16>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace {

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << value;
    return bytes;
}

// 47 bytes: a 1 x 1 picture, then a text chunk that says 1.2 GB follow.
QByteArray pngWithHugeTextChunk()
{
    const QByteArray header = bigEndian(1) + bigEndian(1) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return pngSignature + pngChunk("IHDR", header) + bigEndian(1200000000u) +
           QByteArray("tEXtTitle\0", 10);
}

// 26 bytes: one 1 x 1 picture on a logical screen of 15615 x 11553.
QByteArray gifWithHugeScreen()
{
    return QByteArray("GIF89a\xff\x3c\x21\x2d\x00\x00\x00"
                      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                      "\x02\x00\x3b",
                      26);
}

void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngAppend(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), int(length));
}

void pngFlush(png_structp) {}

// A 16-bit RGBA PNG written a row at a time, so the test never holds the picture itself.
bool writePng16(QByteArray *out, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(size_t(width) * 8);
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_set_write_fn(png, out, pngAppend, pngFlush);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 16,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                png_byte *p = &row[size_t(x) * 8];
                p[0] = png_byte(x * 255 / width);
                p[2] = png_byte(y * 255 / height);
                p[4] = 0x80;
                p[6] = 0xff;
                p[7] = 0xff;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

QByteArray png16(int width, int height)
{
    QByteArray bytes;
    return writePng16(&bytes, width, height) ? bytes : QByteArray();
}

// An 8-bit RGB PNG written a row at a time, each row the same gradient from dark at the left to
// light at the right, which compresses to little at once.
QByteArray pngRgb8(int width, int height)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[size_t(x) * 3] = png_byte(x * 255 / width);
        row[size_t(x) * 3 + 1] = 0x40;
        row[size_t(x) * 3 + 2] = 0x80;
    }
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_set_write_fn(png, &out, pngAppend, pngFlush);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok ? out : QByteArray();
}

// An RGB TIFF written a row at a time, with 8 or 16 bits a sample, in strips of `rowsPerStrip`
// rows (0: the library's default, a few kilobytes a strip), whose rows run as `orientation` says.
QByteArray rgbTiff(int width, int height, int bitsPerSample, int rowsPerStrip, int compression,
                   int orientation = 1)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("picture.tif")));
    TIFF *tiff = TIFFOpen(path.constData(), "w");
    if (!tiff)
        return QByteArray();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bitsPerSample));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    if (orientation != 1)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientation));
    // Deflated rows of a gradient take little room once each sample is told as a difference.
    if (compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                 rowsPerStrip > 0 ? uint32_t(rowsPerStrip) : TIFFDefaultStripSize(tiff, 0));
    // Samples of either depth are written as 16 bits and cut down to 8 where asked.
    const int bytes = bitsPerSample / 8;
    std::vector<uint8_t> row(size_t(width) * 3 * size_t(bytes));
    bool written = true;
    for (int y = 0; y < height && written; ++y) {
        for (int x = 0; x < width; ++x) {
            const quint16 samples[] = {quint16(x * 65535 / width), quint16(y * 65535 / height),
                                       0x8000};
            for (int c = 0; c < 3; ++c) {
                uint8_t *sample = &row[(size_t(x) * 3 + size_t(c)) * size_t(bytes)];
                if (bytes == 2)
                    std::memcpy(sample, &samples[c], 2);
                else
                    *sample = uint8_t(samples[c] >> 8);
            }
        }
        written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    QFile file(QFile::decodeName(path));
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class JpegForm
{
    Baseline,              // 4:2:0, as cameras write
    Progressive,           // 4:2:0
    ProgressiveFullColour, // 4:4:4, the costliest form to decode
    ProgressiveRestarts,   // 4:2:0, a restart marker after every row of blocks of every scan
};

// A JPEG written a row at a time.
QByteArray jpeg(int width, int height, JpegForm form)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    if (form == JpegForm::ProgressiveFullColour)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (form != JpegForm::Baseline)
        jpeg_simple_progression(&info);
    if (form == JpegForm::ProgressiveRestarts)
        info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = JSAMPLE(x * 255 / width);
            row[size_t(x) * 3 + 1] = JSAMPLE(y * 255 / height);
            row[size_t(x) * 3 + 2] = 90;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(buffer), int(size));
    std::free(buffer);
    return bytes;
}

// A small progressive JPEG with full colour resolution whose frame header then says it is
// width x height: the decoder sets up for the declared size before it finds the data short.
QByteArray progressiveDeclaring(int width, int height)
{
    QByteArray bytes = jpeg(16, 16, JpegForm::ProgressiveFullColour);
    const int frame = bytes.indexOf(QByteArray("\xff\xc2", 2));
    if (frame < 0)
        return QByteArray();
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xff);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xff);
    return bytes;
}

// ---- Files no encoder would write, built byte by byte ----

QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

// ---- Pictures as phones, scanners and scientific cameras store them ----

// The bytes of `picture` in `format`, as the toolkit writes them.
QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return picture.save(&buffer, format) ? bytes : QByteArray();
}

// EXIF data that tells an orientation and nothing else: a TIFF structure of one directory.
QByteArray exifOrientationData(int orientation)
{
    return QByteArray("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18) +
           char(orientation >> 8) + char(orientation & 0xff) + QByteArray(6, '\0');
}

// How a TIFF stores its samples.
enum class TiffSamples
{
    Rgb8,
    Rgb16,
    RgbAlpha16,
    RgbExtra16, // a fourth sample of no declared kind
    Grey8,
    Grey16,
    GreyAlpha16,
    Rgb16Planes, // each sample in a plane of its own
    RgbHalfFloat,
    RgbFloat,
    Cmyk8,
};

// `picture` as a TIFF whose rows run as `orientation` says, in strips of 7 rows or in tiles of
// 16 x 16 pixels.
QByteArray tiffOf(const QImage &picture, TiffSamples form, int orientation = 1, bool tiled = false)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("picture.tif")));
    TIFF *tiff = TIFFOpen(path.constData(), "w");
    if (!tiff)
        return QByteArray();
    const bool grey = form == TiffSamples::Grey8 || form == TiffSamples::Grey16 ||
                      form == TiffSamples::GreyAlpha16;
    const bool planes = form == TiffSamples::Rgb16Planes;
    const int samples = form == TiffSamples::GreyAlpha16 ? 2
                        : grey                           ? 1
                        : form == TiffSamples::RgbAlpha16 || form == TiffSamples::RgbExtra16 ||
                                form == TiffSamples::Cmyk8
                            ? 4
                            : 3;
    const int bits =
        form == TiffSamples::Rgb8 || form == TiffSamples::Grey8 || form == TiffSamples::Cmyk8 ? 8
        : form == TiffSamples::RgbFloat                                                       ? 32
                                                                                              : 16;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 grey                         ? PHOTOMETRIC_MINISBLACK
                 : form == TiffSamples::Cmyk8 ? PHOTOMETRIC_SEPARATED
                                              : PHOTOMETRIC_RGB);
    if (form == TiffSamples::RgbHalfFloat || form == TiffSamples::RgbFloat)
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    if (form == TiffSamples::RgbAlpha16 || form == TiffSamples::RgbExtra16 ||
        form == TiffSamples::GreyAlpha16) {
        const uint16_t extra =
            form == TiffSamples::RgbExtra16 ? EXTRASAMPLE_UNSPECIFIED : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(16));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(16));
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(7));
    }
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientation));
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA64);
    const size_t rowBytes = size_t(picture.width()) * size_t(samples) * size_t(bits / 8);
    std::vector<uint8_t> rows(rowBytes * size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t *row = &rows[rowBytes * size_t(y)];
        const auto *in = reinterpret_cast<const QRgba64 *>(rgba.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgba64 pixel = in[x];
            quint16 values[4] = {pixel.red(), pixel.green(), pixel.blue(), pixel.alpha()};
            if (grey) {
                values[0] = picture.format() == QImage::Format_Grayscale16
                                ? reinterpret_cast<const quint16 *>(picture.constScanLine(y))[x]
                            : pixel.red() == pixel.green() && pixel.green() == pixel.blue()
                                ? pixel.red()
                                : quint16(qGray(pixel.toArgb32()) * 257);
                values[1] = pixel.alpha();
            }
            if (form == TiffSamples::Cmyk8) {
                const quint16 k = 65535 - std::max({values[0], values[1], values[2]});
                for (int c = 0; c < 3; ++c)
                    values[c] = quint16(65535 - values[c] - k);
                values[3] = k;
            }
            for (int c = 0; c < samples; ++c) {
                uint8_t *sample =
                    &row[(size_t(x) * size_t(samples) + size_t(c)) * size_t(bits / 8)];
                if (bits == 8) {
                    *sample = uint8_t(values[c] >> 8);
                } else if (bits == 32) {
                    const float value = values[c] / 65535.0f;
                    std::memcpy(sample, &value, 4);
                } else {
                    quint16 value = values[c];
                    if (form == TiffSamples::RgbHalfFloat) {
                        const qfloat16 half(values[c] / 65535.0f);
                        std::memcpy(&value, &half, 2);
                    }
                    std::memcpy(sample, &value, 2);
                }
            }
        }
    }
    bool written = true;
    if (tiled) {
        const size_t pixelBytes = rowBytes / size_t(picture.width());
        std::vector<uint8_t> tile(size_t(TIFFTileSize(tiff)));
        for (int top = 0; top < picture.height(); top += 16) {
            for (int left = 0; left < picture.width(); left += 16) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = top; y < std::min(top + 16, picture.height()); ++y)
                    std::memcpy(&tile[size_t(y - top) * 16 * pixelBytes],
                                &rows[rowBytes * size_t(y) + size_t(left) * pixelBytes],
                                size_t(std::min(16, picture.width() - left)) * pixelBytes);
                written = written && TIFFWriteTile(tiff, tile.data(), uint32_t(left), uint32_t(top),
                                                   0, 0) >= 0;
            }
        }
    } else if (planes) {
        const size_t planeRowBytes = rowBytes / size_t(samples);
        std::vector<uint8_t> plane(planeRowBytes);
        for (int sample = 0; sample < samples; ++sample) {
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x)
                    std::memcpy(&plane[size_t(x) * 2],
                                &rows[rowBytes * size_t(y) + (size_t(x) * 3 + size_t(sample)) * 2],
                                2);
                written = written &&
                          TIFFWriteScanline(tiff, plane.data(), uint32_t(y), uint16_t(sample)) == 1;
            }
        }
    } else {
        for (int y = 0; y < picture.height(); ++y)
            written = written &&
                      TIFFWriteScanline(tiff, &rows[rowBytes * size_t(y)], uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    QFile file(QFile::decodeName(path));
    return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `picture` as a 24-bit BMP that stores its rows from the top down, as its negative height says.
QByteArray topDownBmp(const QImage &picture)
{
    QByteArray bytes = encoded(picture.convertToFormat(QImage::Format_RGB888), "BMP");
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    qint32 offset = 0;
    qint32 height = 0;
    in.skipRawData(10);
    in >> offset;
    in.skipRawData(8);
    in >> height;
    const int stride = (picture.width() * 3 + 3) / 4 * 4;
    const QByteArray bottomUp = bytes.mid(offset);
    for (int y = 0; y < height; ++y)
        bytes.replace(offset + y * stride, stride, bottomUp.mid((height - 1 - y) * stride, stride));
    bytes.replace(22, 4, littleEndian(quint32(-height), 4));
    return bytes;
}

// A picture of four colours, one a quarter, so that which way it is turned shows at its corners.
const QColor quarterColours[] = {Qt::red, Qt::green, Qt::blue, Qt::white};

QImage quarters(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    const int w = width / 2;
    const int h = height / 2;
    painter.fillRect(0, 0, w, h, quarterColours[0]);
    painter.fillRect(w, 0, width - w, h, quarterColours[1]);
    painter.fillRect(0, h, w, height - h, quarterColours[2]);
    painter.fillRect(w, h, width - w, height - h, quarterColours[3]);
    return picture;
}

// The quarter colour nearest to the pixel at (x, y), or -1.
int quarterAt(const QImage &image, int x, int y)
{
    const QColor colour = image.pixelColor(x, y);
    for (int i = 0; i < 4; ++i) {
        const QColor &c = quarterColours[i];
        if (qAbs(c.red() - colour.red()) < 48 && qAbs(c.green() - colour.green()) < 48 &&
            qAbs(c.blue() - colour.blue()) < 48)
            return i;
    }
    return -1;
}

// The greatest difference of any sample between two pictures of the same size, in 16 bits.
int largestDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA64);
    const QImage y = b.convertToFormat(QImage::Format_RGBA64);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgba64 *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgba64 *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            largest = std::max({largest, qAbs(p[column].red() - q[column].red()),
                                qAbs(p[column].green() - q[column].green()),
                                qAbs(p[column].blue() - q[column].blue()),
                                qAbs(p[column].alpha() - q[column].alpha())});
        }
    }
    return largest;
}

// One entry of a little-endian TIFF directory: a short (type 3) or a long (type 4), or where
// `count` longs are found.
QByteArray tiffEntry(quint16 tag, quint16 type, quint32 count, quint32 value)
{
    return littleEndian(tag, 2) + littleEndian(type, 2) + littleEndian(count, 4) +
           littleEndian(value, 4);
}

// A little-endian grey TIFF of width x height, one directory with `rowsPerStrip`, the strips'
// offsets and byte counts where given (or the one strip's own, when there is one), then `tail`.
QByteArray tiffWithStrips(quint32 width, quint32 height, quint32 rowsPerStrip, quint16 compression,
                          quint32 offsets, quint32 counts, const QByteArray &tail)
{
    const quint32 strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const QByteArray entries = tiffEntry(256, 4, 1, width) + tiffEntry(257, 4, 1, height) +
                               tiffEntry(258, 3, 1, 8) + tiffEntry(259, 3, 1, compression) +
                               tiffEntry(262, 3, 1, 1) + tiffEntry(273, 4, strips, offsets) +
                               tiffEntry(277, 3, 1, 1) + tiffEntry(278, 4, 1, rowsPerStrip) +
                               tiffEntry(279, 4, strips, counts);
    return QByteArray("II*\0", 4) + littleEndian(8, 4) + littleEndian(9, 2) + entries +
           littleEndian(0, 4) + tail;
}

// Where the tail of tiffWithStrips() begins.
constexpr quint32 tiffTail = 8 + 2 + 9 * 12 + 4;

// A 1-pixel-wide TIFF of `strips` rows in a strip each, every strip the same one byte.
QByteArray tiffInOnePixelStrips(quint32 strips)
{
    const quint32 offsets = tiffTail;
    const quint32 counts = offsets + 4 * strips;
    const quint32 data = counts + 4 * strips;
    QByteArray tables;
    for (quint32 i = 0; i < strips; ++i)
        tables += littleEndian(data, 4);
    for (quint32 i = 0; i < strips; ++i)
        tables += littleEndian(1, 4);
    return tiffWithStrips(1, strips, 1, COMPRESSION_NONE, offsets, counts, tables + '\x80');
}

// A 4 x 2 RGB TIFF of `bits` a sample, each colour in a plane of its own stored after the one
// before, uncompressed in one strip; the file ends after `dataBytes` of its samples.
QByteArray tiffInPlanes(int bits, int dataBytes)
{
    const quint32 entries = 10;
    const quint32 offsets = 8 + 2 + 12 * entries + 4;
    const quint32 counts = offsets + 12;
    const quint32 depths = counts + 12;
    const quint32 data = depths + 8;
    const quint32 strip = 4 * 2 * quint32(bits / 8);
    QByteArray tiff = QByteArray("II\x2a\0", 4) + littleEndian(8, 4) + littleEndian(entries, 2);
    tiff += tiffEntry(256, 3, 1, 4) + tiffEntry(257, 3, 1, 2) + tiffEntry(258, 3, 3, depths) +
            tiffEntry(259, 3, 1, COMPRESSION_NONE) + tiffEntry(262, 3, 1, PHOTOMETRIC_RGB) +
            tiffEntry(273, 4, 3, offsets) + tiffEntry(277, 3, 1, 3) + tiffEntry(278, 3, 1, 2) +
            tiffEntry(279, 4, 3, counts) + tiffEntry(284, 3, 1, PLANARCONFIG_SEPARATE) +
            littleEndian(0, 4);
    for (quint32 plane = 0; plane < 3; ++plane)
        tiff += littleEndian(data + plane * strip, 4);
    tiff += littleEndian(strip, 4) + littleEndian(strip, 4) + littleEndian(strip, 4);
    for (int sample = 0; sample < 4; ++sample)
        tiff += littleEndian(quint32(bits), 2);
    return tiff + QByteArray(dataBytes, '\x80');
}

// Entropy-coded bits, a 0 stuffed after every 0xff byte, the last byte filled with ones.
class JpegBits
{
public:
    void put(quint32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte = quint8(byte << 1 | (value >> i & 1));
            if (++filled == 8) {
                bytes += char(byte);
                if (byte == 0xff)
                    bytes += '\0';
                filled = 0;
            }
        }
    }
    QByteArray done()
    {
        while (filled != 0)
            put(1, 1);
        return bytes;
    }

private:
    QByteArray bytes;
    quint8 byte = 0;
    int filled = 0;
};

QByteArray jpegSegment(quint8 marker, const QByteArray &payload)
{
    return QByteArray(1, '\xff') + char(marker) + char((payload.size() + 2) >> 8) +
           char((payload.size() + 2) & 0xff) + payload;
}

// A grey progressive JPEG of a first scan of DC differences of 0, then `acScans` scans that each
// end the band of every block at once: codes of a few bits stand for runs of up to 32767 blocks
// (refining ones when `refining`), so a file of a few bytes a scan makes the decoder walk every
// block of the picture once a scan.
QByteArray jpegOfEndOfBandScans(int width, int height, int acScans, bool refining)
{
    QByteArray frame(1, 8);
    frame += char(height >> 8);
    frame += char(height & 0xff);
    frame += char(width >> 8);
    frame += char(width & 0xff);
    frame += QByteArray("\x01\x01\x11\x00", 4);
    // Each table holds one code of one bit: for a DC difference of 0, and for a run of 16384 or
    // more blocks that end their band.
    QByteArray oneCode(16, '\0');
    oneCode[0] = 1;
    QByteArray jpeg = QByteArray("\xff\xd8", 2) + jpegSegment(0xdb, '\0' + QByteArray(64, 1)) +
                      jpegSegment(0xc2, frame) + jpegSegment(0xc4, '\x00' + oneCode + '\x00') +
                      jpegSegment(0xc4, '\x10' + oneCode + '\xe0');
    const qint64 blocks = qint64((width + 7) / 8) * ((height + 7) / 8);
    JpegBits dc;
    for (qint64 i = 0; i < blocks; ++i)
        dc.put(0, 1);
    jpeg += jpegSegment(0xda, QByteArray("\x01\x01\x00\x00\x00\x00", 6)) + dc.done();
    for (int scan = 0; scan < acScans; ++scan) {
        JpegBits runs;
        for (qint64 left = blocks; left > 0; left -= 32767) {
            runs.put(0, 1);
            runs.put(quint32(qBound<qint64>(16384, left, 32767) - 16384), 14);
        }
        jpeg +=
            jpegSegment(0xda, QByteArray("\x01\x01\x00\x01\x3f", 5) + (refining ? '\x10' : '\0')) +
            runs.done();
    }
    return jpeg + QByteArray("\xff\xd9", 2);
}

// A grey TIFF whose one strip is the JPEG stream given.
QByteArray tiffWithJpegStrip(quint32 width, quint32 height, const QByteArray &jpeg)
{
    return tiffWithStrips(width, height, height, COMPRESSION_JPEG, tiffTail, quint32(jpeg.size()),
                          jpeg);
}

// A BMP of width x height in 8-bit run lengths, the runs given.
QByteArray bmpOfRuns(quint32 width, quint32 height, const QByteArray &runs)
{
    const quint32 pixels = 14 + 40 + 256 * 4;
    QByteArray palette;
    for (quint32 i = 0; i < 256; ++i)
        palette += littleEndian(i * 0x010101, 4);
    return QByteArray("BM") + littleEndian(pixels + quint32(runs.size()), 4) + littleEndian(0, 4) +
           littleEndian(pixels, 4) + littleEndian(40, 4) + littleEndian(width, 4) +
           littleEndian(height, 4) + littleEndian(1, 2) + littleEndian(8, 2) + littleEndian(1, 4) +
           littleEndian(quint32(runs.size()), 4) + littleEndian(2835, 4) + littleEndian(2835, 4) +
           littleEndian(256, 4) + littleEndian(0, 4) + palette + runs;
}

// The one row of a 1 x 1 grey PNG, compressed.
QByteArray pngOnePixelData()
{
    return qCompress(QByteArray(2, '\0')).mid(4);
}

QByteArray pngOnePixelHeader()
{
    return pngSignature +
           pngChunk("IHDR", bigEndian(1) + bigEndian(1) + QByteArray("\x08\x00\x00\x00\x00", 5));
}

// `count` copies of `piece`.
QByteArray repeated(const QByteArray &piece, int count)
{
    QByteArray bytes;
    bytes.reserve(piece.size() * count);
    for (int i = 0; i < count; ++i)
        bytes += piece;
    return bytes;
}

// A file that reads as `head` followed by zeros up to `size`, taking only a few kilobytes of disk.
bool writeSparseFile(const QString &path, const QByteArray &head, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == head.size() && file.resize(size);
}

// A file that counts the bytes a reader takes from it.
class CountingFile : public QFile
{
public:
    using QFile::QFile;
    qint64 taken = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = QFile::readData(data, maxSize);
        taken += qMax<qint64>(got, 0);
        return got;
    }
};

// A baseline JPEG with `profile` in the APP2 segments that carry a colour profile, right after
// its start.
QByteArray jpegWithProfile(const QByteArray &profile)
{
    const int piece = 65519;
    const int pieces = (profile.size() + piece - 1) / piece;
    QByteArray segments;
    for (int i = 0; i < pieces; ++i)
        segments += jpegSegment(0xe2, QByteArray("ICC_PROFILE", 12) + char(i + 1) + char(pieces) +
                                          profile.mid(i * piece, piece));
    return jpeg(64, 48, JpegForm::Baseline).insert(2, segments);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// ---- JPEG pictures that carry a preview, and ways their main picture goes wrong ----

// The colour of the previews put into pictures: the picture itself is never green.
const QColor previewColour(20, 200, 40);

// `jpeg` with an EXIF preview as the program writes it, right after the start of image.
QByteArray withPreview(QByteArray jpeg)
{
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(previewColour);
    return jpeg.insert(
        2, LuExifThumbnail::instance().jpegSegment(LuExifThumbnail::thumbnailOf(picture)));
}

// The positions of the markers `code` outside of segments, entropy-coded data and all.
QList<int> jpegMarkers(const QByteArray &jpeg, uchar code)
{
    QList<int> found;
    for (int at = jpeg.indexOf('\xff'); at >= 0 && at + 1 < jpeg.size();
         at = jpeg.indexOf('\xff', at + 1)) {
        if (uchar(jpeg[at + 1]) == code)
            found << at;
    }
    return found;
}

// The picture cut short just before its first scan.
QByteArray cutBeforeScans(const QByteArray &jpeg)
{
    return jpeg.left(jpegMarkers(jpeg, 0xda).value(0, jpeg.size()));
}

// `jpeg` with no end of image, its scans followed by `megabytes` of comments.
QByteArray withEndlessComments(QByteArray jpeg, int megabytes)
{
    jpeg.chop(2);
    const QByteArray comment = jpegSegment(0xfe, QByteArray(65533, 'z'));
    return jpeg + repeated(comment, megabytes * 1024 * 1024 / comment.size() + 1);
}

// `jpeg` whose last scan takes its AC coefficients' codes from a table never defined.
QByteArray withUndefinedTable(QByteArray jpeg)
{
    const QList<int> scans = jpegMarkers(jpeg, 0xda);
    if (!scans.isEmpty())
        jpeg[scans.last() + 6] = '\x03';
    return jpeg;
}

// `jpeg` with every restart marker one of `change` given the number `to`.
QByteArray withRestartsRenumbered(QByteArray jpeg, int change, int to)
{
    int seen = 0;
    for (int number = 0; number < 8; ++number) {
        for (const int at : jpegMarkers(jpeg, uchar(0xd0 + number))) {
            if (++seen % change == 0)
                jpeg[at + 1] = char(0xd0 + to);
        }
    }
    return jpeg;
}

// `jpeg` with a marker no decoder knows inside the data of its second scan, just before its
// `restart`th restart marker (the start of the scan's data when 0).
QByteArray withStrayMarker(QByteArray jpeg, int restart)
{
    const int scan = jpegMarkers(jpeg, 0xda).value(1, -1);
    if (scan < 0)
        return QByteArray();
    int at = scan + 2 + (uchar(jpeg[scan + 2]) << 8 | uchar(jpeg[scan + 3]));
    for (int i = 0; i < restart; ++i) {
        do
            at = jpeg.indexOf('\xff', at + 1);
        while (at >= 0 && (uchar(jpeg[at + 1]) < 0xd0 || uchar(jpeg[at + 1]) > 0xd7));
        if (at < 0)
            return QByteArray();
    }
    return jpeg.insert(at, QByteArray("\xff\x02", 2));
}

struct PreviewCase
{
    const char *name;
    QByteArray bytes;
    bool opens;
};

// JPEG pictures with a valid preview: those whose main picture every read refuses, each for one
// of the reasons a read is refused, and honest ones.
QList<PreviewCase> previewCases()
{
    QList<PreviewCase> cases = {
        {"253 scans ending every band", jpegOfEndOfBandScans(1024, 1024, 253, false), false},
        {"20 refining scans", jpegOfEndOfBandScans(1024, 1024, 20, true), false},
        {"coefficients over the budget", progressiveDeclaring(5800, 5800), false},
        {"declares 64 megapixels", progressiveDeclaring(8192, 8192), false},
        {"cut before its first scan", cutBeforeScans(jpeg(640, 480, JpegForm::Baseline)), false},
        {"scans followed by 17 MB of comments without end",
         withEndlessComments(jpeg(64, 64, JpegForm::Progressive), 17), false},
        {"a scan with a table never defined",
         withUndefinedTable(jpegOfEndOfBandScans(64, 64, 2, false)), false},
        {"baseline", jpeg(640, 480, JpegForm::Baseline), true},
        {"progressive, the library's own scans", jpeg(1600, 1200, JpegForm::Progressive), true},
        {"progressive 4:4:4, 5000 x 5000", jpeg(5000, 5000, JpegForm::ProgressiveFullColour), true},
        {"progressive with restart markers", jpeg(640, 480, JpegForm::ProgressiveRestarts), true},
        // A read of one scan takes no more of the file than the scan.
        {"one scan followed by 17 MB of comments without end",
         withEndlessComments(jpeg(64, 64, JpegForm::Baseline), 17), true},
    };
    for (PreviewCase &entry : cases)
        entry.bytes = withPreview(entry.bytes);
    return cases;
}

// The verdict on the file at `path`, which must leave the file where it stood.
bool readable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(0))
        return false;
    const bool verdict = LuPictureReader::readable(&file);
    return file.pos() == 0 ? verdict : !verdict;
}

// Runs a read of every entry point that takes a picture file or its bytes.
struct EntryPoint
{
    const char *name;
    std::function<QImage(const QString &path, const QByteArray &bytes)> read;
    QSize bound; // the largest picture it may return; invalid: no bound beyond the budget
};

QList<EntryPoint> entryPoints()
{
    const QSize cell(216, 216);
    return {
        {"read(path)",
         [](const QString &path, const QByteArray &) { return LuPictureReader::read(path); },
         QSize()},
        {"read(path, fit)",
         [cell](const QString &path, const QByteArray &) {
             return LuPictureReader::read(path, cell);
         },
         cell},
        {"read(device)",
         [](const QString &, const QByteArray &bytes) {
             QBuffer buffer;
             buffer.setData(bytes);
             buffer.open(QIODevice::ReadOnly);
             return LuPictureReader::read(&buffer);
         },
         QSize()},
        {"fromData",
         [](const QString &, const QByteArray &bytes) { return LuPictureReader::fromData(bytes); },
         QSize()},
        {"read(device, fit)",
         [cell](const QString &, const QByteArray &bytes) {
             QBuffer buffer;
             buffer.setData(bytes);
             buffer.open(QIODevice::ReadOnly);
             return LuPictureReader::read(&buffer, cell);
         },
         cell},
        {"thumbnailFromData",
         [](const QString &, const QByteArray &bytes) {
             return LuPictureReader::thumbnailFromData(bytes);
         },
         QSize(LuPictureReader::maxThumbnailSide, LuPictureReader::maxThumbnailSide)},
        {"exif thumbnail",
         [](const QString &path, const QByteArray &) {
             return LuExifThumbnail::instance().read(path);
         },
         QSize(LuExifThumbnail::thumbnailWidth, LuPictureReader::maxThumbnailSide * 64)},
    };
}

// Checks what a read returned and, where the build can measure it, the most it held at once.
void checkRead(const EntryPoint &entry, const QImage &image, long long peak)
{
    const QByteArray where = QByteArray(entry.name) + ": " + QByteArray::number(image.width()) +
                             " x " + QByteArray::number(image.height()) + ", depth " +
                             QByteArray::number(image.depth()) + ", peak " +
                             QByteArray::number(peak / (1024 * 1024)) + " MiB";
    if (!image.isNull()) {
        QVERIFY2(image.sizeInBytes() <= LuPictureReader::readBudget, where.constData());
        QVERIFY2(LuPictureReader::acceptable(image.size()), where.constData());
        QVERIFY2(image.depth() <= 64, where.constData());
        if (entry.bound.isValid())
            QVERIFY2(image.width() <= entry.bound.width() && image.height() <= entry.bound.height(),
                     where.constData());
    }
    if (allocationpeak::install())
        QVERIFY2(peak <= LuPictureReader::readBudget,
                 (where + ", " + QByteArray::number(peak - LuPictureReader::readBudget) +
                  " bytes over the budget")
                     .constData());
}

// Reads the file at `path`, which holds `bytes`, through every entry point, each checked against
// the budget and its bound; the pictures come in the order of entryPoints().
QVector<QImage> readEveryWay(const QString &path, const QByteArray &bytes)
{
    QVector<QImage> images;
    for (const EntryPoint &entry : entryPoints()) {
        allocationpeak::begin();
        const QImage image = entry.read(path, bytes);
        const long long peak = allocationpeak::peak();
        checkRead(entry, image, peak);
        images << image;
    }
    return images;
}

// A picture's bytes that tell the read on the calling thread to stop as the last of them are taken:
// the child goes BACK, or the program quits, while the rows are still being made from them.
class StoppingAtItsEnd : public QBuffer
{
public:
    explicit StoppingAtItsEnd(const QByteArray &bytes) { setData(bytes); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = QBuffer::readData(data, maxSize);
        if (got > 0 && pos() + got >= size() && LuReadToken::current())
            LuReadToken::current()->cancel();
        return got;
    }
};

} // namespace

class TestPictureReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileFilesStayWithinBudget_data();
    void hostileFilesStayWithinBudget();
    void endlessFilesStopEarly_data();
    void endlessFilesStopEarly();
    void scanWorkIsBounded_data();
    void scanWorkIsBounded();
    void cameraPicturesOpen_data();
    void cameraPicturesOpen();
    void picturesStandingUpOpen_data();
    void picturesStandingUpOpen();
    void cellAgreesWithPage_data();
    void cellAgreesWithPage();
    void previewOnlyWherePictureOpens_data();
    void previewOnlyWherePictureOpens();
    void verdictAgreesWithRead_data();
    void verdictAgreesWithRead();
    void profileAndDensityKept_data();
    void profileAndDensityKept();
    void unusableProfileLeftOut_data();
    void unusableProfileLeftOut();
    void picturesStandAsTheirOrientationSays_data();
    void picturesStandAsTheirOrientationSays();
    void fittedPicturesTurnAsUprightOnes_data();
    void fittedPicturesTurnAsUprightOnes();
    void readsWhatTheToolkitReads_data();
    void readsWhatTheToolkitReads();
    void samplesKeepTheirDepth_data();
    void samplesKeepTheirDepth();
    void decoderFollowsContentNotName();
    void readsRunTogether();
    void readStopsWhenToldAfterItsFile_data();
    void readStopsWhenToldAfterItsFile();
    void readsSideBySideShareOneBudget();
    void specialFileIsUnreadableAtOnce();
    void galleryPagesOnPastFifo();

private:
    QTemporaryDir dir;
};

void TestPictureReader::initTestCase()
{
    QVERIFY(dir.isValid());
    if (!allocationpeak::install())
        qInfo("no allocation hooks in this build: only the pictures returned are checked");
}

void TestPictureReader::hostileFilesStayWithinBudget_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG text chunk declaring 1.2 GB") << pngWithHugeTextChunk() << "text.png";
    QTest::newRow("GIF screen 15615 x 11553 named .png") << gifWithHugeScreen() << "screen.png";
    QTest::newRow("GIF screen 15615 x 11553 named .jpg") << gifWithHugeScreen() << "screen.jpg";
    QTest::newRow("8192 x 8192 16-bit RGBA PNG") << png16(8192, 8192) << "deep.png";
    // Kept at 16 bits, and turned a quarter with a copy as large: together all but 64 KiB of the
    // budget.
    QTest::newRow("4607 x 4096 16-bit RGBA PNG turned a quarter")
        << QByteArray(png16(4607, 4096)).insert(33, pngChunk("eXIf", exifOrientationData(6)))
        << "turned.png";
    // Its two copies take the whole budget, with nothing left for what the read holds beside.
    QTest::newRow("4608 x 4096 16-bit RGBA PNG turned a quarter")
        << QByteArray(png16(4608, 4096)).insert(33, pngChunk("eXIf", exifOrientationData(6)))
        << "turned4608.png";
    QTest::newRow("8192 x 8192 progressive 4:4:4 JPEG")
        << progressiveDeclaring(8192, 8192) << "progressive.jpg";
    QTest::newRow("6000 x 6000 progressive 4:4:4 JPEG")
        << progressiveDeclaring(6000, 6000) << "progressive6000.jpg";
}

void TestPictureReader::hostileFilesStayWithinBudget()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QVERIFY(!bytes.isEmpty());
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, bytes));
    const QVector<QImage> images = readEveryWay(path, bytes);
    QCOMPARE(readable(path), !images.first().isNull());
}

// Files that would keep a reader busy far longer than a picture of their size: each is refused,
// by every read and by the look at its size, before it has taken much more than its header may.
void TestPictureReader::endlessFilesStopEarly_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("size"); // the head followed by zeros, a sparse file
    // Whether the verdict on the picture tells it without decoding: whether run lengths ever
    // finish the rows, only the decoder finds out.
    QTest::addColumn<bool>("judged");
    const qint64 big = 2LL << 30;
    QTest::newRow("JPEG looking for its header through 2 GB")
        << QByteArray("\xff\xd8\xff", 3) << big << true;
    QTest::newRow("PNG chunk of 2 GB before the picture")
        << pngOnePixelHeader() + bigEndian(0x7fffffff) + "zzZz" << big << true;
    QTest::newRow("PNG picture data of 2 GB")
        << pngOnePixelHeader() + bigEndian(0x7fffffff) + "IDAT" + pngOnePixelData() << big << true;
    QTest::newRow("PNG of a hundred thousand empty chunks")
        << pngOnePixelHeader() + repeated(pngChunk("zzZz", QByteArray()), 100000) +
               pngChunk("IDAT", pngOnePixelData()) + pngChunk("IEND", QByteArray())
        << qint64(0) << true;
    QTest::newRow("PNG of a hundred thousand empty IDAT chunks")
        << pngOnePixelHeader() + repeated(pngChunk("IDAT", QByteArray()), 100000) +
               pngChunk("IDAT", pngOnePixelData()) + pngChunk("IEND", QByteArray())
        << qint64(0) << true;
    QTest::newRow("BMP whose runs never finish a row")
        << bmpOfRuns(1, 1, repeated(QByteArray("\x00\x02\x00\x00", 4), 5 << 20)) << qint64(0)
        << false;
    QTest::newRow("TIFF in 40 million strips")
        << tiffWithStrips(1, 40000000, 1, COMPRESSION_NONE, 4096, 4096, QByteArray())
        << 4096 + 4LL * 40000000 << true;
    QTest::newRow("TIFF in a hundred thousand one-pixel strips")
        << tiffInOnePixelStrips(100000) << qint64(0) << true;
    QTest::newRow("TIFF strip of progressive JPEG")
        << tiffWithJpegStrip(64, 64, jpegOfEndOfBandScans(64, 64, 2, false)) << qint64(0) << true;
}

void TestPictureReader::endlessFilesStopEarly()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, size);
    QFETCH(bool, judged);
    QVERIFY(!head.isEmpty());
    const QString path = dir.filePath(QStringLiteral("endless"));
    QVERIFY(writeSparseFile(path, head, std::max<qint64>(size, head.size())));
    // The header, and what the reader reads ahead past it.
    const qint64 most = LuPictureReader::maxHeaderBytes + 1024 * 1024;
    const QList<QPair<const char *, std::function<bool(QIODevice *)>>> reads = {
        {"read", [](QIODevice *file) { return LuPictureReader::read(file).isNull(); }},
        {"read(fit)",
         [](QIODevice *file) { return LuPictureReader::read(file, QSize(216, 216)).isNull(); }},
        {"declaredSize",
         [](QIODevice *file) {
             LuPictureReader::declaredSize(file);
             return true;
         }},
        {"readable",
         [judged](QIODevice *file) { return LuPictureReader::readable(file) != judged; }},
    };
    for (const auto &read : reads) {
        CountingFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        allocationpeak::begin();
        QVERIFY2(read.second(&file), read.first);
        QVERIFY2(allocationpeak::peak() <= LuPictureReader::readBudget, read.first);
        QVERIFY2(file.taken <= most,
                 QByteArray(read.first) + ": " + QByteArray::number(file.taken) + " bytes taken");
    }
}

// A progressive JPEG opens while gathering its scans costs no more than maxScanPasses passes over
// its blocks, whatever scans it is made of, and only then.
void TestPictureReader::scanWorkIsBounded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opens");
    QTest::newRow("11 refining scans") << jpegOfEndOfBandScans(1024, 1024, 11, true) << true;
    QTest::newRow("the encoder's own 4:4:4 progression")
        << jpeg(1024, 1024, JpegForm::ProgressiveFullColour) << true;
    QTest::newRow("20 refining scans") << jpegOfEndOfBandScans(1024, 1024, 20, true) << false;
    QTest::newRow("251 scans ending every band")
        << jpegOfEndOfBandScans(1024, 1024, 251, false) << false;
}

void TestPictureReader::scanWorkIsBounded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    const QString path = dir.filePath(QStringLiteral("scans.jpg"));
    QVERIFY(writeFile(path, bytes));
    QCOMPARE(LuPictureReader::read(path).isNull(), !opens);
    QCOMPARE(LuPictureReader::read(path, QSize(216, 216)).isNull(), !opens);
    QCOMPARE(readable(path), opens);
}

void TestPictureReader::cameraPicturesOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("depth"); // of the picture read whole
    // A 20-megapixel sensor, in the forms its pictures come in.
    const QSize camera(5472, 3648);
    QTest::newRow("20 MP baseline JPEG")
        << jpeg(camera.width(), camera.height(), JpegForm::Baseline) << "camera.jpg" << camera
        << 32;
    QTest::newRow("20 MP progressive 4:4:4 JPEG")
        << jpeg(camera.width(), camera.height(), JpegForm::ProgressiveFullColour)
        << "progressive.jpg" << camera << 32;
    QTest::newRow("25 MP progressive 4:4:4 JPEG")
        << jpeg(5000, 5000, JpegForm::ProgressiveFullColour) << "square.jpg" << QSize(5000, 5000)
        << 32;
    // The largest picture accepted, progressive as some cameras write it.
    QTest::newRow("40 MP progressive JPEG")
        << jpeg(7680, 5461, JpegForm::Progressive) << "largest.jpg" << QSize(7680, 5461) << 32;
    QTest::newRow("20 MP 16-bit RGBA PNG")
        << png16(camera.width(), camera.height()) << "deep.png" << camera << 64;
    QTest::newRow("20 MP TIFF in one strip")
        << rgbTiff(camera.width(), camera.height(), 8, camera.height(), COMPRESSION_LZW)
        << "strip.tif" << camera << 32;
    QTest::newRow("20 MP 16-bit RGB TIFF")
        << rgbTiff(camera.width(), camera.height(), 16, 0, COMPRESSION_NONE) << "deep.tif" << camera
        << 64;
    QTest::newRow("20 MP 16-bit RGB TIFF in one strip")
        << rgbTiff(camera.width(), camera.height(), 16, camera.height(), COMPRESSION_NONE)
        << "deepstrip.tif" << camera << 64;
    // At 16 bits a sample it would take 192 MiB, more than the largest 8-bit picture (160 MiB)
    // that the program is made to keep beside a read: it is read at 8 bits.
    QTest::newRow("25 MP 16-bit RGB TIFF") << rgbTiff(6000, 4200, 16, 64, COMPRESSION_ADOBE_DEFLATE)
                                           << "deeper.tif" << QSize(6000, 4200) << 32;
}

void TestPictureReader::cameraPicturesOpen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, depth);
    QVERIFY(!bytes.isEmpty());
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, bytes));
    QVERIFY(readable(path));
    const QVector<QImage> images = readEveryWay(path, bytes);
    // 16 bits a sample where the budget allows it, else 8.
    QCOMPARE(images.first().depth(), depth);
    const auto entries = entryPoints();
    for (int i = 0; i < images.size(); ++i) {
        const EntryPoint &entry = entries.at(i);
        const QImage &image = images.at(i);
        // Only the thumbnail reader refuses a picture this large: it is no thumbnail.
        const bool thumbnailOnly = QByteArray(entry.name) == "thumbnailFromData";
        QCOMPARE(image.isNull(), thumbnailOnly);
        if (thumbnailOnly)
            continue;
        const QSize expected =
            entry.bound.isValid() ? size.scaled(entry.bound, Qt::KeepAspectRatio) : size;
        QVERIFY2(qAbs(image.width() - expected.width()) <= 1 &&
                     qAbs(image.height() - expected.height()) <= 1,
                 entry.name);
    }
    // The picture itself, not a grey field: the gradient runs from dark at the left to light at
    // the right.
    const QImage cell = LuPictureReader::read(path, QSize(216, 216));
    QVERIFY(qRed(cell.pixel(cell.width() - 2, 10)) > qRed(cell.pixel(1, 10)) + 100);
}

// Phones take their largest pictures standing up as often as not, stored on their side with an
// orientation that turns them upright. Turned as they are read, they cost no more than the same
// pictures lying down: at 40 megapixels a second whole copy to turn them would not fit beside
// the first.
void TestPictureReader::picturesStandingUpOpen_data()
{
#if defined(__SANITIZE_THREAD__)
    // Each is read on one thread, with nothing for the thread sanitizer to look at, and under it
    // making and reading pictures this large takes half a minute.
    QSKIP("single-threaded reads of large pictures");
#endif
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size"); // as stored
    QTest::addColumn<int>("orientation");
    const QSize phone(7296, 5472);
    QTest::newRow("JPEG") << jpeg(phone.width(), phone.height(), JpegForm::Baseline) << "phone.jpg"
                          << phone << 6;
    QTest::newRow("PNG") << pngRgb8(phone.width(), phone.height()) << "phone.png" << phone << 8;
    // Converted by the TIFF library, a strip at a time.
    QTest::newRow("TIFF") << rgbTiff(phone.width(), phone.height(), 8, 64, COMPRESSION_NONE, 5)
                          << "phone.tif" << phone << 5;
    // Its one strip, decoded and compressed, takes as much as the picture: turned as it is read,
    // a band of the whole picture would come beside it, and it is turned once read instead.
    const QSize strip(6720, 5060);
    QTest::newRow("TIFF in one strip")
        << rgbTiff(strip.width(), strip.height(), 8, strip.height(), COMPRESSION_LZW, 6)
        << "strip.tif" << strip << 6;
}

void TestPictureReader::picturesStandingUpOpen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, orientation);
    QVERIFY(!bytes.isEmpty());
    const QByteArray exif = exifOrientationData(orientation);
    if (name.endsWith(QLatin1String(".jpg")))
        bytes.insert(2, jpegSegment(0xe1, QByteArray("Exif\0\0", 6) + exif));
    else if (name.endsWith(QLatin1String(".png")))
        bytes.insert(33, pngChunk("eXIf", exif));
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, bytes));
    bytes.clear();
    QVERIFY(readable(path));
    const EntryPoint whole = entryPoints().first();
    allocationpeak::begin();
    QImage image = whole.read(path, QByteArray());
    checkRead(whole, image, allocationpeak::peak());
    QCOMPARE(image.size(), size.transposed());
    // Stored from dark at the left to light at the right: turned by 5 or 6, the left comes on
    // top; by 7 or 8, at the bottom.
    const int top = qRed(image.pixel(10, 1));
    const int bottom = qRed(image.pixel(10, image.height() - 2));
    QVERIFY2(orientation >= 7 ? top > bottom + 100 : bottom > top + 100,
             qPrintable(QStringLiteral("%1 %2").arg(top).arg(bottom)));
    image = QImage();
    const QImage cell = LuPictureReader::read(path, QSize(216, 216));
    QCOMPARE(cell.size(), size.transposed().scaled(216, 216, Qt::KeepAspectRatio));
}

// A picture opens in its gallery cell, its page and the compare view alike, or in none of them:
// a read fitted to a size is judged by what the full read costs, not by what it costs itself
// (decoded at an eighth of its size, this JPEG would fit; whole, it does not). At the very edge of
// the budget the small picture a fitted read makes must not tip it over: a progressive 4:4:4
// picture of 6000 x 4992 decoded whole leaves some 35 KB of the budget, 6000 x 4984 some 600 KB.
void TestPictureReader::cellAgreesWithPage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opens");
    QTest::newRow("25 MP progressive 4:4:4") << progressiveDeclaring(5000, 5000) << true;
    QTest::newRow("34 MP progressive 4:4:4") << progressiveDeclaring(5800, 5800) << false;
    QTest::newRow("6000 x 4984 progressive 4:4:4") << progressiveDeclaring(6000, 4984) << true;
    QTest::newRow("6000 x 4992 progressive 4:4:4") << progressiveDeclaring(6000, 4992) << true;
    QTest::newRow("6000 x 5000 progressive 4:4:4") << progressiveDeclaring(6000, 5000) << false;
    // Uncompressed tiles whose byte counts are wrong: read as many bytes as they decode to,
    // however small the picture is asked for.
    QFile damaged(QStringLiteral(VELTRANO_TEST_DATA "/../../../fuzz/corpus/picturereader/"
                                                    "tiff-gray16-tiles-without-byte-counts.tif"));
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    QTest::newRow("16-bit grey TIFF in tiles without byte counts") << damaged.readAll() << true;
}

void TestPictureReader::cellAgreesWithPage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    const QString path = dir.filePath(QStringLiteral("agree.jpg"));
    QVERIFY(writeFile(path, bytes));
    QCOMPARE(readable(path), opens);
    QCOMPARE(LuPictureReader::read(path).isNull(), !opens);            // the page
    QCOMPARE(LuExifThumbnail::instance().read(path).isNull(), !opens); // the gallery cell
    // The compare view, at the sizes it is shown at, and a fit so close to the picture's size
    // that it is decoded whole and scaled.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QSize size = LuPictureReader::declaredSize(&file);
    for (const QSize &fit :
         {QSize(216, 216), QSize(800, 600), QSize(1920, 1080), size - QSize(8, 8)}) {
        const QImage image = LuPictureReader::read(path, fit);
        QVERIFY2(image.isNull() == !opens,
                 qPrintable(QStringLiteral("fit %1 x %2").arg(fit.width()).arg(fit.height())));
        if (opens)
            QVERIFY(image.width() <= size.width() && image.height() <= size.height());
    }
}

// A picture whose page and compare view stay empty shows an empty cell, whatever preview its EXIF
// data carries; a picture that opens shows its preview.
void TestPictureReader::previewOnlyWherePictureOpens_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opens");
    for (const PreviewCase &entry : previewCases())
        QTest::newRow(entry.name) << entry.bytes << entry.opens;
    // As the program saves its pictures: the preview is the picture made small.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(previewColour);
    const QString saved = dir.filePath(QStringLiteral("saved.jpg"));
    QVERIFY(LuPictureFolders::savePicture(saved, picture, true));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QTest::newRow("saved by the program") << file.readAll() << true;
}

void TestPictureReader::previewOnlyWherePictureOpens()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    const QString path = dir.filePath(QStringLiteral("preview.jpg"));
    QVERIFY(writeFile(path, bytes));
    QCOMPARE(LuPictureReader::read(path).isNull(), !opens);                  // the page
    QCOMPARE(LuPictureReader::read(path, QSize(800, 600)).isNull(), !opens); // the compare view
    const QImage cell = LuExifThumbnail::instance().read(path);
    QCOMPARE(cell.isNull(), !opens);
    if (opens) {
        // The preview, not the picture decoded in its place.
        QCOMPARE(cell.width(), LuExifThumbnail::thumbnailWidth);
        const QColor shown = cell.pixelColor(cell.width() / 2, cell.height() / 2);
        QVERIFY2(qAbs(shown.green() - previewColour.green()) < 24 &&
                     qAbs(shown.red() - previewColour.red()) < 24,
                 qPrintable(shown.name()));
    }
}

// The verdict on a picture is what a read of it gives, for every picture kept to fuzz the reader
// with and for pictures made to go wrong in every way the verdict tells without decoding.
void TestPictureReader::verdictAgreesWithRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QDir corpus(QStringLiteral(VELTRANO_TEST_DATA "/../../../fuzz/corpus/picturereader"));
    const QStringList kept = corpus.entryList(QDir::Files);
    QVERIFY(kept.size() > 20);
    for (const QString &name : kept) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << file.readAll();
    }
    for (const PreviewCase &entry : previewCases())
        QTest::addRow("preview, %s", entry.name) << entry.bytes;

    const QByteArray restarts = jpeg(640, 480, JpegForm::ProgressiveRestarts);
    QTest::newRow("restart markers renumbered") << withRestartsRenumbered(restarts, 5, 6);
    QTest::newRow("restart markers all the same") << withRestartsRenumbered(restarts, 1, 3);
    QTest::newRow("stray marker before a restart marker") << withStrayMarker(restarts, 3);
    QTest::newRow("stray marker at the start of a scan with restarts")
        << withStrayMarker(restarts, 0);
    QTest::newRow("stray marker in a scan without restarts")
        << withStrayMarker(jpeg(640, 480, JpegForm::Progressive), 0);
    QTest::newRow("progressive cut in its scans")
        << jpeg(640, 480, JpegForm::Progressive).left(20000);
    QTest::newRow("progressive without its end of image")
        << jpeg(640, 480, JpegForm::Progressive).chopped(2);
    QTest::newRow("251 scans ending every band") << jpegOfEndOfBandScans(1024, 1024, 251, false);
    QTest::newRow("11 refining scans") << jpegOfEndOfBandScans(1024, 1024, 11, true);
    QTest::newRow("6000 x 6000 progressive 4:4:4") << progressiveDeclaring(6000, 6000);

    const QByteArray png =
        pngOnePixelHeader() + pngChunk("IDAT", pngOnePixelData()) + pngChunk("IEND", QByteArray());
    QTest::newRow("PNG") << png;
    QTest::newRow("PNG cut in its data") << png.left(png.size() - 16);
    QTest::newRow("PNG of a hundred thousand empty IDAT chunks")
        << pngOnePixelHeader() + repeated(pngChunk("IDAT", QByteArray()), 100000) +
               pngChunk("IDAT", pngOnePixelData()) + pngChunk("IEND", QByteArray());
    QTest::newRow("PNG text chunk declaring 1.2 GB") << pngWithHugeTextChunk();
    const QByteArray tiff = rgbTiff(300, 200, 8, 16, COMPRESSION_NONE);
    QTest::newRow("TIFF") << tiff;
    QTest::newRow("TIFF cut in its strips") << tiff.left(tiff.size() / 2);
    const QByteArray deep = rgbTiff(300, 200, 16, 16, COMPRESSION_NONE);
    QTest::newRow("16-bit TIFF") << deep;
    QTest::newRow("16-bit TIFF cut in its strips") << deep.left(deep.size() / 2);
    const QByteArray floats = tiffOf(quarters(300, 200), TiffSamples::RgbFloat, 1, true);
    QTest::newRow("TIFF of floats in tiles") << floats;
    QTest::newRow("TIFF of floats cut in its tiles") << floats.left(floats.size() / 2);
    QTest::newRow("TIFF in a hundred thousand one-pixel strips") << tiffInOnePixelStrips(100000);
    QTest::newRow("TIFF in planes") << tiffInPlanes(8, 24);
    QTest::newRow("TIFF in planes cut in its last plane") << tiffInPlanes(8, 20);
    QTest::newRow("16-bit TIFF in planes") << tiffInPlanes(16, 48);
    QTest::newRow("16-bit TIFF in planes cut in its last plane") << tiffInPlanes(16, 40);
    QTest::newRow("TIFF strip of progressive JPEG")
        << tiffWithJpegStrip(64, 64, jpegOfEndOfBandScans(64, 64, 2, false));
    QTest::newRow("GIF") << gifWithHugeScreen();
}

void TestPictureReader::verdictAgreesWithRead()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    const QString path = dir.filePath(QStringLiteral("verdict"));
    QVERIFY(writeFile(path, bytes));
    QCOMPARE(readable(path), !LuPictureReader::read(path).isNull());
}

// A picture keeps the colour profile and the density its file declares, so that saving it again
// keeps them too; turned a quarter, as a phone's picture is, its densities swap sides.
void TestPictureReader::profileAndDensityKept_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("orientation");
    for (const char *format : {"PNG", "JPG", "TIFF"})
        QTest::newRow(format) << QByteArray(format) << 1;
    QTest::newRow("PNG turned a quarter") << QByteArray("PNG") << 6;
    QTest::newRow("JPG turned a quarter") << QByteArray("JPG") << 8;
}

void TestPictureReader::profileAndDensityKept()
{
    QFETCH(QByteArray, format);
    QFETCH(int, orientation);
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    picture.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    picture.setDotsPerMeterX(11811); // 300 dpi
    picture.setDotsPerMeterY(5906);  // 150 dpi
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, format.constData()));
    const QByteArray exif = exifOrientationData(orientation);
    if (orientation != 1 && format == "PNG")
        bytes.insert(33, pngChunk("eXIf", exif));
    else if (orientation != 1)
        bytes.insert(2, jpegSegment(0xe1, QByteArray("Exif\0\0", 6) + exif));
    const QString path = dir.filePath(QStringLiteral("profile"));
    QVERIFY(writeFile(path, bytes));
    const bool quarter = orientation >= 5;
    for (const QSize &fit : {QSize(), QSize(30, 20)}) {
        const QImage image = LuPictureReader::read(path, fit);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width() < image.height(), quarter);
        QCOMPARE(image.colorSpace().iccProfile(), picture.colorSpace().iccProfile());
        const int across = quarter ? image.dotsPerMeterY() : image.dotsPerMeterX();
        const int down = quarter ? image.dotsPerMeterX() : image.dotsPerMeterY();
        QCOMPARE(across, 11811);
        // JPEG keeps whole dots per inch: 150 of them are 5905.5 a metre.
        QVERIFY(qAbs(down - 5906) <= 1);
    }
}

// A profile the toolkit cannot use, or larger than a profile ever is, is left out: the picture
// still opens.
void TestPictureReader::unusableProfileLeftOut_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray cmyk(132, '\0'); // a header and no tags
    cmyk.replace(0, 4, bigEndian(132));
    cmyk.replace(8, 4, bigEndian(0x02100000));
    cmyk.replace(12, 12, "prtrCMYKLab ");
    cmyk.replace(36, 4, "acsp");
    QTest::newRow("CMYK profile") << jpegWithProfile(cmyk);
    QByteArray huge = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    huge.append(int(LuPictureReader::maxProfileBytes), '\0');
    huge.replace(0, 4, bigEndian(quint32(huge.size())));
    QVERIFY(QColorSpace::fromIccProfile(huge).isValid());
    QTest::newRow("profile of more than 4 MiB") << jpegWithProfile(huge);
}

void TestPictureReader::unusableProfileLeftOut()
{
    QFETCH(QByteArray, bytes);
    const QString path = dir.filePath(QStringLiteral("unusable.jpg"));
    QVERIFY(writeFile(path, bytes));
    const QImage image = LuPictureReader::read(path);
    QCOMPARE(image.size(), QSize(64, 48));
    QVERIFY(!image.colorSpace().isValid());
}

// A picture is shown as its orientation says, in every view: the cell and the compare view read it
// fitted, the page whole. The quarter at each corner tells which way it was turned: the EXIF
// orientation names where the stored first row and first column are seen.
void TestPictureReader::picturesStandAsTheirOrientationSays_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("orientation");
    // The quarters seen at the top left, top right and bottom left of the picture as shown.
    QTest::addColumn<QVector<int>>("corners");
    const QImage picture = quarters(64, 32);
    const QVector<QVector<int>> corners = {{},        {0, 1, 2}, {1, 0, 3}, {3, 2, 1}, {2, 3, 0},
                                           {0, 2, 1}, {2, 0, 3}, {3, 1, 2}, {1, 3, 0}};
    const QByteArray jpeg = encoded(picture, "JPG");
    const QByteArray png = encoded(picture, "PNG");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QByteArray exif = exifOrientationData(orientation);
        QTest::addRow("JPEG %d", orientation)
            << QByteArray(jpeg).insert(2, jpegSegment(0xe1, QByteArray("Exif\0\0", 6) + exif))
            << orientation << corners[orientation];
        // eXIf comes before the picture data; right after the header is where encoders put it.
        QTest::addRow("PNG %d", orientation) << QByteArray(png).insert(33, pngChunk("eXIf", exif))
                                             << orientation << corners[orientation];
        QTest::addRow("TIFF %d", orientation) << tiffOf(picture, TiffSamples::Rgb8, orientation)
                                              << orientation << corners[orientation];
    }
    // Some programs write eXIf after the picture data, among the chunks that end the file.
    for (int orientation : {3, 6}) {
        QByteArray late = png;
        late.insert(late.size() - 12, pngChunk("eXIf", exifOrientationData(orientation)));
        QTest::addRow("PNG %d, EXIF after the data", orientation)
            << late << orientation << corners[orientation];
    }
    QTest::newRow("16-bit TIFF 6") << tiffOf(picture, TiffSamples::Rgb16, 6) << 6 << corners[6];
}

void TestPictureReader::picturesStandAsTheirOrientationSays()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, orientation);
    QFETCH(QVector<int>, corners);
    const QString path = dir.filePath(QStringLiteral("turned"));
    QVERIFY(writeFile(path, bytes));
    const QSize shown = orientation >= 5 ? QSize(32, 64) : QSize(64, 32);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(LuPictureReader::orientation(&file), orientation);
    QCOMPARE(LuPictureReader::declaredSize(&file), shown);
    QVERIFY(readable(path));
    // The page, the compare view, and a fit the JPEG decoder reaches by decoding at half size.
    for (const QSize &fit : {QSize(), QSize(20, 20), QSize(40, 40)}) {
        const QImage image = LuPictureReader::read(path, fit);
        QCOMPARE(image.size(), fit.isValid() ? shown.scaled(fit, Qt::KeepAspectRatio) : shown);
        const int right = image.width() - 2;
        const int bottom = image.height() - 2;
        QCOMPARE(QVector<int>({quarterAt(image, 1, 1), quarterAt(image, right, 1),
                               quarterAt(image, 1, bottom)}),
                 corners);
    }
    // The gallery cell reads it to its width.
    const QImage cell = LuExifThumbnail::instance().read(path);
    QCOMPARE(cell.width(), LuExifThumbnail::thumbnailWidth);
    QCOMPARE(cell.height(), LuExifThumbnail::thumbnailWidth * shown.height() / shown.width());
    QCOMPARE(quarterAt(cell, 2, 2), corners[0]);
}

// A picture stored turned or mirrored reads, at any fit, as the same picture stored upright read
// at that fit and then turned: the cell and the page show the same pixels whichever way the
// camera stood, whether the decoder or the reader turns them.
void TestPictureReader::fittedPicturesTurnAsUprightOnes_data()
{
    QTest::addColumn<QByteArray>("upright");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("orientation");
    // Odd sides and no symmetry, so that a scale taken the other way round shows; the larger
    // one is scaled down in both directions at every fit.
    for (const QSize &size : {QSize(67, 37), QSize(641, 479)}) {
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(
                    x, y,
                    qRgb((x * 37 + y * 11) % 256, (x * x + y * 5) % 256, ((y * 23) ^ x) % 256));
        }
        const QByteArray jpeg = encoded(picture, "JPG");
        const QByteArray png = encoded(picture, "PNG");
        const QByteArray tiff = tiffOf(picture, TiffSamples::Rgb8);
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const QByteArray exif = exifOrientationData(orientation);
            QTest::addRow("JPEG %d, %d x %d", orientation, size.width(), size.height())
                << jpeg
                << QByteArray(jpeg).insert(2, jpegSegment(0xe1, QByteArray("Exif\0\0", 6) + exif))
                << orientation;
            QTest::addRow("PNG %d, %d x %d", orientation, size.width(), size.height())
                << png << QByteArray(png).insert(33, pngChunk("eXIf", exif)) << orientation;
            QTest::addRow("TIFF %d, %d x %d", orientation, size.width(), size.height())
                << tiff << tiffOf(picture, TiffSamples::Rgb8, orientation) << orientation;
        }
    }
}

void TestPictureReader::fittedPicturesTurnAsUprightOnes()
{
    QFETCH(QByteArray, upright);
    QFETCH(QByteArray, bytes);
    QFETCH(int, orientation);
    const QString uprightPath = dir.filePath(QStringLiteral("upright"));
    const QString path = dir.filePath(QStringLiteral("turned"));
    QVERIFY(writeFile(uprightPath, upright));
    QVERIFY(writeFile(path, bytes));
    // The cell's fit, the compare view's, and one the JPEG decoder reaches at half size.
    for (const QSize &fit : {QSize(), QSize(20, 20), QSize(50, 25), QSize(34, 34)}) {
        const QSize storedFit = orientation >= 5 ? fit.transposed() : fit;
        const QImage expected =
            LuRead::turned(LuPictureReader::read(uprightPath, storedFit), orientation)
                .convertToFormat(QImage::Format_RGB32);
        const QImage image = LuPictureReader::read(path, fit).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(image.size(), expected.size());
        QVERIFY2(image == expected,
                 qPrintable(QStringLiteral("fit %1 x %2").arg(fit.width()).arg(fit.height())));
    }
}

// Within the limits, a picture the toolkit's own readers read is read here too, to the same
// pixels; and TIFF pictures of floating-point samples, which scientific cameras write and the
// toolkit reads as if they were whole numbers (16 bits) or not at all (32 bits), to the light
// they hold.
void TestPictureReader::readsWhatTheToolkitReads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected"); // null: as the toolkit reads it
    const QImage picture = quarters(40, 30);
    QTest::newRow("BMP stored from the top down") << topDownBmp(picture) << QImage();
    QTest::newRow("CMYK TIFF") << tiffOf(picture, TiffSamples::Cmyk8) << QImage();
    QTest::newRow("16-bit TIFF") << tiffOf(picture, TiffSamples::Rgb16) << QImage();
    QTest::newRow("16-bit grey TIFF") << tiffOf(picture, TiffSamples::Grey16) << QImage();
    QTest::newRow("grey TIFF") << tiffOf(picture, TiffSamples::Grey8) << QImage();
    QTest::newRow("16-bit TIFF in tiles")
        << tiffOf(picture, TiffSamples::Rgb16, 1, true) << QImage();
    QTest::newRow("grey TIFF in tiles") << tiffOf(picture, TiffSamples::Grey8, 1, true) << QImage();
    QTest::newRow("TIFF of 16-bit floats") << tiffOf(picture, TiffSamples::RgbHalfFloat) << picture;
    QTest::newRow("TIFF of 32-bit floats") << tiffOf(picture, TiffSamples::RgbFloat) << picture;
}

void TestPictureReader::readsWhatTheToolkitReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    if (expected.isNull()) {
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        expected = reader.read();
        QVERIFY2(!expected.isNull(), qPrintable(reader.errorString()));
    }
    const QString path = dir.filePath(QStringLiteral("toolkit"));
    QVERIFY(writeFile(path, bytes));
    QVERIFY(readable(path));
    const QImage image = LuPictureReader::read(path);
    QCOMPARE(image.size(), expected.size());
    // Within a step of eight bits.
    const int difference = largestDifference(image, expected);
    QVERIFY2(difference <= 257, qPrintable(QString::number(difference)));
    QVERIFY(!LuPictureReader::read(path, QSize(20, 20)).isNull());
}

// A whole picture keeps the bits of its samples, so that a save can keep them too: 16-bit
// pictures come back at 16 bits a sample, grey ones grey.
void TestPictureReader::samplesKeepTheirDepth_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<quint64>("raw"); // the pixel at (1, 1)
    const QRgba64 colour = QRgba64::fromRgba64(0x1234, 0x5678, 0x9abc, 0xffff);
    const QRgba64 translucent = QRgba64::fromRgba64(0x1234, 0x5678, 0x9abc, 0x8001);
    const QRgba64 grey = QRgba64::fromRgba64(0x1234, 0x1234, 0x1234, 0xffff);
    QImage rgb(8, 6, QImage::Format_RGBX64);
    rgb.fill(QColor::fromRgba64(colour));
    QImage rgba(8, 6, QImage::Format_RGBA64);
    rgba.fill(QColor::fromRgba64(translucent));
    // Filled sample by sample: a grey fill goes through 8 bits.
    QImage grey16(8, 6, QImage::Format_Grayscale16);
    for (int y = 0; y < grey16.height(); ++y)
        std::fill_n(reinterpret_cast<quint16 *>(grey16.scanLine(y)), grey16.width(), grey.red());
    QImage grey8(8, 6, QImage::Format_Grayscale8);
    grey8.fill(QColor(0x56, 0x56, 0x56));
    const QRgba64 grey8Sample = QRgba64::fromRgba64(0x5656, 0x5656, 0x5656, 0xffff);

    QTest::newRow("16-bit RGB PNG")
        << encoded(rgb, "PNG") << int(QImage::Format_RGBX64) << quint64(colour);
    QTest::newRow("16-bit RGBA PNG")
        << encoded(rgba, "PNG") << int(QImage::Format_RGBA64) << quint64(translucent);
    QTest::newRow("16-bit grey PNG")
        << encoded(grey16, "PNG") << int(QImage::Format_Grayscale16) << quint64(grey);
    QTest::newRow("grey PNG") << encoded(grey8, "PNG") << int(QImage::Format_Grayscale8)
                              << quint64(grey8Sample);
    QTest::newRow("16-bit RGB TIFF")
        << tiffOf(rgb, TiffSamples::Rgb16) << int(QImage::Format_RGBX64) << quint64(colour);
    QTest::newRow("16-bit RGBA TIFF") << tiffOf(rgba, TiffSamples::RgbAlpha16)
                                      << int(QImage::Format_RGBA64) << quint64(translucent);
    QTest::newRow("16-bit grey TIFF")
        << tiffOf(grey16, TiffSamples::Grey16) << int(QImage::Format_Grayscale16) << quint64(grey);
    QImage greyAlpha(8, 6, QImage::Format_RGBA64);
    const QRgba64 translucentGrey = QRgba64::fromRgba64(0x1234, 0x1234, 0x1234, 0x8001);
    greyAlpha.fill(QColor::fromRgba64(translucentGrey));
    QTest::newRow("16-bit grey TIFF with alpha")
        << tiffOf(greyAlpha, TiffSamples::GreyAlpha16) << int(QImage::Format_RGBA64)
        << quint64(translucentGrey);
    QTest::newRow("16-bit RGB TIFF in planes")
        << tiffOf(rgb, TiffSamples::Rgb16Planes) << int(QImage::Format_RGBX64) << quint64(colour);
    // Taken as alpha multiplied in, as the TIFF library takes it: samples no greater than it.
    const QRgba64 multiplied = QRgba64::fromRgba64(0x1234, 0x5678, 0x7000, 0x8001);
    QImage extra(8, 6, QImage::Format_RGBA64);
    extra.fill(QColor::fromRgba64(multiplied));
    QTest::newRow("16-bit TIFF with a fourth sample of no kind")
        << tiffOf(extra, TiffSamples::RgbExtra16) << int(QImage::Format_RGBA64_Premultiplied)
        << quint64(multiplied.unpremultiplied());
    QTest::newRow("grey TIFF") << tiffOf(grey8, TiffSamples::Grey8)
                               << int(QImage::Format_Grayscale8) << quint64(grey8Sample);
}

void TestPictureReader::samplesKeepTheirDepth()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(quint64, raw);
    const QRgba64 sample = QRgba64::fromRgba64(raw);
    const QString path = dir.filePath(QStringLiteral("deep"));
    QVERIFY(writeFile(path, bytes));
    const QImage image = LuPictureReader::read(path);
    QCOMPARE(image.format(), QImage::Format(format));
    const QRgba64 read = image.pixelColor(1, 1).rgba64();
    QCOMPARE(read.red(), sample.red());
    QCOMPARE(read.green(), sample.green());
    QCOMPARE(read.blue(), sample.blue());
    QCOMPARE(read.alpha(), sample.alpha());
    // Fitted, it still opens, in whatever depth, and shows the same colour.
    const QImage cell = LuPictureReader::read(path, QSize(4, 4));
    QCOMPARE(cell.size(), QSize(4, 3));
    const QRgba64 shown = cell.pixelColor(1, 1).rgba64();
    const int difference =
        std::max({qAbs(shown.red() - read.red()), qAbs(shown.green() - read.green()),
                  qAbs(shown.blue() - read.blue()), qAbs(shown.alpha() - read.alpha())});
    QVERIFY2(difference <= 4 * 257, qPrintable(QString::number(difference)));
}

void TestPictureReader::decoderFollowsContentNotName()
{
    QImage blue(30, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    for (const char *format : {"PNG", "JPG", "BMP", "TIFF"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && blue.save(&buffer, format));
        const QString path = dir.filePath(QStringLiteral("misnamed.gif"));
        QVERIFY(writeFile(path, bytes));
        const QImage image = LuPictureReader::read(path);
        QCOMPARE(image.size(), blue.size());
        QVERIFY2(qBlue(image.pixel(15, 10)) > 240 && qRed(image.pixel(15, 10)) < 20, format);
        // A format asked for that the bytes do not hold gives nothing.
        QVERIFY(LuPictureReader::fromData(bytes, qstrcmp(format, "PNG") ? "PNG" : "JPG").isNull());
    }
}

// Gallery cells are read on several threads at once: every format, the full picture and a fitted
// one, read together many times, gives what it gives when read alone.
// A read told to stop stops, even once it has taken all of its file: the rows of a JPEG picture
// in several scans are made from what it has gathered, and the last rows of one in a single scan
// from the last bytes read ahead.
void TestPictureReader::readStopsWhenToldAfterItsFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("progressive") << jpeg(4000, 3000, JpegForm::Progressive);
    QTest::newRow("baseline") << jpeg(2000, 1500, JpegForm::Baseline);
}

void TestPictureReader::readStopsWhenToldAfterItsFile()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    StoppingAtItsEnd unstopped(bytes);
    QVERIFY(unstopped.open(QIODevice::ReadOnly));
    QVERIFY(!LuPictureReader::read(&unstopped).isNull());
    LuReadToken token;
    const LuReadToken::Scope scope(&token);
    StoppingAtItsEnd device(bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QVERIFY(LuPictureReader::read(&device).isNull());
    QVERIFY(token.isCancelled());
}

void TestPictureReader::readsRunTogether()
{
    QImage picture(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 2, y * 3, 60));
    picture.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    QStringList paths;
    for (const char *format : {"PNG", "JPG", "BMP", "TIFF"}) {
        paths << dir.filePath(QStringLiteral("together.") + QLatin1String(format));
        QVERIFY(picture.save(paths.last(), format));
    }
    QVector<QImage> alone;
    for (const QString &path : qAsConst(paths))
        alone << LuPictureReader::read(path) << LuPictureReader::read(path, QSize(30, 20));
    // The lossless formats give back the very colours written, red and blue in their places.
    for (int i : {0, 2, 3})
        QCOMPARE(alone.at(2 * i).pixel(50, 20), picture.pixel(50, 20));
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const int i = (t + round) % paths.size();
                if (LuPictureReader::read(paths.at(i)) != alone.at(2 * i) ||
                    LuPictureReader::read(paths.at(i), QSize(30, 20)) != alone.at(2 * i + 1))
                    ++differing;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(differing.load(), 0);
    for (const QImage &image : qAsConst(alone))
        QVERIFY(!image.isNull());
}

// Gallery cells are read on several threads at once: large pictures read side by side wait for
// each other rather than each taking a budget of its own, and every one of them still opens.
void TestPictureReader::readsSideBySideShareOneBudget()
{
    if (!allocationpeak::install())
        QSKIP("allocations are measured in the sanitizer build only");
    const QString path = dir.filePath(QStringLiteral("sidebyside.jpg"));
    // Its coefficients alone take well over a third of the budget, even when it is read small.
    QVERIFY(writeFile(path, jpeg(5000, 4000, JpegForm::ProgressiveFullColour)));
    std::atomic<int> opened{0};
    allocationpeak::begin();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            if (!LuPictureReader::read(path, QSize(200, 150)).isNull())
                ++opened;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(opened.load(), 3);
    QVERIFY2(allocationpeak::peak() <= LuPictureReader::readBudget + 8 * 1024 * 1024,
             qPrintable(QString::number(allocationpeak::peak() >> 20) + " MiB"));
}

// A FIFO, or anything else that is not a regular file, in place of a picture: every reader
// returns at once with nothing. Each read runs on a thread of its own; one still waiting after a
// while is let go by opening the FIFO's other end, and fails the test.
void TestPictureReader::specialFileIsUnreadableAtOnce()
{
    const QString fifo = dir.filePath(QStringLiteral("fifo.jpg"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QList<QPair<const char *, std::function<bool()>>> reads = {
        {"read", [&] { return LuPictureReader::read(fifo).isNull(); }},
        {"read(fit)", [&] { return LuPictureReader::read(fifo, QSize(100, 100)).isNull(); }},
        {"exif thumbnail", [&] { return LuExifThumbnail::instance().read(fifo).isNull(); }},
    };
    for (const auto &read : reads) {
        std::atomic<bool> done{false};
        bool unreadable = false;
        std::thread reader([&] {
            unreadable = read.second();
            done = true;
        });
        QDeadlineTimer deadline(5000);
        while (!done && !deadline.hasExpired())
            QThread::msleep(10);
        const bool blocked = !done;
        while (!done) {
            const int end = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (end >= 0)
                ::close(end);
            QThread::msleep(10);
        }
        reader.join();
        QVERIFY2(!blocked, read.first);
        QVERIFY2(unreadable, read.first);
    }
}

// A picture of the library replaced by a FIFO while the gallery is shown: turning to its page
// shows an empty cell instead of freezing the program.
void TestPictureReader::galleryPagesOnPastFifo()
{
    QList<LuPictureEntry> entries;
    for (int i = 0; i < 9; ++i) {
        const QString path = dir.filePath(QStringLiteral("g%1.png").arg(i));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        entries << LuPictureEntry(path, QStringLiteral("g%1").arg(i));
    }
    LuThumbWidget gallery(false, QStringLiteral("Pictures"), nullptr);
    gallery.setGrid(2, 4);
    for (const LuPictureEntry &entry : qAsConst(entries))
        gallery.addThumb(entry);
    gallery.setPage(0);
    gallery.resize(1200, 800);
    gallery.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gallery));

    const QByteArray fifo = QFile::encodeName(entries.last().first);
    QVERIFY(QFile::remove(entries.last().first));
    QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
    std::atomic<bool> done{false};
    std::atomic<bool> released{false};
    std::thread watchdog([&] {
        QDeadlineTimer deadline(10000);
        while (!done && !deadline.hasExpired())
            QThread::msleep(10);
        while (!done) {
            const int end = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (end >= 0) {
                released = true;
                ::close(end);
            }
            QThread::msleep(10);
        }
    });
    QTest::mouseClick(gallery.rightButton, Qt::LeftButton);
    const QImage shown = gallery.grab().toImage();
    // The cell is read on a thread of its own, which must come back without the FIFO's other end
    // ever being opened; its answer is then handed to the cell.
    const bool answered = LuThumbLoader::instance()->waitForIdle(15000);
    QCoreApplication::processEvents();
    done = true;
    watchdog.join();
    QVERIFY(answered);
    QVERIFY(!released);
    QCOMPARE(gallery.pages->currentIndex(), 1);
    LuThumbItem *item = gallery.items.last();
    QVERIFY(item);
    QVERIFY(item->image->image.isNull());
    QVERIFY(!shown.isNull());
}

QTEST_MAIN(TestPictureReader)
#include "tst_picturereader.moc"
