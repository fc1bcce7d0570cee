#pragma once

#include "lucanvascache.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

class LuBorder;
class LuPen;
class LuSelection;
class LuShape;
class LuTextEditPanel;
class QMenu;
class QUndoStack;
struct LuShapeStyle;

// What LuMeasureWidget::reset does with the annotations before it empties the history.
enum LuResetMode : int
{
    // Every change is undone: the picture as the page opened it (still mode, on cancel).
    ResetUndoAll = 1,
    // Every annotation is deleted (live mode on cancel, and after every save).
    ResetDeleteAll = 2,
};

// The drawing canvas laid over the picture view: it owns the annotations, paints them over the
// picture and turns pointer and keys into selection changes, moves and undoable edits. Every
// position it hands to a shape is in picture pixels.
class LuMeasureWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LuMeasureWidget(QWidget *parent);
    ~LuMeasureWidget() override;

    // The undo commands' redo and undo: they move a shape into and out of the list. `index` puts
    // a shape back where it was taken out; -1 appends.
    void addShape(LuShape *s, int index = -1);
    void removeShape(LuShape *s);
    // Deletes the region selection and every listed shape; the selection and the history are the
    // caller's to settle.
    void clearShapes();

    void selectShape(LuShape *s);
    // Drops the selection without telling anyone; the picture page calls it before a palette opens.
    void clearSelection();
    void setPenMode(const bool &on);
    void setSelectMode(const bool &on);

    static QPointF clampDelta(const QPointF &delta, const QRectF &r);
    // Measurement labels. Every shape can show its measurements in a label that the child drags
    // aside, but no tool switches a label on yet (LuShape::labelVisible stays false), so this,
    // the label grab and drag of the pointer handlers and CommandSetLabelOffset never act today.
    // They are kept, whole and tested, because they complete the label every shape kind already
    // measures, draws and moves (LuShape::drawLabel, moveLabel): a tool that shows measurements
    // then needs nothing more than to set the flag.
    void keepLabelInside(LuShape *s);

    // A new shape of `kind` (0 to 13) with the attributes of `style` when given; null otherwise.
    static LuShape *createShape(int kind, const LuShapeStyle *style);
    void addNewShape(int kind, const LuShapeStyle *style);

    // Each records one undo step for the selected shape when the value differs from its own.
    void setColor(const QColor &color);
    void setLineStyle(const int &style);
    void setLineWidth(const int &width);
    void setFontFamily(const int &family);
    void setFontSize(const int &size);
    void setBorder(const int &index);

    // What the undo commands' redo and undo carry out; each repaints.
    void applyBorder(const int &index);
    void applyColor(LuShape *shape, const QColor &color);
    void applyFontFamily(LuShape *shape, const int &family);
    void applyFontSize(LuShape *shape, const int &size);
    void applyLabelOffset(LuShape *shape, const QPointF &offset);
    void applyLineStyle(LuShape *shape, const int &style);
    void applyLineWidth(LuShape *shape, const int &width);
    void applyPoints(LuShape *shape, const QList<QPointF> &points);
    void applyText(LuShape *shape, const QString &text);
    // Deletes a shape that an undo command held out of the list, unless commands still on the
    // stack may refer to it; those are kept until the history is emptied.
    void disposeShape(LuShape *shape);

    void setTextEditing(const bool &on);
    // Lays the open text editor over its text box as the picture is shown now; the picture view
    // calls it after every fit, so the editor follows the box when the view is resized.
    void placeTextEditor();

    void undo();
    void redo();
    // `mode` is a LuResetMode; either way the history is emptied.
    void reset(const int &mode);

    // The annotations that belong in a saved, printed or copied picture, the border last.
    QList<LuShape *> exportShapes() const;

    // What pasted pictures may hold in all, on every canvas and in every undo history together:
    // each paste stays in the history until it is emptied, so without a bound a child pasting a
    // large picture again and again would take all memory. A paste keeps every pixel of its
    // picture; only one that alone would hold more is kept at a smaller size. Once a paste no
    // longer fits beside those held, Paste is not offered. A paste drops the redo history, so
    // what only that history holds leaves room for it.
    static constexpr qint64 pastedPicturesBudget = 160LL * 1024 * 1024;
    // What the pasted pictures alive now hold, wherever they are kept.
    static qint64 pastedPictureBytes();

    double scale = 1.0;
    QRectF imageRect;
    QList<LuShape *> shapes;
    LuShape *selectedShape = nullptr;
    LuPen *stroke = nullptr;
    LuBorder *border = nullptr;
    LuSelection *region = nullptr;
    LuTextEditPanel *textEditor = nullptr;
    bool pressed = false;
    int dragHandle = -1;
    bool moving = false;
    bool labelMoving = false;
    bool shapeChanged = false;
    bool labelChanged = false;
    bool penMode = false;
    QPointF lastPos;
    QUndoStack *undoStack = nullptr;
    QMenu *contextMenu = nullptr;

