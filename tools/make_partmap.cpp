// Writes a microscope picture's part map into its EXIF data.
//
// Usage: make_partmap <outline file> <picture.png> <output.png>
// The picture is copied to the output, which then gets the map as the raw value of
// Exif.Photo.MakerNote. The outline file has, after "#" comments:
//   kind <n>              0 compound, 1 stereo
//   separator <v>         the coordinate of the point that stands between two subpaths
//   part <id> anchor <x> <y>
//   M x y  L x y  C x1 y1 x2 y2 x y  Z    the part's outline in picture pixels, SVG style
// An outline may run over several lines; each part ends where the next "part" begins. Z goes back
// to the subpath's first point, so every subpath ends where it started.

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <cstring>

namespace {

const unsigned char magic[16] = {0x0d, 0x78, 0xf9, 0x54, 0x9a, 0x0a, 0xc0, 0x49,
                                 0x88, 0x88, 0x1f, 0xe8, 0xe5, 0x70, 0x87, 0x4a};

struct Point
{
    float x;
    float y;
    qint32 control;
};

struct Part
{
    qint32 id = 0;
    QPointF anchor;
    QList<Point> points;
};

struct Map
{
    qint32 kind = -1;
    float separator = -1;
    QList<Part> parts;
};

void appendInt(QByteArray &out, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendFloat(QByteArray &out, float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[4];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 4);
}

bool fail(const QString &message)
{
    std::fprintf(stderr, "make_partmap: %s\n", qPrintable(message));
    return false;
}

// Turns one part's SVG-style commands into outline points. Points on the outline carry control 0,
// the two Bezier control points of a C carry 1.
bool parseOutline(const QStringList &tokens, float separator, QList<Point> *points)
{
    int i = 0;
    bool ok = true;
    auto number = [&]() -> float {
        if (i >= tokens.size()) {
            ok = false;
            return 0;
        }
        bool converted = false;
        const float value = tokens.at(i++).toFloat(&converted);
        ok = ok && converted;
        return value;
    };

    QPointF start;
    bool open = false;
    while (i < tokens.size() && ok) {
        const QString command = tokens.at(i++);
        if (command == "M") {
            if (!points->isEmpty())
                points->append({separator, separator, 0});
            const float x = number();
            const float y = number();
            points->append({x, y, 0});
            start = QPointF(x, y);
            open = true;
        } else if (command == "L" && open) {
            const float x = number();
            const float y = number();
            points->append({x, y, 0});
        } else if (command == "C" && open) {
            for (int k = 0; k < 3; ++k) {
                const float x = number();
                const float y = number();
                points->append({x, y, k < 2 ? 1 : 0});
            }
        } else if (command == "Z" && open) {
            points->append({float(start.x()), float(start.y()), 0});
            open = false;
        } else {
            return fail(QString("unexpected '%1' in an outline").arg(command));
        }
    }
    if (!ok)
        return fail("a number is missing or wrong in an outline");
    if (open)
        return fail("an outline does not end with Z");
    return true;
}

bool readMap(const QString &path, Map *map)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QString("cannot open %1").arg(path));

    QStringList outline;
    Part *part = nullptr;
    auto finishPart = [&]() {
        if (!part)
            return true;
        const bool ok = parseOutline(outline, map->separator, &part->points);
        outline.clear();
        return ok;
    };

    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        QString line = QString::fromUtf8(file.readLine());
        const int comment = line.indexOf('#');
        if (comment >= 0)
            line.truncate(comment);
        const QStringList tokens = line.simplified().split(' ', Qt::SkipEmptyParts);
        if (tokens.isEmpty())
            continue;
        const QString &word = tokens.first();
        if (word == "kind" && tokens.size() == 2) {
            map->kind = tokens.at(1).toInt();
        } else if (word == "separator" && tokens.size() == 2) {
            map->separator = tokens.at(1).toFloat();
        } else if (word == "part" && tokens.size() == 5 && tokens.at(2) == "anchor") {
            if (!finishPart())
                return false;
            map->parts.append(Part());
            part = &map->parts.last();
            part->id = tokens.at(1).toInt();
            part->anchor = QPointF(tokens.at(3).toDouble(), tokens.at(4).toDouble());
        } else if (part) {
            outline += tokens;
        } else {
            return fail(QString("%1:%2: unexpected line").arg(path).arg(lineNumber));
        }
    }
    if (!finishPart())
        return false;
    if (map->kind < 0 || map->separator >= 0)
        return fail(QString("%1: needs a kind and a negative separator").arg(path));
    return true;
}

// Catches outline data that no longer fits the drawing it belongs to.
bool checkInside(const Map &map, const QSize &size)
{
    const QRectF bounds(0, 0, size.width(), size.height());
    for (const Part &part : map.parts) {
        if (!bounds.contains(part.anchor))
            return fail(QString("the anchor of part %1 lies outside the picture").arg(part.id));
        for (const Point &point : part.points) {
            if (point.x >= 0 && !bounds.contains(QPointF(point.x, point.y)))
                return fail(QString("part %1 reaches outside the picture").arg(part.id));
        }
    }
    return true;
}

QByteArray encode(const Map &map)
{
    QByteArray body;
    appendInt(body, map.kind);
    appendInt(body, qint32(map.parts.size()));
    for (const Part &part : map.parts) {
        appendInt(body, part.id);
        appendInt(body, qint32(part.points.size()));
        appendFloat(body, float(part.anchor.x()));
        appendFloat(body, float(part.anchor.y()));
        for (const Point &point : part.points) {
            appendFloat(body, point.x);
            appendFloat(body, point.y);
            appendInt(body, point.control);
        }
    }
    QByteArray value(reinterpret_cast<const char *>(magic), sizeof magic);
    value.append(QByteArray(32, '\0'));
    // The length counts everything after the magic.
    appendInt(value, qint32(32 + 4 + body.size()));
    value.append(body);
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_partmap <outline file> <picture.png> <output.png>\n");
        return 2;
    }
    const QString outlinePath = QString::fromLocal8Bit(argv[1]);
    const QString picturePath = QString::fromLocal8Bit(argv[2]);
    const QString outputPath = QString::fromLocal8Bit(argv[3]);

    Map map;
    if (!readMap(outlinePath, &map))
        return 1;
    const QSize size = QImageReader(picturePath).size();
    if (!size.isValid()) {
        fail(QString("cannot read %1").arg(picturePath));
        return 1;
    }
    if (!checkInside(map, size))
        return 1;

    QFile::remove(outputPath);
    if (!QFile::copy(picturePath, outputPath)) {
        fail(QString("cannot write %1").arg(outputPath));
        return 1;
    }
    // The copy keeps the source's read-only flag in some build trees; Exiv2 writes in place.
    QFile::setPermissions(outputPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);

    const QByteArray value = encode(map);
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(outputPath.toStdString());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        Exiv2::DataValue note(Exiv2::undefined);
        note.read(reinterpret_cast<const Exiv2::byte *>(value.constData()), long(value.size()));
        exif[std::string("Exif.Photo.MakerNote")] = note;
        image->setExifData(exif);
        image->writeMetadata();
    } catch (const std::exception &error) {
        QFile::remove(outputPath);
        std::fprintf(stderr, "make_partmap: %s: %s\n", argv[3], error.what());
        return 1;
    }
    return 0;
}
