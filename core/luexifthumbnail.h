#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QFile;

// Embeds a small JPEG thumbnail into the EXIF data of a saved picture and reads it back, so that
// picture cells can show a picture without decoding it whole. Metadata errors go to the debug
// output. Reading is safe from several threads at once; nothing here holds state of its own.
class LuExifThumbnail
{
public:
    static LuExifThumbnail &instance();

    // The picture's EXIF thumbnail turned upright as its EXIF orientation says, else the picture
    // scaled to 216 pixels wide, else a null image: a picture that the picture reader refuses
    // gives a null image whatever thumbnail it carries, so its cell is as empty as its page.
    // Neither a thumbnail nor a picture that declares an absurd size is decoded. The thumbnail is
    // looked for with reads bounded in bytes, pieces and time, never by mapping the file, so a
    // file that is damaged, hostile or changed meanwhile only goes without its thumbnail.
    QImage read(const QString &path);
    // The same for a picture file already opened for reading (a regular file), read from where
    // it stands; `name`, the file's path, names it in messages.
    QImage read(QFile &file, const QString &name = QString());

    // The thumbnail of `picture`: 216 pixels wide, its height in proportion (truncated); a null
    // image for a picture so wide that the thumbnail would have no rows.
    static QImage thumbnailOf(const QImage &picture);
    // The EXIF data of the picture file opened in `file` (a regular file, read from its start)
    // that a picture saved in its place keeps: what tells of the camera, the moment and the
    // exposure, without what tells how that file stores its pixels (size, layout, profile,
    // density) or its thumbnail. Empty when it has none or it cannot be read. It is read as the
    // thumbnail is looked for, with reads bounded in bytes, pieces and time, never by mapping
    // the file: data past those bounds (values of more than a few megabytes in all) is no
    // honest picture's and keeps nothing, as a file cut short under the read keeps nothing, and
    // each value is held once however many entries share it. Damaged data keeps what Exiv2
    // reads whole of it: a directory of more than 256 entries is passed over, as is an entry
    // whose value lies outside the data, and one cut short keeps the entries before its end. A
    // maker's note that Exiv2 would take apart into directories of the maker's own form, which
    // the walk cannot bound, is kept only where the EXIF data is no larger than a JPEG segment
    // and what Exiv2 reads of it stays within the same bounds; else it alone is left out. A note
    // Exiv2 keeps as it is, is kept.
    QByteArray exifOf(QFile &file);
    // Puts `thumbnail` as the EXIF thumbnail into the picture file held in `file`, in memory,
    // with the EXIF data `kept` (from exifOf) told that the picture stands upright at
    // `pictureSize`. False, with `file` unchanged, when there is nothing to put in or the metadata
    // cannot be written.
    bool embed(QByteArray &file, const QImage &thumbnail, const QByteArray &kept = QByteArray(),
               const QSize &pictureSize = QSize());
    // The JPEG segment (APP1, marker included) of EXIF data that holds `thumbnail` and the
    // EXIF data `kept` as embed puts them in, to be put into a JPEG file as it is written; empty
    // when there is nothing to put in or it does not fit into a segment.
    QByteArray jpegSegment(const QImage &thumbnail, const QByteArray &kept = QByteArray(),
                           const QSize &pictureSize = QSize());

    static constexpr int thumbnailWidth = 216;

private:
    LuExifThumbnail();
};
