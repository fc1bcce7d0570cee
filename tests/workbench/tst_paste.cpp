// A pasted picture keeps its pixels within what all pastes may hold together, comes up at its own
// size in the middle of the picture, and is left out of what is saved; the clipboard's picture is
// taken from the forms it is offered in without handing unknown encodings to the toolkit.

#include "canvasfixture.h"

#include "luimagerect.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

namespace {

const QColor pasteColor(0, 255, 0);

QImage filled(const QSize &size, QImage::Format format, const QColor &color)
{
    QImage image(size, format);
    image.fill(color);
    return image;
}

// A picture in which every pixel of a row differs from its neighbours, so that any scaling or
// smoothing of it shows.
QImage patterned(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = x % 2 ? qRgb(x % 256, y % 256, 200) : qRgb(0, 0, 0);
    }
    return image;
}

void paste(CanvasFixture &f)
{
    QTest::keyClick(f.canvas, Qt::Key_V, Qt::ControlModifier);
}

// A paste made before the one under test, holding part of what all pastes may hold.
bool pasteHeld(CanvasFixture &f, const QSize &size)
{
    QGuiApplication::clipboard()->setImage(filled(size, QImage::Format_RGB32, Qt::red));
    paste(f);
    return f.steps() == 1;
}

// Asks the context menu whether Paste is offered, then pastes with the keys. The new paste, or
// null when none was recorded.
LuImageRect *pasteWithKeys(CanvasFixture &f, bool *offered)
{
    const int before = f.steps();
    *offered = f.pasteOffered();
    paste(f);
    return f.steps() == before + 1 ? dynamic_cast<LuImageRect *>(f.canvas->shapes.last()) : nullptr;
}

// Where a picture of `size` comes up: at its own size, centred on the picture's middle.
QRectF naturalBox(const QSize &size)
{
    return QRectF(200 - size.width() / 2.0, 150 - size.height() / 2.0, size.width(), size.height());
}

} // namespace

class TestPaste : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void keptPicture_data();
    void keptPicture();
    void shownPixelForPixel_data();
    void shownPixelForPixel();
    void clipboardForms_data();
    void clipboardForms();
    void historyHoldsPastes();
};

void TestPaste::cleanup()
{
    QGuiApplication::clipboard()->clear();
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), qint64(0));
}

void TestPaste::keptPicture_data()
{
    QTest::addColumn<QSize>("held");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("kept");

    // On a picture of 400 x 300. All pastes together may hold 160 MiB: 8192 x 5120 pixels of 32
    // bits, which is also the largest picture taken at all.
    const QSize none;
    const auto rgb = QImage::Format_RGB32;
    const auto deep = QImage::Format_RGBA64; // 64 bits a pixel
    QTest::newRow("smaller than the picture") << none << rgb << QSize(200, 100) << "whole";
    QTest::newRow("larger than the picture") << none << rgb << QSize(1200, 900) << "whole";
    QTest::newRow("as large as all may hold") << none << rgb << QSize(8192, 5120) << "whole";
    QTest::newRow("past the pixel limit")
        << none << QImage::Format_Grayscale8 << QSize(8192, 5121) << "nothing";
    QTest::newRow("alone more than all may hold") << none << deep << QSize(5120, 4608) << "smaller";
    // 64 MiB held by an earlier paste; 96 MiB left.
    QTest::newRow("fills what is left") << QSize(4096, 4096) << rgb << QSize(4096, 6144) << "whole";
    QTest::newRow("past what is left")
        << QSize(4096, 4096) << rgb << QSize(4097, 6144) << "nothing";
    QTest::newRow("alone more, beside another")
        << QSize(64, 64) << deep << QSize(5120, 4608) << "nothing";
}

void TestPaste::keptPicture()
{
    QFETCH(QSize, held);
    QFETCH(QImage::Format, format);
    QFETCH(QSize, size);
    QFETCH(QString, kept);
    CanvasFixture f(1.0);
    QVERIFY(!held.isValid() || pasteHeld(f, held));
    const qint64 heldBytes = LuMeasureWidget::pastedPictureBytes();

    const QImage picture = filled(size, format, pasteColor);
    QGuiApplication::clipboard()->setImage(picture);
    bool offered = false;
    LuImageRect *pasted = pasteWithKeys(f, &offered);

    // Paste is offered exactly when it pastes; a refused paste changes nothing.
    QCOMPARE(offered, kept != QLatin1String("nothing"));
    QCOMPARE(pasted != nullptr, offered);
    if (!pasted) {
        QCOMPARE(LuMeasureWidget::pastedPictureBytes(), heldBytes);
        return;
    }
    const QImage &image = pasted->image;
    if (kept == QLatin1String("whole")) {
        QCOMPARE(image.size(), size);
        QVERIFY(image == picture);
    } else {
        // Scaled down to what all pastes may hold, with the proportions kept.
        QVERIFY2(image.sizeInBytes() <= LuMeasureWidget::pastedPicturesBudget &&
                     image.sizeInBytes() > LuMeasureWidget::pastedPicturesBudget * 0.99,
                 qPrintable(QString::number(image.sizeInBytes())));
        QVERIFY(qAbs(double(image.width()) / image.height() -
                     double(size.width()) / size.height()) < 0.01);
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), pasteColor);
    }
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), heldBytes + image.sizeInBytes());

    // It comes up at the picture's own size in the middle, whatever it keeps, and keeps its
    // proportions when resized.
    QCOMPARE(pasted->boundingRect(), naturalBox(size));
    QCOMPARE(pasted->aspectRatio, double(size.height()) / size.width());
    f.canvas->clearSelection();
    const QImage shown = f.canvas->grab().toImage();
    QCOMPARE(QColor(shown.pixel(f.toCanvas({200, 150}).toPoint())), pasteColor);

    // What is saved, printed or copied leaves it out.
    QVERIFY(!f.canvas->exportShapes().contains(pasted));
    QImage flat = filled({CanvasFixture::pictureWidth, CanvasFixture::pictureHeight},
                         QImage::Format_RGB32, Qt::white);
    LuShapePainter::instance().paintShapes(&flat, f.canvas->exportShapes());
    for (int y = 0; y < flat.height(); ++y) {
        for (int x = 0; x < flat.width(); ++x)
            QVERIFY2(flat.pixelColor(x, y) != pasteColor, "pasted picture saved");
    }
}

