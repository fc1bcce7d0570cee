// Draws the sample pictures that ship beside the program: scenes that look like specimens under a
// microscope, each in a round bright field with a soft edge. Deterministic, so every build makes
// the same files.
//
// Usage: make_samples <output folder>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// Every scene and the field of view paint into this fixed 1280 by 960 frame, and point() and the
// scene loops use it as their bounds.
constexpr int kWidth = 1280;
constexpr int kHeight = 960;

// Scene wraps a seeded generator, so each draw function takes its random numbers in a fixed
// sequence: the same seed and the same order of calls give the same picture, while adding or
// moving one uniform() call shifts every later value in that scene.
class Scene
{
public:
    explicit Scene(quint32 seed) : m_random(seed) {}

    // Maps generateDouble, which lies in [0, 1), linearly onto [lo, hi); for example uniform(-40,
    // 40) with a draw of 0.75 gives 20.
    double uniform(double lo, double hi) { return lo + (hi - lo) * m_random.generateDouble(); }
    // A point anywhere in the frame; it uses two draws, x first and then y.
    QPointF point() { return QPointF(uniform(0, kWidth), uniform(0, kHeight)); }

private:
    QRandomGenerator m_random;
};

// Builds a closed, irregular oval of n points round c: the points sit at even angle steps from a
// random start, each with its radii scaled by 1 plus up to wobble either way. Quadratic curves
// through the midpoints then smooth the outline. It takes n + 1 numbers from s.
QPainterPath blob(Scene &s, const QPointF &c, double rx, double ry, double wobble, int n = 14)
{
    QPainterPath path;
    QVector<QPointF> pts;
    // The random start angle keeps blobs with the same n from all having a point at the same
    // bearing.
    const double turn = s.uniform(0, 2 * M_PI);
    for (int i = 0; i < n; ++i) {
        const double a = turn + 2 * M_PI * i / n;
        const double k = 1.0 + s.uniform(-wobble, wobble);
        pts.append(c + QPointF(std::cos(a) * rx * k, std::sin(a) * ry * k));
    }
    // Starting at the midpoint of the first two points and using each point as the control of a
    // curve to the next midpoint gives a smooth outline through no raw point; the last pass (i =
    // n) uses pts[0] as its control and returns to the starting midpoint.
    path.moveTo((pts[0] + pts[1]) / 2);
    for (int i = 1; i <= n; ++i)
        path.quadTo(pts[i % n], (pts[i % n] + pts[(i + 1) % n]) / 2);
    path.closeSubpath();
    return path;
}

void onionSkin(QPainter &p, Scene &s)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(246, 228, 236));
    const double cellH = 120, cellW = 330;
    // Rows run from -1 until one cell past the bottom so the staggered, jittered cells cover the
    // edges; with cellH 120 that is rows -1 to 8, since 8 * 120 = 960 is below 1080 but 9 * 120 is
    // not.
    for (int row = -1; row * cellH < kHeight + cellH; ++row) {
        // Odd rows shift by half a cell like brickwork; in C++ row -1 % 2 is -1, so that row
        // shifts left by half a cell.
        const double shift = (row % 2) * cellW / 2 + s.uniform(-40, 40);
        // The step between cells varies by up to 30 pixels either way, so gaps are uneven while
        // every cell stays cellW - 6 wide.
        for (double x = -cellW + shift; x < kWidth + cellW; x += cellW + s.uniform(-30, 30)) {
            const double y = row * cellH + s.uniform(-6, 6);
            QPainterPath cell;
            cell.addRoundedRect(QRectF(x, y, cellW - 6, cellH - 6), 18, 18);
            p.setPen(QPen(QColor(150, 70, 120), 5));
            p.setBrush(QColor(236, 190, 214, 200));
            p.drawPath(cell);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(140, 50, 110));
            // The nucleus centre keeps at least 60 pixels from the cell's sides, 35 from its top
            // and 40 from its bottom.
            const QPointF n(x + s.uniform(60, cellW - 60), y + s.uniform(35, cellH - 40));
            p.drawEllipse(n, 22, 16);
            p.setBrush(QColor(90, 20, 70));
            p.drawEllipse(n + QPointF(4, -2), 6, 5);
        }
    }
}

