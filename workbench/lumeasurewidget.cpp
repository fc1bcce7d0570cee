#include "lumeasurewidget.h"

#include "commandaddshape.h"
#include "commandremoveshape.h"
#include "commandsetborder.h"
#include "commandsetvalue.h"
#include "luarrow.h"
#include "luborder.h"
#include "lucircle.h"
#include "luellipse.h"
#include "lufonttable.h"
#include "luimagerect.h"
#include "luline.h"
#include "lupen.h"
#include "lupentagon.h"
#include "lupicturereader.h"
#include "lurect.h"
#include "luroundrect.h"
#include "luselection.h"
#include "lusquare.h"
#include "lustamp.h"
#include "lustar.h"
#include "lustringtable.h"
#include "lutext.h"
#include "lutexteditpanel.h"
#include "lutriangle.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace {

// What the pasted pictures alive now hold, wherever they are kept: on a canvas, or in an undo
// history that took them out of it.
std::atomic<qint64> pastedBytesHeld{0};

// The pixels of a kept paste, given back (and taken off the total) when the last copy of the
// picture goes, wherever that copy was held.
struct PastedPixels
{
    qint64 bytes;
    uchar *data;
};

void releasePastedPixels(void *info)
{
    auto *pixels = static_cast<PastedPixels *>(info);
    pastedBytesHeld -= pixels->bytes;
    delete[] pixels->data;
    delete pixels;
}

// Why the clipboard gave no picture to paste.
enum class PasteRefusal
{
    NothingToPaste, // no picture at all: a paste then goes unnoticed
    Unreadable,     // only forms of a picture that are not read here, or a damaged one
    TooLarge,       // more pixels than any picture may have
    NoRoom,         // no room left beside the pastes held (see pastedPicturesBudget)
};

// What a paste of this picture will hold: all its pixels, unless that alone is more than all
// pastes may hold; such a picture is kept at a smaller size that fits (see keptSize).
qint64 keptBytes(const QImage &picture)
{
    return std::min(picture.sizeInBytes(), LuMeasureWidget::pastedPicturesBudget);
}

// The largest size of the picture's proportions, smaller than `size`, at which `bytes` (what it
// holds at `size`) would come within what all pastes may hold.
QSize keptSize(const QSize &size, qint64 bytes)
{
    const double factor = std::sqrt(double(LuMeasureWidget::pastedPicturesBudget) / double(bytes));
    return QSize(std::max(1, int(size.width() * factor)), std::max(1, int(size.height() * factor)));
}

// `freed` is what the pastes that go when this one is recorded hold: those that only the redo
// history it drops still keeps.
bool pasteFits(const QImage &picture, qint64 freed)
{
    return !picture.isNull() &&
           pastedBytesHeld - freed + keptBytes(picture) <= LuMeasureWidget::pastedPicturesBudget;
}

