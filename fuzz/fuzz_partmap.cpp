// A microscope picture with the part map in its EXIF data. A map the reader accepts is then
// shown the way the microscope page shows it: every part lit under the pointer, with its bubble.

#include "fuzzsupport.h"
#include "luscopegraphwidget.h"
#include "luscopepartmap.h"
#include "luscopepresentwidget.h"
#include "lusimagewidget.h"

#include <QImageReader>
#include <QMouseEvent>

#include <exiv2/exiv2.hpp>

namespace {

void show(const QString &path, const QSize &pictureSize)
{
    LuScopePresentWidget page;
    page.resize(1280, 720);
    // The view is given the fit it would compute for the picture, without decoding the picture.
    LuSImageWidget *view = page.picture;
    view->resize(700, 630);
    const double scale = qMin(700.0 / pictureSize.width(), 630.0 / pictureSize.height());
    view->scale = scale;
    view->offset =
        QPointF((700 - scale * pictureSize.width()) / 2, (630 - scale * pictureSize.height()) / 2);
    LuScopeGraphWidget *overlay = view->graphWidget;
    overlay->resize(view->size());
    overlay->scale = view->scale;
    overlay->offset = view->offset;

    page.loadPartMap(path);
    for (auto it = page.partTable.cbegin(); it != page.partTable.cend(); ++it) {
        const QPointF at = view->offset + scale * it->anchor;
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &move);
        page.onScopePartSelected(eScopePart(it.key()));
        overlay->grab();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::ensureApplication();
    // The metadata library's own warnings about damaged files would drown the fuzzer's output.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LuScopePartMap map;
    if (!LuScopePartMap::read(fuzzsupport::bytesOf(data, size), &map))
        return 0;
    const QString path = fuzzsupport::writeInput(data, size, "microscope.png");
    show(path, QImageReader(path).size());
    return 0;
}