void pollen(QPainter &p, Scene &s)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(250, 247, 226));
    for (int i = 0; i < 26; ++i) {
        const QPointF c = s.point();
        const double r = s.uniform(35, 70);
        const QColor body = QColor::fromHsv(int(s.uniform(30, 50)), 200, 235);
        // Spikes run from 0.9 r to 1.25 r and are drawn before the body, so the disc of radius r
        // covers their inner ends and only the tips show.
        p.setPen(QPen(body.darker(160), 4, Qt::SolidLine, Qt::RoundCap));
        const int spikes = 22;
        for (int k = 0; k < spikes; ++k) {
            const double a = 2 * M_PI * k / spikes;
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * r * 0.9,
                       c + QPointF(std::cos(a), std::sin(a)) * r * 1.25);
        }
        // The gradient centre sits a third of the radius up and left, so each grain looks lit from
        // that side.
        QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.3);
        g.setColorAt(0, body.lighter(130));
        g.setColorAt(1, body.darker(130));
        p.setBrush(g);
        p.setPen(QPen(body.darker(170), 3));
        p.drawEllipse(c, r, r);
        p.setPen(Qt::NoPen);
        p.setBrush(body.darker(140));
        for (int k = 0; k < 3; ++k)
            p.drawEllipse(c + QPointF(s.uniform(-r / 2, r / 2), s.uniform(-r / 2, r / 2)), 6, 6);
    }
}

void yeast(QPainter &p, Scene &s)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(238, 236, 222));
    // Each cell is drawn in its own translated and rotated frame between save and restore, so the
    // bud at +x always sits on the cell's long axis.
    for (int i = 0; i < 90; ++i) {
        const QPointF c = s.point();
        const double r = s.uniform(20, 34);
        const double angle = s.uniform(0, 360);
        p.save();
        p.translate(c);
        p.rotate(angle);
        p.setPen(QPen(QColor(120, 100, 60), 3));
        p.setBrush(QColor(214, 196, 150, 220));
        p.drawEllipse(QPointF(0, 0), r * 1.25, r);
        // The test takes one number for every cell whether or not a bud appears; the bud itself
        // draws no random values.
        if (s.uniform(0, 1) < 0.35) // a bud growing on the mother cell
            p.drawEllipse(QPointF(r * 1.45, 0), r * 0.5, r * 0.42);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(170, 140, 90, 200));
        p.drawEllipse(QPointF(-r * 0.3, r * 0.15), r * 0.35, r * 0.3);
        p.restore();
    }
}

void bloodSmear(QPainter &p, Scene &s)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(250, 236, 232));
    // Red cells come first so the four white cells drawn afterwards lie on top of them.
    for (int i = 0; i < 160; ++i) {
        const QPointF c = s.point();
        const double r = s.uniform(30, 38);
        QRadialGradient g(c, r);
        g.setColorAt(0.0, QColor(240, 170, 170));
        g.setColorAt(0.45, QColor(232, 130, 130));
        g.setColorAt(1.0, QColor(196, 60, 70));
        p.setPen(QPen(QColor(170, 50, 60), 2));
        p.setBrush(g);
        // The vertical radius is 90 to 100 percent of the horizontal one, giving slightly
        // flattened discs.
        p.drawEllipse(c, r, r * s.uniform(0.9, 1.0));
    }
    for (int i = 0; i < 4; ++i) { // white cells with their lobed, purple nuclei
        const QPointF c = s.point();
        p.setPen(QPen(QColor(160, 130, 190), 2));
        p.setBrush(QColor(226, 214, 240));
        p.drawEllipse(c, 52, 50);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(110, 50, 150));
        for (int k = 0; k < 3; ++k)
            p.drawPath(blob(s, c + QPointF(-20 + 20 * k, s.uniform(-10, 10)), 16, 20, 0.2));
    }
}

