#pragma once

#include <QtGlobal>

class QFile;
class QString;

// Opens `path` for reading without ever waiting: a FIFO, a device or a socket put where a picture
// or a language file was expected would otherwise hold the open (or the first read) until another
// program writes to it, freezing the whole program. Only what is a regular file at the moment of
// opening is opened (or a compiled-in resource); anything else leaves `file` closed and gives
// false, like a file that cannot be read.
bool luOpenRegularFile(QFile &file, const QString &path);

// The same, refusing also a file of more than maxBytes: readers that take a file whole would hold
// as much memory, and more, for as long as the program runs.
bool luOpenRegularFile(QFile &file, const QString &path, qint64 maxBytes);

// For readers that open a file by name themselves, where no open file can be handed over (the
// settings store): true when nothing stands at `path`, or a regular file of at most maxBytes. Links
// are followed as the reader follows them: a link that leads nowhere reads as nothing, and writing
// there makes the file it points to. It is looked at without being opened. A file swapped in after
// the look is not caught, so this guards against what was left there, not against another program
// racing this one.
bool luAbsentOrRegularFile(const QString &path, qint64 maxBytes);

// The same for a file that is made only where no name stands yet, a lock: a link that leads
// nowhere takes the name, so it is not nothing.
bool luNoEntryOrRegularFile(const QString &path, qint64 maxBytes);