signals:
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void shapeSelected(LuShape *shape);
    void roiSelected(const QRect &rect);

public slots:
    void onCopyAction();
    void onPasteAction();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointF picturePosition(const QPointF &widgetPos) const;
    // What the pastes held only by the redo history keep: the next step recorded drops them.
    qint64 pastesDroppedByNextStep() const;

    // The steps of a press, in the order the press tries them (see mousePressEvent).
    void showContextMenu();
    void startPress(const QPointF &p);
    void pressInPenMode(const QPointF &p);
    // A handle or the measurement label of the current shape; true when one was grabbed.
    bool grabHandleOrLabel(const QPointF &p);
    // While a region selection exists, presses act on nothing else.
    void pressInSelectMode(const QPointF &p);
    // The ring along the picture's edge selects the border, whatever its pattern; true when hit.
    bool grabBorderRing(const QPointF &p);
    void pressOnListedShapes(const QPointF &p);

    // Painting: the listed shapes and the border come from m_cache. paintedArea is where a shape's
    // painting can reach, in canvas pixels.
    LuCanvasView canvasView() const;
    QRect paintedArea(const LuShape *s) const;
    // The steps of a release.
    bool releasedOnNothing() const;
    void endPress();
    // Records a stroke of two points or more; throws a shorter one away.
    void finishStroke();
    // Ends a press still held as its release would, without its click on nothing: for a release
    // the canvas will never see.
    void endHeldPress();

    // Makes `s` the current shape and reports it. Only the shape that is current once the slots
    // have run carries the selection mark, whatever they selected meanwhile.
    void changeSelection(LuShape *s);
    // Ends a drag of the current shape under way, recording what it did.
    void endDrag();
    // Drops the current shape and reports the empty selection.
    void dropSelection();
    // Pushes the point and label changes of the drag that ends now, on the current shape; the
    // region selection's are never recorded.
    void recordGesture();
    // Deletes the region selection and repaints where it was; a selection on it is dropped
    // silently.
    void deleteRegion();
    // Throws the stroke in progress away (see `m_retired`).
    void discardStroke();
    // Remembers a stroke still being drawn that a command is about to refer to.
    void noteCommandOn(LuShape *shape);
    // Records one step of `Command` that gives the selected shape `value`, unless there is no
    // selected shape or the value is already its own.
    template <class Command, typename T> void recordChange(T LuShape::*field, const T &value);
    template <typename T> void applyField(LuShape *shape, T LuShape::*field, const T &value);
    void releaseRetiredShapes();

    // Strokes that got commands while still being drawn. Those commands stay on the stack when the
    // stroke is thrown away, so it is kept alive in `m_retired` until the history is emptied.
    QSet<LuShape *> m_strokesWithCommands;

    LuCanvasCache m_cache;
    QList<LuShape *> m_retired;
};
