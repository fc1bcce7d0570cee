#pragma once

// What the benchmarks of the program's paths share.

#include "startup.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <ctime>

enum class BenchPlatform
{
    Offscreen,
    AsGiven
};

// Before the application object: the program's own allocator settings, so that its paths are
// measured as they run, and, for a benchmark that needs no display, the offscreen platform unless
// the environment names one.
inline void prepareBenchProcess(BenchPlatform platform)
{
    keepPictureMemory();
    if (platform == BenchPlatform::Offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The CPU time of the calling thread, in seconds: what the main thread spends on a path, apart
// from other threads and other processes on a shared machine.
inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A busy, specimen-like scene over the whole picture (a radial gradient from the inner to the
// outer hue and translucent cells, laid out for 1920 x 1080 and scaled to the picture), so that
// encoded files and thumbnails have realistic sizes.
inline void paintSpecimen(QImage &image, QRandomGenerator &random, int innerHue, int outerHue,
                          int cells = 400)
{
    const int w = image.width();
    const int h = image.height();
    QRadialGradient background(w / 2, h / 2, 1100.0 * w / 1920);
    background.setColorAt(0, QColor::fromHsv(innerHue, 60, 250));
    background.setColorAt(1, QColor::fromHsv(outerHue, 160, 90));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), background);
    for (int i = 0; i < cells; ++i) {
        painter.setPen(QPen(QColor::fromHsv(random.bounded(360), 200, 200), 2));
        painter.setBrush(QColor::fromHsv(random.bounded(360), 120, 230, 120));
        painter.drawEllipse(QPointF(random.bounded(w), random.bounded(h)),
                            5 + random.bounded(80 * w / 1920), 5 + random.bounded(60 * h / 1080));
    }
}
