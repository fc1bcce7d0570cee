#include "luscopepartmap.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QRectF>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

const char partMapKey[] = "Exif.Photo.MakerNote";

const unsigned char partMapMagic[16] = {0x0d, 0x78, 0xf9, 0x54, 0x9a, 0x0a, 0xc0, 0x49,
                                        0x88, 0x88, 0x1f, 0xe8, 0xe5, 0x70, 0x87, 0x4a};

// Offsets in the maker-note value.
constexpr int kindOffset = 52;
constexpr int partCountOffset = 56;
constexpr int firstPartOffset = 60;
constexpr int partHeadSize = 16;
constexpr int pointSize = 12;

qint32 readInt(const QByteArray &value, qint64 offset)
{
    return qFromLittleEndian<qint32>(value.constData() + offset);
}

float readFloat(const QByteArray &value, qint64 offset)
{
    const quint32 bits = qFromLittleEndian<quint32>(value.constData() + offset);
    float number;
    std::memcpy(&number, &bits, sizeof number);
    return number;
}

// The maker-note value of the picture, or an empty array when it has none.
QByteArray makerNote(const QByteArray &fileBytes)
{
    QByteArray value;
    try {
        auto image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(fileBytes.constData()), long(fileBytes.size()));
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        const auto found = exif.findKey(Exiv2::ExifKey(partMapKey));
        if (found == exif.end())
            return value;
        const long size = found->size();
        if (size <= long(sizeof partMapMagic) || size > long(INT_MAX))
            return value;
        value.resize(int(size));
        found->copy(reinterpret_cast<Exiv2::byte *>(value.data()), Exiv2::littleEndian);
    } catch (const Exiv2::AnyError &error) {
        qDebug() << "Exiv2:" << error.what();
        return QByteArray();
    } catch (const std::exception &error) {
        // Damaged files also let standard exceptions out of the library; they end the read
        // the same way.
        qDebug() << "Exiv2:" << error.what();
        return QByteArray();
    }
    if (std::memcmp(value.constData(), partMapMagic, sizeof partMapMagic) != 0)
        return QByteArray();
    return value;
}

// Where a map's numbers may lie: the picture and one picture length round it (subpath
// separators sit just left of it). Anything further cannot be meant for this picture, and
// such numbers would overflow the widget arithmetic that places the part's bubble.
QRectF plausibleArea(const QByteArray &fileBytes)
{
    QBuffer buffer;
    buffer.setData(fileBytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    if (size.isEmpty())
        return QRectF();
    const qreal margin = qMax(size.width(), size.height());
    return QRectF(-margin, -margin, size.width() + 2 * margin, size.height() + 2 * margin);
}

bool plausible(const QRectF &area, qreal x, qreal y)
{
    return std::isfinite(x) && std::isfinite(y) && x >= area.left() && x <= area.right() &&
           y >= area.top() && y <= area.bottom();
}

// Takes the part records out of a maker-note value whose magic has been checked. A value whose
// counts promise more than it holds, or whose numbers lie outside the area, is damaged as a
// whole: none of its parts are trusted, so the page never lights up a half-read outline.
bool readPartRecords(const QByteArray &value, const QRectF &area, LuScopePartMap *map)
{
    const qint64 size = value.size();
    if (size < firstPartOffset)
        return false;
    map->kind = readInt(value, kindOffset);
    const qint32 partCount = readInt(value, partCountOffset);

    qint64 offset = firstPartOffset;
    for (qint32 i = 0; i < partCount; ++i) {
        if (size - offset < partHeadSize)
            return false;
        LuScopePartRecord part;
        part.id = readInt(value, offset);
        const qint32 pointCount = readInt(value, offset + 4);
        const float anchorX = readFloat(value, offset + 8);
        const float anchorY = readFloat(value, offset + 12);
        if (!plausible(area, anchorX, anchorY))
            return false;
        part.anchor = QPointF(anchorX, anchorY);
        offset += partHeadSize;
        if (pointCount < 0 || (size - offset) / pointSize < pointCount)
            return false;
        part.points.reserve(pointCount);
        for (qint32 j = 0; j < pointCount; ++j, offset += pointSize) {
            LuScopePathPoint point;
            point.x = readFloat(value, offset);
            point.y = readFloat(value, offset + 4);
            point.control = readInt(value, offset + 8);
            if (!plausible(area, point.x, point.y))
                return false;
            part.points.append(point);
        }
        map->parts.append(part);
    }
    return true;
}

} // namespace

bool LuScopePartMap::read(const QByteArray &fileBytes, LuScopePartMap *map)
{
    *map = LuScopePartMap();
    const QByteArray value = makerNote(fileBytes);
    if (value.isEmpty())
        return false;
    const QRectF area = plausibleArea(fileBytes);
    if (area.isEmpty() || !readPartRecords(value, area, map)) {
        *map = LuScopePartMap();
        return false;
    }
    return true;
}
