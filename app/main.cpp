#include "lufonttable.h"
#include "lustringtable.h"
#include "mainwindow.h"
#include "windowgeometry.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    LuStringTable::instance().load();
    LuFontTable::instance().load();

    const QList<QScreen *> screens = QGuiApplication::screens();
    const WindowGeometry geometry = windowGeometryFor(
        screenExtents(screens), app.style()->pixelMetric(QStyle::PM_TitleBarHeight));

    int result = 0;
    {
        MainWindow window(geometry.scale);
        window.setFixedSize(geometry.size);
        if (!screens.isEmpty())
            window.move(windowPositionFor(screens.first()->availableGeometry(), geometry.size));
        window.show();
        result = app.exec();
    }
    return result;
}
