#pragma once

#include <QFileInfoList>
#include <QString>
#include <QStringList>

// The program's picture folders and how they are listed. Every page that shows or saves library
// pictures goes through here, so that moving a folder or accepting another picture format is one
// edit, and every list of the library shows the same pictures in the same order.
namespace LuPictureFolders {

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
// cell. Hidden files, links and folders are left out. Empty when `folder` is empty or missing.
QFileInfoList sampleFiles(const QString &folder);

// The suffixes of the files the library shows, in lower case; any case is accepted.
QStringList pictureSuffixes();
// The pictures of `folder`, newest first and, at equal times, by file name. Hidden files, links and
// folders are left out. Empty when the folder does not exist.
QFileInfoList libraryPictures(const QString &folder);

} // namespace LuPictureFolders
