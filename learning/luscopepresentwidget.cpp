#include "luscopepresentwidget.h"

#include "lufonttable.h"
#include "lupopoverwidget.h"
#include "lusimagewidget.h"
#include "lustringtable.h"
#include "scopeinfowidget.h"
#include "uiscale.h"

#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QtEndian>

#include <exiv2/exiv2.hpp>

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

struct PartRecord
{
    int id = 0;
    QPointF anchor;
    QList<LuScopePathPoint> points;
};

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

// Takes the part records out of a maker-note value whose magic has been checked. A value whose
// counts promise more than it holds is damaged as a whole: none of its parts are trusted, so the
// page never lights up a half-read outline.
bool readPartRecords(const QByteArray &value, int *kind, QList<PartRecord> *parts)
{
    const qint64 size = value.size();
    if (size < firstPartOffset)
        return false;
    *kind = readInt(value, kindOffset);
    const qint32 partCount = readInt(value, partCountOffset);

    qint64 offset = firstPartOffset;
    for (qint32 i = 0; i < partCount; ++i) {
        if (size - offset < partHeadSize)
            return false;
        PartRecord part;
        part.id = readInt(value, offset);
        const qint32 pointCount = readInt(value, offset + 4);
        part.anchor = QPointF(readFloat(value, offset + 8), readFloat(value, offset + 12));
        offset += partHeadSize;
        if (pointCount < 0 || (size - offset) / pointSize < pointCount)
            return false;
        for (qint32 j = 0; j < pointCount; ++j, offset += pointSize) {
            LuScopePathPoint point;
            point.x = readFloat(value, offset);
            point.y = readFloat(value, offset + 4);
            point.control = readInt(value, offset + 8);
            part.points.append(point);
        }
        parts->append(part);
    }
    return true;
}

// The part's name key and description keys. A part described the same way for both kinds has
// no stereo key; its description does not depend on the kind.
struct PartKeys
{
    const char *name;
    const char *compound;
    const char *stereo;
};

const PartKeys partKeys[] = {
    {"id_ep", "id_inf_cm_ep", "id_inf_sm_ep"}, {"id_ot", "id_inf_ot", nullptr},
    {"id_tt", "id_inf_tt", nullptr},           {"id_fk", "id_inf_cm_fk", "id_inf_sm_fk"},
    {"id_sh", "id_inf_sh", nullptr},           {"id_ol", "id_inf_ol", nullptr},
    {"id_aw", "id_inf_aw", nullptr},           {"id_sc", "id_inf_sc", nullptr},
    {"id_sg", "id_inf_sg", nullptr},           {"id_il", "id_inf_cm_il", "id_inf_sm_il"},
    {"id_am", "id_inf_cm_am", "id_inf_sm_am"}, {"id_bs", "id_inf_cm_bs", "id_inf_sm_bs"},
};

} // namespace

LuScopePresentWidget::LuScopePresentWidget(QWidget *parent) : LuPresentWidget(parent)
{
    picture->setMinimumHeight(WRT(630));
    hintLabel->setText(LuStringTable::instance().text("id_hover"));

    infoWidget = new ScopeInfoWidget(this);
    // Room for the banner and eight lines of description at 1.2 line spacing.
    const int lineHeight = QFontMetrics(infoWidget->textLabel->font()).height();
    const double height =
        double(60.0f * uiScale) + 1.2 * 8 * lineHeight + infoWidget->titleLabel->height();
    infoWidget->setFixedHeight(int(height));
    rowLayout->insertWidget(1, infoWidget, 7, Qt::AlignLeft);

    connect(picture->graphWidget, &LuScopeGraphWidget::scopePartSelected, this,
            &LuScopePresentWidget::onScopePartSelected);
}

LuScopePresentWidget::~LuScopePresentWidget() = default;

void LuScopePresentWidget::setPicture(const QString &path)
{
    LuPresentWidget::setPicture(path);
    loadPartMap(path);
    onScopePartSelected(ScopePartNone);
}

