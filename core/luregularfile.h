#pragma once

class QFile;
class QString;

// Opens `path` for reading without ever waiting: a FIFO, a device or a socket put where a picture
// or a language file was expected would otherwise hold the open (or the first read) until another
// program writes to it, freezing the whole program. Only what is a regular file at the moment of
// opening is opened (or a compiled-in resource); anything else leaves `file` closed and gives
// false, like a file that cannot be read.
bool luOpenRegularFile(QFile &file, const QString &path);