// The picture as a paste keeps it, counted in the total of all pastes; a null image when the
// total, less `freed` (see pasteFits), would go past LuMeasureWidget::pastedPicturesBudget.
QImage keptPaste(const QImage &picture, qint64 freed)
{
    if (!pasteFits(picture, freed))
        return QImage();
    QImage image = picture;
    // Scaling may change the pixel format (an indexed picture comes back with 32-bit pixels), so
    // what the smaller picture holds is only known once it is made.
    while (!image.isNull() && image.sizeInBytes() > LuMeasureWidget::pastedPicturesBudget)
        image = image.scaled(keptSize(image.size(), image.sizeInBytes()), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    const qint64 bytes = image.sizeInBytes();
    if (image.isNull() || pastedBytesHeld - freed + bytes > LuMeasureWidget::pastedPicturesBudget)
        return QImage();
    auto *kept = new PastedPixels{bytes, new uchar[size_t(bytes)]};
    std::memcpy(kept->data, image.constBits(), size_t(bytes));
    pastedBytesHeld += bytes;
    QImage result(kept->data, image.width(), image.height(), image.bytesPerLine(), image.format(),
                  releasePastedPixels, kept);
    result.setColorTable(image.colorTable());
    return result;
}

// True when the mime data is a plain container, which only gives back what was put into it: its
// decoded picture is already decoded. The platform's clipboard data (and any other kind) may make
// its decoded picture on request from the encoded bytes it offers.
bool holdsDecodedPicture(const QMimeData *data)
{
    return typeid(*data) == typeid(QMimeData);
}

// True when encoded picture bytes declare more pixels than a picture may have.
bool declaresTooLarge(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    const QSize size = LuPictureReader::declaredSize(&buffer);
    return size.isValid() && !LuPictureReader::acceptable(size);
}

// The clipboard's picture, or a null image when it holds none or one too large to paste; then
// `refusal` tells which. Another program's picture is read from its encoded bytes, so that what
// it costs to decode is checked before anything is decoded; the toolkit's own conversion would
// decode it whatever it declares. The decoded picture is taken when no encoded one is read here:
// when none is offered (a picture this program copied itself), or when it is already decoded
// beside encoded ones in formats not read here. Encoded pictures in such formats are never handed
// to the toolkit's decoders, which would trust whatever size they declare.
QImage clipboardPicture(PasteRefusal *refusal)
{
    *refusal = PasteRefusal::NothingToPaste;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return QImage();
    const QList<QByteArray> readable = LuPictureReader::mimeTypes();
    bool encodedOffered = false;
    bool tooLarge = false;
    for (const QString &format : data->formats()) {
        if (format.startsWith(QLatin1String("image/")))
            encodedOffered = true;
        if (!readable.contains(format.toLatin1()))
            continue;
        const QByteArray bytes = data->data(format);
        const QImage image = LuPictureReader::fromData(bytes);
        if (!image.isNull())
            return image;
        tooLarge = tooLarge || declaresTooLarge(bytes);
    }
    QImage image;
    if (data->hasImage() && (!encodedOffered || holdsDecodedPicture(data)))
        image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull() && LuPictureReader::acceptable(image.size()))
        return image;
    if (tooLarge || !image.isNull())
        *refusal = PasteRefusal::TooLarge;
    else if (encodedOffered || data->hasImage())
        *refusal = PasteRefusal::Unreadable;
    return QImage();
}

} // namespace

qint64 LuMeasureWidget::pastedPictureBytes()
{
    return pastedBytesHeld;
}

LuMeasureWidget::LuMeasureWidget(QWidget *parent) : QWidget(parent)
{
    border = new LuBorder;
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    undoStack = new QUndoStack(this);
    connect(undoStack, &QUndoStack::canUndoChanged, this, &LuMeasureWidget::canUndoChanged);
    connect(undoStack, &QUndoStack::canRedoChanged, this, &LuMeasureWidget::canRedoChanged);

    contextMenu = new QMenu(this);
    auto *copyAction = new QAction(QStringLiteral("Copy"), this);
    connect(copyAction, &QAction::triggered, this, &LuMeasureWidget::onCopyAction);
    contextMenu->addAction(copyAction);
    auto *pasteAction = new QAction(QStringLiteral("Paste"), this);
    connect(pasteAction, &QAction::triggered, this, &LuMeasureWidget::onPasteAction);
    contextMenu->addAction(pasteAction);
}

LuMeasureWidget::~LuMeasureWidget()
{
    // Emptying the history reports canUndo and canRedo; the page listening may be half destroyed.
    if (undoStack)
        disconnect(undoStack, nullptr, this, nullptr);
    clearShapes();
    if (undoStack) {
        undoStack->clear();
        delete undoStack;
        undoStack = nullptr;
    }
    releaseRetiredShapes();
    delete border;
    delete stroke;
}

void LuMeasureWidget::addShape(LuShape *s, int index)
{
    if (!s)
        return;
    if (index >= 0 && index <= shapes.size())
        shapes.insert(index, s);
    else
        shapes.append(s);
    setTextEditing(false);
    selectShape(s);
    update();
}

void LuMeasureWidget::removeShape(LuShape *s)
{
    if (!s)
        return;
    shapes.removeOne(s);
    setTextEditing(false);
    LuShape *next = shapes.isEmpty() ? nullptr : shapes.last();
    if (next != selectedShape)
        changeSelection(next);
    update();
}

void LuMeasureWidget::clearShapes()
{
    deleteRegion();
    const QList<LuShape *> doomed = shapes;
    shapes.clear();
    for (LuShape *s : doomed) {
        if (s == selectedShape)
            selectedShape = nullptr;
        m_strokesWithCommands.remove(s);
        delete s;
    }
}

void LuMeasureWidget::selectShape(LuShape *s)
{
    setTextEditing(false);
    if (s == selectedShape)
        return;
    changeSelection(s);
    update();
}

