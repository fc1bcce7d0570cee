// A pasted picture keeps its pixels within what all pastes may hold together, comes up at its own
// size in the middle of the picture, and is left out of what is saved; the clipboard's picture is
// taken from the forms it is offered in without handing unknown encodings to the toolkit. A paste
// that does not happen says why.

#include "canvasfixture.h"

#include "luimagerect.h"
#include "lustringtable.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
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

// The message a refused paste shows, or an empty text when none shows; it is closed.
QString shownMessage(CanvasFixture &f)
{
    QStringList shown;
    for (QMessageBox *box : f.canvas->findChildren<QMessageBox *>()) {
        if (box->isVisible())
            shown << box->text();
        delete box;
    }
    return shown.join(QLatin1Char('|'));
}

QString message(const QByteArray &key)
{
    return key.isEmpty() ? QString() : LuStringTable::instance().text(key.constData());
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
    void initTestCase();
    void cleanup();

    void keptPicture_data();
    void keptPicture();
    void shownPixelForPixel_data();
    void shownPixelForPixel();
    void clipboardForms_data();
    void clipboardForms();
    void historyHoldsPastes();
    void redoHistoryLeavesRoom_data();
    void redoHistoryLeavesRoom();
    void refusalEndsHeldGesture_data();
    void refusalEndsHeldGesture();
};

void TestPaste::initTestCase()
{
    LuStringTable::instance().load();
    for (const char *key : {"id_paste_no_room", "id_paste_too_large", "id_paste_unreadable"})
        QVERIFY2(!LuStringTable::instance().text(key).isEmpty(), key);
}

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
    QTest::addColumn<QByteArray>("message");

    // On a picture of 400 x 300. All pastes together may hold 160 MiB: 8192 x 5120 pixels of 32
    // bits, which is also the largest picture taken at all.
    const QSize none;
    const auto rgb = QImage::Format_RGB32;
    const auto deep = QImage::Format_RGBA64; // 64 bits a pixel
    const QByteArray quiet;
    QTest::newRow("smaller than the picture") << none << rgb << QSize(200, 100) << "whole" << quiet;
    QTest::newRow("larger than the picture") << none << rgb << QSize(1200, 900) << "whole" << quiet;
    QTest::newRow("as large as all may hold")
        << none << rgb << QSize(8192, 5120) << "whole" << quiet;
    QTest::newRow("past the pixel limit") << none << QImage::Format_Grayscale8 << QSize(8192, 5121)
                                          << "nothing" << QByteArray("id_paste_too_large");
    QTest::newRow("alone more than all may hold")
        << none << deep << QSize(5120, 4608) << "smaller" << quiet;
    // 64 MiB held by an earlier paste; 96 MiB left.
    QTest::newRow("fills what is left")
        << QSize(4096, 4096) << rgb << QSize(4096, 6144) << "whole" << quiet;
    QTest::newRow("past what is left") << QSize(4096, 4096) << rgb << QSize(4097, 6144) << "nothing"
                                       << QByteArray("id_paste_no_room");
    QTest::newRow("alone more, beside another") << QSize(64, 64) << deep << QSize(5120, 4608)
                                                << "nothing" << QByteArray("id_paste_no_room");
}

