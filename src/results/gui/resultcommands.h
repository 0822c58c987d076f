#pragma once

#include "results/sorting.h"

#include <QList>
#include <QObject>
#include <QPointer>

class CommandWindow;
class QAction;
class QMenu;
class QPoint;
class frmFind;
struct ResultRow;

// The window's "&Item", "&Sort" and "S&earch" menus, and the list's column clicks,
// double-click and context menu, acting on the result list. Each menu sets the enabled state of
// its commands when it opens, and the state then stays until it opens again; the shortcut
// keys follow that state. Commands that act on a row act on the selected one and do
// nothing when no row is selected.
class ResultCommands : public QObject
{
    Q_OBJECT

public:
    // Adds the three menus to the window.
    explicit ResultCommands(CommandWindow *window);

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
    // The next row after the selected one that holds the last find's text, from the top
    // after the last row; the status bar says so when no other row does. Before any find it
    // opens the find dialog.
    void findNext();

    // The "S&earch" menu, for the search's own commands to join.
    QMenu *searchMenu() const { return m_searchMenu; }

private:
    void sortByItem() { sortCommand(ResultSorting::ByItem); }
    void sortByPrice() { sortCommand(ResultSorting::ByPrice); }
    void sortByVendor() { sortCommand(ResultSorting::ByVendor); }
    void sortAscending() { directionCommand(true); }
    void sortDescending() { directionCommand(false); }
    QList<QAction *> sortCommands() const;
    QList<QAction *> itemCommands() const;
    void updateSortCommands();
    void updateItemCommands();
    void updateSearchCommands();
    void showSortMarks();
    // The arrow on the heading of the order last applied; none in arrival order.
    void showSortIndicator();
    const ResultRow *selectedRow() const;

    CommandWindow *m_window;
    ResultSorting m_sorting;
    QPointer<frmFind> m_find;
    QString m_lastFindText; // null before the first find
    bool m_arrivalOrder = true;

    QMenu *m_itemMenu = nullptr;
    QAction *m_openItem = nullptr;
    QAction *m_openVendor = nullptr;
    QAction *m_copyItemUrl = nullptr;
    QAction *m_copyVendorUrl = nullptr;
    QAction *m_remove = nullptr;

    QAction *m_byItem = nullptr;
    QAction *m_byPrice = nullptr;
    QAction *m_byVendor = nullptr;
    QAction *m_ascending = nullptr;
    QAction *m_descending = nullptr;

    QMenu *m_searchMenu = nullptr;
    QAction *m_findInList = nullptr;
    QAction *m_findNext = nullptr;
};
