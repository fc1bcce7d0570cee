#pragma once

#include <QImage>
#include <QString>

// Embeds a small JPEG thumbnail into the EXIF data of a saved picture and reads it back, so that
// picture cells can show a picture without decoding it whole. Neither operation reports failure:
// metadata errors go to the debug output.
class LuExifThumbnail
{
public:
    static LuExifThumbnail &instance();

    // Replaces the picture's EXIF thumbnail with one 216 pixels wide; the rest of its EXIF data
    // stays.
    void write(const QString &path);
    // The picture's EXIF thumbnail, else the picture scaled to 216 pixels wide, else a null image.
    QImage read(const QString &path);

    static constexpr int thumbnailWidth = 216;

private:
    LuExifThumbnail() = default;
};