void TestPaste::keptPicture()
{
    QFETCH(QSize, held);
    QFETCH(QImage::Format, format);
    QFETCH(QSize, size);
    QFETCH(QString, kept);
    QFETCH(QByteArray, message);
    CanvasFixture f(1.0);
    QVERIFY(!held.isValid() || pasteHeld(f, held));
    const qint64 heldBytes = LuMeasureWidget::pastedPictureBytes();

    const QImage picture = filled(size, format, pasteColor);
    QGuiApplication::clipboard()->setImage(picture);
    bool offered = false;
    LuImageRect *pasted = pasteWithKeys(f, &offered);

    // Paste is offered exactly when it pastes; a refused paste changes nothing but says why.
    QCOMPARE(offered, kept != QLatin1String("nothing"));
    QCOMPARE(pasted != nullptr, offered);
    QCOMPARE(shownMessage(f), ::message(message));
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
    QTest::addColumn<QSize>("encodedSize");
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<QSize>("held");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QByteArray>("message");

    // An encoded blue picture in a format read here (PNG) or not (WebP), of no size when it is
    // cut off in its header, and a decoded green one beside it or not.
    const QSize none;
    const QSize blue(30, 10);
    const QSize green(40, 20);
    const QSize pastLimit(8192, 5121);
    const QByteArray quiet;
    const QByteArray tooLarge("id_paste_too_large");
    QTest::newRow("nothing offered") << "" << blue << none << none << "nothing" << quiet;
    QTest::newRow("readable encoding") << "png" << blue << none << none << "encoded" << quiet;
    QTest::newRow("readable encoding, decoded beside")
        << "png" << blue << green << none << "encoded" << quiet;
    QTest::newRow("readable encoding, damaged")
        << "png" << QSize() << none << none << "nothing" << QByteArray("id_paste_unreadable");
    QTest::newRow("readable encoding past the pixel limit")
        << "png" << pastLimit << none << none << "nothing" << tooLarge;
    QTest::newRow("decoded only") << "" << blue << green << none << "decoded" << quiet;
    QTest::newRow("unreadable encoding, decoded beside")
        << "webp" << blue << green << none << "decoded" << quiet;
    QTest::newRow("unreadable encoding only")
        << "webp" << blue << none << none << "nothing" << QByteArray("id_paste_unreadable");
    QTest::newRow("unreadable encoding, decoded past the pixel limit")
        << "webp" << blue << pastLimit << none << "nothing" << tooLarge;
    // 32 KiB left of what pastes may hold in all.
    QTest::newRow("unreadable encoding, decoded past what is left")
        << "webp" << blue << QSize(100, 100) << QSize(8192, 5119) << "nothing"
        << QByteArray("id_paste_no_room");
    QTest::newRow("unreadable encoding, decoded fits what is left")
        << "webp" << blue << green << QSize(8192, 5119) << "decoded" << quiet;
}

void TestPaste::clipboardForms()
{
    QFETCH(QString, encoding);
    QFETCH(QSize, encodedSize);
    QFETCH(QSize, decoded);
    QFETCH(QSize, held);
    QFETCH(QString, pasted);
    QFETCH(QByteArray, message);
    CanvasFixture f(1.0);
    QVERIFY(!held.isValid() || pasteHeld(f, held));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // One bit a pixel, so that a picture past the pixel limit is quickly made.
    const auto format = encodedSize.width() > 1000 ? QImage::Format_Mono : QImage::Format_RGB32;
    if (encodedSize.isValid())
        filled(encodedSize, format, Qt::blue).save(&buffer, qPrintable(encoding));
    else
        bytes = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16); // cut off in its header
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
    QCOMPARE(shownMessage(f), ::message(message));
    if (!shape)
        return;
    const bool fromEncoded = pasted == QLatin1String("encoded");
    const QSize size = fromEncoded ? encodedSize : decoded;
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

void TestPaste::redoHistoryLeavesRoom_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("fits");

    // After a paste that leaves less room than the next one takes. A paste drops what only the
    // redo history holds, and that room is its own; what the undo history, the canvas or another
    // picture holds stays.
    QTest::newRow("undone") << QStringList{"undo"} << true;
    QTest::newRow("undone and redone") << QStringList{"undo", "redo"} << false;
    QTest::newRow("removed") << QStringList{"delete"} << false;
    QTest::newRow("removal undone") << QStringList{"delete", "undo"} << false;
    QTest::newRow("removed, then both undone") << QStringList{"delete", "undo", "undo"} << true;
    QTest::newRow("undone on another picture") << QStringList{"other", "undo"} << false;
}

