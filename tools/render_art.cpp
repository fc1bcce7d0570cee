// Renders the project's SVG artwork into the raster pictures the resource bundles list.
//
// Usage: render_art <job file>
// Each line of the job file is "source.svg|output.png|WIDTHxHEIGHT"; the suffix of the output picks
// the format. JPEG has no alpha, so those pictures are rendered onto white.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

static bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

static bool renderOne(const QString &source, const QString &output, const QSize &size)
{
    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_art: cannot read %s\n", qPrintable(source));
        return false;
    }
    const bool opaque = output.endsWith(".jpg", Qt::CaseInsensitive) ||
                        output.endsWith(".jpeg", Qt::CaseInsensitive);
    QImage image(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? Qt::white : Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    // A picture without any transparent pixel is stored without an alpha channel: it paints the
    // same, and the program decodes it without converting every pixel (the launch screen's
    // background is the largest picture it reads while starting).
    if (!opaque && isOpaque(image))
        image = image.convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QFileInfo(output).absolutePath());
    if (!image.save(output, nullptr, opaque ? 95 : -1)) {
        std::fprintf(stderr, "render_art: cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_art <job file>\n");
        return 2;
    }
    QFile jobs(QString::fromLocal8Bit(argv[1]));
    if (!jobs.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "render_art: cannot open %s\n", argv[1]);
        return 1;
    }
    QTextStream in(&jobs);
    in.setCodec("UTF-8");
    int failures = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split('|');
        const QStringList dims = parts.value(2).split('x');
        const QSize size(dims.value(0).toInt(), dims.value(1).toInt());
        if (parts.size() != 3 || dims.size() != 2 || size.isEmpty()) {
            std::fprintf(stderr, "render_art: bad job line: %s\n", qPrintable(line));
            ++failures;
            continue;
        }
        if (!renderOne(parts[0], parts[1], size))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