void LuMeasureWidget::clearSelection()
{
    setTextEditing(false);
    if (!selectedShape)
        return;
    endDrag();
    selectedShape->selected = false;
    selectedShape = nullptr;
    update();
}

void LuMeasureWidget::setPenMode(const bool &on)
{
    if (on == penMode)
        return;
    penMode = on;
    if (on) {
        discardStroke();
        stroke = new LuPen;
        selectShape(stroke);
    } else if (stroke) {
        setTextEditing(false);
        dropSelection();
        discardStroke();
    }
}

void LuMeasureWidget::setSelectMode(const bool &on)
{
    if (on) {
        deleteRegion();
        region = new LuSelection;
        selectShape(region);
    } else {
        setTextEditing(false);
        dropSelection();
        deleteRegion();
    }
}

QPointF LuMeasureWidget::clampDelta(const QPointF &delta, const QRectF &r)
{
    if (r.width() == 0 && r.height() == 0)
        return delta;
    const LuCanvasMetrics &metrics = LuCanvasMetrics::instance();
    // The box's edge may range between the picture's two edges; a box larger than the picture
    // ranges the other way round, so it keeps covering the picture instead of jumping from one
    // edge to the other on every move.
    const auto clampAxis = [](double start, double extent, double d, double limit) {
        const double low = std::min(0.0, limit - extent);
        const double high = std::max(0.0, limit - extent);
        return std::clamp(start + d, low, high) - start;
    };
    return QPointF(clampAxis(r.x(), r.width(), delta.x(), metrics.imageWidth),
                   clampAxis(r.y(), r.height(), delta.y(), metrics.imageHeight));
}

void LuMeasureWidget::keepLabelInside(LuShape *s)
{
    if (!s || !s->labelVisible)
        return;
    s->moveLabel(clampDelta(QPointF(0, 0), s->labelRect));
}

LuShape *LuMeasureWidget::createShape(int kind, const LuShapeStyle *style)
{
    LuShape *shape = nullptr;
    switch (kind) {
    case ShapeLine:
        shape = new LuLine;
        break;
    case ShapeArrow:
        shape = new LuArrow;
        break;
    case ShapeCircle:
        shape = new LuCircle;
        break;
    case ShapeSquare:
        shape = new LuSquare;
        break;
    case ShapeRect:
        shape = new LuRect;
        break;
    case ShapeTriangle:
        shape = new LuTriangle;
        break;
    case ShapePentagon:
        shape = new LuPentagon;
        break;
    case ShapeStar:
        shape = new LuStar;
        break;
    case ShapeEllipse:
        shape = new LuEllipse;
        break;
    case ShapeRoundRect:
        shape = new LuRoundRect;
        break;
    case ShapeText:
        shape = new LuText;
        break;
    case ShapePen:
        shape = new LuPen;
        break;
    case ShapeStamp:
        shape = new LuStamp;
        break;
    case ShapeBorder:
        shape = new LuBorder;
        break;
    default:
        return nullptr;
    }
    if (style) {
        shape->color = style->color;
        shape->lineStyle = style->lineStyle;
        shape->lineWidth = style->lineWidth;
        shape->fontFamily = style->fontFamily;
        shape->fontSize = style->fontSize;
        if (kind == ShapeStamp)
            static_cast<LuStamp *>(shape)->setSvgFile(style->stampPath);
    }
    return shape;
}

void LuMeasureWidget::addNewShape(int kind, const LuShapeStyle *style)
{
    if (LuShape *shape = createShape(kind, style))
        undoStack->push(new CommandAddShape(this, shape));
}

template <class Command, typename T>
void LuMeasureWidget::recordChange(T LuShape::*field, const T &value)
{
    // The region selection has no attribute that shows, and select mode deletes it while the
    // history stays: a command on it would be left holding a freed shape.
    if (!selectedShape || selectedShape->kind == ShapeSelection || selectedShape->*field == value)
        return;
    noteCommandOn(selectedShape);
    undoStack->push(new Command(this, selectedShape, value));
}

template <typename T>
void LuMeasureWidget::applyField(LuShape *shape, T LuShape::*field, const T &value)
{
    if (!shape)
        return;
    shape->*field = value;
    update();
}

void LuMeasureWidget::setColor(const QColor &color)
{
    recordChange<CommandSetColor>(&LuShape::color, color);
}

void LuMeasureWidget::setLineStyle(const int &style)
{
    recordChange<CommandSetLineStyle>(&LuShape::lineStyle, style);
}

