#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QIODevice;

// Reads pictures that come from files or the clipboard without trusting what they declare. Before
// any pixel is decoded, what the read will cost is worked out from the header: the decoded picture
// and the decoder's own buffers (progressive JPEG coefficients, PNG rows, TIFF strips) together
// must stay within readBudget, so a small file that claims to be enormous is refused instead of
// making the decoder ask for gigabytes. The work is bounded as well as the memory: a read takes
// no more bytes from its file, and no more pieces, than a picture of the declared size can
// honestly fill (maxHeaderBytes, maxDataExpansion, maxPieces), and the scans of a progressive JPEG
// may cost no more than maxScanPasses passes over its blocks. PNG, JPEG and TIFF are decoded
// here with their libraries, with the libraries' own limits switched on; BMP, whose header tells
// the decoded size and pixel format, by the toolkit. The decoder is chosen by the content, never
// by the file name; other formats are not read. Every entry point may run on any thread, several
// at once: a read keeps all its state to itself.
class LuPictureReader
{
public:
    // What a single read may cost, decoded bytes and decoder buffers together. The costliest
    // picture a camera writes is a progressive JPEG, gathered whole as coefficients before its
    // first row comes out: at the largest size accepted, with a quarter of the samples for each
    // colour as cameras store it (4:2:0), 160 MiB of picture and 120 MiB of coefficients; with
    // every sample of its colours, up to 30 megapixels (5000 x 5000 takes 240 MiB). A 16-bit TIFF
    // of 20 megapixels takes 152 MiB kept at 16 bits a sample. Beside the largest picture the
    // program keeps (160 MiB), a read stays within the 500 MiB the program keeps under. Reads on
    // several threads at once hold it together: one waits until what it will take fits beside the
    // others.
    static constexpr qint64 readBudget = 288LL * 1024 * 1024;
    // Larger than any still a microscope camera takes (20 megapixels and more fit with room to
    // spare), and small enough that a picture kept (160 MiB at most) and a copy of it made to
    // save or print it stay well within the program's memory.
    static constexpr qint64 maxPicturePixels = 40LL * 1024 * 1024;
    // EXIF thumbnails are meant to be small; a larger one is not worth decoding.
    static constexpr int maxThumbnailSide = 1024;

    // What a read may take from its file before the picture data: EXIF with its preview (64 KB
    // a segment), XMP, a colour profile and the format's own headers fit many times over. A file
    // that is still looking for its header past this point, such as a sparse file of gigabytes
    // that only starts like a picture, is refused after reading this much, in a few milliseconds,
    // instead of being read to its end.
    static constexpr qint64 maxHeaderBytes = 16LL * 1024 * 1024;
    // How many times the bytes of its uncompressed samples the picture data may take, beyond
    // maxHeaderBytes. No coding of an honest picture comes near it: deflate, LZW and RLE stay
    // below twice the samples, JPEG's Huffman codes for pure noise at the highest quality take
    // 1.4 bytes a sample. A stream that never ends (an IDAT chunk of gigabytes, RLE that never
    // finishes its rows, markers without end between the scans of a JPEG) is refused once it has
    // taken this much; reading it costs less than decoding an honest picture of that size.
    static constexpr int maxDataExpansion = 4;
    // How many pieces a picture may come in (PNG chunks, TIFF strips and tiles), beyond one for
    // every pixelsPerPiece pixels. Each piece costs its library a fixed time however small it is
    // (a tenth of a microsecond for a PNG chunk, nearly two for a JPEG strip of a TIFF), so
    // millions of empty chunks or one-pixel strips would keep a read busy for seconds. Encoders
    // cut their data into pieces of kilobytes, a TIFF tile is at least 16 x 16 pixels, and a
    // strip or an IDAT chunk a row is no more pieces than one per 256 pixels of a picture 256
    // pixels wide or more.
    static constexpr qint64 maxPieces = 65536;
    static constexpr qint64 pixelsPerPiece = 256;
    // The work of gathering the scans of a JPEG in several scans (progressive), counted in passes
    // over every block of the picture: a scan is a pass over the blocks of its components, and
    // one that refines AC coefficients a pass more for every 16 coefficients of its band (per
    // block it takes about five times as long as a first scan of the whole band). Encoders write
    // 6 to 12 scans, which the JPEG library's own progressions make 10 to 14 passes; even 12
    // scans that each refine every coefficient of every component stay below 60. A file of hundreds
    // of scans that end every band at once, a few bytes each that make the decoder walk every
    // block, is refused after about as long as an honest picture of its size takes to decode.
    static constexpr int maxScanPasses = 64;
    // A colour profile is a few kilobytes, the largest (printers' profiles with big tables) a few
    // megabytes; a larger one is left out and the picture read without it.
    static constexpr qint64 maxProfileBytes = 4LL * 1024 * 1024;

