#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    keepPictureMemory();
    QApplication app(argc, argv);
    std::unique_ptr<MainWindow> window = showMainWindow(app);
    const int result = app.exec();
    window.reset();
    return result;
}
