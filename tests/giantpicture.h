#pragma once

#include <QImage>
#include <QString>

// A 20000 x 20000 picture at one bit a pixel: a few dozen kilobytes on disk, 400 megapixels (and
// gigabytes once converted or scaled) to whatever decodes it without looking at its size first.
inline bool writeGiantPng(const QString &path)
{
    QImage mono(20000, 20000, QImage::Format_Mono);
    mono.fill(0);
    return mono.save(path, "PNG");
}
