#pragma once

#include "results/sorting.h"

#include <QObject>
#include <QPointer>

class QPoint;
class frmMain;
class frmFind;
struct ResultRow;

// Wires the window's "&Item", "&Sort" and "S&earch" menus, the list's column clicks,
// double-click and context menu to the result list. Each menu sets the enabled state of
// its commands when it opens, and the state then stays until it opens again; the shortcut
// keys follow that state. Commands that act on a row act on the selected one and do
// nothing when no row is selected.
class ResultCommands : public QObject
{
    Q_OBJECT

public:
    explicit ResultCommands(frmMain *window);

    const ResultSorting &sorting() const { return m_sorting; }

    // Sort commands: refused with a beep while a search runs.
    void sortCommand(ResultSorting::Column column);
    void directionCommand(bool ascending);

    // Item commands.
    void openItemPage();
    void openVendorPage();
    void copyItemUrl();
    void copyVendorUrl();
    void removeItem();
    void showContextMenu(const QPoint &viewportPos);

    void showFind();
    frmFind *findDialog() const;

private:
    void updateSortCommands();
    void updateItemCommands();
    void updateSearchCommands();
    void showSortMarks();
    const ResultRow *selectedRow() const;

    frmMain *m_window;
    ResultSorting m_sorting;
    QPointer<frmFind> m_find;
};

void installResultCommands(frmMain *window);
