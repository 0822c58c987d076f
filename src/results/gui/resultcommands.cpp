#include "results/gui/resultcommands.h"

#include "app/frmmain.h"
#include "app/linkopener.h"
#include "results/gui/frmfind.h"
#include "results/resultlist.h"
#include "search/searchengine.h"
#include "search/userprompts.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

namespace {

const QString kSortMenu = QStringLiteral("mnuSort");
const QString kItemMenu = QStringLiteral("mnuItem");
const QString kSearchMenu = QStringLiteral("mnuSearch");
const QString kOpenItemCommand = QStringLiteral("mnuIOpenIPage");
const QString kFindCommand = QStringLiteral("mnuSEResults");
// An item link that does not hold this is no link the item commands can work with.
const QString kLinkMark = QStringLiteral("http");

struct SortCommand
{
    const char *name;
    ResultSorting::Column column;
};

const SortCommand kSortCommands[] = {
    {"mnuSItem", ResultSorting::ByItem},
    {"mnuSPrice", ResultSorting::ByPrice},
    {"mnuSVendor", ResultSorting::ByVendor},
};

struct DirectionCommand
{
    const char *name;
    bool ascending;
};

const DirectionCommand kDirectionCommands[] = {
    {"mnuSAscending", true},
    {"mnuSDescending", false},
};

struct ItemCommand
{
    const char *name;
    void (ResultCommands::*run)();
    // Ctrl+C and Del act on the list only while it has the focus, so that in the search
    // fields they still copy and delete text.
    bool listShortcut;
};

const ItemCommand kItemCommands[] = {
    {"mnuIOpenIPage", &ResultCommands::openItemPage, false},
    {"mnuIOpenVPage", &ResultCommands::openVendorPage, false},
    {"mnuICopyIURL", &ResultCommands::copyItemUrl, true},
    {"mnuICopyVURL", &ResultCommands::copyVendorUrl, false},
    {"mnuIRemove", &ResultCommands::removeItem, true},
};

} // namespace

ResultCommands::ResultCommands(frmMain *window)
    : QObject(window)
    , m_window(window)
    , m_sorting(window->results())
{
    setObjectName(QStringLiteral("ResultCommands"));

    for (const SortCommand &command : kSortCommands) {
        QAction *action = window->action(QLatin1String(command.name));
        action->setEnabled(true);
        const ResultSorting::Column column = command.column;
        connect(action, &QAction::triggered, this, [this, column] { sortCommand(column); });
    }
    for (const DirectionCommand &command : kDirectionCommands) {
        QAction *action = window->action(QLatin1String(command.name));
        action->setEnabled(true);
        const bool ascending = command.ascending;
        connect(action, &QAction::triggered, this, [this, ascending] { directionCommand(ascending); });
    }
    connect(window->lvResults->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        sortCommand(ResultSorting::Column(section + 1));
    });
    connect(window->menu(kSortMenu), &QMenu::aboutToShow, this, &ResultCommands::updateSortCommands);
    showSortMarks();

    for (const ItemCommand &command : kItemCommands) {
        QAction *action = window->action(QLatin1String(command.name));
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, command.run);
        if (command.listShortcut) {
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            window->lvResults->addAction(action);
        }
    }
    QMenu *itemMenu = window->menu(kItemMenu);
    connect(itemMenu, &QMenu::aboutToShow, this, &ResultCommands::updateItemCommands);
    // The bold default command belongs to the context menu only.
    connect(itemMenu, &QMenu::aboutToHide, itemMenu, [itemMenu] { itemMenu->setDefaultAction(nullptr); });
    connect(window->lvResults, &QWidget::customContextMenuRequested, this, &ResultCommands::showContextMenu);
    connect(window->lvResults, &QAbstractItemView::doubleClicked, this, &ResultCommands::openItemPage);

    QAction *find = window->action(kFindCommand);
    find->setEnabled(true);
    connect(find, &QAction::triggered, this, &ResultCommands::showFind);
    connect(window->menu(kSearchMenu), &QMenu::aboutToShow, this, &ResultCommands::updateSearchCommands);
}

