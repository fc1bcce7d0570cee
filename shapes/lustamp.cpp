#include "lustamp.h"

#include "lustringtable.h"

#include <QPainter>
#include <QSvgRenderer>

LuStamp::LuStamp() : renderer(new QSvgRenderer)
{
    kind = ShapeStamp;
    name = LuStringTable::instance().text("id_mb_sticker");
    hasColor = false;
    hasLineStyle = false;
    hasLineWidth = false;
}

LuStamp::~LuStamp()
{
    delete renderer;
}

void LuStamp::moveHandle(int index, const QPointF &pos)
{
    if (index < 0 || index > 3 || points.size() < 4)
        return;
    const QPointF &p0 = points.at(0);
    const QPointF &p2 = points.at(2);
    bool allowed = false;
    switch (index) {
    case 0:
        allowed = pos.x() < p2.x() && pos.y() < p2.y();
        break;
    case 1:
        allowed = pos.x() > p0.x() && pos.y() < p2.y();
        break;
    case 2:
        allowed = pos.x() > p0.x() && pos.y() > p0.y();
        break;
    case 3:
        allowed = pos.x() < p2.x() && pos.y() > p0.y();
        break;
    }
    if (allowed)
        LuSquare::moveHandle(index, pos);
}

void LuStamp::draw(QPainter *painter)
{
    if (!renderer->isValid())
        return;
    renderer->render(painter, cornerBox());
}

void LuStamp::drawHandles(QPainter *painter)
{
    drawHandlesWithOutline(painter);
}

void LuStamp::setSvgFile(const QString &path)
{
    text = path;
    renderer->load(path);
}
