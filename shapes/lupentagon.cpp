#include "lupentagon.h"

#include <cmath>

namespace {

constexpr double A72 = 1.2566370614359172;
constexpr double A36 = 0.6283185307179586;

// Corners from the top toward the left: top, upper left, lower left, lower right, upper right.
QList<QPointF> pentagon(const QPointF &center, double r)
{
    const double cx = center.x();
    const double cy = center.y();
    return {QPointF(cx, cy - r), QPointF(cx - r * std::sin(A72), cy - r * std::cos(A72)),
            QPointF(cx - r * std::sin(A36), cy + r * std::cos(A36)),
            QPointF(cx + r * std::sin(A36), cy + r * std::cos(A36)),
            QPointF(cx + r * std::sin(A72), cy - r * std::cos(A72))};
}

} // namespace

LuPentagon::LuPentagon() : LuRegularFigure(ShapePentagon, QStringLiteral("PENTAGON"), pentagon) {}

void LuPentagon::moveHandle(int index, const QPointF &pos)
{
    if (points.size() != 5 || index < 0 || index >= 5)
        return;
    const double cx = points.at(0).x();
    const double cy =
        points.at(0).y() + (points.at(2).y() - points.at(0).y()) / (std::cos(A36) + 1);
    const QPointF center(cx, cy);
    // Which side of the centre each corner lies on: top, upper left, lower left, lower right,
    // upper right.
    static const int sides[5][2] = {{0, -1}, {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    const double r = draggedRadius(center, points.at(index), pos, sides[index][0], sides[index][1]);
    if (r < 0 || !fitsInPicture(cy - r, cx - r * std::sin(A72), cy + r * std::cos(A36),
                                cx + r * std::sin(A72)))
        return;
    rebuild(center, r);
}
