#pragma once

#include "mainwindow.h"

#include <memory>

class QApplication;

// Every window of the program is painted by the raster engine; it has no OpenGL widget. On X11
// the toolkit nevertheless loads the whole OpenGL stack when it creates the first top-level
// widget window, in case a GL child appears later: with Mesa that is about 40 ms and tens of
// megabytes, most of what a bare window costs to start. The X11 platform reads
// QT_XCB_GL_INTEGRATION once, when it first needs its GL integration, and keeps the answer for
// every later window. While this object lives the variable says "none", unless the user set it;
// it is taken back afterwards, so that programs started later (the browser for a link) inherit
// the environment the user gave. Create the first window while it lives.
class RasterOnlyWindows
{
public:
    RasterOnlyWindows();
    ~RasterOnlyWindows();
    RasterOnlyWindows(const RasterOnlyWindows &) = delete;
    RasterOnlyWindows &operator=(const RasterOnlyWindows &) = delete;

private:
    static constexpr const char *variable = "QT_XCB_GL_INTEGRATION";
    const bool chosen;
};

// Keeps the memory of freed pictures with the program. The C library hands a freed block above
// its mmap threshold back to the system at once and trims the free top of its heap soon after,
// so the next picture of the same size (the copy a save paints on, the picture its thumbnail is
// made from, a decoded library picture) faults its memory in again page by page: about 3 ms for
// one camera picture here, more than the rest of a save beyond encoding. Blocks up to 32 MB come
// from the heap instead, and up to 64 MB of free memory stays for the next picture. Call it
// first, before the application object.
void keepPictureMemory();

// The program's start-up up to the shown launch screen: the string and font tables loaded, then
// the main window built for the attached screens, given its fixed size, placed and shown. The
// caller runs the event loop and destroys the window before the application object.
std::unique_ptr<MainWindow> showMainWindow(QApplication &app);