void stomata(QPainter &p, Scene &s)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(214, 236, 190));
    p.setPen(QPen(QColor(90, 140, 60), 4));
    p.setBrush(Qt::NoBrush);
    // The walls are outlines only, with no brush, so overlapping blobs read as a network of cell
    // walls rather than covering each other.
    for (int i = 0; i < 70; ++i) // wavy jigsaw walls of the epidermis
        p.drawPath(blob(s, s.point(), s.uniform(70, 110), s.uniform(50, 80), 0.35, 10));
    for (int i = 0; i < 9; ++i) {
        const QPointF c = s.point();
        p.save();
        p.translate(c);
        p.rotate(s.uniform(-40, 40));
        p.setPen(QPen(QColor(40, 100, 40), 4));
        p.setBrush(QColor(90, 170, 70));
        p.drawEllipse(QPointF(-18, 0), 22, 48);
        p.drawEllipse(QPointF(18, 0), 22, 48);
        p.setBrush(QColor(40, 70, 40));
        p.drawEllipse(QPointF(0, 0), 7, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 130, 40));
        for (int k = 0; k < 6; ++k)
            p.drawEllipse(QPointF(k % 2 ? 22 : -22, -30 + 12 * k), 6, 6);
        p.restore();
    }
}

void diatoms(QPainter &p, Scene &s)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(236, 240, 232));
    for (int i = 0; i < 22; ++i) {
        const QPointF c = s.point();
        p.save();
        p.translate(c);
        p.rotate(s.uniform(0, 180));
        const QColor shell(190, 150, 70);
        // Every third diatom, i = 0, 3, 6 and so on, is round; the others are boats.
        if (i % 3 == 0) { // round, with spokes
            const double r = s.uniform(50, 80);
            p.setPen(QPen(shell.darker(150), 3));
            p.setBrush(QColor(220, 190, 120, 180));
            p.drawEllipse(QPointF(0, 0), r, r);
            p.setPen(QPen(shell.darker(130), 1.5));
            for (int k = 0; k < 32; ++k) {
                const double a = 2 * M_PI * k / 32;
                p.drawLine(QPointF(std::cos(a), std::sin(a)) * r * 0.2,
                           QPointF(std::cos(a), std::sin(a)) * r * 0.95);
            }
        } else { // long boat shape with ribs
            const double len = s.uniform(110, 190), wid = s.uniform(22, 34);
            QPainterPath boat;
            boat.moveTo(-len, 0);
            // Each quadratic's control lies 2 * wid off the axis, and a quadratic reaches half its
            // control's offset at its middle, so the boat is wid wide on each side; with wid 30
            // the hull spans 60 pixels.
            boat.quadTo(0, -wid * 2, len, 0);
            boat.quadTo(0, wid * 2, -len, 0);
            p.setPen(QPen(shell.darker(150), 3));
            p.setBrush(QColor(214, 180, 100, 180));
            p.drawPath(boat);
            p.setPen(QPen(shell.darker(130), 1.5));
            // Ribs fall every 10 pixels across the middle 80 percent of the length.
            for (double x = -len * 0.8; x <= len * 0.8; x += 10)
                p.drawLine(QPointF(x, -wid * 0.8), QPointF(x, wid * 0.8));
            p.drawLine(QPointF(-len * 0.9, 0), QPointF(len * 0.9, 0));
        }
        p.restore();
    }
}

void cheekCells(QPainter &p, Scene &s)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(232, 238, 248));
    for (int i = 0; i < 14; ++i) {
        const QPointF c = s.point();
        p.setPen(QPen(QColor(80, 100, 180), 3));
        p.setBrush(QColor(170, 190, 235, 170));
        p.drawPath(blob(s, c, s.uniform(110, 160), s.uniform(90, 140), 0.25, 9));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(50, 50, 150));
        p.drawEllipse(c + QPointF(s.uniform(-20, 20), s.uniform(-20, 20)), 20, 17);
        p.setBrush(QColor(110, 120, 200));
        for (int k = 0; k < 12; ++k)
            p.drawEllipse(c + QPointF(s.uniform(-80, 80), s.uniform(-60, 60)), 3, 3);
    }
}

