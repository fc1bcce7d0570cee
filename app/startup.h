#pragma once

#include "mainwindow.h"

#include <QImage>
#include <QStringList>

#include <memory>
#include <thread>
#include <vector>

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

// Decodes pictures on threads of their own from the moment it is made, and puts them into the
// pixmap cache under the key the toolkit's file loader (QPixmap(path), which style sheets use for
// their border images) looks up before it decodes a file itself. The launch screen's pictures are
// most of what its start costs the main thread: decoded beside it, they cost the main thread only
// the wait for whichever is not done yet. A picture that cannot be decoded or given a thread is
// left to the loader, which decodes it as it always would.
class PicturesAhead
{
public:
    explicit PicturesAhead(const QStringList &paths);
    ~PicturesAhead();
    PicturesAhead(const PicturesAhead &) = delete;
    PicturesAhead &operator=(const PicturesAhead &) = delete;

    // Waits for the pictures and hands them to the pixmap cache. Call it on the main thread before
    // anything asks for them; later calls do nothing.
    void intoPixmapCache();

private:
    void join();

    const QStringList paths;
    std::vector<QImage> pictures;
    std::vector<std::thread> decoders;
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