void LuMeasureWidget::setLineWidth(const int &width)
{
    recordChange<CommandSetLineWidth>(&LuShape::lineWidth, width);
}

void LuMeasureWidget::setFontFamily(const int &family)
{
    recordChange<CommandSetFontFamily>(&LuShape::fontFamily, family);
}

void LuMeasureWidget::setFontSize(const int &size)
{
    recordChange<CommandSetFontSize>(&LuShape::fontSize, size);
}

void LuMeasureWidget::setBorder(const int &index)
{
    if (index != border->borderIndex)
        undoStack->push(new CommandSetBorder(this, border, index));
}

void LuMeasureWidget::applyBorder(const int &index)
{
    border->setBorderIndex(index);
    update();
}

// The open editor is always over the shape these act on: undo and redo close it first.
void LuMeasureWidget::applyColor(LuShape *shape, const QColor &color)
{
    if (shape && textEditor)
        textEditor->setTextColor(color);
    applyField(shape, &LuShape::color, color);
}

void LuMeasureWidget::applyFontFamily(LuShape *shape, const int &family)
{
    if (shape && textEditor)
        textEditor->setFontFamily(family);
    applyField(shape, &LuShape::fontFamily, family);
}

void LuMeasureWidget::applyFontSize(LuShape *shape, const int &size)
{
    if (shape && textEditor)
        textEditor->setFontSize(size);
    applyField(shape, &LuShape::fontSize, size);
}

void LuMeasureWidget::applyLabelOffset(LuShape *shape, const QPointF &offset)
{
    applyField(shape, &LuShape::labelOffset, offset);
}

void LuMeasureWidget::applyLineStyle(LuShape *shape, const int &style)
{
    applyField(shape, &LuShape::lineStyle, style);
}

void LuMeasureWidget::applyLineWidth(LuShape *shape, const int &width)
{
    applyField(shape, &LuShape::lineWidth, width);
}

void LuMeasureWidget::applyPoints(LuShape *shape, const QList<QPointF> &points)
{
    applyField(shape, &LuShape::points, points);
}

void LuMeasureWidget::applyText(LuShape *shape, const QString &text)
{
    applyField(shape, &LuShape::text, text);
}

void LuMeasureWidget::disposeShape(LuShape *shape)
{
    if (m_strokesWithCommands.contains(shape))
        m_retired.append(shape);
    else
        delete shape;
}

void LuMeasureWidget::setTextEditing(const bool &on)
{
    if (!selectedShape || selectedShape->kind != ShapeText)
        return;
    auto *text = static_cast<LuText *>(selectedShape);
    // The box shows its text or not; the editor covers only the middle of it, and the toolkit
    // repaints only what the editor covers.
    if (text->editing != on)
        update(paintedArea(text));
    text->editing = on;
    if (on) {
        if (textEditor)
            return;
        textEditor = new LuTextEditPanel(text->text, this);
        textEditor->setTextColor(text->color);
        textEditor->setFont(LuFontTable::instance().pixelFont(text->fontFamily, text->fontSize));
        placeTextEditor();
        textEditor->show();
        return;
    }
    if (!textEditor)
        return;
    const QString typed = textEditor->toPlainText();
    LuTextEditPanel *editor = textEditor;
    textEditor = nullptr;
    editor->close();
    if (typed != text->text)
        undoStack->push(new CommandSetText(this, text, typed));
}

void LuMeasureWidget::placeTextEditor()
{
    if (!textEditor || !selectedShape)
        return;
    const QRectF r = selectedShape->boundingRect();
    textEditor->placeOver(QRectF(imageRect.topLeft() + r.topLeft() * scale, r.size() * scale));
}

void LuMeasureWidget::undo()
{
    if (!undoStack->canUndo())
        return;
    setTextEditing(false);
    dropSelection();
    undoStack->undo();
}

void LuMeasureWidget::redo()
{
    if (!undoStack->canRedo())
        return;
    setTextEditing(false);
    dropSelection();
    undoStack->redo();
}

void LuMeasureWidget::reset(const int &mode)
{
    setTextEditing(false);
    dropSelection();
    if (mode == ResetUndoAll) {
        while (undoStack->canUndo())
            undoStack->undo();
    } else if (mode == ResetDeleteAll) {
        clearShapes();
        // The history that could bring the pattern back is emptied below, and the annotations
        // are now part of the picture (or were cancelled), so the frame goes with them.
        applyBorder(0);
    }
    undoStack->clear();
    releaseRetiredShapes();
}

