#pragma once

#include <QByteArray>
#include <QFileInfoList>
#include <QList>
#include <QString>
#include <QStringList>

class QImage;

// The program's picture folders: where they are, how they are listed and how a picture is written
// into one. Every page that shows or saves library pictures goes through here, so that moving a
// folder is one edit, and every list of the library shows the same pictures in the same order.
// The picture formats of the library are spelt out once, in pictureFormats: the library's listing,
// the picture reader's recognition of a file and the clipboard's picture types all follow it, so
// accepting another format is one edit there (and a decoder in the picture reader, should it read
// none yet).
namespace LuPictureFolders {

// A picture format of the library: listed by its suffixes, recognised by how its files begin
// (the picture reader decodes nothing else), taken from the clipboard under its MIME types.
struct PictureFormat
{
    // The toolkit's name of the format, which the picture reader also knows it by.
    QByteArray name;
    // In lower case; any case is accepted.
    QStringList suffixes;
    QList<QByteArray> signatures;
    QList<QByteArray> mimeTypes;
};
const QList<PictureFormat> &pictureFormats();

// Where the picture library lies: the folder "Veltrano" in the documents folder.
QString libraryPath();
// libraryPath(), made when missing. The folder may still not exist afterwards (a file stands in
// its place, or the documents folder is read-only).
QString libraryFolder();

// "sample" in the parent folder of the program's folder, where the ready-made sample pictures
// ship; empty when there is none.
QString sampleFolder();
// The name a sample shows: its file's base name less the three-character ordering prefix, with
// blanks for underscores.
QString displayName(const QString &fileName);
// The files of a sample folder by name, whatever their type: one that is no picture shows an empty
// cell. Hidden files, links, folders and names that do not survive the round trip to text and
// back are left out. Empty when `folder` is empty or missing.
QFileInfoList sampleFiles(const QString &folder);

// The suffixes of the files the library shows (of every format of pictureFormats).
QStringList pictureSuffixes();
// The pictures of `folder`, newest first and, at equal times, by file name. Hidden files, links,
// folders, special files and names that do not survive the round trip to text and back are left
// out. Empty when the folder does not exist. Temporaries that a save ended half-way left in the
// folder, long enough ago to belong to no save still running, are removed on the way; nothing
// else is touched.
QFileInfoList libraryPictures(const QString &folder);

// A folder as the file system tells folders apart: renaming it, or a link put in its place, does
// not make another folder the same.
struct FolderId
{
    bool known = false;
    quint64 device = 0;
    quint64 inode = 0;
};
// The folder that holds `path`, links on the way followed; unknown when there is none.
FolderId folderOf(const QString &path);

// Writes `picture` to `path` in the format the suffix of `path` names, at full quality, with its
// colour profile (left out when it is made for another colour model than the file's, grey or
// colour) and pixel density, and with an EXIF thumbnail when `withThumbnail` is set (in a
// format whose metadata cannot be written the picture is saved without one). The picture is
// encoded straight into a temporary file in the target's folder, which takes the target's place
// only once it is complete: a failure at any step leaves the target (or its absence) as it was
// and no file behind. A link at `path` is replaced, never written through. With `onlyInto`, the
// target must still lie in that folder and be a picture file or none: a link, a special file or a
// folder there is refused. With `keepExif`, the EXIF data of the picture that the file replaces
// (camera, date, exposure ...) goes into it too, saying that the picture stands upright and has
// the size it is saved at, without the thumbnail it had (which showed it as it was); a
// picture without EXIF data is saved without. A picture of 16 bits a sample keeps them in the
// formats that hold them (PNG, TIFF). False when nothing was written.
bool savePicture(const QString &path, const QImage &picture, bool withThumbnail,
                 const FolderId *onlyInto = nullptr, bool keepExif = false);

} // namespace LuPictureFolders
