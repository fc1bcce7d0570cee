#include "ludisplaywidget.h"

#include "luborder.h"
#include "lufonttable.h"
#include "luimagewidget.h"
#include "lumeasurebar.h"
#include "lumeasurecolorwidget.h"
#include "lumeasurefontwidget.h"
#include "lumeasurelinestylewidget.h"
#include "lumeasurelinewidthwidget.h"
#include "lumeasurepropwidget.h"
#include "lumeasurewidget.h"
#include "lumimagewidget.h"
#include "lupanel.h"
#include "lupanelwidget.h"
#include "lupicturefolders.h"
#include "lupicturereader.h"
#include "lushape.h"
#include "lustringtable.h"
#include "lutablewidget.h"
#include "luthumbimage.h"
#include "uiscale.h"

#include <QApplication>
#include <QClipboard>
#include <QColorSpace>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

QString tr_(const char *key)
{
    return LuStringTable::instance().text(key);
}

QFileInfoList filesOf(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return {};
    return dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
}

// A painter cannot draw on palette-based pictures (a GIF or an 8-bit PNG of the library), and on a
// grey one (a grey PNG or JPEG) it turns every colour grey: without a true-colour copy the
// annotations would be left out of the saved file or lose their colours.
bool paintable(const QImage &picture)
{
    switch (picture.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8:
        return false;
    default:
        return true;
    }
}

bool isGrey(QImage::Format format)
{
    return format == QImage::Format_Grayscale8 || format == QImage::Format_Grayscale16;
}

// A true-colour copy of a picture the painter cannot draw on, as deep as the picture; the
// conversion keeps the picture's colour profile and pixel density.
QImage paintableCopy(const QImage &picture)
{
    if (picture.format() == QImage::Format_Grayscale16)
        return picture.convertToFormat(QImage::Format_RGBX64);
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
}

// A true-colour copy of the whole of a picture the painter cannot draw on: as deep as the picture
// where the copy is no larger than the largest picture the program keeps (as the picture reader
// keeps 16 bits a sample), else at 8 bits a sample.
QImage colourCopy(const QImage &picture)
{
    if (picture.format() == QImage::Format_Grayscale16 &&
        qint64(picture.width()) * picture.height() * 8 > LuPictureReader::maxPicturePixels * 4)
        return picture.convertToFormat(QImage::Format_RGB32);
    return paintableCopy(picture);
}

// The pixels of `picture` that painting `shapes` may change.
QRegion coveredBy(const QImage &picture, const QList<LuShape *> &shapes)
{
    QRegion covered;
    for (const LuShape *shape : shapes) {
        // A pixel more all round, for the antialiasing of a shape on a fractional position. A
        // shape that paints nothing (the border without a pattern) covers nothing.
        const QRectF rect = shape ? shape->repaintRect() : QRectF();
        if (!rect.isEmpty())
            covered |= rect.toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return covered & picture.rect();
}

// The pixels of `picture` within `region`, to put back should the painted picture not be wanted
// after all.
QVector<QPair<QRect, QImage>> pixelsUnder(const QImage &picture, const QRegion &region)
{
    QVector<QPair<QRect, QImage>> kept;
    for (const QRect &rect : region)
        kept.append(qMakePair(rect, picture.copy(rect)));
    return kept;
}

// True when every pixel of `picture` (as paintableCopy makes it) within `region` is grey.
bool greyWithin(const QImage &picture, const QRegion &region)
{
    const bool wide = picture.depth() == 64;
    for (const QRect &rect : region) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (wide) {
                const auto *line = reinterpret_cast<const QRgba64 *>(picture.constScanLine(y));
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QRgba64 p = line[x];
                    if (p.red() != p.green() || p.green() != p.blue())
                        return false;
                }
            } else {
                const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QRgb p = line[x];
                    if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                        return false;
                }
            }
        }
    }
    return true;
}

// A grey picture is painted on in a colour copy of itself (the painter turns every colour grey
// on a grey one). Where nothing coloured was drawn it goes back to grey, which keeps its file
// grey and its profile true; where colour was, it stays colour, and a profile made for grey,
// which cannot describe colours, goes with the grey.
QImage asPainted(QImage painted, QImage::Format original, const QRegion &drawn)
{
    if (!isGrey(original) || isGrey(painted.format()))
        return painted;
    if (greyWithin(painted, drawn))
        return painted.convertToFormat(original);
    if (painted.colorSpace().iccProfile().mid(16, 4) != "RGB ")
        painted.setColorSpace(QColorSpace());
    return painted;
}

// LuShapePainter::paintShapes onto a part of the picture that starts at `origin`.
void paintShapesOn(QImage &part, const QList<LuShape *> &shapes, const QPoint &origin)
{
    QPainter painter(&part);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-origin);
    for (LuShape *shape : shapes) {
        if (shape)
            shape->paint(&painter);
    }
}

