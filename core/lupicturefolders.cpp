#include "lupicturefolders.h"

#include "luexifthumbnail.h"
#include "luregularfile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file descriptor, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() { close(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd; }
    // Some file systems report a failed write only when the file is closed.
    bool close()
    {
        const int old = fd;
        fd = -1;
        return old < 0 || ::close(old) == 0;
    }

private:
    int fd;
};

// What fills a new file through its descriptor; false when the file must not be kept.
using Content = std::function<bool(int fd)>;

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

// The content on the disk before the file takes the picture's name, so a power cut leaves the old
// picture or the new one. File systems that cannot sync (some network ones) say so, and the
// content is written all the same.
bool fill(int fd, const Content &content, int keepMode)
{
    if (!content(fd))
        return false;
    // A failure here leaves the picture readable by its owner, which is all a save needs.
    if (keepMode >= 0)
        ::fchmod(fd, mode_t(keepMode));
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
}

// A save's temporary: the program's own prefix and a random number of exactly 16 hexadecimal
// digits. Listing the library removes what a killed save left under such a name, so no name a
// person gives a file may look like it. Short and hidden: the library lists no hidden files, and
// a name of the target's own with an ending added would be longer than the file system takes
// when the target's is the longest.
constexpr char temporaryPrefix[] = ".veltrano-save-";
constexpr int temporaryDigits = 16;

QByteArray temporaryName()
{
    return temporaryPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                                 .rightJustified(temporaryDigits, '0');
}

