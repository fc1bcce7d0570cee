#pragma once

#include <QLineEdit>

// A number field that remembers the value in force: the one last shown, or taken from the field
// and applied. Text its validator refuses never reaches what the field adjusts, so when the child
// leaves the field with such text ("999", "-", nothing), or presses Enter on it, it shows the value
// in force again instead of a number nobody applied.
class LuNumberField : public QLineEdit
{
public:
    explicit LuNumberField(QWidget *parent = nullptr);

    // Shows a value and makes it the one in force.
    void showValue(int value);
    // Makes a value the one in force without touching the text, which already shows it.
    void setValueInForce(int value) { inForce = value; }
    void showValueInForce();
    int valueInForce() const { return inForce; }
    // The width at which the field shows `text` whole, in its font and style.
    int widthToShow(const QString &text) const;

    // The number field behind a field made as one; null for any other line edit.
    static LuNumberField *of(QLineEdit *field);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int inForce = 0;
};