// The painter turns every colour grey on a grey picture. So the drawing is painted into colour
// copies of what it covers in `picture`, a band at a time so as to hold little beside the picture,
// and each goes back to grey into `painted`. False as soon as anything coloured was drawn.
bool paintGrey(const QImage &picture, const QList<LuShape *> &shapes, const QRegion &region,
               QVector<QPair<QRect, QImage>> *painted)
{
    constexpr int rowsPerBand = 64;
    for (const QRect &rect : region) {
        for (int top = rect.top(); top <= rect.bottom(); top += rowsPerBand) {
            const QRect band(rect.left(), top, rect.width(),
                             qMin(rowsPerBand, rect.bottom() + 1 - top));
            QImage part = paintableCopy(picture.copy(band));
            paintShapesOn(part, shapes, band.topLeft());
            if (!greyWithin(part, QRegion(part.rect())))
                return false;
            painted->append(qMakePair(band, part.convertToFormat(picture.format())));
        }
    }
    return true;
}

// Copies each picture of `kept` into `picture` at its rectangle; they have the same format.
void putBack(QImage &picture, const QVector<QPair<QRect, QImage>> &kept)
{
    const int bytesPerPixel = picture.depth() / 8;
    for (const auto &part : kept) {
        const QRect &rect = part.first;
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(picture.scanLine(rect.y() + y) + rect.x() * bytesPerPixel,
                        part.second.constScanLine(y), size_t(rect.width() * bytesPerPixel));
    }
}

// Keeps the user's input from the whole program while a save runs: the page's picture, its
// drawing and the page itself must stay as they are until the picture is written. Painting,
// timers and camera frames go on.
class InputBlocker : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }
};

LuTableWidget *makePalette(QWidget *parent, int rowPadding)
{
    auto *palette = new LuTableWidget(5, parent);
    palette->rowPadding = WRT(rowPadding);
    return palette;
}

} // namespace

LuThumbImage *LuDisplayWidget::addCell(LuTableWidget *palette, int index,
                                       void (LuDisplayWidget::*onClicked)())
{
    auto *cell = new LuThumbImage(palette);
    cell->index = index;
    cell->setFixedSize(WRT(45), WRT(45));
    connect(cell, &LuThumbImage::imageClicked, this, onClicked);
    palette->appendWidget(cell);
    return cell;
}