// Writes `content` to a new file in `folder`, with the permissions `keepMode` when it is not -1,
// and returns its name; an empty name when it could not, with nothing left behind. The file is
// written before it has a name where the file system allows it, so a program ended half-way
// leaves nothing in the library.
QByteArray writeTemporary(int folder, const Content &content, int keepMode)
{
    // Until it has the target's permissions, nobody else may read it. Opened for reading too:
    // the encoders get the file as a device they may seek in and read back from (the TIFF
    // library's writer is handed a read function).
    const mode_t mode = keepMode >= 0 ? 0600 : 0666;
#ifdef O_TMPFILE
    {
        Descriptor file(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
        // Only the descriptor's entry in /proc gives such a file a name (linking the descriptor
        // itself needs a privilege the program does not have). Without /proc the file is written
        // under a name from the start rather than encoded twice.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.get());
        struct stat linkable;
        if (file.get() >= 0 && ::stat(self.constData(), &linkable) == 0) {
            if (!fill(file.get(), content, keepMode))
                return QByteArray();
            for (int attempt = 0; attempt < 16; ++attempt) {
                const QByteArray name = temporaryName();
                if (::linkat(AT_FDCWD, self.constData(), folder, name.constData(),
                             AT_SYMLINK_FOLLOW) == 0) {
                    if (file.close())
                        return name;
                    ::unlinkat(folder, name.constData(), 0);
                    return QByteArray();
                }
                if (errno != EEXIST)
                    break; // a file system that refuses the link: written again under a name
            }
        }
    }
#endif
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = temporaryName();
        Descriptor file(::openat(folder, name.constData(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.get() < 0) {
            if (errno == EEXIST)
                continue;
            return QByteArray();
        }
        if (fill(file.get(), content, keepMode) && file.close())
            return name;
        ::unlinkat(folder, name.constData(), 0);
        return QByteArray();
    }
    return QByteArray();
}

bool isLossy(const QByteArray &format)
{
    return format == "jpg" || format == "jpeg" || format == "webp";
}

bool isGreyFormat(QImage::Format format)
{
    return format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16;
}

// The colour model a profile is made for, from its header: "GRAY", "RGB ", "CMYK" ...
QByteArray profileModel(const QColorSpace &space)
{
    return space.isValid() ? space.iccProfile().mid(16, 4) : QByteArray();
}

// What the encoder for `format` is given. A JPEG holds 8 bits a sample, and its encoder widens a
// 16-bit grey picture to three channels on the way down: narrowed here first, it stays grey.
QImage encodable(const QImage &picture, const QByteArray &format)
{
    if (isLossy(format) && picture.format() == QImage::Format_Grayscale16)
        return picture.convertToFormat(QImage::Format_Grayscale8);
    return picture;
}

// True when the encoder for `format` stores `picture` in one grey channel.
bool encodedGrey(const QImage &picture, const QByteArray &format)
{
    if (isGreyFormat(picture.format()))
        return true;
    // A palette picture is stored grey by the JPEG encoder when its entries are all grey, by the
    // others when they are the grey ramp itself.
    const bool palette = picture.format() == QImage::Format_Indexed8 ||
                         picture.format() == QImage::Format_Mono ||
                         picture.format() == QImage::Format_MonoLSB;
    return palette && (isLossy(format) ? picture.allGray() : picture.isGrayscale());
}

// `picture` written by the toolkit's encoder for `format`. The encoders write the picture's
// colour profile and pixel density along with it, but a profile made for another colour model
// than the file's (a grey one on a colour picture) makes colour-managed readers refuse the file:
// such a profile is left out, never the picture's pixels copied to take it off.
bool encode(QIODevice *device, const QImage &picture, const QByteArray &format)
{
    QImageWriter writer(device, format);
    // Quality only buys fidelity in the lossy formats; the lossless ones read it as how little to
    // compress, and at 100 a PNG would be stored without any compression.
    if (isLossy(format))
        writer.setQuality(100);
    const QImage written = encodable(picture, format);
    const QByteArray model = profileModel(written.colorSpace());
    if (model.isEmpty() || model == (encodedGrey(written, format) ? "GRAY" : "RGB "))
        return writer.write(written);
    // The same pixels under a picture of its own, which takes metadata without a copy of them.
    QImage bare(written.constBits(), written.width(), written.height(), written.bytesPerLine(),
                written.format());
    bare.setColorTable(written.colorTable());
    bare.setDotsPerMeterX(written.dotsPerMeterX());
    bare.setDotsPerMeterY(written.dotsPerMeterY());
    return writer.write(bare);
}

// The toolkit's JPEG encoder writes the profile of a colour picture only: a grey picture's goes in
// as the APP2 segments that carry a profile, along with the EXIF data. Empty for any other picture.
QByteArray greyJpegProfile(const QImage &picture)
{
    if (!encodedGrey(picture, "jpg") || profileModel(picture.colorSpace()) != "GRAY")
        return QByteArray();
    const QByteArray profile = picture.colorSpace().iccProfile();
    static const char id[] = "ICC_PROFILE"; // with its closing zero
    constexpr int perSegment = 0xffff - 2 - int(sizeof id) - 2;
    const int count = (profile.size() + perSegment - 1) / perSegment;
    if (count > 255)
        return QByteArray();
    QByteArray segments;
    for (int i = 0; i < count; ++i) {
        const QByteArray part = profile.mid(i * perSegment, perSegment);
        const int length = 2 + int(sizeof id) + 2 + part.size();
        segments.append(char(0xff)).append(char(0xe2));
        segments.append(char(length >> 8)).append(char(length & 0xff));
        segments.append(id, int(sizeof id));
        segments.append(char(i + 1)).append(char(count));
        segments.append(part);
    }
    return segments;
}

// Passes a JPEG file through to `target` as its encoder writes it, with `segment` put in right
// after the start of the picture and the JFIF header that follows it, where readers look for EXIF
// data.
class SegmentInserter : public QIODevice
{
public:
    SegmentInserter(QIODevice *target, const QByteArray &segment) : target(target), segment(segment)
    {
        open(QIODevice::WriteOnly);
    }
    bool isSequential() const override { return true; }
    // False when the segment could not be put in (the encoder wrote no JPEG) or a write failed.
    bool finish() { return segment.isEmpty() && !failed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (failed)
            return -1;
        if (segment.isEmpty()) {
            failed = target->write(data, size) != size;
            return failed ? -1 : size;
        }
        head.append(data, int(size));
        const int at = insertionPoint();
        if (at == 0) {
            failed = true;
            return -1;
        }
        if (at > 0) {
            const QByteArray whole = head.left(at) + segment + head.mid(at);
            segment.clear();
            head.clear();
            failed = target->write(whole) != whole.size();
        }
        return failed ? -1 : size;
    }

private:
    // Where the segment goes in `head`: -1 while more of the file is needed to tell, 0 when it
    // is no JPEG file.
    int insertionPoint() const
    {
        if (head.size() < 4)
            return -1;
        if (uchar(head[0]) != 0xff || uchar(head[1]) != 0xd8)
            return 0;
        if (uchar(head[2]) != 0xff || uchar(head[3]) != 0xe0)
            return 2;
        if (head.size() < 6)
            return -1;
        const int end = 4 + ((uchar(head[4]) << 8) | uchar(head[5]));
        return head.size() >= end ? end : -1;
    }

    QIODevice *target;
    QByteArray segment;
    QByteArray head;
    bool failed = false;
};

// Encodes `picture` straight into the file `fd`, with the JPEG segments `segments` (EXIF data, a
// profile) when there are any.
bool encodeInto(int fd, const QImage &picture, const QByteArray &format, const QByteArray &segments)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle))
        return false;
    // Encoders do not look at the result of their writes: the file's own error tells.
    bool written = false;
    if (segments.isEmpty()) {
        written = encode(&file, picture, format);
    } else {
        SegmentInserter inserter(&file, segments);
        written = encode(&inserter, picture, format) && inserter.finish();
    }
    return written && file.flush() && file.error() == QFileDevice::NoError;
}

