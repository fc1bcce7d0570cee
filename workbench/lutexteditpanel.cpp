/*
 * Sets up the translucent, unwrapped editor that the canvas lays over a text box, and lets its
 * colour, font and place follow that box.
 */
#include "lutexteditpanel.h"

#include "lufonttable.h"
#include "uiscale.h"

#include <algorithm>

LuTextEditPanel::LuTextEditPanel(const QString &text, QWidget *parent) : QTextEdit(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setLineWrapMode(QTextEdit::NoWrap);
    setStyleSheet(
        QStringLiteral("background-color:rgba(255, 255, 255, 0.6);border:none;border-radius:5px;"));
    // Plain, so a text that looks like markup comes back exactly as typed.
    setPlainText(text);
    setFocus(Qt::OtherFocusReason);
}

LuTextEditPanel::~LuTextEditPanel() = default;

void LuTextEditPanel::setTextColor(QColor color)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Text, QBrush(color));
    setPalette(pal);
}

void LuTextEditPanel::setFontFamily(int family)
{
    const QFont current = font();
    // Takes the family's font from the table, then keeps the editor's current pixel size when it
    // has one, so only the family changes.
    QFont next = LuFontTable::instance().pixelFont(family, 1);
    if (current.pixelSize() > 0)
        next.setPixelSize(current.pixelSize());
    setFont(next);
}

void LuTextEditPanel::setFontSize(int size)
{
    // The rounding of LuFontTable::pixelFont, so the editor matches a fresh opening.
    QFont next = font();
    // For example, size 15 at a uiScale of 1.25 gives 18.75, and adding 0.5 and truncating makes
    // 19; the result is never below 1 pixel.
    next.setPixelSize(std::max(1, int(double(float(size) * uiScale) + 0.5)));
    setFont(next);
}

void LuTextEditPanel::placeOver(const QRectF &box)
{
    QRect place = box.adjusted(5, 5, -5, -5).toRect();
    if (parentWidget() && place.isValid())
        place &= parentWidget()->rect();
    resize(place.size());
    move(place.topLeft());
}