LuDisplayWidget::LuDisplayWidget(bool live, QWidget *parent, LuPanel *ctrlPanel)
    : QWidget(parent), live(live)
{
    // The dialogs live on the heap and are watched: whatever deletes the page while one runs (the
    // page is a tab that a click elsewhere can close) deletes the dialog with it, and neither the
    // dialog nor the page may be touched after exec() returns then.
    askSavePath = [this](const QString &proposedPath) {
        QPointer<QFileDialog> dialog =
            new QFileDialog(this, QString(), proposedPath, QStringLiteral("*.JPG"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        // The proposed name has no suffix, and the format is chosen by the suffix: without one
        // the picture could not be written. Only a native dialog adds it from the filter.
        dialog->setDefaultSuffix(QStringLiteral("JPG"));
        const int result = dialog->exec();
        if (!dialog)
            return QString();
        const QString chosen =
            result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
        delete dialog;
        return chosen;
    };
    reportSaveFailure = [this](const QString &) {
        QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, QString(),
                                                    tr_("id_save_failed"), QMessageBox::Ok, this);
        box->exec();
        delete box;
    };
    runPrintPreview = [](QWidget *dialog) { static_cast<QPrintPreviewDialog *>(dialog)->exec(); };
    // A still save keeps what the camera said of the picture it replaces.
    writePicture = [](const QString &path, const QImage &picture, bool live,
                      const LuPictureFolders::FolderId *onlyInto) {
        return LuPictureFolders::savePicture(path, picture, live, onlyInto, !live);
    };

    propWidget = new LuMeasurePropWidget(this);
    connect(propWidget, &LuMeasurePropWidget::colorChanged, this,
            &LuDisplayWidget::onShapeColorChanged);
    connect(propWidget, &LuMeasurePropWidget::lineStyleChanged, this,
            &LuDisplayWidget::onShapeLineStyleChanged);
    connect(propWidget, &LuMeasurePropWidget::lineWidthChanged, this,
            &LuDisplayWidget::onShapeLineWidthChanged);
    connect(propWidget, &LuMeasurePropWidget::fontFamilyChanged, this,
            &LuDisplayWidget::onShapeFontFamilyChanged);
    connect(propWidget, &LuMeasurePropWidget::fontSizeChanged, this,
            &LuDisplayWidget::onShapeFontSizeChanged);

    propPanel = new LuPanel(QString(), this);
    propPanel->setContent(propWidget);
    propWidget->hide();

    auto *sideColumn = new LuPanelWidget(this);
    sideColumn->setFixedWidth(WRT(330));
    if (ctrlPanel) {
        ctrlPanel->setParent(this);
        if (live) {
            this->ctrlPanel = ctrlPanel;
            sideColumn->addPanel(ctrlPanel, 0, Qt::Alignment());
        } else {
            ctrlPanel->hide();
        }
    }
    sideColumn->addPanel(propPanel, 1, Qt::Alignment());

    auto *rightSpacer = new QWidget(this);
    rightSpacer->setFixedWidth(WRT(330));

    measureBar = new LuMeasureBar(this);
    connect(measureBar, &LuMeasureBar::barActionClicked, this,
            &LuDisplayWidget::onBarActionClicked);

    imageView = new LuMImageWidget(this);
    connect(imageView, &LuImageWidget::imageRead, this, [this] {
        measureBar->setEnabled(true);
        imageView->setEnabled(true);
    });
    LuMeasureWidget *canvas = imageView->canvas;
    connect(canvas, &LuMeasureWidget::shapeSelected, this, &LuDisplayWidget::onShapeSelected);
    connect(canvas, &LuMeasureWidget::canUndoChanged, this, &LuDisplayWidget::onCanUndoChanged);
    connect(canvas, &LuMeasureWidget::canRedoChanged, this, &LuDisplayWidget::onCanRedoChanged);
    connect(canvas, &LuMeasureWidget::roiSelected, this, &LuDisplayWidget::onRoiSelected);

    titleLabel = new QLabel(this);
    // The title is a file's name, which may look like markup.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFixedHeight(WRT(30));
    titleLabel->setFont(LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0));

    auto *pictureColumn = new QVBoxLayout;
    pictureColumn->addWidget(imageView);
    pictureColumn->addWidget(titleLabel, 0, Qt::AlignHCenter);
    pictureColumn->setSpacing(0);
    pictureColumn->setContentsMargins(0, 0, 0, 0);

    pictureRow = new QHBoxLayout;
    pictureRow->setSpacing(WRT(10));
    pictureRow->setContentsMargins(0, 0, 0, 0);
    pictureRow->addLayout(pictureColumn, 1);

    saveButton = makeButton(QStringLiteral(":/images/main/ok.svg"), tr_("id_save"));
    cancelButton = makeButton(QStringLiteral(":/images/main/cancel.svg"), tr_("id_cancel"));
    connect(saveButton, &QPushButton::clicked, this, &LuDisplayWidget::onSaveBtnClicked);
    connect(cancelButton, &QPushButton::clicked, this, &LuDisplayWidget::onCancelBtnClicked);
    saveButton->hide();
    cancelButton->hide();
    busySign = new QProgressBar(this);
    busySign->setRange(0, 0); // no end to tell: it shows that the save is working
    busySign->setTextVisible(false);
    busySign->setFixedSize(WRT(135), WRT(12));
    busySign->hide();

    auto *buttonRow = new QWidget(this);
    buttonRow->setFixedHeight(WRT(45));
    auto *buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(cancelButton);
    buttonLayout->addWidget(saveButton);
    buttonLayout->addWidget(busySign, 0, Qt::AlignVCenter);
    buttonLayout->addStretch(1);
    buttonLayout->setSpacing(WRT(10));
    buttonLayout->setContentsMargins(0, 0, 0, 0);

    auto *middleColumn = new QVBoxLayout;
    middleColumn->addWidget(measureBar);
    middleColumn->addLayout(pictureRow);
    middleColumn->addWidget(buttonRow);
    middleColumn->setSpacing(WRT(10));
    middleColumn->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(sideColumn);
    layout->addLayout(middleColumn);
    layout->addWidget(rightSpacer);
    layout->setSpacing(WRT(10));
    layout->setContentsMargins(WRT(10), WRT(10), WRT(10), WRT(10));
}

LuDisplayWidget::~LuDisplayWidget() = default;

QPushButton *LuDisplayWidget::makeButton(const QString &iconPath, const QString &text)
{
    auto *button = new QPushButton(this);
    button->setFixedSize(WRT(135), WRT(45));
    button->setStyleSheet(QStringLiteral("QPushButton{background-color:%1;border-radius:5px;}")
                              .arg(QStringLiteral("rgb(3, 161, 169)")));

    auto *icon = new QLabel(button);
    icon->setFixedSize(WRT(24), WRT(24));
    icon->setStyleSheet(QStringLiteral("image:url(%1);").arg(iconPath));

    auto *label = new QLabel(button);
    label->setStyleSheet(QStringLiteral("color:white;"));
    label->setFont(LuFontTable::instance().font(FontLilitaOneRegular, TextSize18, 0));
    label->setText(text);

    auto *layout = new QHBoxLayout(button);
    layout->addStretch(1);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    layout->setSpacing(WRT(5));
    layout->setContentsMargins(0, 0, 0, 0);
    return button;
}