// What stands at `name` in `folder`, the name itself and not what a link there points to.
// False with errno ENOENT when nothing does.
bool statAt(int folder, const QByteArray &name, struct stat *status)
{
    return ::fstatat(folder, name.constData(), status, AT_SYMLINK_NOFOLLOW) == 0;
}

// Puts `content` in the place of `path` as a whole. Everything after opening the folder goes
// through its descriptor, so a folder renamed or swapped for a link meanwhile cannot send the
// picture elsewhere, and the rename that ends it replaces a link itself rather than writing where
// it points.
bool replaceFile(const QString &path, const Content &content,
                 const LuPictureFolders::FolderId *onlyInto)
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    Descriptor folder(::open(QFile::encodeName(info.absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return false;
    if (onlyInto) {
        struct stat status;
        if (!onlyInto->known || ::fstat(folder.get(), &status) != 0 ||
            quint64(status.st_dev) != onlyInto->device || quint64(status.st_ino) != onlyInto->inode)
            return false;
    }

    // A picture that has gone (removed by hand while the page showed it) is written anew where it
    // was: refusing would lose the child's work, and nothing outside the folder is touched.
    struct stat target;
    int keepMode = -1;
    if (statAt(folder.get(), name, &target)) {
        if (S_ISDIR(target.st_mode) || (onlyInto && !S_ISREG(target.st_mode)))
            return false;
        if (S_ISREG(target.st_mode)) {
            // A picture that may not be written is refused rather than replaced.
            if (::faccessat(folder.get(), name.constData(), W_OK, 0) != 0)
                return false;
            keepMode = int(target.st_mode & 0777);
        }
    } else if (errno != ENOENT) {
        return false;
    }

    const QByteArray temporary = writeTemporary(folder.get(), content, keepMode);
    if (temporary.isEmpty())
        return false;
    // Looked at again as late as can be: what took the picture's place while it was written is
    // no more the picture than what had taken it before.
    const bool stillThePicture =
        !onlyInto ||
        (statAt(folder.get(), name, &target) ? S_ISREG(target.st_mode) : errno == ENOENT);
    if (!stillThePicture ||
        ::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        return false;
    }
    // The new name reaches the disk with the folder; the picture is in place either way.
    ::fsync(folder.get());
    return true;
}

// The modification time in milliseconds since the epoch, read straight from the file system: the
// toolkit makes a local date and time of it first, which reads the time-zone file again for every
// comparison of a large folder, and compared as local times, pictures saved in the hour the clocks
// go back would come out of order.
qint64 modifiedMSecs(const struct stat &status)
{
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

// True when the file name ends in ".<suffix>" for one of `suffixes`, in any case.
bool hasSuffix(const char *name, const QList<QByteArray> &suffixes)
{
    const char *dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    for (const QByteArray &suffix : suffixes) {
        if (qstricmp(dot + 1, suffix.constData()) == 0)
            return true;
    }
    return false;
}

// A save leaves its temporary behind only when the program ends between naming it and renaming
// it over the picture (killed, or the power gone). The temporary takes its name once its content
// is on the disk, or where the file system cannot make a file without a name, is written straight
// after it is made, and it is renamed at once: a temporary not written for an hour belongs to no
// save still running, in this process or in another one. Should a save ever take longer, it
// fails as a failed save does (the rename finds nothing), with the picture on the disk as it was:
// nothing the child made is lost either way.
constexpr qint64 staleTemporaryMSecs = 60 * 60 * 1000;

// The name of a save's temporary exactly as temporaryName makes it.
bool isTemporaryName(const char *name)
{
    const size_t prefix = sizeof temporaryPrefix - 1;
    if (std::strncmp(name, temporaryPrefix, prefix) != 0 ||
        std::strlen(name) != prefix + temporaryDigits)
        return false;
    for (const char *c = name + prefix; *c; ++c) {
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f')))
            return false;
    }
    return true;
}

// What a save writes into the library: an encoded picture of one of its formats.
bool startsLikeAPicture(const QByteArray &head)
{
    return head.startsWith("\x89PNG\r\n\x1a\n") || head.startsWith("\xff\xd8\xff") ||
           head.startsWith("BM") || head.startsWith(QByteArray("II*\0", 4)) ||
           head.startsWith(QByteArray("MM\0*", 4));
}

// Removes the temporary `name` of `folder` when it is one a save left behind: a regular file of
// this user's with no other name, untouched for long enough, holding a picture. Anything else under
// such a name (a link, a folder, a file of someone else's or with other names, text the user
// keeps) stays.
void removeIfStaleTemporary(int folder, const char *name, qint64 nowMSecs)
{
    struct stat named;
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_nlink != 1 || named.st_uid != ::geteuid() ||
        nowMSecs - modifiedMSecs(named) < staleTemporaryMSecs)
        return;
    Descriptor file(
        ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino)
        return;
    QByteArray head(8, Qt::Uninitialized);
    const ssize_t got = ::read(file.get(), head.data(), size_t(head.size()));
    if (got <= 0 || !startsLikeAPicture(head.left(int(got))))
        return;
    // Still the same file under that name.
    struct stat now;
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == named.st_dev &&
        now.st_ino == named.st_ino)
        ::unlinkat(folder, name, 0);
}

// Runs `work(from, to)` over the slices of [0, count), up to four at once on threads of their own
// when there is enough to share, the calling thread taking the first slice. A thread the system
// cannot give has its slice done here.
void inSlices(size_t count, const std::function<void(size_t, size_t)> &work)
{
    const size_t threads =
        count < 512 ? 1 : std::min<size_t>(4, std::max(1u, std::thread::hardware_concurrency()));
    const size_t slice = (count + threads - 1) / std::max<size_t>(threads, 1);
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        const size_t from = std::min(count, t * slice);
        const size_t to = std::min(count, from + slice);
        try {
            helpers.emplace_back(work, from, to);
        } catch (const std::system_error &) {
            work(from, to);
        }
    }
    work(0, std::min(count, slice));
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace

namespace LuPictureFolders {

QString libraryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/%1").arg(QStringLiteral("Veltrano"));
}

QString libraryFolder()
{
    const QString folder = libraryPath();
    QDir dir(folder);
    if (!dir.exists())
        dir.mkpath(folder);
    return folder;
}

QString sampleFolder()
{
    QDir dir(QCoreApplication::applicationDirPath());
    if (!dir.cdUp() || !dir.cd(QStringLiteral("sample")))
        return QString();
    return dir.path();
}

QString displayName(const QString &fileName)
{
    return QFileInfo(fileName).baseName().mid(3).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QFileInfoList sampleFiles(const QString &folder)
{
    // An empty path would be the working folder.
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
}

const QList<PictureFormat> &pictureFormats()
{
    static const QList<PictureFormat> formats = {
        {QByteArrayLiteral("png"),
         {QStringLiteral("png")},
         {QByteArrayLiteral("\x89PNG\r\n\x1a\n")},
         {QByteArrayLiteral("image/png")}},
        {QByteArrayLiteral("jpeg"),
         {QStringLiteral("jpg"), QStringLiteral("jpeg")},
         {QByteArrayLiteral("\xff\xd8\xff")},
         {QByteArrayLiteral("image/jpeg")}},
        {QByteArrayLiteral("bmp"),
         {QStringLiteral("bmp")},
         {QByteArrayLiteral("BM")},
         {QByteArrayLiteral("image/bmp"), QByteArrayLiteral("image/x-bmp")}},
        {QByteArrayLiteral("tiff"),
         {QStringLiteral("tiff")},
         {QByteArray("II*\0", 4), QByteArray("MM\0*", 4)},
         {QByteArrayLiteral("image/tiff")}},
    };
    return formats;
}

QStringList pictureSuffixes()
{
    QStringList suffixes;
    for (const PictureFormat &format : pictureFormats())
        suffixes += format.suffixes;
    return suffixes;
}

QFileInfoList libraryPictures(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // Read with the system's own calls: a library of thousands of pictures is listed each time
    // its page opens, and the toolkit's listing matches every name against every filter and
    // looks at each file twice.
    DIR *stream = ::opendir(QFile::encodeName(folder).constData());
    if (!stream)
        return {};
    const int fd = ::dirfd(stream);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<QByteArray> suffixes;
    for (const QString &suffix : pictureSuffixes())
        suffixes.append(suffix.toLatin1());
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(stream)) {
        const char *name = entry->d_name;
        if (name[0] == '.') {
            if (isTemporaryName(name))
                removeIfStaleTemporary(fd, name, now);
            continue; // hidden
        }
        // No folders, links or special files.
        if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) && hasSuffix(name, suffixes))
            names.emplace_back(name);
    }

    // Looking at each file is most of the listing's time, so the files are looked at on a few
    // threads at once where there are many.
    struct Picture
    {
        qint64 modified = 0;
        QString name;
        bool listed = false;
    };
    std::vector<Picture> pictures(names.size());
    inSlices(names.size(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // Every page acts on a picture through its path as text. A name whose bytes the text
            // does not give back (not valid in the file names' encoding) would be shown, opened,
            // renamed and removed as another name: another picture's, or none, so that a removal
            // would seem to succeed while the picture stays. The toolkit's own listings leave such
            // names out too, as the samples' does.
            const QString name = QFile::decodeName(names[i]);
            if (QFile::encodeName(name) != names[i])
                continue;
            struct stat status;
            if (::fstatat(fd, names[i].constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(status.st_mode))
                pictures[i] = {modifiedMSecs(status), name, true};
        }
    });
    ::closedir(stream);
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                  [](const Picture &picture) { return !picture.listed; }),
                   pictures.end());

    std::sort(pictures.begin(), pictures.end(), [](const Picture &a, const Picture &b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.name < b.name;
    });
    QString prefix = QDir(folder).path();
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    QFileInfoList sorted;
    sorted.reserve(int(pictures.size()));
    for (const Picture &picture : pictures)
        sorted.append(QFileInfo(prefix + picture.name));
    return sorted;
}

