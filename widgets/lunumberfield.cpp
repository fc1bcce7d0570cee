#include "lunumberfield.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>

LuNumberField::LuNumberField(QWidget *parent) : QLineEdit(parent) {}

void LuNumberField::showValue(int value)
{
    inForce = value;
    setText(QString::number(value));
}

void LuNumberField::showValueInForce()
{
    setText(QString::number(inForce));
}

int LuNumberField::widthToShow(const QString &text) const
{
    // As the line edit measures itself: the text with the line edit's own margin of 2 on each side,
    // the text margins, the contents margins and the cursor, then the frame its style draws.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QMargins margins = textMargins();
    const QMargins contents = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    const int inner = metrics.horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right() +
                      contents.left() + contents.right() +
                      style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
    return style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), this)
        .width();
}

LuNumberField *LuNumberField::of(QLineEdit *field)
{
    return dynamic_cast<LuNumberField *>(field);
}

void LuNumberField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The field's own context menu takes the focus without the child leaving the field.
    const QWidget *popup = QApplication::activePopupWidget();
    const bool ownMenu =
        event->reason() == Qt::PopupFocusReason && popup && popup->parentWidget() == this;
    if (!ownMenu && !hasAcceptableInput())
        showValueInForce();
}

void LuNumberField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter finishes an edit only for text the validator accepts; refused text would stay shown
    // while the value in force is another.
    QLineEdit::keyPressEvent(event);
    if (enter && !hasAcceptableInput())
        showValueInForce();
}