void LuDisplayWidget::openFile(const QString &path)
{
    filePath = path;
    openedFolder = LuPictureFolders::folderOf(path);
    // Decoded once at full size: a save writes the picture back at its own resolution. A file
    // that declares more pixels than any camera takes is left unread, like any unreadable one.
    // A large picture takes a second or more, so it is read off the window's thread; until it is
    // there the bar and the canvas take nothing, so nothing is drawn for a picture still to come.
    measureBar->setEnabled(false);
    imageView->setEnabled(false);
    imageView->readImage(path);
}

void LuDisplayWidget::setFrame(void *data, int width, int height)
{
    // Editing keeps the picture shown when it began. A tool clicked before the camera's first
    // frame (or after an unplugged camera took its picture away) has no picture to keep: the next
    // frame becomes the one drawn on, rather than the child drawing on nothing until cancel.
    if (saveButton->isHidden() || imageView->image.isNull())
        imageView->setFrame(data, width, height);
}

void LuDisplayWidget::setEditButtonsVisible(const bool &show)
{
    if (saveButton->isHidden() == !show)
        return;
    saveButton->setHidden(!show);
    cancelButton->setHidden(!show);
    if (!show)
        emit editingEnded();
}

void LuDisplayWidget::onCanUndoChanged(bool canUndo)
{
    if (canUndo && saveButton->isHidden())
        setEditButtonsVisible(true);
    measureBar->setCanUndo(canUndo);
}

void LuDisplayWidget::onCanRedoChanged(bool canRedo)
{
    measureBar->setCanRedo(canRedo);
}

void LuDisplayWidget::onCancelBtnClicked()
{
    measureBar->setCurrentAction(BarNone);
    imageView->canvas->reset(live ? ResetDeleteAll : ResetUndoAll);
    setEditButtonsVisible(false);
}

// ---------------------------------------------------------------------------------------------
// Bar actions, selection and palettes

void LuDisplayWidget::onBarActionClicked(int index, bool checked)
{
    if (index != BarNone && index != BarCompare && index != BarPrint)
        setEditButtonsVisible(true);
    LuMeasureWidget *canvas = imageView->canvas;
    if (checked && index != BarSelect)
        canvas->clearSelection();

    switch (index) {
    case BarLine:
        canvas->addNewShape(ShapeLine, nullptr);
        break;
    case BarArrow:
        canvas->addNewShape(ShapeArrow, nullptr);
        break;
    case BarShape:
        if (checked)
            showShapePalette(nullptr);
        break;
    case BarText:
        canvas->addNewShape(ShapeText, nullptr);
        break;
    case BarPen:
        canvas->setPenMode(checked);
        break;
    case BarSticker:
        if (checked)
            showStampPalette();
        break;
    case BarBorder:
        if (checked)
            showBorderPalette();
        break;
    case BarSelect:
        canvas->selectShape(nullptr);
        canvas->setSelectMode(checked);
        break;
    case BarUndo:
        canvas->undo();
        break;
    case BarRedo:
        canvas->redo();
        break;
    case BarCompare:
        if (checked)
            showComparePalette();
        else
            showCompare(nullptr);
        break;
    case BarPrint:
        print();
        break;
    default:
        emptyPanel();
        break;
    }
}

void LuDisplayWidget::onShapeSelected(LuShape *shape)
{
    LuMeasureWidget *canvas = imageView->canvas;
    if (!shape) {
        propWidget->hide();
        if (!canvas->penMode)
            measureBar->setCurrentAction(BarNone);
        emptyPanel();
        return;
    }
    if (shape->kind >= ShapeCircle && shape->kind <= ShapeRoundRect) {
        measureBar->setCurrentAction(BarShape);
        showShapePalette(shape);
        return;
    }
    if (shape->kind == ShapeStamp) {
        measureBar->setCurrentAction(BarSticker);
        showStampPalette();
        return;
    }
    if (shape->kind == ShapeBorder) {
        measureBar->setCurrentAction(BarBorder);
        showBorderPalette();
        return;
    }
    if (shape->kind == ShapeSelection) {
        measureBar->setCurrentAction(BarSelect);
        return;
    }

    if (!canvas->penMode)
        measureBar->setCurrentAction(BarNone);
    propPanel->setTitle(shape->name);
    switchPalette(nullptr);
    propWidget->setColor(shape->color);
    propWidget->setLineStyle(shape->lineStyle);
    propWidget->setLineWidth(shape->lineWidth);
    propWidget->setFontFamily(shape->fontFamily);
    propWidget->setFontSize(shape->fontSize);
    showEditor(shape->hasColor, shape->hasLineStyle, shape->hasLineWidth, shape->hasFont);
}

void LuDisplayWidget::showEditor(bool color, bool lineStyle, bool lineWidth, bool font)
{
    propWidget->colorWidget->setVisible(color);
    propWidget->lineStyleWidget->setVisible(lineStyle);
    propWidget->lineWidthWidget->setVisible(lineWidth);
    propWidget->fontWidget->setVisible(font);
    propWidget->show();
}

