/*
 * Shows an entry's name as a centred label with a line editor laid inside it. setEditing shows and
 * fills the editor, and onEditFinished copies a changed text into the label, reports it, and hides
 * the editor again. A double-click opens the editor only when editable is set.
 */
#include "luthumblabel.h"

#include "lufonttable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

LuThumbLabel::LuThumbLabel(QWidget *parent) : QWidget(parent)
{
    const QFont font = LuFontTable::instance().font(FontQuicksandSemiBold, TextSize18, 0);

    label = new QLabel(this);
    // A name is whatever the child typed or the file is called: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);

    lineEdit = new QLineEdit(this);
    lineEdit->setStyleSheet(QStringLiteral("background-color:white;border:1px solid black;"));
    lineEdit->setFont(font);
    QSizePolicy policy = lineEdit->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Minimum);
    lineEdit->setSizePolicy(policy);
    connect(lineEdit, &QLineEdit::editingFinished, this, &LuThumbLabel::onEditFinished);

    // The editor lies over the name, so the entry keeps its size while the name is edited.
    auto *editorLayout = new QVBoxLayout(label);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->addWidget(lineEdit);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);

    // A writable editor is what marks an open edit, so the editor starts hidden and read-only.
    setEditing(false);
}

void LuThumbLabel::setEditing(const bool &on)
{
    lineEdit->setVisible(on);
    lineEdit->setEnabled(on);
    lineEdit->setReadOnly(!on);
    if (on) {
        lineEdit->setText(label->text());
        lineEdit->setFocus(Qt::OtherFocusReason);
    }
}

void LuThumbLabel::onEditFinished()
{
    const QString text = lineEdit->text();
    // An unchanged name emits nothing, so an edit finished twice (by Return, then by losing the
    // focus as the editor hides) is reported only once.
    if (text != label->text()) {
        label->setText(text);
        emit textChanged(text);
    }
    setEditing(false);
}

void LuThumbLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!editable) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Accepted, so the double-click goes no further up to the entry.
    event->accept();
    setEditing(true);
}
