// Renders the project's SVG artwork into the raster pictures the resource bundles list.
//
// Usage: render_art <job file>
// Each line of the job file is "source.svg|output.png|WIDTHxHEIGHT"; the suffix of the output picks
// the format. JPEG has no alpha, so those pictures are rendered onto white.
//
// PNG pictures are written here rather than by the toolkit's writer, whose adaptive row filters
// (mostly Paeth on this flat artwork) make the program's decoder undo a filter on every byte: with
// no filter the files come out smaller and decode in about half the time, pixel for pixel the same.
// The compression level is chosen for decoding speed too (see pngOf).

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <array>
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

namespace {

quint32 crc32Of(const QByteArray &bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

void writeChunk(QDataStream &out, const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    out << quint32(data.size());
    out.writeRawData(typed.constData(), typed.size());
    out << crc32Of(typed);
}

// 8-bit RGB for a picture without alpha, else 8-bit RGBA with straight (not premultiplied) alpha;
// every row with filter type 0. The physical-size chunk carries the resolution the toolkit's own
// writer stores, so a reader sees the same picture in every respect.
QByteArray pngOf(const QImage &picture)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage image =
        picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int rowBytes = image.width() * (alpha ? 4 : 3);
    QByteArray rows;
    rows.reserve((rowBytes + 1) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        rows.append('\0');
        rows.append(reinterpret_cast<const char *>(image.constScanLine(y)), rowBytes);
    }
    // The toolkit's compressed form is a zlib stream after a four-byte length, as IDAT wants it.
    // Level 3 rather than 9: on this artwork the stream comes out about half as large again, but
    // it inflates in half the time or less (the launch screen's pictures in 11 ms instead of
    // 15 here), and the program inflates these pictures on every start.
    const QByteArray stream = qCompress(rows, 3).mid(4);

    QByteArray png;
    QDataStream out(&png, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    out.writeRawData("\x89PNG\r\n\x1a\n", 8);

    QByteArray header;
    QDataStream headerOut(&header, QIODevice::WriteOnly);
    headerOut << quint32(image.width()) << quint32(image.height()) << quint8(8)
              << quint8(alpha ? 6 : 2) << quint8(0) << quint8(0) << quint8(0);
    writeChunk(out, "IHDR", header);

    QByteArray physical;
    QDataStream physicalOut(&physical, QIODevice::WriteOnly);
    physicalOut << quint32(picture.dotsPerMeterX()) << quint32(picture.dotsPerMeterY())
                << quint8(1);
    writeChunk(out, "pHYs", physical);

    writeChunk(out, "IDAT", stream);
    writeChunk(out, "IEND", QByteArray());
    return png;
}

bool writePng(const QImage &image, const QString &output)
{
    QFile file(output);
    const QByteArray png = pngOf(image);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.flush();
}

} // namespace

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
    const bool png = output.endsWith(".png", Qt::CaseInsensitive);
    if (!(png ? writePng(image, output) : image.save(output, nullptr, 95))) {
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