void LuDisplayWidget::switchPalette(QWidget *palette)
{
    if (palette == currentPalette)
        return;
    if (currentPalette)
        propPanel->removeContentWidget(currentPalette);
    currentPalette = palette;
    if (palette)
        propPanel->insertContentWidget(palette, 0);
}

void LuDisplayWidget::emptyPanel()
{
    propPanel->setTitle(QString());
    switchPalette(nullptr);
}

void LuDisplayWidget::showShapePalette(LuShape *shape)
{
    if (!shapePalette) {
        shapePalette = makePalette(this, 12);
        shapePalette->setFixedHeight(WRT(120));
        const QFileInfoList files = filesOf(QStringLiteral(":/images/main/measure/shape"));
        // The files are numbered in kind order from the circle on, so a cell's index is the kind
        // of the shape it adds.
        for (int i = 0; i < files.size(); ++i) {
            LuThumbImage *cell =
                addCell(shapePalette, ShapeCircle + i, &LuDisplayWidget::onShapeItemClicked);
            cell->frameColor = Qt::transparent;
            cell->setSource(files.at(i).filePath(), false, true);
        }
        shapePalette->hide();
    }
    propPanel->setTitle(tr_("id_mb_shape"));
    switchPalette(shapePalette);

    if (shape) {
        propWidget->setColor(shape->color);
        propWidget->setLineStyle(shape->lineStyle);
        propWidget->setLineWidth(shape->lineWidth);
    } else {
        propWidget->setColor(QColor(Qt::red));
        propWidget->setLineStyle(LineSolid);
        propWidget->setLineWidth(1);
    }
    showEditor(true, true, true, false);
}

void LuDisplayWidget::onShapeItemClicked()
{
    auto *cell = qobject_cast<LuThumbImage *>(sender());
    if (!cell)
        return;
    LuShapeStyle style;
    style.color = propWidget->color;
    style.lineStyle = propWidget->lineStyle;
    style.lineWidth = propWidget->lineWidth;
    imageView->canvas->addNewShape(cell->index, &style);
}

void LuDisplayWidget::showStampPalette()
{
    if (!stampPalette) {
        stampPalette = makePalette(this, 12);
        for (const QFileInfo &file : filesOf(QStringLiteral(":/images/main/measure/stamp")))
            stampEntries.append(LuPictureEntry(file.filePath(), file.baseName()));
        for (int i = 0; i < stampEntries.size(); ++i) {
            LuThumbImage *cell = addCell(stampPalette, i, &LuDisplayWidget::onStampItemClicked);
            cell->backgroundColor = Qt::white;
            cell->setSource(stampEntries.at(i).first, false, true);
        }
        stampPalette->hide();
    }
    propWidget->hide();
    propPanel->setTitle(tr_("id_mb_sticker"));
    switchPalette(stampPalette);
}

void LuDisplayWidget::onStampItemClicked()
{
    auto *cell = qobject_cast<LuThumbImage *>(sender());
    if (!cell || cell->index < 0 || cell->index >= stampEntries.size())
        return;
    LuShapeStyle style;
    style.color = QColor();
    style.stampPath = stampEntries.at(cell->index).first;
    imageView->canvas->addNewShape(ShapeStamp, &style);
}

void LuDisplayWidget::showBorderPalette()
{
    if (!borderPalette) {
        borderPalette = makePalette(this, 10);
        borderPalette->setFixedHeight(WRT(120));
        const QFileInfoList files = filesOf(QStringLiteral(":/images/main/measure/border"));
        for (int i = 0; i < files.size(); ++i) {
            LuThumbImage *cell = addCell(borderPalette, i, &LuDisplayWidget::onBorderItemClicked);
            cell->frameColor = Qt::white;
            cell->selectable = true;
            cell->setSource(files.at(i).filePath(), false, false);
        }
        borderPalette->hide();
    }
    propPanel->setTitle(tr_("id_mb_border"));
    switchPalette(borderPalette);

    LuMeasureWidget *canvas = imageView->canvas;
    LuBorder *border = canvas->border;
    auto *cell = qobject_cast<LuThumbImage *>(borderPalette->widgetAt(border->borderIndex));
    if (cell != currentBorderItem) {
        if (currentBorderItem)
            currentBorderItem->setSelected(false);
        currentBorderItem = cell;
        if (cell)
            cell->setSelected(true);
    }
    canvas->selectShape(border);
    propWidget->setColor(border->color);
    propWidget->setLineWidth(border->lineWidth);
    showEditor(true, false, true, false);
}

void LuDisplayWidget::onBorderItemClicked()
{
    auto *cell = qobject_cast<LuThumbImage *>(sender());
    if (!cell || cell == currentBorderItem)
        return;
    if (currentBorderItem)
        currentBorderItem->setSelected(false);
    currentBorderItem = cell;
    imageView->canvas->setBorder(cell->index);
}

