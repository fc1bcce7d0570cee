#include "luscopepresentwidget.h"

#include "lufonttable.h"
#include "lupopoverwidget.h"
#include "luregularfile.h"
#include "luscopepartmap.h"
#include "lusimagewidget.h"
#include "lustringtable.h"
#include "scopeinfowidget.h"
#include "uiscale.h"

#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace {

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
    QFile file;
    if (!luOpenRegularFile(file, path))
        return;
    const QByteArray bytes = file.readAll();
    file.close();

    LuScopePartMap map;
    if (!LuScopePartMap::read(bytes, &map))
        return;

    // The general entry's description follows the kind, so the kind comes first.
    scopeKind = map.kind;
    addPartInfo(ScopePartNone, QPointF(0, 0));
    for (const LuScopePartRecord &part : qAsConst(map.parts)) {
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

    // The table is public, so an anchor may come from elsewhere than a checked part map; a
    // point far off the view is held where integers can still place the bubble.
    const double limit = QWIDGETSIZE_MAX;
    const int x =
        qRound(qBound(-limit, picture->offset.x() + picture->scale * info.anchor.x(), limit));
    const int y =
        qRound(qBound(-limit, picture->offset.y() + picture->scale * info.anchor.y(), limit));
    // The bubble stands on the side of the point with more room.
    bubble->arrowPosition = x < picture->width() / 2 ? 8 : 2;

    // The arrow shortens so the bubble keeps a margin from the view's edges.
    const int margin = WRT(6);
    const int contentWidth = WRT(150);
    double length = double(60.0f * uiScale);
    const int viewWidth = picture->width();
    if (margin > x - contentWidth - length)
        length = double(x) - margin - contentWidth;
    else if (x + contentWidth + length > viewWidth - margin)
        length = double(viewWidth) - x - margin - contentWidth;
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