void LuScopePresentWidget::loadPartMap(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;

    QByteArray value;
    try {
        QByteArray bytes = file.readAll();
        file.close();
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        const auto found = exif.findKey(Exiv2::ExifKey(partMapKey));
        if (found == exif.end())
            return;
        const long size = found->size();
        if (size <= long(sizeof partMapMagic))
            return;
        value.resize(int(size));
        found->copy(reinterpret_cast<Exiv2::byte *>(value.data()), Exiv2::littleEndian);
    } catch (const Exiv2::AnyError &error) {
        qDebug() << "Exiv2:" << error.what();
        return;
    } catch (const std::exception &error) {
        // Damaged files also let standard exceptions out of the library; they end the read
        // the same way.
        qDebug() << "Exiv2:" << error.what();
        return;
    }
    if (std::memcmp(value.constData(), partMapMagic, sizeof partMapMagic) != 0)
        return;

    int kind = -1;
    QList<PartRecord> parts;
    if (!readPartRecords(value, &kind, &parts))
        return;

    // The general entry's description follows the kind, so the kind comes first.
    scopeKind = kind;
    addPartInfo(ScopePartNone, QPointF(0, 0));
    for (const PartRecord &part : qAsConst(parts)) {
        picture->graphWidget->addPart(part.id, part.points);
        addPartInfo(part.id, part.anchor);
    }
}

void LuScopePresentWidget::addPartInfo(const int &id, const QPointF &anchor)
{
    const LuStringTable &strings = LuStringTable::instance();
    LuScopePartInfo info;
    info.id = id;
    info.anchor = anchor;
    if (id == ScopePartNone) {
        info.name = titleLabel->text();
        if (scopeKind == ScopeKindCompound)
            info.info = strings.text("id_inf_cm");
        else if (scopeKind == ScopeKindStereo)
            info.info = strings.text("id_inf_sm");
    } else if (id >= 0 && id < int(sizeof partKeys / sizeof partKeys[0])) {
        const PartKeys &keys = partKeys[id];
        info.name = strings.text(keys.name);
        if (!keys.stereo || scopeKind == ScopeKindCompound)
            info.info = strings.text(keys.compound);
        else if (scopeKind == ScopeKindStereo)
            info.info = strings.text(keys.stereo);
    }
    partTable.insert(id, info);
}

void LuScopePresentWidget::onScopePartSelected(eScopePart part)
{
    if (popover) {
        popover->close();
        popover = nullptr;
    }

    const LuScopePartInfo &info = partTable[part];
    infoWidget->titleLabel->setText(info.name.toUpper());
    infoWidget->textLabel->setText(info.info);
    if (part == ScopePartNone)
        return;

    auto *label = new QLabel(info.name);
    label->setStyleSheet("color:black");
    label->setFont(LuFontTable::instance().font(FontQuicksandSemiBold, TextSize16, 0));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);

    auto *bubble = new LuPopoverWidget(false, picture);
    bubble->borderColor = QColor(249, 173, 46);
    bubble->fillColor = Qt::white;
    bubble->arrowHeadLength = WRT(9);
    bubble->arrowHalfWidth = WRT(6);

    const int x = qRound(picture->offset.x() + picture->scale * info.anchor.x());
    const int y = qRound(picture->offset.y() + picture->scale * info.anchor.y());
    // The bubble stands on the side of the point with more room.
    bubble->arrowPosition = x < picture->width() / 2 ? 8 : 2;

    // The arrow shortens so the bubble keeps a margin from the view's edges.
    const int margin = WRT(6);
    const int contentWidth = WRT(150);
    double length = double(60.0f * uiScale);
    const int viewWidth = picture->width();
    if (margin > x - contentWidth - length)
        length = x - margin - contentWidth;
    else if (x + contentWidth + length > viewWidth - margin)
        length = viewWidth - x - margin - contentWidth;
    bubble->arrowLength = int(length);
    // Next to an edge there is no room for an arrow at all; the bubble then keeps its head
    // rather than turning inside out over the point.
    if (bubble->arrowLength <= 0)
        bubble->arrowLength = bubble->arrowHeadLength;

    bubble->setContentSize(QSize(contentWidth, WRT(50)));
    bubble->pointTo(QPoint(x, y));
    bubble->setWidget(label);
    bubble->setVisible(true);
    bubble->fade(true);
    popover = bubble;
}
