#include "luexifthumbnail.h"

#include "lupicturereader.h"
#include "lureadlimits.h"
#include "luregularfile.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>
#include <zlib.h>

namespace {

// Exiv2's own errors derive from std::exception, and on damaged files it also lets standard
// exceptions through; both end the operation the same way.
void reportExiv2Error(const std::exception &error)
{
    qDebug() << "Exiv2:" << error.what();
}

// The picture scaled to the thumbnail width. A JPEG picture is scaled by the decoder while it is
// read, which is cheaper than decoding it whole and scaling it down afterwards. `orientation` is
// the picture's EXIF orientation: one that turns it a quarter may come back from the reader
// upright, with its sides swapped, and is then scaled in those proportions.
QImage scaledPicture(QIODevice *device, int orientation)
{
    const QSize size = LuPictureReader::declaredSize(device);
    // A picture that cannot tell its size, or claims more than any camera takes, is not decoded.
    if (!LuPictureReader::acceptable(size))
        return QImage();
    const auto widthFitted = [](const QSize &picture) {
        return QSize(
            LuExifThumbnail::thumbnailWidth,
            int(picture.height() * double(LuExifThumbnail::thumbnailWidth) / picture.width()));
    };
    QSize target = widthFitted(size);
    QSize fit = target;
    const bool across = orientation >= 5 && orientation <= 8;
    if (across && !target.isEmpty()) {
        // Large enough for the picture either way round.
        const int side =
            qMax(qMax(target.width(), target.height()), widthFitted(size.transposed()).height());
        fit = QSize(side, side);
    }
    QImage image = LuPictureReader::read(device, target.isEmpty() ? QSize() : fit);
    if (image.isNull())
        return image;
    if (across && image.width() != image.height() &&
        (image.width() > image.height()) != (size.width() > size.height()))
        target = widthFitted(size.transposed());
    if (target.isEmpty())
        target = widthFitted(image.size());
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The preview pass finds a picture's EXIF preview with reads of its own, bounded as the picture
// reader bounds its reads: Exiv2, handed a whole file, parses every part of it (each colour
// profile and text chunk of a PNG, every segment of a JPEG, every directory and value of a TIFF,
// which it maps whole) and copies what each directory entry points at however often the entries
// share it. The pass reads only the headers up to the EXIF data, the two directories that hold
// the orientation and the preview, and the preview's own bytes: no more than these bounds, in no
// more than this time. Past any of them the picture has no usable preview, and its cell shows the
// picture itself, as for any picture without one. The EXIF data that a save keeps of the picture
// it replaces is read by the same reads within the same bounds; past them nothing is kept.
namespace preview {

// An EXIF block or a preview larger than this is no preview: a JPEG file's whole EXIF data fits
// in a 64 KB segment, and the largest preview accepted (1024 pixels a side) takes far less at
// any quality.
constexpr qint64 maxBytes = 4 * 1024 * 1024;
// The text of an EXIF block of maxBytes as a raw profile: two hexadecimal digits a byte, a line
// feed every 72 digits, a header.
constexpr qint64 maxProfileText = 2 * maxBytes + maxBytes / 36 + 64;
// Directories with more entries hold no honest picture's data.
constexpr int maxEntries = 4096;
// Exiv2 reads no directory that declares more entries than this.
constexpr int maxDirectoryEntries = 256;
// What a pass may take in all, reads of a slow disk included; a picture's preview is found in a
// few reads.
constexpr int maxMSecs = 250;

// Reads of the picture from where the caller's file stood, through the pass's one check point.
class Source
{
public:
    Source(QIODevice &device, qint64 start) : device(device), start(start), deadline(maxMSecs) {}

    // The one place where the pass asks whether it may go on: every read of the picture passes
    // through here, so a pass past its time, or one whose cell has gone or whose program quits,
    // ends at its next read.
    bool goesOn() const { return !deadline.hasExpired() && !LuReadToken::stopRequested(); }

    // `count` bytes at `offset` from the start into `into`; false when the picture ends before
    // them (cut short, or shrunk since it was opened), a read fails or the pass is to stop.
    // With `alone`, only those bytes are taken from the picture: a walk that leaps over data
    // it does not look at would otherwise read all of it a window at a time.
    bool read(qint64 offset, qint64 count, char *into, bool alone = false)
    {
        if (offset < 0 || count < 0 || !goesOn())
            return false;
        if (alone)
            return readAlone(offset, count, into) == count;
        if (offset >= windowAt && offset + count <= windowAt + window.size()) {
            std::memcpy(into, window.constData() + (offset - windowAt), size_t(count));
            return true;
        }
        if (count > windowBytes)
            return readFromDevice(offset, count, into) == count;
        // Walks over many small headers read the picture a window at a time.
        window.resize(int(windowBytes));
        const qint64 got = readFromDevice(offset, windowBytes, window.data());
        window.resize(int(qMax<qint64>(got, 0)));
        windowAt = offset;
        if (got < count)
            return false;
        std::memcpy(into, window.constData(), size_t(count));
        return true;
    }
    // Empty when there are more than `most`.
    QByteArray read(qint64 offset, qint64 count, qint64 most = maxBytes)
    {
        if (count < 0 || count > most)
            return QByteArray();
        QByteArray bytes(int(count), Qt::Uninitialized);
        return read(offset, count, bytes.data()) ? bytes : QByteArray();
    }

private:
    static constexpr qint64 windowBytes = 64 * 1024;

    // Straight from the file where there is one: the toolkit's file reads a buffer's worth after
    // every seek.
    qint64 readAlone(qint64 offset, qint64 count, char *into)
    {
        const auto *file = qobject_cast<QFileDevice *>(&device);
        const int handle = file ? file->handle() : -1;
        if (handle < 0)
            return readFromDevice(offset, count, into);
        qint64 done = 0;
        while (done < count) {
            const ssize_t got =
                ::pread(handle, into + done, size_t(count - done), off_t(start + offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }

    qint64 readFromDevice(qint64 offset, qint64 count, char *into)
    {
        if (!device.seek(start + offset))
            return -1;
        qint64 done = 0;
        while (done < count) {
            const qint64 got = device.read(into + done, count - done);
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }

    QIODevice &device;
    const qint64 start;
    QDeadlineTimer deadline;
    QByteArray window;
    qint64 windowAt = -1;
};

quint16 bigEndian16(const char *at)
{
    return quint16((uchar(at[0]) << 8) | uchar(at[1]));
}

quint32 bigEndian32(const char *at)
{
    return (quint32(uchar(at[0])) << 24) | (quint32(uchar(at[1])) << 16) |
           (quint32(uchar(at[2])) << 8) | quint32(uchar(at[3]));
}

// The TIFF block of a JPEG file's EXIF segment, the first APP1 segment that holds EXIF data
// before the picture's scans, as Exiv2 finds it; empty when there is none within the headers the
// picture reader allows.
QByteArray exifOfJpeg(Source &source)
{
    qint64 at = 2;
    for (qint64 pieces = 0; pieces < LuPictureReader::maxPieces; ++pieces) {
        if (at > LuPictureReader::maxHeaderBytes)
            return QByteArray();
        char marker[4];
        if (!source.read(at, 2, marker) || uchar(marker[0]) != 0xff)
            return QByteArray();
        // Fill bytes before a marker.
        if (uchar(marker[1]) == 0xff) {
            ++at;
            continue;
        }
        const uchar code = uchar(marker[1]);
        if (code == 0xd8 || code == 0x01 || (code >= 0xd0 && code <= 0xd7)) {
            at += 2;
            continue;
        }
        if (code == 0xda || code == 0xd9)
            return QByteArray();
        if (!source.read(at + 2, 2, marker + 2))
            return QByteArray();
        const qint64 length = bigEndian16(marker + 2);
        if (length < 2)
            return QByteArray();
        if (code == 0xe1 && length >= 8) {
            char id[6];
            if (!source.read(at + 4, 6, id))
                return QByteArray();
            if (std::memcmp(id, "Exif\0\0", 6) == 0)
                return source.read(at + 10, length - 8);
        }
        at += 2 + length;
    }
    return QByteArray();
}

// `data` inflated, or empty when it is damaged or would inflate to more than `most` bytes.
QByteArray inflated(const QByteArray &data, qint64 most, Source &source)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return QByteArray();
    QByteArray out;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    int result = Z_OK;
    constexpr int step = 64 * 1024;
    while (result == Z_OK && source.goesOn()) {
        if (out.size() >= most) {
            result = Z_BUF_ERROR;
            break;
        }
        const int before = out.size();
        const int room = int(qMin<qint64>(step, most - before));
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        stream.avail_out = uInt(room);
        result = inflate(&stream, Z_NO_FLUSH);
        out.resize(before + room - int(stream.avail_out));
        // Input used up without the stream's end: cut short.
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            result = Z_DATA_ERROR;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes of a "raw profile" text as image tools write metadata into PNG text chunks: a line
// feed, the profile's type, its length in decimal, then the bytes in hexadecimal over many lines.
// The TIFF block follows the EXIF header in it.
QByteArray exifOfRawProfile(const QByteArray &text)
{
    const char *at = text.constData() + 1;
    const char *end = text.constData() + text.size();
    if (text.isEmpty())
        return QByteArray();
    while (at < end && *at != '\n')
        ++at;
    while (at < end && (*at == '\0' || *at == ' ' || *at == '\n'))
        ++at;
    qint64 length = 0;
    while (at < end && *at >= '0' && *at <= '9' && length <= maxBytes)
        length = length * 10 + (*at++ - '0');
    if (length <= 0 || length > maxBytes || length > (end - at) / 2)
        return QByteArray();
    QByteArray bytes(int(length), Qt::Uninitialized);
    for (int i = 0; i < length; ++i) {
        int high = -1;
        int low = -1;
        while (at < end && (high = hexDigit(*at++)) < 0) {
        }
        while (at < end && (low = hexDigit(*at++)) < 0) {
        }
        if (high < 0 || low < 0)
            return QByteArray();
        bytes[i] = char(high << 4 | low);
    }
    const int header = bytes.indexOf(QByteArray("Exif\0\0", 6));
    return header < 0 ? QByteArray() : bytes.mid(header + 6);
}

// The TIFF block of a PNG file's EXIF data, the first in the file: an eXIf chunk, or the raw
// profile of EXIF data in a text chunk that Exiv2 writes; empty when there is none. Writers put it
// before the picture data, some after it, and Exiv2 reads every chunk up to the end: the walk
// leaps over the picture data by the lengths of its chunks, reading their headers alone.
QByteArray exifOfPng(Source &source)
{
    qint64 at = 8;
    bool pastData = false;
    for (qint64 pieces = 0; pieces < LuPictureReader::maxPieces; ++pieces) {
        if (!pastData && at > LuPictureReader::maxHeaderBytes)
            return QByteArray();
        char head[8];
        if (!source.read(at, 8, head, pastData))
            return QByteArray();
        const qint64 length = bigEndian32(head);
        const QByteArray type(head + 4, 4);
        if (length > 0x7fffffff || type == "IEND")
            return QByteArray();
        if (type == "IDAT") {
            pastData = true;
            at += 12 + length;
            continue;
        }
        if (type == "eXIf") {
            QByteArray block = source.read(at + 8, length);
            // Some writers keep the header of a JPEG file's segment.
            if (block.startsWith(QByteArray("Exif\0\0", 6)))
                block.remove(0, 6);
            return block;
        }
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            static const QByteArray keyword("Raw profile type exif");
            static const QByteArray app1Keyword("Raw profile type APP1");
            char key[22];
            if (length > keyword.size() + 1 && length <= maxProfileText + keyword.size() + 8 &&
                source.read(at + 8, keyword.size() + 1, key) && key[keyword.size()] == '\0' &&
                (keyword == QByteArray(key, keyword.size()) ||
                 app1Keyword == QByteArray(key, keyword.size()))) {
                const QByteArray data = source.read(at + 8, length, length);
                QByteArray text = data.mid(keyword.size() + 1);
                bool compressed = type == "zTXt";
                if (type == "iTXt") {
                    // Compression flag and method, then the language tag and the translated
                    // keyword, each ended by a zero byte.
                    compressed = text.size() >= 2 && text.at(0) == 1;
                    const int language = text.indexOf('\0', 2);
                    const int translated = language < 0 ? -1 : text.indexOf('\0', language + 1);
                    text = translated < 0 ? QByteArray() : text.mid(translated + 1);
                } else if (compressed) {
                    text = text.mid(1);
                }
                if (compressed)
                    text = inflated(text, maxProfileText, source);
                const QByteArray block = exifOfRawProfile(text);
                if (!block.isEmpty())
                    return block;
            }
        }
        at += 12 + length;
    }
    return QByteArray();
}

// A number of `size` bytes in a TIFF block's byte order.
quint32 numberAt(const char *at, int size, bool little)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint32(uchar(at[little ? i : size - 1 - i])) << (8 * i);
    return value;
}

void putNumber(char *at, quint32 value, int size, bool little)
{
    for (int i = 0; i < size; ++i)
        at[little ? i : size - 1 - i] = char(value >> (8 * i));
}

// Reads of a TIFF block: `count` bytes at `offset` from its start; false past its end, or when
// the picture it lies in cannot be read there.
using ReadAt = std::function<bool(qint64, qint64, char *)>;

// Reads of a block taken out of the picture whole (a JPEG's or PNG's EXIF data), which must
// outlive them.
ReadAt readerOf(const QByteArray &block)
{
    return [&block](qint64 offset, qint64 count, char *into) {
        if (offset < 0 || count < 0 || offset + count > block.size())
            return false;
        std::memcpy(into, block.constData() + offset, size_t(count));
        return true;
    };
}

// What the pass gives: the preview's JPEG bytes and how the picture is turned.
struct Found
{
    QByteArray jpeg;
    int orientation = 1;
};

// The orientation and the JPEG preview of a TIFF block (a JPEG's or PNG's EXIF data, or a TIFF
// file itself), read at `base` from `read`: the first directory's orientation and the second
// directory's JPEG data, as Exiv2 takes them. Only those two directories and that data are read.
class Directories
{
public:
    explicit Directories(const ReadAt &read) : readAt(read) {}

    Found find()
    {
        Found found;
        char header[8];
        if (!readAt(0, 8, header))
            return found;
        if (header[0] == 'M' && header[1] == 'M')
            little = false;
        else if (!(header[0] == 'I' && header[1] == 'I'))
            return found;
        if (number(header + 2, 2) != 42)
            return found;
        Directory first;
        if (!directory(number(header + 4, 4), &first))
            return found;
        qint64 turn = 0;
        if (first.value(0x0112, &turn) && turn >= 1 && turn <= 8)
            found.orientation = int(turn);
        Directory second;
        if (first.next == 0 || !directory(first.next, &second))
            return found;
        // A preview of another compression (rows of samples) is no JPEG picture.
        qint64 compression = 0;
        if (second.value(0x0103, &compression) && compression != 6)
            return found;
        qint64 offset = 0;
        qint64 bytes = 0;
        if (!second.value(0x0201, &offset) || !second.value(0x0202, &bytes) || bytes <= 0 ||
            bytes > maxBytes)
            return found;
        QByteArray jpeg(int(bytes), Qt::Uninitialized);
        if (readAt(offset, bytes, jpeg.data()))
            found.jpeg = jpeg;
        return found;
    }

private:
    struct Directory
    {
        QByteArray entries;
        quint32 next = 0;
        bool little = true;

        // The value of the first entry with `tag`, when it is a single short or long.
        bool value(quint16 tag, qint64 *value) const
        {
            for (int at = 0; at + 12 <= entries.size(); at += 12) {
                const char *entry = entries.constData() + at;
                const quint32 type = numberAt(entry + 2, 2, little);
                if (numberAt(entry, 2, little) == tag && (type == 3 || type == 4) &&
                    numberAt(entry + 4, 4, little) == 1) {
                    *value = numberAt(entry + 8, type == 3 ? 2 : 4, little);
                    return true;
                }
            }
            return false;
        }
    };

    quint32 number(const char *at, int size) const { return numberAt(at, size, little); }

    bool directory(qint64 offset, Directory *directory)
    {
        char count[2];
        if (offset < 8 || !readAt(offset, 2, count))
            return false;
        const int entries = int(number(count, 2));
        // Exiv2 writes an empty first directory before the preview's when there is nothing else.
        if (entries > maxEntries)
            return false;
        directory->little = little;
        directory->entries.resize(entries * 12 + 4);
        if (!readAt(offset + 2, directory->entries.size(), directory->entries.data()))
            return false;
        directory->next = number(directory->entries.constData() + entries * 12, 4);
        directory->entries.chop(4);
        return true;
    }

    ReadAt readAt;
    bool little = true;
};

// Entries of a picture's first directory that lay out the file's own pixels; a picture saved in
// its place has its own. What they point at (the offsets of every strip or tile) can be as large
// as the picture, and is never read.
bool laysOutThePixels(quint16 tag)
{
    switch (tag) {
    case 0x00fe: // NewSubfileType
    case 0x00ff: // SubfileType
    case 0x0100: // ImageWidth
    case 0x0101: // ImageLength
    case 0x0102: // BitsPerSample
    case 0x0103: // Compression
    case 0x0106: // PhotometricInterpretation
    case 0x010a: // FillOrder
    case 0x0111: // StripOffsets
    case 0x0115: // SamplesPerPixel
    case 0x0116: // RowsPerStrip
    case 0x0117: // StripByteCounts
    case 0x011c: // PlanarConfiguration
    case 0x013d: // Predictor
    case 0x0140: // ColorMap
    case 0x0142: // TileWidth
    case 0x0143: // TileLength
    case 0x0144: // TileOffsets
    case 0x0145: // TileByteCounts
    case 0x014a: // SubIFDs
    case 0x0152: // ExtraSamples
    case 0x0153: // SampleFormat
    case 0x015b: // JPEGTables
    case 0x0201: // JPEGInterchangeFormat
    case 0x0202: // JPEGInterchangeFormatLength
    case 0x8773: // InterColorProfile
        return true;
    default:
        return false;
    }
}

// The EXIF data of a TIFF block of `size` bytes (a JPEG's or PNG's EXIF data, or a TIFF file
// itself) that a picture saved in its place may keep, as a compact TIFF block of its own in the
// same byte order: the first directory without the entries that lay out the pixels, and the
// Exif, GPS and Interoperability directories, each value copied once however many entries share
// it. Where the data holds more than maxEntries entries or its values more than maxBytes, it is
// no honest picture's: nothing is kept, as for a picture without EXIF data, since Exiv2 copies
// each entry's value however often the entries share it. A maker's note is kept as its bytes
// only where Exiv2 would keep it so. The note of a maker that Exiv2 knows by the name in the
// first directory, Exiv2 takes apart into directories of that maker's own form, whose entries
// may point anywhere in the block: they cannot be bounded here, and the note is left out. An
// entry whose value lies outside the block is damaged and left out, as Exiv2 leaves it out, and
// a directory is read as Exiv2 reads it where it is damaged (see walk()); a read that fails
// inside the block means that the file changed under the walk, and nothing is kept then.
class KeptDirectories
{
public:
    KeptDirectories(const ReadAt &read, qint64 size) : readAt(read), size(size) {}

    // Whether block() left out a maker's note that Exiv2 takes apart.
    bool leftOutANote() const { return noteLeftOut; }

    QByteArray block()
    {
        char header[8];
        if (size < 8 || !readAt(0, 8, header))
            return QByteArray();
        if (header[0] == 'M' && header[1] == 'M')
            little = false;
        else if (!(header[0] == 'I' && header[1] == 'I'))
            return QByteArray();
        if (number(header + 2, 2) != 42 || !walk(First, number(header + 4, 4)))
            return QByteArray();
        auto &exif = directories[Exif].entries;
        exif.erase(std::remove_if(exif.begin(), exif.end(),
                                  [this](const Entry &entry) {
                                      const bool out =
                                          number(entry.head, 2) == 0x927c && takesApart(entry);
                                      noteLeftOut = noteLeftOut || out;
                                      return out;
                                  }),
                   exif.end());
        return compacted();
    }

private:
    enum Kind
    {
        First,
        Exif,
        Gps,
        Interoperability,
        Kinds
    };

    struct Entry
    {
        char head[8];
        // The value in place (four bytes) or the value itself.
        QByteArray value;
        // The directory the entry points at, or Kinds.
        Kind points = Kinds;
    };

    struct Directory
    {
        // Where it was read, once it is.
        qint64 offset = -1;
        std::vector<Entry> entries;
    };

    quint32 number(const char *at, int bytes) const { return numberAt(at, bytes, little); }

    static qint64 typeSize(quint16 type)
    {
        switch (type) {
        case 3: // SHORT
        case 8: // SSHORT
            return 2;
        case 4:  // LONG
        case 9:  // SLONG
        case 11: // FLOAT
        case 13: // IFD
            return 4;
        case 5:  // RATIONAL
        case 10: // SRATIONAL
        case 12: // DOUBLE
            return 8;
        default:
            // Bytes, text and types unknown, which Exiv2 too reads a byte a piece: the 64-bit
            // types of BigTIFF among them, which Exiv2 does not know in a TIFF block.
            return 1;
        }
    }

    // The directory of `kind` at `offset`, and those it points at; false when nothing is to be
    // kept.
    bool walk(Kind kind, qint64 offset)
    {
        Directory &directory = directories[kind];
        // One directory of each kind, and none where another was read: pointers that loop read
        // no more, as Exiv2 reads no directory twice.
        const bool readThere =
            std::any_of(std::begin(directories), std::end(directories),
                        [offset](const Directory &other) { return other.offset == offset; });
        if (directory.offset >= 0 || readThere || offset < 8 || offset + 2 > size)
            return true;
        directory.offset = offset;
        char count[2];
        if (!readAt(offset, 2, count))
            return false;
        // As Exiv2 reads a directory: none of one that declares more entries than any honest
        // picture's holds, and of one cut short by the block's end, the entries before it. Such
        // a directory leaves the others whole.
        const qint64 declared = number(count, 2);
        if (declared > maxDirectoryEntries)
            return true;
        const qint64 inBlock = std::min(declared, (size - offset - 2) / 12);
        entries += inBlock;
        if (entries > maxEntries)
            return false;
        QByteArray raw(int(12 * inBlock), Qt::Uninitialized);
        if (!readAt(offset + 2, raw.size(), raw.data()))
            return false;
        std::vector<std::pair<Kind, qint64>> pointed;
        for (int at = 0; at < raw.size(); at += 12) {
            const char *field = raw.constData() + at;
            const quint16 tag = quint16(number(field, 2));
            const quint16 type = quint16(number(field + 2, 2));
            const qint64 values = number(field + 4, 4);
            Kind points = Kinds;
            if (kind == First && laysOutThePixels(tag))
                continue;
            if ((kind == First && tag == 0x8769) || (kind == First && tag == 0x8825) ||
                (kind == Exif && tag == 0xa005)) {
                if ((type != 4 && type != 13) || values != 1)
                    continue;
                points = tag == 0x8769 ? Exif : tag == 0x8825 ? Gps : Interoperability;
                pointed.emplace_back(points, number(field + 8, 4));
            }
            Entry entry;
            std::memcpy(entry.head, field, 8);
            entry.points = points;
            const qint64 bytes = values * typeSize(type);
            if (points != Kinds || bytes <= 4) {
                entry.value = QByteArray(field + 8, 4);
            } else {
                const qint64 valueAt = number(field + 8, 4);
                // A value at the block's very start is a pointer left unset.
                if (valueAt == 0 || valueAt + bytes > size)
                    continue;
                valueBytes += bytes;
                if (valueBytes > maxBytes)
                    return false;
                entry.value.resize(int(bytes));
                if (!readAt(valueAt, bytes, entry.value.data()))
                    return false;
            }
            directory.entries.push_back(std::move(entry));
            if (kind == First && tag == 0x010f && make < 0)
                make = int(directory.entries.size()) - 1;
        }
        for (const auto &[next, at] : pointed) {
            if (!walk(next, at))
                return false;
        }
        return true;
    }

    QByteArray compacted() const
    {
        const auto kept = [this](const Entry &entry) {
            return entry.points == Kinds || !directories[entry.points].entries.empty();
        };
        // The directories one after another, then the values that do not fit in place.
        qint64 offsets[Kinds] = {};
        qint64 end = 8;
        for (int kind = First; kind < Kinds; ++kind) {
            const auto &entries = directories[kind].entries;
            if (entries.empty())
                continue;
            offsets[kind] = end;
            end += 2 + 12 * std::count_if(entries.begin(), entries.end(), kept) + 4;
        }
        if (directories[First].entries.empty())
            return QByteArray();
        QByteArray block(8, '\0');
        block[0] = block[1] = little ? 'I' : 'M';
        putNumber(block.data() + 2, 42, 2, little);
        putNumber(block.data() + 4, 8, 4, little);
        QByteArray values;
        for (int kind = First; kind < Kinds; ++kind) {
            const auto &entries = directories[kind].entries;
            if (entries.empty())
                continue;
            char count[2];
            putNumber(count, quint32(std::count_if(entries.begin(), entries.end(), kept)), 2,
                      little);
            block.append(count, 2);
            for (const Entry &entry : entries) {
                if (!kept(entry))
                    continue;
                char field[12];
                std::memcpy(field, entry.head, 8);
                if (entry.points != Kinds) {
                    putNumber(field + 2, 4, 2, little);
                    putNumber(field + 8, quint32(offsets[entry.points]), 4, little);
                } else if (entry.value.size() == 4) {
                    std::memcpy(field + 8, entry.value.constData(), 4);
                } else {
                    putNumber(field + 8, quint32(end + values.size()), 4, little);
                    values += entry.value;
                    // Values start on a word boundary.
                    if (values.size() % 2)
                        values += '\0';
                }
                block.append(field, 12);
            }
            block.append(4, '\0');
        }
        return block + values;
    }

    // Whether Exiv2 takes the maker's note apart, as it decides: by the maker's name, if any, and
    // the header that starts the note. Asked of a block of those alone, the note cut to its
    // header, whose directories Exiv2 may read at no cost.
    bool takesApart(const Entry &note) const
    {
        constexpr int header = 128;
        KeptDirectories probe(ReadAt(), 0);
        probe.little = little;
        if (make >= 0)
            probe.directories[First].entries.push_back(directories[First].entries[size_t(make)]);
        Entry pointer;
        putNumber(pointer.head, 0x8769, 2, little);
        putNumber(pointer.head + 2, 4, 2, little);
        putNumber(pointer.head + 4, 1, 4, little);
        pointer.points = Exif;
        probe.directories[First].entries.push_back(pointer);
        Entry cut = note;
        if (cut.value.size() > header) {
            cut.value.truncate(header);
            putNumber(cut.head + 4, header, 4, little);
        }
        probe.directories[Exif].entries.push_back(cut);
        const QByteArray block = probe.compacted();
        try {
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(block.data()),
                                      uint32_t(block.size()));
            // A note taken apart adds groups of its own beside the two directories.
            return std::any_of(exif.begin(), exif.end(), [](const Exiv2::Exifdatum &datum) {
                return datum.groupName() != "Image" && datum.groupName() != "Photo";
            });
        } catch (const std::exception &error) {
            reportExiv2Error(error);
        }
        return true;
    }

    const ReadAt readAt;
    const qint64 size;
    bool little = true;
    // The entry of the maker's name in the first directory.
    int make = -1;
    bool noteLeftOut = false;
    qint64 entries = 0;
    qint64 valueBytes = 0;
    Directory directories[Kinds];
};

// The preview and orientation of the picture at the source's start; nothing when it has none the
// pass can use. A picture of a kind Exiv2 does not know is reported as Exiv2 reports it.
Found find(Source &source, const std::string &name)
{
    // Enough of the start for Exiv2 to tell every kind it knows.
    QByteArray start(4096, Qt::Uninitialized);
    qint64 got = 0;
    while (got < start.size() && source.read(got, 1, start.data() + got))
        ++got;
    start.truncate(int(got));
    const char *head = start.constData();
    // A JPEG's or PNG's EXIF data, taken out of the file whole (it is bounded), read in memory.
    const auto inBlock = [](const QByteArray &block) {
        return Directories(readerOf(block)).find();
    };
    if (start.startsWith("\xff\xd8"))
        return inBlock(exifOfJpeg(source));
    if (start.startsWith("\x89PNG\r\n\x1a\n"))
        return inBlock(exifOfPng(source));
    if (start.startsWith(QByteArray("II*\0", 4)) || start.startsWith(QByteArray("MM\0*", 4))) {
        return Directories([&](qint64 offset, qint64 count, char *into) {
                   return source.read(offset, count, into);
               })
            .find();
    }
    // What Exiv2 would have said of a file of no kind it knows; a kind it knows but that holds
    // no EXIF preview the cell can use (a BMP file) is no error.
    try {
        if (Exiv2::ImageFactory::getType(reinterpret_cast<const Exiv2::byte *>(head),
                                         long(start.size())) == Exiv2::ImageType::none)
            throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType, name);
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
    return Found();
}

// EXIF data no larger than one JPEG segment holds, as every camera writes it: Exiv2 reads no
// directory of more than 256 entries, so no directory of such data, a maker's own included, makes
// it copy more than a few megabytes.
constexpr qint64 segmentBytes = 64 * 1024;

// What a picture saved in place of the one of `size` bytes at the source's start may keep.
struct Kept
{
    // As KeptDirectories gives it: taken from a JPEG's or PNG's EXIF data, or from a TIFF file's
    // own directories wherever they lie in it.
    QByteArray compact;
    // The data as stored, where the compact block left out a maker's note that Exiv2 takes apart
    // and the data is small enough to be read whole: a note of that kind points at its values from
    // where it lies in the data, so only there can it be read as its maker wrote it.
    QByteArray whole;
};

Kept keptExif(Source &source, qint64 size)
{
    char head[8];
    if (!source.read(0, 8, head))
        return Kept();
    const QByteArray start(head, 8);
    const ReadAt fromFile = [&source](qint64 offset, qint64 count, char *into) {
        return source.read(offset, count, into);
    };
    QByteArray block;
    if (start.startsWith("\xff\xd8"))
        block = exifOfJpeg(source);
    else if (start.startsWith("\x89PNG\r\n\x1a\n"))
        block = exifOfPng(source);
    else if (start.startsWith(QByteArray("II*\0", 4)) || start.startsWith(QByteArray("MM\0*", 4)))
        return {KeptDirectories(fromFile, size).block(), QByteArray()};
    KeptDirectories directories(readerOf(block), block.size());
    Kept kept{directories.block(), QByteArray()};
    if (!kept.compact.isEmpty() && directories.leftOutANote() && block.size() <= segmentBytes)
        kept.whole = block;
    return kept;
}

} // namespace preview

QByteArray jpegOf(const QImage &thumbnail)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !thumbnail.save(&buffer, "JPG", 100))
        return QByteArray();
    return jpeg;
}

// The formats the toolkit's smooth scaling reads as they are; a picture in any other (a camera's
// frame of three bytes a pixel) it first converts whole.
bool scalesAsItIs(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

// `picture` averaged down to no less than twice `size` each way, a band of rows at a time: only a
// band is ever converted, never the whole picture. Each band takes the source rows that fall to
// its own rows, so a row cut between two bands moves nothing by more than that row.
QImage reducedInBands(const QImage &picture, const QSize &size)
{
    const int width = qMax(picture.width() / qMax(1, picture.width() / (2 * size.width())), 1);
    const int height = qMax(picture.height() / qMax(1, picture.height() / (2 * size.height())), 1);
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage reduced(width, height, format);
    if (reduced.isNull())
        return QImage();
    constexpr int rowsPerBand = 16;
    for (int row = 0; row < height; row += rowsPerBand) {
        const int rows = qMin(rowsPerBand, height - row);
        const int top = int(qint64(row) * picture.height() / height);
        const int bottom = int(qint64(row + rows) * picture.height() / height);
        const QImage band =
            picture.copy(0, top, picture.width(), bottom - top)
                .convertToFormat(format)
                .scaled(width, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (band.isNull())
            return QImage();
        for (int y = 0; y < rows; ++y)
            std::memcpy(reduced.scanLine(row + y), band.constScanLine(y),
                        size_t(reduced.bytesPerLine()));
    }
    return reduced;
}

// Tags that describe how one file stores its picture rather than the picture: its size and
// layout, its colour profile and density, and its thumbnail. A picture saved anew is described by
// its own file, and the old ones would lie about it.
bool describesTheFile(const Exiv2::Exifdatum &datum)
{
    const std::string group = datum.groupName();
    // The thumbnail, and the further pictures of a TIFF file (Image2, SubImage1 ...).
    if (group == "Thumbnail" || group.compare(0, 8, "SubImage") == 0 ||
        group.compare(0, 8, "SubThumb") == 0 ||
        (group != "Image" && group.compare(0, 5, "Image") == 0))
        return true;
    if (group != "Image")
        return false;
    if (preview::laysOutThePixels(datum.tag()))
        return true;
    switch (datum.tag()) {
    case 0x011a: // XResolution
    case 0x011b: // YResolution
    case 0x0128: // ResolutionUnit
    case 0x0211: // YCbCrCoefficients
    case 0x0212: // YCbCrSubSampling
    case 0x0213: // YCbCrPositioning
        return true;
    default:
        return false;
    }
}

// Adds the EXIF data `kept` (from exifOf) to `exifData` where it says nothing of its own, told
// that the picture now stands upright, as the saved pixels do, at `size`. The byte order the
// data is to be written in: the kept data's, else the one Exiv2 gives a new JPEG file.
Exiv2::ByteOrder keepExif(Exiv2::ExifData &exifData, const QByteArray &kept, const QSize &size)
{
    if (kept.isEmpty())
        return Exiv2::littleEndian;
    Exiv2::ExifData original;
    const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(
        original, reinterpret_cast<const Exiv2::byte *>(kept.constData()), uint32_t(kept.size()));
    for (const Exiv2::Exifdatum &datum : original) {
        if (!describesTheFile(datum) &&
            exifData.findKey(Exiv2::ExifKey(datum.key())) == exifData.end())
            exifData.add(datum);
    }
    exifData["Exif.Image.Orientation"] = uint16_t(1);
    // Pixel counts that said how large the picture was: a picture turned upright has them the
    // other way round. Where none were given, none are added.
    if (size.isValid()) {
        const auto fit = [&exifData](const char *key, int value) {
            const auto found = exifData.findKey(Exiv2::ExifKey(key));
            if (found != exifData.end())
                *found = uint32_t(value);
        };
        fit("Exif.Photo.PixelXDimension", size.width());
        fit("Exif.Photo.PixelYDimension", size.height());
        fit("Exif.Image.ImageWidth", size.width());
        fit("Exif.Image.ImageLength", size.height());
    }
    return order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order;
}

// The XMP toolkit inside Exiv2 keeps registries of its own, which the gallery's reading threads
// would otherwise change at the same time.
void lockXmp(void *mutex, bool lock)
{
    auto *m = static_cast<std::recursive_mutex *>(mutex);
    if (lock)
        m->lock();
    else
        m->unlock();
}

} // namespace

LuExifThumbnail::LuExifThumbnail()
{
    // Once, before any other use of Exiv2 here; the instance is made thread-safely on first use.
    static std::recursive_mutex xmpMutex;
    Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
}

LuExifThumbnail &LuExifThumbnail::instance()
{
    static LuExifThumbnail thumbnail;
    return thumbnail;
}

QImage LuExifThumbnail::thumbnailOf(const QImage &picture)
{
    if (picture.isNull())
        return QImage();
    const qint64 height = qint64(picture.height()) * thumbnailWidth / picture.width();
    if (height <= 0 || height > std::numeric_limits<int>::max())
        return QImage();
    const QSize size(thumbnailWidth, int(height));
    const QImage source = scalesAsItIs(picture.format()) ? picture : reducedInBands(picture, size);
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray LuExifThumbnail::exifOf(QFile &file)
{
    if (file.handle() < 0)
        return QByteArray();
    // Read with the bounded reads of the preview pass from the very file opened here: whatever
    // has been put at its path since is not what is read, and a file cut short under the read
    // keeps nothing. Exiv2 is handed only the compact block of what may be kept, in which each
    // value is copied once.
    preview::Source source(file, 0);
    const preview::Kept read = preview::keptExif(source, file.size());
    if (read.compact.isEmpty())
        return QByteArray();
    try {
        const auto decoded = [](Exiv2::ExifData &exif, const QByteArray &block) {
            return Exiv2::ExifParser::decode(
                exif, reinterpret_cast<const Exiv2::byte *>(block.constData()),
                uint32_t(block.size()));
        };
        Exiv2::ExifData exif;
        Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
        // A maker's note is kept as Exiv2 reads it where the data it lies in is read whole, within
        // the bounds the compact block is held to; past them it is left out, and the rest kept.
        if (!read.whole.isEmpty()) {
            order = decoded(exif, read.whole);
            qint64 bytes = 0;
            for (const Exiv2::Exifdatum &datum : exif)
                bytes += datum.size();
            if (bytes > preview::maxBytes || qint64(exif.count()) > preview::maxEntries)
                exif.clear();
        }
        if (exif.empty())
            order = decoded(exif, read.compact);
        // The orientation is the saved picture's own (upright), and a file that says no more
        // than that (a TIFF, whose layout tags are EXIF tags too) has nothing to keep. Where the
        // subject lay is told in the pixels as stored: in a picture that was turned upright it
        // would point elsewhere.
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        const bool turned =
            orientation != exif.end() && orientation->count() > 0 && orientation->toLong() > 1;
        Exiv2::ExifData kept;
        for (const Exiv2::Exifdatum &datum : exif) {
            const std::string key = datum.key();
            if (describesTheFile(datum) || key == "Exif.Image.Orientation")
                continue;
            if (turned && (key == "Exif.Photo.SubjectArea" || key == "Exif.Photo.SubjectLocation" ||
                           key == "Exif.Image.SubjectLocation"))
                continue;
            kept.add(datum);
        }
        if (kept.empty())
            return QByteArray();
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(
            blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, kept);
        return QByteArray(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
    return QByteArray();
}

bool LuExifThumbnail::embed(QByteArray &file, const QImage &thumbnail, const QByteArray &kept,
                            const QSize &pictureSize)
{
    if ((thumbnail.isNull() && kept.isEmpty()) || file.isEmpty())
        return false;
    const QByteArray jpeg = thumbnail.isNull() ? QByteArray() : jpegOf(thumbnail);
    if (!thumbnail.isNull() && jpeg.isEmpty())
        return false;

    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(file.constData()), long(file.size()));
        if (!image.get())
            return false;
        image->readMetadata();
        // What the file itself says (a TIFF's layout and profile) stands; the kept data adds to it.
        Exiv2::ExifData exifData = image->exifData();
        keepExif(exifData, kept, pictureSize);
        Exiv2::ExifThumb exifThumb(exifData);
        if (jpeg.isEmpty())
            exifThumb.erase();
        else
            exifThumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()),
                                       long(jpeg.size()));
        image->setExifData(exifData);
        image->writeMetadata();

        Exiv2::BasicIo &io = image->io();
        const long size = long(io.size());
        if (size <= 0 || io.open() != 0)
            return false;
        io.seek(0, Exiv2::BasicIo::beg);
        QByteArray result(int(size), Qt::Uninitialized);
        const long got = io.read(reinterpret_cast<Exiv2::byte *>(result.data()), size);
        io.close();
        if (got != size)
            return false;
        file = result;
        return true;
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
    return false;
}

QByteArray LuExifThumbnail::jpegSegment(const QImage &thumbnail, const QByteArray &kept,
                                        const QSize &pictureSize)
{
    if (thumbnail.isNull() && kept.isEmpty())
        return QByteArray();
    const QByteArray jpeg = thumbnail.isNull() ? QByteArray() : jpegOf(thumbnail);
    if (!thumbnail.isNull() && jpeg.isEmpty())
        return QByteArray();
    try {
        Exiv2::ExifData exifData;
        // In the byte order of the kept data, or the one Exiv2 gives a JPEG file that had no
        // EXIF data.
        const Exiv2::ByteOrder order = keepExif(exifData, kept, pictureSize);
        if (!jpeg.isEmpty())
            Exiv2::ExifThumb(exifData).setJpegThumbnail(
                reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, order, exifData);
        // Exiv2 leaves out a thumbnail that would make the data too large for one segment; with
        // nothing else to carry, the segment is not worth writing.
        static const char exifId[] = "Exif\0\0";
        const qint64 length = 2 + qint64(sizeof exifId - 1) + qint64(blob.size());
        if ((kept.isEmpty() && blob.size() <= size_t(jpeg.size())) || blob.empty() ||
            length > 0xffff)
            return QByteArray();
        QByteArray segment;
        segment.reserve(int(length) + 2);
        segment.append(char(0xff)).append(char(0xe1));
        segment.append(char(length >> 8)).append(char(length & 0xff));
        segment.append(exifId, int(sizeof exifId - 1));
        segment.append(reinterpret_cast<const char *>(blob.data()), int(blob.size()));
        return segment;
    } catch (const std::exception &error) {
        reportExiv2Error(error);
    }
    return QByteArray();
}

QImage LuExifThumbnail::read(const QString &path)
{
    QFile file;
    if (!luOpenRegularFile(file, path))
        return QImage();
    return read(file, path);
}

QImage LuExifThumbnail::read(QFile &file, const QString &name)
{
    const qint64 start = file.pos();
    const std::string fileName = (name.isEmpty() ? file.fileName() : name).toStdString();
    preview::Source source(file, start);
    const preview::Found found = preview::find(source, fileName);
    if (!found.jpeg.isEmpty()) {
        // The preview stands for the picture only where the picture itself opens: a picture its
        // page cannot open shows as an empty cell, whatever preview it carries.
        if (!file.seek(start) || !LuPictureReader::readable(&file))
            return QImage();
        // A damaged preview, or one that claims to be larger than a preview ever is, must not
        // leave the cell empty while the picture itself is fine.
        const QImage thumbnail = LuPictureReader::thumbnailFromData(found.jpeg, "JPG");
        // Turned as the picture reader turns the picture on its page, which reads the
        // orientation only where other programs look for it too (not in a PNG's text chunks):
        // the cell and the page never stand a picture two ways.
        if (!thumbnail.isNull() && file.seek(start))
            return LuRead::turned(thumbnail, LuPictureReader::orientation(&file));
    }
    // The picture is decoded from where the caller's file stood.
    if (!file.seek(start))
        return QImage();
    return scaledPicture(&file, found.orientation);
}
