/*
 * Ends the menus and dialogs that belong to a widget: it collects the visible popups, dialogs and
 * modal windows among the top-level widgets whose parent chain reaches the owner, then rejects
 * each dialog and closes each other window.
 */
#include "luwindowloops.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace {

// True when owner is the object itself or any of its ancestors; a null owner is never found.
bool belongsTo(const QObject *object, const QObject *owner)
{
    for (; object; object = object->parent()) {
        if (object == owner)
            return true;
    }
    return false;
}

} // namespace

bool luEndWindowsOf(const QWidget *owner)
{
    QList<QPointer<QWidget>> running;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // The owner itself is skipped, so only the loops above it are ended and never the owner.
        const bool loopWindow = window->windowType() == Qt::Popup ||
                                qobject_cast<QDialog *>(window) || window->isModal();
        if (window != owner && window->isVisible() && loopWindow && belongsTo(window, owner))
            running.append(window);
    }
    bool ended = false;
    // Closing one may close or delete another: each is looked at only if it is still there.
    for (const QPointer<QWidget> &window : qAsConst(running)) {
        if (!window || !window->isVisible())
            continue;
        ended = true;
        // reject() makes a running exec() return; other windows are only closed.
        if (auto *dialog = qobject_cast<QDialog *>(window.data()))
            dialog->reject();
        else
            window->close();
    }
    return ended;
}
