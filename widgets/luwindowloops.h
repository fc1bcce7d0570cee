#pragma once

class QWidget;

// Ends the menus and dialogs that belong to a widget (its own or its children's), so that the
// exec() calls running their loops return. A page must not be deleted while one of its widgets is
// still on the call stack below such a loop. True when there was one to end.
bool luEndWindowsOf(const QWidget *owner);
