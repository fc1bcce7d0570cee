#include "lunumberfield.h"

#include <QApplication>
#include <QFocusEvent>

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