    // True when a picture of this declared size may be decoded.
    static bool acceptable(const QSize &size, qint64 maxPixels = maxPicturePixels);

    // The picture, turned upright as its orientation says (see orientation()), or a null image
    // when it is unreadable, is in a format not read here, declares more than maxPixels or would
    // cost more than readBudget or the bounds on its work. With a valid fitWithin, a larger
    // picture comes back at the largest size that fits inside it (keeping its proportions, as
    // it is shown); a JPEG picture is then decoded at 1/2, 1/4 or 1/8 of its size
    // where that still covers it, which is much cheaper than decoding it whole. Such a read is
    // refused exactly when the full read is, whatever it would cost itself; at the very edge of
    // the budget, where scaling the decoded picture down to a fit nearly as large would cost more
    // than a read may, it comes back whole. A whole PNG or TIFF picture of 16 bits a sample (or
    // a TIFF of floating-point samples) comes back at 16 bits (RGBX64, RGBA64 or Grayscale16)
    // where that takes no more than the largest 8-bit picture accepted (160 MiB) and fits the
    // budget; otherwise, and when fitted, at 8 bits. Grey pictures come back grey. Only a
    // regular file is read from a path.
    static QImage read(const QString &path, const QSize &fitWithin = QSize(),
                       qint64 maxPixels = maxPicturePixels);
    static QImage read(QIODevice *device, const QSize &fitWithin = QSize(),
                       qint64 maxPixels = maxPicturePixels);
    // `format`, when given ("PNG", "JPG", "BMP", "TIFF"), is what the bytes must hold.
    static QImage fromData(const QByteArray &data, const char *format = nullptr,
                           qint64 maxPixels = maxPicturePixels);

    // The size the picture declares, read from its header alone, as it is shown: turned as its
    // orientation says. An invalid size when it is in a format not read here or its header
    // cannot be read. The device is left where it was.
    static QSize declaredSize(QIODevice *device);
    // How the stored rows of the picture are turned to show it upright, as an EXIF orientation (1
    // to 8; 1, as stored, when the file tells none or is not read here): from the first directory
    // of the EXIF data of a JPEG (its first APP1 segment of EXIF data) or PNG file (eXIf, before
    // the picture data or, where some programs put it, among the chunks in the last 128 KiB of the
    // file), from the first directory of a TIFF file. Every read returns the picture already
    // turned, its density's sides swapped with the picture's. The device is left where it was.
    static int orientation(QIODevice *device);

    // True when read() of the device, from where it stands and with no fit asked for, would give
    // a picture, judged without decoding it: by the format, the header and what the read would
    // cost, the pieces the picture comes in and how far into the file its data reaches, and for
    // a JPEG picture every marker, table and scan header, the scans' work and the end of the
    // stream. A small part of the cost of a read: an honest picture in one scan is judged by its
    // header, one in several scans by a look at every byte of the file for its markers, without
    // a block being decoded. What only decoding tells (a damaged compressed stream, a checksum, a
    // picture in one scan whose codes take more bytes than the read allows) is left out, and
    // such a picture is judged readable; a PNG picture, where only inflating its data finds
    // where the compressed stream ends, is judged by its whole run of data chunks, which must
    // not end the file. The device is left where it was; it must be able to seek.
    static bool readable(QIODevice *device);

    // The MIME types of the formats read here, for picking a picture out of the clipboard.
    static QList<QByteArray> mimeTypes();

    // True when a thumbnail of this declared size may be decoded: neither side above
    // maxThumbnailSide.
    static bool acceptableThumbnail(const QSize &size);
    // An embedded thumbnail, or a null image when it is unreadable or declares a side above
    // maxThumbnailSide.
    static QImage thumbnailFromData(const QByteArray &data, const char *format = nullptr);
};