void LuDisplayWidget::showComparePalette()
{
    if (!comparePalette) {
        comparePalette = new QWidget(this);
        auto *layout = new QVBoxLayout(comparePalette);
        layout->setSpacing(WRT(10));
        layout->setContentsMargins(0, 0, 0, 0);

        // A titled list of the entries, or nothing at all when there are none.
        auto addSection = [this, layout](const char *titleKey, const QList<LuPictureEntry> &entries,
                                         int rowPadding, int spacing,
                                         void (LuDisplayWidget::*slot)()) -> LuTableWidget * {
            if (entries.isEmpty())
                return nullptr;
            auto *label = new QLabel(tr_(titleKey), comparePalette);
            label->setFont(LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0));
            auto *list = makePalette(comparePalette, rowPadding);
            for (int i = 0; i < entries.size(); ++i) {
                LuThumbImage *cell = addCell(list, i, slot);
                cell->fitWhole = false;
                cell->frameColor = Qt::white;
                cell->selectable = true;
                cell->setSource(entries.at(i).first, true, false);
            }
            auto *section = new QVBoxLayout;
            section->addWidget(label);
            section->addWidget(list);
            section->setSpacing(spacing);
            section->setContentsMargins(0, 0, 0, 0);
            layout->addLayout(section);
            return list;
        };

        for (const QFileInfo &file :
             LuPictureFolders::sampleFiles(LuPictureFolders::sampleFolder()))
            sampleEntries.append(
                LuPictureEntry(file.filePath(), LuPictureFolders::displayName(file.fileName())));
        if (LuTableWidget *samples = addSection("id_sample", sampleEntries, 12, 5,
                                                &LuDisplayWidget::onSampleItemClicked))
            samples->setFixedHeight(WRT(230));

        // Only looked at: comparing is no reason to make the library folder.
        for (const QFileInfo &file :
             LuPictureFolders::libraryPictures(LuPictureFolders::libraryPath()))
            libraryEntries.append(LuPictureEntry(file.filePath(), file.baseName()));
        if (LuTableWidget *library = addSection("id_library", libraryEntries, 10, WRT(5),
                                                &LuDisplayWidget::onLibraryItemClicked))
            library->setMaximumHeight(WRT(240));

        layout->addStretch(1);
        comparePalette->hide();
    }
    propPanel->setTitle(tr_("id_mb_compare"));
    switchPalette(comparePalette);
    propWidget->hide();
}

void LuDisplayWidget::selectCompareItem(LuThumbImage *cell, const QList<LuPictureEntry> &entries)
{
    if (!cell || cell == currentCompareItem)
        return;
    if (currentCompareItem)
        currentCompareItem->setSelected(false);
    currentCompareItem = cell;
    if (cell->index >= 0 && cell->index < entries.size())
        showCompare(&entries.at(cell->index));
}

void LuDisplayWidget::onSampleItemClicked()
{
    selectCompareItem(qobject_cast<LuThumbImage *>(sender()), sampleEntries);
}

void LuDisplayWidget::onLibraryItemClicked()
{
    selectCompareItem(qobject_cast<LuThumbImage *>(sender()), libraryEntries);
}

void LuDisplayWidget::onShapeColorChanged(QColor color)
{
    imageView->canvas->setColor(color);
}

void LuDisplayWidget::onShapeLineStyleChanged(int style)
{
    imageView->canvas->setLineStyle(style);
}

void LuDisplayWidget::onShapeLineWidthChanged(int width)
{
    imageView->canvas->setLineWidth(width);
}

void LuDisplayWidget::onShapeFontFamilyChanged(int family)
{
    imageView->canvas->setFontFamily(family);
}

void LuDisplayWidget::onShapeFontSizeChanged(int size)
{
    imageView->canvas->setFontSize(size);
}

// ---------------------------------------------------------------------------------------------
// Save, print, copy and compare

QImage LuDisplayWidget::flattenedImage() const
{
    const QImage &shown = imageView->image;
    if (shown.isNull())
        return QImage();
    const QList<LuShape *> shapes = imageView->canvas->exportShapes();
    QImage picture = paintable(shown) ? shown.copy() : colourCopy(shown);
    LuShapePainter::instance().paintShapes(&picture, shapes);
    return asPainted(std::move(picture), shown.format(), coveredBy(shown, shapes));
}

void LuDisplayWidget::reportFailure(const QString &path)
{
    // A copy: the page, and this member with it, may be deleted while the message is up.
    const auto report = reportSaveFailure;
    report(path);
}