void spirogyra(QPainter &p, Scene &s)
{
    p.fillRect(0, 0, kWidth, kHeight, QColor(236, 244, 226));
    for (int i = 0; i < 5; ++i) {
        const QPointF start(-100, s.uniform(80, kHeight - 80));
        const double angle = s.uniform(-25, 25);
        p.save();
        p.translate(start);
        p.rotate(angle);
        const double w = 70;
        // Cells start 180 apart and are 176 wide, leaving a 4 pixel gap; the filament runs to 1.4
        // times the frame width so a tilted one still crosses the picture.
        for (double x = 0; x < kWidth * 1.4; x += 180) {
            p.setPen(QPen(QColor(70, 130, 60), 4));
            p.setBrush(QColor(200, 230, 170, 200));
            p.drawRoundedRect(QRectF(x, -w / 2, 176, w), 10, 10);
            // the spiral chloroplast band, seen as zig-zag stripes across the cell
            QPainterPath band;
            band.moveTo(x + 4, -w / 2 + 6);
            // Each 22 pixel step adds one stroke down and one back up; t takes x + 4, x + 26 and
            // so on up to x + 158, eight zig-zags per cell.
            for (double t = x + 4; t < x + 172; t += 22) {
                band.lineTo(t + 11, w / 2 - 6);
                band.lineTo(t + 22, -w / 2 + 6);
            }
            p.setPen(QPen(QColor(40, 140, 40), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(band);
        }
        p.restore();
    }
}

// The round field of view: everything outside the eyepiece's circle is dark, with a soft rim.
void fieldOfView(QPainter &p)
{
    const QPointF centre(kWidth / 2.0, kHeight / 2.0);
    // A radius of 49 percent of the height is 470.4 pixels, so the circle fits inside the 960
    // pixel height with about 10 pixels to spare at top and bottom.
    const double r = kHeight * 0.49;
    QRadialGradient g(centre, r);
    // The gradient is fully clear out to 82 percent of the radius, then darkens to opaque near
    // black at the rim, so the bright field fades at its edge.
    g.setColorAt(0.0, QColor(255, 255, 255, 0));
    g.setColorAt(0.82, QColor(255, 255, 255, 0));
    g.setColorAt(0.97, QColor(20, 20, 20, 150));
    g.setColorAt(1.0, QColor(10, 10, 10, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(0, 0, kWidth, kHeight);
    QPainterPath outside;
    outside.addRect(0, 0, kWidth, kHeight);
    QPainterPath circle;
    circle.addEllipse(centre, r, r);
    // Paints everything outside the circle with the same dark as the rim, so the corners are
    // solid.
    p.fillPath(outside.subtracted(circle), QColor(10, 10, 10));
}

// Pairs an output file name with the function that paints its scene.
struct Sample
{
    const char *fileName;
    std::function<void(QPainter &, Scene &)> draw;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath creates the folder and any missing parents; its result is not checked, so a failure
    // shows up as the first save failing.
    QDir().mkpath(out.path());

    // The order sets the seeds: the first entry gets 7, the next 8 and so on, so inserting or
    // reordering entries changes every later picture.
    const Sample samples[] = {
        {"01_Onion_Skin.jpg", onionSkin},   {"02_Pollen_Grains.jpg", pollen},
        {"03_Baker's_Yeast.jpg", yeast},    {"04_Blood_Smear.jpg", bloodSmear},
        {"05_Leaf_Stomata.jpg", stomata},   {"06_Diatoms.jpg", diatoms},
        {"07_Cheek_Cells.jpg", cheekCells}, {"08_Spirogyra.jpg", spirogyra},
    };
    quint32 seed = 7;
    for (const Sample &sample : samples) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        {
            // The painter lives in its own block so it is destroyed, ending the painting, before
            // the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            Scene scene(seed++);
            sample.draw(painter, scene);
            // The field of view is painted last so its dark rim covers whatever the scene drew
            // there.
            fieldOfView(painter);
        }
        const QString path = out.filePath(QString::fromLatin1(sample.fileName));
        // Saves as JPEG at quality 90; a failure stops the run with exit code 1, leaving the files
        // already written in place.
        if (!image.save(path, "JPG", 90)) {
            std::fprintf(stderr, "make_samples: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
