#pragma once

#include "luscopegraphwidget.h"

#include <QByteArray>
#include <QList>
#include <QPointF>

// One part of a microscope picture's part map.
struct LuScopePartRecord
{
    int id = ScopePartNone;
    // Where the part's name bubble points, in picture pixels.
    QPointF anchor;
    QList<LuScopePathPoint> points;
};

// The map of parts that the compound and stereo microscope pictures carry in their EXIF maker
// note.
struct LuScopePartMap
{
    int kind = -1;
    QList<LuScopePartRecord> parts;

    // Reads the map out of a picture file's bytes. False, with the map left empty, when the
    // picture carries none or a damaged one: counts running past the value's end, or a number
    // that could not be a place on the picture. Metadata errors also write one "Exiv2:" debug
    // line.
    static bool read(const QByteArray &fileBytes, LuScopePartMap *map);
};
