#include "luthumbloader.h"
#include "startup.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    keepPictureMemory();
    QApplication app(argc, argv);
    std::unique_ptr<MainWindow> window = showMainWindow(app);
    const int result = app.exec();
    window.reset();
    // Pictures still being read stop as the program quits. A read that does not stop in time (a
    // file on a disk that has stopped answering) must not keep a program without a window
    // running: it holds nothing that needs saving, so it is left behind.
    if (!LuThumbLoader::shutDown(500)) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