QList<LuShape *> LuMeasureWidget::exportShapes() const
{
    QList<LuShape *> result;
    for (LuShape *s : shapes) {
        if (s->kind != ShapeImageRect)
            result.append(s);
    }
    result.append(border);
    return result;
}

void LuMeasureWidget::onCopyAction()
{
    if (region)
        emit roiSelected(region->boundingRect().toRect());
}

void LuMeasureWidget::onPasteAction()
{
    PasteRefusal refusal;
    const QImage picture = clipboardPicture(&refusal);
    const QImage image = keptPaste(picture, pastesDroppedByNextStep());
    if (image.isNull()) {
        // The selection and the region selection stay, as after any paste that does not happen;
        // only a clipboard with no picture at all goes unremarked.
        if (!picture.isNull())
            refusal = PasteRefusal::NoRoom;
        const char *message = refusal == PasteRefusal::NoRoom       ? "id_paste_no_room"
                              : refusal == PasteRefusal::TooLarge   ? "id_paste_too_large"
                              : refusal == PasteRefusal::Unreadable ? "id_paste_unreadable"
                                                                    : nullptr;
        if (message) {
            // The box holds the pointer until it is closed, so the release of a press held now
            // never comes: the shape would follow the pointer, or the stroke go on drawing,
            // with no button down once the box is gone.
            endHeldPress();
            auto *box =
                new QMessageBox(QMessageBox::Warning, QString(),
                                LuStringTable::instance().text(message), QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Without a nested loop: the key or the menu that asked for the paste is still being
            // handled.
            box->open();
        }
        return;
    }
    setTextEditing(false);
    dropSelection();
    deleteRegion();
    // A picture kept at fewer pixels still comes up at the place and size it would have had.
    auto *pasted = new LuImageRect(image, picture.size());
    undoStack->push(new CommandAddShape(this, pasted));
}

qint64 LuMeasureWidget::pastesDroppedByNextStep() const
{
    qint64 bytes = 0;
    for (int i = undoStack->index(); i < undoStack->count(); ++i) {
        const auto *step = dynamic_cast<const LuShapeListCommand *>(undoStack->command(i));
        const LuShape *held = step ? step->heldShape() : nullptr;
        if (held && held->kind == ShapeImageRect)
            bytes += static_cast<const LuImageRect *>(held)->image.sizeInBytes();
    }
    return bytes;
}

void LuMeasureWidget::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A press while the last one is still held (a second button, or a release the canvas never
    // saw because the menu or another window took it) ends that gesture as its release would:
    // otherwise what it did would go unrecorded, and the shape would keep following the pointer.
    endHeldPress();
    if (event->button() == Qt::RightButton) {
        showContextMenu();
        return;
    }
    const QPointF p = picturePosition(event->localPos());
    startPress(p);
    // The order of these steps is the behaviour: the first one that applies takes the press.
    if (penMode) {
        pressInPenMode(p);
        return;
    }
    if (grabHandleOrLabel(p))
        return;
    if (region) {
        pressInSelectMode(p);
        return;
    }
    if (grabBorderRing(p))
        return;
    pressOnListedShapes(p);
}

void LuMeasureWidget::showContextMenu()
{
    const QList<QAction *> actions = contextMenu->actions();
    actions.at(0)->setEnabled(region != nullptr);
    PasteRefusal refusal;
    actions.at(1)->setEnabled(pasteFits(clipboardPicture(&refusal), pastesDroppedByNextStep()));
    // Shown without a loop of its own: while such a loop ran inside the press handler, a click
    // could leave the page and delete this canvas under the handler's feet.
    contextMenu->popup(QCursor::pos());
}

void LuMeasureWidget::startPress(const QPointF &p)
{
    pressed = true;
    dragHandle = -1;
    moving = false;
    labelMoving = false;
    shapeChanged = false;
    labelChanged = false;
    lastPos = p;
}

void LuMeasureWidget::pressInPenMode(const QPointF &p)
{
    if (!stroke) {
        stroke = new LuPen;
        if (selectedShape) {
            stroke->color = selectedShape->color;
            stroke->lineStyle = selectedShape->lineStyle;
            stroke->lineWidth = selectedShape->lineWidth;
        }
    }
    // Without the selection the drag that follows would draw nothing.
    selectShape(stroke);
    if (!stroke)
        return;
    stroke->selected = false;
    stroke->addPoint(p);
    update();
}

bool LuMeasureWidget::grabHandleOrLabel(const QPointF &p)
{
    if (!selectedShape)
        return false;
    const int handle = selectedShape->handleAt(p);
    if (handle != -1) {
        dragHandle = handle;
        selectedShape->backupPoints();
        setTextEditing(false);
        return true;
    }
    if (selectedShape->labelContains(p)) {
        labelMoving = true;
        selectedShape->labelOffsetBackup = selectedShape->labelOffset;
        setTextEditing(false);
        return true;
    }
    return false;
}

// A body move acts on the current shape, so in this step and the two after it a move starts only
// when the grabbed shape is current once the slots told of it have run.
void LuMeasureWidget::pressInSelectMode(const QPointF &p)
{
    if (!region->contains(p))
        return;
    // After an undo in select mode the current shape may be a listed one, which would move with
    // no backup to undo to.
    selectShape(region);
    moving = region && selectedShape == region;
}

bool LuMeasureWidget::grabBorderRing(const QPointF &p)
{
    if (!border->contains(p))
        return false;
    selectShape(border);
    moving = selectedShape == border;
    return true;
}

void LuMeasureWidget::pressOnListedShapes(const QPointF &p)
{
    for (int i = shapes.size() - 1; i >= 0; --i) {
        LuShape *hit = shapes.at(i);
        if (!hit->contains(p))
            continue;
        auto *text = hit->kind == ShapeText ? static_cast<LuText *>(hit) : nullptr;
        if (text && hit == selectedShape && !text->editing && text->interiorContains(p)) {
            moving = true;
            setTextEditing(true);
        } else {
            selectShape(hit);
            moving = selectedShape == hit;
            if (moving)
                hit->backupPoints();
        }
        return;
    }
}

void LuMeasureWidget::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!selectedShape)
        return;
    const QPointF p = picturePosition(event->localPos());

    const bool editingText =
        selectedShape->kind == ShapeText && static_cast<LuText *>(selectedShape)->editing;
    if (dragHandle != -1 || (moving && !editingText))
        shapeChanged = true;
    if (labelMoving)
        labelChanged = true;

    if (penMode) {
        if (stroke && pressed) {
            stroke->addPoint(p);
            // Only the segment the point adds paints anything new.
            update(LuCanvasCache::onCanvas(stroke->repaintRectFrom(int(stroke->points.size()) - 2),
                                           canvasView()));
        }
        return;
    }

    // Only the place the shape leaves and the place it takes are painted again.
    LuShape *shape = selectedShape;
    const QRect before = paintedArea(shape);
    if (dragHandle != -1) {
        shape->moveHandle(dragHandle, p);
        keepLabelInside(shape);
        update(QRegion(before) + paintedArea(shape));
    } else if (labelMoving) {
        shape->moveLabel(clampDelta(p - lastPos, shape->labelRect));
        update(QRegion(before) + paintedArea(shape));
    } else if (moving) {
        shape->moveBy(clampDelta(p - lastPos, shape->boundingRect()));
        keepLabelInside(shape);
        update(QRegion(before) + paintedArea(shape));
    }
    lastPos = p;
}

