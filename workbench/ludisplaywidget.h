#pragma once

#include "lupictureentry.h"
#include "lupicturefolders.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class LuMImageWidget;
class LuMeasureBar;
class LuMeasurePropWidget;
class LuPanel;
class LuShape;
class LuTableWidget;
class LuThumbImage;
class QHBoxLayout;
class QImage;
class QLabel;
class QPrinter;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The picture page: the picture with its drawing canvas, the annotation bar above it, the side
// column with the property editor and the palettes, and the save and cancel buttons below.
//
// Live mode shows camera frames until the child starts editing; the camera page builds it and
// hands in its picture-adjustment panel, which heads the side column (the page only places it, so
// it needs nothing from the camera code). Still mode edits one picture file of the library.
class LuDisplayWidget : public QWidget
{
    Q_OBJECT
public:
    // The page takes `ctrlPanel` over as a child; in live mode it heads the side column, in still
    // mode it stays hidden. Without one a live page simply has no adjustment panel.
    LuDisplayWidget(bool live, QWidget *parent, LuPanel *ctrlPanel = nullptr);
    ~LuDisplayWidget() override;

    void openFile(const QString &path);
    // A live frame; dropped without a copy while the child is editing.
    void setFrame(void *data, int width, int height);
    void setEditButtonsVisible(const bool &show);

    void print();
    void printPage(QPrinter *printer, const QImage &picture);
    // Where a picture of `picture` size goes on a page: fitted, proportions kept, centred.
    static QRectF printRect(const QSize &picture, const QRect &viewport);
    // Null closes the compare view.
    void showCompare(const LuPictureEntry *entry);

    // The picture as it would be saved: the view's picture with the annotations painted in, or a
    // null image when there is no picture.
    QImage flattenedImage() const;

    // The save dialog and the message shown when a picture cannot be written. Both are modal; a
    // test puts its own functions here.
    std::function<QString(const QString &proposedPath)> askSavePath;
    std::function<void(const QString &path)> reportSaveFailure;
    // Runs the print preview dialog; the default calls exec().
    std::function<void(QWidget *dialog)> runPrintPreview;
    // Writes the saved picture, on a thread of its own while the page waits; a test puts its own
    // function here to hold a save half-way. `onlyInto` as LuPictureFolders::savePicture takes it.
    std::function<bool(const QString &path, const QImage &picture, bool live,
                       const LuPictureFolders::FolderId *onlyInto)>
        writePicture;

    bool live;
    QLabel *titleLabel = nullptr;
    LuMImageWidget *imageView = nullptr;
    QString filePath;
    LuMeasureBar *measureBar = nullptr;
    QPushButton *saveButton = nullptr;
    QPushButton *cancelButton = nullptr;
    // Shown beside the save button while a save takes longer than a moment.
    QProgressBar *busySign = nullptr;
    // How long a save runs before the busy sign shows, in milliseconds.
    static constexpr int busyDelayMs = 250;
    LuPanel *ctrlPanel = nullptr;
    LuPanel *propPanel = nullptr;
    LuMeasurePropWidget *propWidget = nullptr;
    QWidget *currentPalette = nullptr;
    LuTableWidget *shapePalette = nullptr;
    LuTableWidget *stampPalette = nullptr;
    LuTableWidget *borderPalette = nullptr;
    LuThumbImage *currentBorderItem = nullptr;
    QWidget *comparePalette = nullptr;
    LuThumbImage *currentCompareItem = nullptr;
    QHBoxLayout *pictureRow = nullptr;
    QList<LuPictureEntry> stampEntries;
    QList<LuPictureEntry> sampleEntries;
    QList<LuPictureEntry> libraryEntries;
    QVBoxLayout *compareColumn = nullptr;

signals:
    // The save and cancel buttons went away: the annotations were saved or dropped, and a live
    // page shows frames again.
    void editingEnded();

public slots:
    void onBarActionClicked(int index, bool checked);
    void onCancelBtnClicked();
    void onSaveBtnClicked();
    void onShapeSelected(LuShape *shape);
    void onShapeColorChanged(QColor color);
    void onShapeLineStyleChanged(int style);
    void onShapeLineWidthChanged(int width);
    void onShapeFontFamilyChanged(int family);
    void onShapeFontSizeChanged(int size);
    void onCanUndoChanged(bool canUndo);
    void onCanRedoChanged(bool canRedo);
    void onRoiSelected(QRect rect);
    void onShapeItemClicked();
    void onStampItemClicked();
    void onBorderItemClicked();
    void onSampleItemClicked();
    void onLibraryItemClicked();
    void onRemoveCompareWidget();

private:
    QPushButton *makeButton(const QString &iconPath, const QString &text);
    void showShapePalette(LuShape *shape);
    void showStampPalette();
    void showBorderPalette();
    void showComparePalette();
    // A palette cell of the standard size, appended to the palette and wired to its click slot.
    LuThumbImage *addCell(LuTableWidget *palette, int index, void (LuDisplayWidget::*onClicked)());
    void switchPalette(QWidget *palette);
    // Shows the property editor with the sections a shape has.
    void showEditor(bool color, bool lineStyle, bool lineWidth, bool font);
    void emptyPanel();
    void selectCompareItem(LuThumbImage *cell, const QList<LuPictureEntry> &entries);
    // Shows the save-failed message; the page may be gone when it returns.
    void reportFailure(const QString &path);
    // Runs `work` on a thread of its own and returns its result once it is done. Meanwhile the
    // window goes on painting, the program takes no input, and a save that takes longer than a
    // moment shows that it is working. The page may be gone when it returns.
    bool runSave(const std::function<bool()> &work);

    bool saving = false;

    // Where the still picture was opened: a save writes back into that folder or nowhere.
    LuPictureFolders::FolderId openedFolder;
};
