#pragma once

#include "lupresentwidget.h"
#include "luscopegraphwidget.h"

#include <QMap>
#include <QPointF>
#include <QString>

class LuPopoverWidget;
class ScopeInfoWidget;

// One entry of a microscope page's part table.
struct LuScopePartInfo
{
    int id = ScopePartNone;
    QString name;
    QString info;
    // Where the name bubble points, in picture pixels.
    QPointF anchor;
};

// The detail page of the compound or the stereo microscope: the picture with its parts lighting up
// under the pointer, a bubble naming the lit part and a panel describing it.
class LuScopePresentWidget : public LuPresentWidget
{
    Q_OBJECT
public:
    explicit LuScopePresentWidget(QWidget *parent = nullptr);
    ~LuScopePresentWidget() override;

    // Read from the part map; -1 until one has been read.
    int scopeKind = -1;
    ScopeInfoWidget *infoWidget = nullptr;
    LuPopoverWidget *popover = nullptr;
    // The general entry (-1) and the parts of the picture, by identifier.
    QMap<int, LuScopePartInfo> partTable;

    void setPicture(const QString &path) override;
    // Reads the part map in the picture file's EXIF data into the table and the overlay.
    void loadPartMap(const QString &path);
    void addPartInfo(const int &id, const QPointF &anchor);

public slots:
    void onScopePartSelected(eScopePart part);
};