void LuMeasureWidget::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (releasedOnNothing()) {
        setTextEditing(false);
        dropSelection();
    }
    endPress();
    finishStroke();
    recordGesture();
}

void LuMeasureWidget::endHeldPress()
{
    if (!pressed)
        return;
    endPress();
    finishStroke();
    recordGesture();
}

bool LuMeasureWidget::releasedOnNothing() const
{
    return !region && !stroke && dragHandle == -1 && !moving && !labelMoving;
}

void LuMeasureWidget::endPress()
{
    pressed = false;
    dragHandle = -1;
    moving = false;
    labelMoving = false;
    // The shape painted alone during the drag goes back into the cached picture, which is then
    // shown again everywhere.
    if (m_cache.paintedAlone())
        update();
}

void LuMeasureWidget::finishStroke()
{
    if (!stroke)
        return;
    if (stroke->points.size() < 2) {
        if (stroke == selectedShape)
            dropSelection();
        discardStroke();
        return;
    }
    // It is a listed shape from here on, so nothing a slot does to the stroke in progress may
    // reach it.
    LuPen *finished = stroke;
    stroke = nullptr;
    if (finished == selectedShape)
        finished->selected = true;
    undoStack->push(new CommandAddShape(this, finished));
    update();
}

void LuMeasureWidget::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    const bool ctrlOnly = event->modifiers() == Qt::ControlModifier;
    if (ctrlOnly && event->key() == Qt::Key_C) {
        onCopyAction();
    } else if (ctrlOnly && event->key() == Qt::Key_V) {
        onPasteAction();
    } else if (event->key() == Qt::Key_Delete) {
        if (selectedShape && shapes.contains(selectedShape))
            undoStack->push(new CommandRemoveShape(this, selectedShape));
    }
}