void TestPaste::shownPixelForPixel_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("smaller than the picture") << QSize(200, 100);
    QTest::newRow("as large as the picture") << QSize(400, 300);
    QTest::newRow("three times as large") << QSize(1200, 900);
}

// At zoom 1, one pixel of the pasted picture is one pixel on screen: it is shown as sharp as it
// was copied.
void TestPaste::shownPixelForPixel()
{
    QFETCH(QSize, size);
    CanvasFixture f(1.0);
    const QImage picture = patterned(size);
    QGuiApplication::clipboard()->setImage(picture);
    paste(f);
    QCOMPARE(f.steps(), 1);
    f.canvas->clearSelection();

    // The part of the paste that lies on the picture.
    const QRect onPicture = naturalBox(size).toRect() & QRect(0, 0, 400, 300);
    const QImage shown =
        f.canvas->grab(onPicture.translated(f.toCanvas({0, 0}).toPoint())).toImage();
    const QImage expected =
        picture.copy(onPicture.translated(-naturalBox(size).topLeft().toPoint()));
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), expected);
}

void TestPaste::clipboardForms_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<QSize>("held");
    QTest::addColumn<QString>("pasted");

    // An encoded blue picture of 30 x 10 in a format read here (PNG) or not (WebP), a decoded
    // green one beside it or not.
    const QSize none;
    const QSize green(40, 20);
    QTest::newRow("readable encoding") << "png" << none << none << "encoded";
    QTest::newRow("readable encoding, decoded beside") << "png" << green << none << "encoded";
    QTest::newRow("decoded only") << "" << green << none << "decoded";
    QTest::newRow("unreadable encoding, decoded beside") << "webp" << green << none << "decoded";
    QTest::newRow("unreadable encoding only") << "webp" << none << none << "nothing";
    QTest::newRow("unreadable encoding, decoded past the pixel limit")
        << "webp" << QSize(8192, 5121) << none << "nothing";
    // 32 KiB left of what pastes may hold in all.
    QTest::newRow("unreadable encoding, decoded past what is left")
        << "webp" << QSize(100, 100) << QSize(8192, 5119) << "nothing";
    QTest::newRow("unreadable encoding, decoded fits what is left")
        << "webp" << green << QSize(8192, 5119) << "decoded";
}

void TestPaste::clipboardForms()
{
    QFETCH(QString, encoding);
    QFETCH(QSize, decoded);
    QFETCH(QSize, held);
    QFETCH(QString, pasted);
    CanvasFixture f(1.0);
    QVERIFY(!held.isValid() || pasteHeld(f, held));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    filled({30, 10}, QImage::Format_RGB32, Qt::blue).save(&buffer, qPrintable(encoding));
    const QString mimeType = QStringLiteral("image/") + encoding;
    QVERIFY(encoding.isEmpty() || !bytes.isEmpty());
    auto *data = new QMimeData;
    if (!encoding.isEmpty())
        data->setData(mimeType, bytes);
    if (decoded.isValid())
        data->setImageData(filled(decoded, QImage::Format_RGB32, pasteColor));
    QGuiApplication::clipboard()->setMimeData(data);
    bool offered = false;
    LuImageRect *shape = pasteWithKeys(f, &offered);

    QCOMPARE(offered, pasted != QLatin1String("nothing"));
    QCOMPARE(shape != nullptr, offered);
    if (!shape)
        return;
    const bool fromEncoded = pasted == QLatin1String("encoded");
    const QSize size = fromEncoded ? QSize(30, 10) : decoded;
    QCOMPARE(shape->image.size(), size);
    QCOMPARE(shape->boundingRect(), naturalBox(size));
    QCOMPARE(shape->image.pixelColor(0, 0), fromEncoded ? QColor(Qt::blue) : pasteColor);
}

// Removed and undone pastes stay in the history and go on counting against what pastes may
// hold; they are given back when the history lets them go.
void TestPaste::historyHoldsPastes()
{
    CanvasFixture f(1.0);
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setImage(filled({1200, 900}, QImage::Format_RGB32, pasteColor));
    paste(f);
    const qint64 first = 1200 * 900 * 4;
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), first);

    QTest::keyClick(f.canvas, Qt::Key_Delete);
    QVERIFY(f.canvas->shapes.isEmpty());
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), first);
    f.canvas->undo();
    f.canvas->undo();
    QVERIFY(f.canvas->shapes.isEmpty());
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), first);

    // A new paste drops the undone one from the history.
    clipboard->setImage(filled({300, 200}, QImage::Format_RGB32, pasteColor));
    paste(f);
    QCOMPARE(f.steps(), 1);
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), qint64(300 * 200 * 4));

    // Pastes on two pages count together.
    CanvasFixture other(1.0);
    paste(other);
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), qint64(2 * 300 * 200 * 4));
    f.canvas->reset(ResetDeleteAll);
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), qint64(300 * 200 * 4));
}

QTEST_MAIN(TestPaste)
#include "tst_paste.moc"
