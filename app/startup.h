#pragma once

#include "mainwindow.h"

#include <memory>

class QApplication;

// The program's start-up up to the shown launch screen: the string and font tables loaded, then
// the main window built for the attached screens, given its fixed size, placed and shown. The
// caller runs the event loop and destroys the window before the application object.
std::unique_ptr<MainWindow> showMainWindow(QApplication &app);