void LuMeasureWidget::leaveEvent(QEvent *event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void LuMeasureWidget::paintEvent(QPaintEvent *event)
{
    event->accept();
    const LuCanvasView view = canvasView();
    const QRegion dirty = event->region();
    QPainter painter(this);
    painter.setClipRect(imageRect);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke in progress lies below everything, the region selection above everything.
    m_cache.paintApart(painter, dirty, view, stroke, LuCanvasCache::Beneath);
    QVector<LuShape *> all;
    all.reserve(shapes.size() + 1);
    for (LuShape *s : qAsConst(shapes))
        all.append(s);
    all.append(border);
    const bool dragging = pressed && (dragHandle != -1 || moving);
    m_cache.paint(painter, dirty, view, all, dragging ? selectedShape : nullptr);
    m_cache.paintApart(painter, dirty, view, region, LuCanvasCache::Above);
}

LuCanvasView LuMeasureWidget::canvasView() const
{
    return {scale, imageRect, size(), devicePixelRatioF()};
}

QRect LuMeasureWidget::paintedArea(const LuShape *s) const
{
    return LuCanvasCache::paintedArea(s, canvasView());
}

QPointF LuMeasureWidget::picturePosition(const QPointF &widgetPos) const
{
    const double x = qBound(0.0, qRound(widgetPos.x()) - imageRect.x(), imageRect.width());
    const double y = qBound(0.0, qRound(widgetPos.y()) - imageRect.y(), imageRect.height());
    return QPointF(x / scale, y / scale);
}

void LuMeasureWidget::changeSelection(LuShape *s)
{
    endDrag();
    if (selectedShape)
        selectedShape->selected = false;
    selectedShape = s;
    emit shapeSelected(s);
    if (selectedShape)
        selectedShape->selected = true;
}

void LuMeasureWidget::endDrag()
{
    // Delete, Ctrl+V, the context menu and a tool chosen on the bar can change the current shape
    // while the pointer still holds it. The drag ends there, recorded as far as it went, so that
    // it neither moves the next shape nor leaves it a point command whose old value is that
    // shape's stale backup.
    if (dragHandle != -1 || moving || labelMoving) {
        dragHandle = -1;
        moving = false;
        labelMoving = false;
        recordGesture();
    }
}

void LuMeasureWidget::recordGesture()
{
    LuShape *shape = selectedShape;
    const bool label = labelChanged;
    const bool moved = shapeChanged;
    labelChanged = false;
    shapeChanged = false;
    if (!shape || shape->kind == ShapeSelection)
        return;
    if (label)
        undoStack->push(new CommandSetLabelOffset(this, shape, shape->labelOffset));
    if (moved)
        undoStack->push(new CommandSetPts(this, shape, shape->points));
}

void LuMeasureWidget::dropSelection()
{
    if (!selectedShape)
        return;
    changeSelection(nullptr);
    update();
}

void LuMeasureWidget::deleteRegion()
{
    if (!region)
        return;
    // Nothing else need repaint where it was: select mode may end with no shape selected.
    update(paintedArea(region));
    if (selectedShape == region)
        selectedShape = nullptr;
    delete region;
    region = nullptr;
}

void LuMeasureWidget::discardStroke()
{
    if (!stroke)
        return;
    LuPen *old = stroke;
    // Nothing else repaints where it was when it is not the current shape.
    update(paintedArea(old));
    stroke = nullptr;
    if (selectedShape == old)
        selectedShape = nullptr;
    disposeShape(old);
}

void LuMeasureWidget::noteCommandOn(LuShape *shape)
{
    if (shape && shape == stroke)
        m_strokesWithCommands.insert(shape);
}

void LuMeasureWidget::releaseRetiredShapes()
{
    qDeleteAll(m_retired);
    m_retired.clear();
    m_strokesWithCommands.clear();
}