void TestPaste::redoHistoryLeavesRoom()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, fits);
    CanvasFixture f(1.0);
    CanvasFixture other(1.0);
    // 156 MiB, which leaves less than 4 MiB.
    QGuiApplication::clipboard()->setImage(filled({8192, 5000}, QImage::Format_RGB32, Qt::red));
    CanvasFixture &first = steps.first() == QLatin1String("other") ? other : f;
    paste(first);
    QCOMPARE(first.steps(), 1);
    for (const QString &step : steps) {
        if (step == QLatin1String("undo"))
            first.canvas->undo();
        else if (step == QLatin1String("redo"))
            first.canvas->redo();
        else if (step == QLatin1String("delete"))
            QTest::keyClick(first.canvas, Qt::Key_Delete);
    }
    const qint64 large = 8192LL * 5000 * 4;
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), large);

    const QSize size(1200, 900);
    QGuiApplication::clipboard()->setImage(filled(size, QImage::Format_RGB32, pasteColor));
    const int before = f.steps();
    const bool offered = f.pasteOffered();
    paste(f);
    auto *pasted =
        f.canvas->shapes.isEmpty() ? nullptr : dynamic_cast<LuImageRect *>(f.canvas->shapes.last());
    QCOMPARE(offered, fits);
    QCOMPARE(pasted && pasted->image.size() == size, fits);
    QCOMPARE(shownMessage(f), fits ? QString() : ::message("id_paste_no_room"));
    if (!fits) {
        QCOMPARE(f.steps(), before);
        QCOMPARE(LuMeasureWidget::pastedPictureBytes(), large);
        return;
    }
    // The large paste went with the history the new one dropped.
    QCOMPARE(f.steps(), 1);
    QCOMPARE(f.canvas->shapes.size(), 1);
    QCOMPARE(LuMeasureWidget::pastedPictureBytes(), qint64(size.width()) * size.height() * 4);
}

void TestPaste::refusalEndsHeldGesture_data()
{
    QTest::addColumn<bool>("pen");
    QTest::addColumn<QPointF>("from");

    // On the rectangle from (100, 100) to (300, 200) a new one has, or on nothing in pen mode.
    QTest::newRow("body move") << false << QPointF(200, 130);
    QTest::newRow("handle drag") << false << QPointF(300, 200);
    QTest::newRow("pen stroke") << true << QPointF(60, 60);
}

// The message of a refused paste holds the pointer until it is closed, so the release of a drag
// held meanwhile never reaches the canvas. The drag ends where it was, recorded, and the pointer
// moving once the message is closed, with no button down, moves or draws nothing.
void TestPaste::refusalEndsHeldGesture()
{
    QFETCH(bool, pen);
    QFETCH(QPointF, from);
    CanvasFixture f(1.0);
    f.canvas->addNewShape(ShapeRect, nullptr);
    f.canvas->undoStack->clear();
    const QList<QPointF> placed = f.canvas->shapes.last()->points;
    f.canvas->setPenMode(pen);
    // A picture only in a form not read here.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/webp"), QByteArray("RIFF"));
    QGuiApplication::clipboard()->setMimeData(data);

    // Through the window, as the platform delivers them, so that a modal message blocks them.
    QWindow *window = f.canvas->windowHandle();
    const QPoint start = f.toCanvas(from).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(window, start + QPoint(12, 9));
    QTest::mouseMove(window, start + QPoint(24, 18));
    paste(f);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(24, 18));
    QCOMPARE(shownMessage(f), ::message("id_paste_unreadable"));
    QCOMPARE(f.steps(), 1);
    LuShape *changed = f.canvas->shapes.last();
    QCOMPARE(changed->kind, int(pen ? ShapePen : ShapeRect));
    const QList<QPointF> recorded = changed->points;
    QVERIFY(pen || recorded != placed);

    QTest::mouseMove(window, start + QPoint(-40, 30));
    QTest::mouseMove(window, start + QPoint(-50, 45));
    QCOMPARE(changed->points, recorded);
    QCOMPARE(f.steps(), 1);
    f.canvas->undo();
    QCOMPARE(f.canvas->shapes.size(), 1);
    QCOMPARE(f.canvas->shapes.first()->kind, int(ShapeRect));
}

QTEST_MAIN(TestPaste)
#include "tst_paste.moc"
