#pragma once

#include <QLayout>
#include <QTableWidget>

// The widget placed in a grid cell: the first item of the cell container's layout, or null.
inline QWidget *widgetIn(QTableWidget *table, int row, int column)
{
    QWidget *container = table->cellWidget(row, column);
    if (!container || !container->layout() || container->layout()->count() == 0)
        return nullptr;
    return container->layout()->itemAt(0)->widget();
}
