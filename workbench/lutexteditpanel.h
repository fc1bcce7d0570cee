#pragma once

#include <QTextEdit>

// The small editor the canvas lays over a text box while the child types. Deletes itself when
// closed.
class LuTextEditPanel : public QTextEdit
{
    Q_OBJECT
public:
    LuTextEditPanel(const QString &text, QWidget *parent);
    ~LuTextEditPanel() override;

    void setTextColor(QColor color);
    // Both keep the other half of the font, so the editor looks as a fresh opening would.
    void setFontFamily(int family);
    void setFontSize(int size);
    // Lies over `box`, a text box in the parent's pixels, 5 pixels inside it on every side; but
    // never past the parent's edges, where a box larger than the picture may reach.
    void placeOver(const QRectF &box);
};