FolderId folderOf(const QString &path)
{
    FolderId id;
    struct stat status;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        id.known = true;
        id.device = quint64(status.st_dev);
        id.inode = quint64(status.st_ino);
    }
    return id;
}

bool savePicture(const QString &path, const QImage &picture, bool withThumbnail,
                 const FolderId *onlyInto, bool keepExif)
{
    if (picture.isNull())
        return false;
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        return false;
    // Past a file-size limit the kernel would end the whole program, and the child's drawing with
    // it; with the signal ignored the write fails like any other, and the work stays on screen.
    std::signal(SIGXFSZ, SIG_IGN);
    // Read before anything is written, from what stands at the path only when it is a file: a
    // special file there would hold the read, and with it the save, for ever.
    QByteArray kept;
    if (keepExif) {
        QFile original;
        if (luOpenRegularFile(original, path))
            kept = LuExifThumbnail::instance().exifOf(original);
    }
    // The thumbnail is made from the picture in memory: decoding the file just encoded would
    // only add the encoder's rounding to it. Kept EXIF data loses the thumbnail it came with,
    // which shows the picture as it was before.
    const QImage thumbnail =
        withThumbnail ? LuExifThumbnail::instance().thumbnailOf(picture) : QImage();
    const bool metadata = !thumbnail.isNull() || !kept.isEmpty();
    if (!metadata || format == "jpg" || format == "jpeg") {
        // A JPEG takes its EXIF data as one segment near its start, which goes in while the
        // picture is written, so no picture is ever held encoded in memory.
        QByteArray segments =
            metadata ? LuExifThumbnail::instance().jpegSegment(thumbnail, kept, picture.size())
                     : QByteArray();
        if (format == "jpg" || format == "jpeg")
            segments += greyJpegProfile(picture);
        return replaceFile(
            path, [&](int fd) { return encodeInto(fd, picture, format, segments); }, onlyInto);
    }
    // Other formats keep their metadata in places only Exiv2 knows how to rewrite, which it does
    // in memory. A format whose metadata cannot be written keeps its picture without a thumbnail.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !encode(&buffer, picture, format))
            return false;
    }
    LuExifThumbnail::instance().embed(bytes, thumbnail, kept, picture.size());
    return replaceFile(
        path, [&bytes](int fd) { return writeAll(fd, bytes); }, onlyInto);
}

} // namespace LuPictureFolders