bool LuDisplayWidget::runSave(const std::function<bool()> &work)
{
    saving = true;
    QPointer<LuDisplayWidget> self(this);
    QEventLoop loop;
    InputBlocker blocker;
    qApp->installEventFilter(&blocker);
    saveButton->setEnabled(false);
    cancelButton->setEnabled(false);
    // Shown only for a save that takes longer than a moment, which most do not.
    bool busyShown = false;
    QTimer::singleShot(busyDelayMs, &loop, [this, self, &busyShown] {
        if (!self)
            return;
        busyShown = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        busySign->show();
    });

    std::atomic<bool> done{false};
    bool result = false;
    const auto run = [&] {
        // Out of memory on the way is a save that failed, not a program that ends.
        try {
            result = work();
        } catch (const std::exception &) {
            result = false;
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    std::thread worker;
    try {
        worker = std::thread(run);
    } catch (const std::system_error &) {
        run(); // no thread to be had: written here, as the window waits
    }
    // Also left when the program is told to quit, which ends every loop at once: the thread is
    // waited for all the same, so the picture is written before the program goes.
    if (!done)
        loop.exec();
    if (worker.joinable())
        worker.join();

    qApp->removeEventFilter(&blocker);
    if (busyShown)
        QApplication::restoreOverrideCursor();
    if (self) {
        busySign->hide();
        saveButton->setEnabled(true);
        cancelButton->setEnabled(true);
        saving = false;
    }
    return result;
}

void LuDisplayWidget::onSaveBtnClicked()
{
    // A save already under way (the button of a page that waits for its picture to be written
    // takes no clicks, but a call may come from elsewhere).
    if (saving)
        return;
    LuMeasureWidget *canvas = imageView->canvas;
    canvas->selectShape(nullptr);
    measureBar->setCurrentAction(BarNone);

    QString path;
    if (live) {
        // Without its folder the dialog would open wherever the program was started, and the
        // picture would land outside the library.
        const QString folder = LuPictureFolders::libraryFolder();
        if (!QFileInfo(folder).isDir()) {
            reportFailure(folder);
            return;
        }
        const QString proposed =
            QStringLiteral("%1/IMG_%2")
                .arg(folder,
                     QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
        QPointer<LuDisplayWidget> self(this);
        const auto ask = askSavePath;
        path = ask(proposed);
        if (!self)
            return;
    } else {
        path = filePath;
    }
    if (path.isEmpty())
        return;

    // The saved picture takes the place of the one shown, so the annotations are painted into the
    // view's own picture rather than into a copy of it: a copy of the largest picture would double
    // what the save holds. Only what the drawing covers is kept, to put back when the write fails.
    // A picture the painter cannot draw on is converted anyway, which leaves the shown one alone.
    QImage &shown = imageView->image;
    const QList<LuShape *> shapes = canvas->exportShapes();
    const QRegion drawn = coveredBy(shown, shapes);
    QImage converted;
    QVector<QPair<QRect, QImage>> kept;
    if (isGrey(shown.format())) {
        // Where nothing coloured was drawn the picture stays grey, which keeps its file grey and
        // its profile true; where colour was, the whole picture becomes colour, and a profile
        // made for grey, which cannot describe colours, goes.
        QVector<QPair<QRect, QImage>> painted;
        if (paintGrey(shown, shapes, drawn, &painted)) {
            kept = pixelsUnder(shown, drawn);
            putBack(shown, painted);
        } else {
            painted.clear();
            converted = colourCopy(shown);
            LuShapePainter::instance().paintShapes(&converted, shapes);
            if (converted.colorSpace().iccProfile().mid(16, 4) != "RGB ")
                converted.setColorSpace(QColorSpace());
        }
    } else if (!shown.isNull() && !paintable(shown)) {
        converted = colourCopy(shown);
        LuShapePainter::instance().paintShapes(&converted, shapes);
    } else {
        kept = pixelsUnder(shown, drawn);
        LuShapePainter::instance().paintShapes(&shown, shapes);
    }

    // Encoded and written on a thread of its own, which a large picture keeps busy for seconds.
    // The copy of the picture shares the view's pixels, which nothing changes meanwhile: the
    // page takes no edits and drops camera frames while its save button shows.
    // A still page writes back only over the picture it opened, in the folder it opened it from:
    // a link, a special file or another folder in their place since is not the child's picture.
    const auto write = writePicture;
    const LuPictureFolders::FolderId folder = openedFolder;
    const bool liveSave = live;
    QImage saved = converted.isNull() ? shown : std::move(converted);
    const qint64 paintedKey = shown.cacheKey();
    QPointer<LuDisplayWidget> self(this);
    const bool written =
        runSave([&] { return write(path, saved, liveSave, liveSave ? nullptr : &folder); });
    // Whatever deleted the page meanwhile did not stop the save, which had nothing of the page's
    // to touch; there is nothing left to show it on.
    if (!self)
        return;
    // The annotations exist only on the canvas until the file is written: when the write fails,
    // everything stays as it was, so the child can try again instead of losing the work.
    if (!written) {
        saved = QImage();
        // Unless a picture was put in its place meanwhile (one the page was still reading).
        if (imageView->image.cacheKey() == paintedKey)
            putBack(imageView->image, kept);
        reportFailure(path);
        return;
    }
    kept.clear();
    imageView->setImage(saved);
    canvas->reset(ResetDeleteAll);
    setEditButtonsVisible(false);
}

void LuDisplayWidget::print()
{
    imageView->canvas->selectShape(nullptr);
    const QImage picture = flattenedImage();
    if (picture.isNull())
        return;

    // The printer outlives the dialog, which goes with the page should the page be deleted while
    // the preview runs.
    QPrinter printer(QPrinter::ScreenResolution);
    QPointer<QPrintPreviewDialog> dialog = new QPrintPreviewDialog(&printer, this);
    connect(dialog, &QPrintPreviewDialog::paintRequested, this,
            [this, picture](QPrinter *target) { printPage(target, picture); });
    const auto run = runPrintPreview;
    run(dialog);
    delete dialog;
}

QRectF LuDisplayWidget::printRect(const QSize &picture, const QRect &viewport)
{
    const double vw = viewport.width();
    const double vh = viewport.height();
    const double a = double(picture.width()) / picture.height();
    double w = vw;
    double h = vh;
    if (vw / vh > a)
        w = a * vh;
    else if (vw / vh < a)
        h = vw / a;
    return QRectF((vw - w) * 0.5, (vh - h) * 0.5, w, h);
}

void LuDisplayWidget::printPage(QPrinter *printer, const QImage &picture)
{
    if (!printer || picture.isNull())
        return;
    QPainter painter(printer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(printRect(picture.size(), painter.viewport()), picture,
                      QRectF(0, 0, picture.width(), picture.height()));
    painter.end();
}

void LuDisplayWidget::onRoiSelected(QRect rect)
{
    const QImage picture = flattenedImage();
    if (picture.isNull())
        return;
    QGuiApplication::clipboard()->setImage(picture.copy(rect), QClipboard::Clipboard);
}

void LuDisplayWidget::showCompare(const LuPictureEntry *entry)
{
    if (!entry) {
        if (currentCompareItem) {
            currentCompareItem->setSelected(false);
            currentCompareItem = nullptr;
        }
        if (compareColumn) {
            // The close button that may have brought us here lives on the compare view, so the
            // widgets go once its click has been delivered.
            while (QLayoutItem *item = compareColumn->takeAt(0)) {
                if (QWidget *widget = item->widget()) {
                    widget->hide();
                    widget->deleteLater();
                }
                delete item;
            }
            pictureRow->removeItem(compareColumn);
            delete compareColumn;
            compareColumn = nullptr;
        }
        emptyPanel();
        return;
    }

    LuImageWidget *view = nullptr;
    QLabel *name = nullptr;
    if (!compareColumn) {
        view = new LuImageWidget(this);
        auto *closeButton = new QPushButton(view);
        closeButton->setFlat(true);
        closeButton->setFixedSize(WRT(36), WRT(36));
        closeButton->setStyleSheet(QStringLiteral("border-image:url(:/images/no.png)"));
        connect(closeButton, &QPushButton::clicked, this, &LuDisplayWidget::onRemoveCompareWidget);
        auto *viewLayout = new QHBoxLayout(view);
        viewLayout->addWidget(closeButton, 0, Qt::AlignRight | Qt::AlignTop);
        viewLayout->setContentsMargins(WRT(5), WRT(5), WRT(5), WRT(5));

        name = new QLabel(this);
        name->setTextFormat(Qt::PlainText);
        name->setFixedHeight(WRT(30));
        name->setFont(LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0));

        compareColumn = new QVBoxLayout;
        compareColumn->addWidget(view);
        compareColumn->addWidget(name, 0, Qt::AlignHCenter);
        compareColumn->setSpacing(0);
        compareColumn->setContentsMargins(0, 0, 0, 0);
        pictureRow->addLayout(compareColumn, 1);
        if (isVisible()) {
            // Laid out now rather than on the next turn of the event loop, so the picture below
            // is decoded for the size the view really gets.
            view->show();
            name->show();
            layout()->activate();
        }
    } else {
        view = qobject_cast<LuImageWidget *>(compareColumn->itemAt(0)->widget());
        name = qobject_cast<QLabel *>(compareColumn->itemAt(1)->widget());
    }
    // Decoded once, straight to the size shown where the format can scale while decoding (JPEG);
    // a page not yet laid out has no size to go by and takes the whole picture.
    QSize shown;
    if (isVisible())
        shown = view->size() * view->devicePixelRatioF();
    // The picture chosen before goes at once; the one chosen now is read off the window's thread.
    view->setImage(QImage());
    view->readImage(entry->first, shown);
    name->setText(entry->second);
}

void LuDisplayWidget::onRemoveCompareWidget()
{
    showCompare(nullptr);
    // A compare button left checked for a view that is gone would take the next click to close
    // nothing; unchecked, that click shows the palette again.
    measureBar->releaseAction(BarCompare);
}
