#pragma once

#include <QList>
#include <QMap>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

// The part identifiers of the microscope pictures' part maps.
enum eScopePart : int
{
    ScopePartNone = -1,
    ScopePartEp = 0,  // eyepiece
    ScopePartOt = 1,  // body tube
    ScopePartTt = 2,  // revolving nosepiece
    ScopePartFk = 3,  // focus knobs
    ScopePartSh = 4,  // stereo head
    ScopePartOl = 5,  // objective lenses
    ScopePartAw = 6,  // aperture wheel
    ScopePartSc = 7,  // stage clips
    ScopePartSg = 8,  // stage plate
    ScopePartIl = 9,  // light
    ScopePartAm = 10, // arm
    ScopePartBs = 11, // base
};

// The microscope kind a part map declares.
enum eScopeKind : int
{
    ScopeKindCompound = 0,
    ScopeKindStereo = 1,
};

// One point of a part outline in picture pixels. A negative x separates two subpaths; a non-zero
// control marks a cubic Bezier control point.
struct LuScopePathPoint
{
    float x = 0;
    float y = 0;
    qint32 control = 0;
};

// Transparent overlay over the microscope picture: lights up the part under the mouse pointer and
// reports each change of that part.
class LuScopeGraphWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuScopeGraphWidget(QWidget *parent = nullptr);

    // Picture pixels to widget pixels and the fitted picture's top-left, from the picture view.
    double scale = 1.0;
    QPointF offset;
    int hoveredPart = ScopePartNone;
    // Outlines in picture pixels, by part identifier.
    QMap<int, QPainterPath> partPaths;

    // Builds the part's outline from its points and stores it, replacing an earlier one.
    void addPart(int partId, const QList<LuScopePathPoint> &points);

signals:
    void scopePartSelected(eScopePart part);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