void ResultCommands::sortCommand(ResultSorting::Column column)
{
    if (m_window->engine()->isRunning())
        m_window->prompts()->beep();
    else
        m_sorting.sortBy(column);
    // A checkable action flips its own mark when chosen; the marks follow the sorting state.
    showSortMarks();
}

void ResultCommands::directionCommand(bool ascending)
{
    const ResultSorting::Column column = m_sorting.columnToReverse(ascending);
    if (column == ResultSorting::NoColumn) {
        showSortMarks();
        return;
    }
    sortCommand(column);
}

void ResultCommands::showSortMarks()
{
    for (const SortCommand &command : kSortCommands)
        m_window->action(QLatin1String(command.name))->setChecked(m_sorting.markedColumn() == command.column);
    for (const DirectionCommand &command : kDirectionCommands)
        m_window->action(QLatin1String(command.name))->setChecked(m_sorting.ascendingMarked() == command.ascending);
}

void ResultCommands::updateSortCommands()
{
    const bool enabled = !m_window->results()->isEffectivelyEmpty();
    for (const SortCommand &command : kSortCommands)
        m_window->action(QLatin1String(command.name))->setEnabled(enabled);
    for (const DirectionCommand &command : kDirectionCommands)
        m_window->action(QLatin1String(command.name))->setEnabled(enabled);
}

const ResultRow *ResultCommands::selectedRow() const
{
    const int row = m_window->selectedRow();
    if (row < 0 || row >= m_window->results()->count())
        return nullptr;
    return &m_window->results()->row(row);
}

void ResultCommands::updateItemCommands()
{
    const ResultRow *row = m_window->results()->isEffectivelyEmpty() ? nullptr : selectedRow();
    const bool enabled = row && row->key.contains(kLinkMark, Qt::CaseInsensitive);
    for (const ItemCommand &command : kItemCommands)
        m_window->action(QLatin1String(command.name))->setEnabled(enabled);
}

void ResultCommands::openItemPage()
{
    if (m_window->engine()->isRunning()) {
        m_window->prompts()->beep();
        return;
    }
    if (const ResultRow *row = selectedRow())
        openWebLink(row->key);
}

void ResultCommands::openVendorPage()
{
    // Allowed during a search: it does not touch the list.
    if (const ResultRow *row = selectedRow())
        openWebLink(row->tag);
}

void ResultCommands::copyItemUrl()
{
    if (const ResultRow *row = selectedRow())
        QGuiApplication::clipboard()->setText(row->key);
}

void ResultCommands::copyVendorUrl()
{
    if (const ResultRow *row = selectedRow())
        QGuiApplication::clipboard()->setText(row->tag);
}

void ResultCommands::removeItem()
{
    // Allowed during a search; later items are still added.
    const ResultRow *row = selectedRow();
    if (!row || row->key.isEmpty())
        return;
    ResultList *list = m_window->results();
    list->removeAt(list->indexOfKey(row->key));
    // The view would select the next row; a removed row leaves none selected, so a second
    // Del does not take away a row the user has not chosen.
    m_window->lvResults->clearSelection();
}

void ResultCommands::showContextMenu(const QPoint &viewportPos)
{
    // No menu for the placeholder row, which has no link; with no row selected the menu
    // still appears, every command disabled.
    const ResultRow *row = selectedRow();
    if (row && row->key.isEmpty())
        return;
    QMenu *menu = m_window->menu(kItemMenu);
    menu->setDefaultAction(m_window->action(kOpenItemCommand));
    menu->popup(m_window->lvResults->viewport()->mapToGlobal(viewportPos));
}

void ResultCommands::updateSearchCommands()
{
    m_window->action(kFindCommand)->setEnabled(!m_window->results()->isEffectivelyEmpty());
}

void ResultCommands::showFind()
{
    if (!m_find)
        m_find = new frmFind(m_window);
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
}

frmFind *ResultCommands::findDialog() const
{
    return m_find;
}

void installResultCommands(frmMain *window)
{
    new ResultCommands(window);
}
