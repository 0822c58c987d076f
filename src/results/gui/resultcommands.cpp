#include "results/gui/resultcommands.h"

#include "gui/commandwindow.h"
#include "gui/linkopener.h"
#include "results/gui/frmfind.h"
#include "results/resultfind.h"
#include "results/resultlist.h"
#include "search/userprompts.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

namespace {

// An item link that does not hold this is no link the item commands can work with.
const QString kLinkMark = QStringLiteral("http");

// Find Next's word when no other row holds the text: No other item contains "red".
const QString kNoOtherRowBefore = QStringLiteral("No other item contains \"");
const QString kNoOtherRowAfter = QStringLiteral("\"");

} // namespace

ResultCommands::ResultCommands(CommandWindow *window)
    : QObject(window->widget())
    , m_window(window)
    , m_sorting(window->results())
{
    setObjectName(QStringLiteral("ResultCommands"));
    using Row = CommandRow<ResultCommands>;
    static const Row itemRows[] = {
        {"mnuIOpenIPage", "&Open Item Web Page...", Qt::Key_unknown, &ResultCommands::m_openItem, &ResultCommands::openItemPage},
        {"mnuIOpenVPage", "Open Vendor &Web Page...", Qt::Key_unknown, &ResultCommands::m_openVendor, &ResultCommands::openVendorPage},
        {},
        {"mnuICopyIURL", "&Copy Item URL", Qt::CTRL | Qt::Key_C, &ResultCommands::m_copyItemUrl, &ResultCommands::copyItemUrl},
        {"mnuICopyVURL", "Copy &Vendor URL", Qt::Key_unknown, &ResultCommands::m_copyVendorUrl, &ResultCommands::copyVendorUrl},
        {},
        {"mnuIRemove", "&Remove Item from List", Qt::Key_Delete, &ResultCommands::m_remove, &ResultCommands::removeItem},
    };
    static const Row sortRows[] = {
        {"mnuSItem", "By &Item", Qt::Key_unknown, &ResultCommands::m_byItem, &ResultCommands::sortByItem},
        {"mnuSPrice", "By &Price", Qt::Key_unknown, &ResultCommands::m_byPrice, &ResultCommands::sortByPrice},
        {"mnuSVendor", "By &Vendor", Qt::Key_unknown, &ResultCommands::m_byVendor, &ResultCommands::sortByVendor},
        {},
        {"mnuSAscending", "&Ascending Order", Qt::Key_unknown, &ResultCommands::m_ascending, &ResultCommands::sortAscending},
        {"mnuSDescending", "&Descending Order", Qt::Key_unknown, &ResultCommands::m_descending, &ResultCommands::sortDescending},
    };
    static const Row searchRows[] = {
        {"mnuSEResults", "Find In &Results List...", Qt::CTRL | Qt::Key_F, &ResultCommands::m_findInList, &ResultCommands::showFind},
        {"mnuSENext", "Find &Next", Qt::Key_F3, &ResultCommands::m_findNext, &ResultCommands::findNext},
    };
    QTreeView *view = window->resultView();

    m_itemMenu = addCommandMenu(window, "mnuItem", "&Item", this, itemRows);
    // Ctrl+C and Del act on the list only while it has the focus, so that in the search
    // fields they still copy and delete text.
    for (QAction *action : {m_copyItemUrl, m_remove}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        view->addAction(action);
    }
    connect(m_itemMenu, &QMenu::aboutToShow, this, &ResultCommands::updateItemCommands);
    // The bold default command belongs to the context menu only.
    connect(m_itemMenu, &QMenu::aboutToHide, m_itemMenu, [menu = m_itemMenu] { menu->setDefaultAction(nullptr); });
    connect(view, &QWidget::customContextMenuRequested, this, &ResultCommands::showContextMenu);
    connect(view, &QAbstractItemView::doubleClicked, this, &ResultCommands::openItemPage);

    QMenu *sortMenu = addCommandMenu(window, "mnuSort", "&Sort", this, sortRows);
    for (QAction *action : sortCommands())
        action->setCheckable(true);
    connect(view->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        sortCommand(ResultSorting::Column(section + 1));
    });
    connect(sortMenu, &QMenu::aboutToShow, this, &ResultCommands::updateSortCommands);
    showSortMarks();
    // Emptied without its own sorting (a new search, a file opened after a price sort), the
    // list is in arrival order again.
    connect(window->results(), &QAbstractItemModel::modelReset, this, [this] {
        if (!m_window->results()->autoSort()) {
            m_arrivalOrder = true;
            showSortIndicator();
        }
    });
    showSortIndicator();

    m_searchMenu = addCommandMenu(window, "mnuSearch", "S&earch", this, searchRows);
    connect(m_searchMenu, &QMenu::aboutToShow, this, &ResultCommands::updateSearchCommands);
}

QList<QAction *> ResultCommands::sortCommands() const
{
    return {m_byItem, m_byPrice, m_byVendor, m_ascending, m_descending};
}

QList<QAction *> ResultCommands::itemCommands() const
{
    return {m_openItem, m_openVendor, m_copyItemUrl, m_copyVendorUrl, m_remove};
}

void ResultCommands::sortCommand(ResultSorting::Column column)
{
    if (m_window->isSearching()) {
        m_window->prompts()->beep();
    } else {
        m_sorting.sortBy(column);
        m_arrivalOrder = false;
    }
    // A checkable action flips its own mark when chosen, and a clicked heading its own arrow;
    // both follow the sorting state.
    showSortMarks();
    showSortIndicator();
}

void ResultCommands::showSortIndicator()
{
    QHeaderView *header = m_window->resultView()->header();
    if (m_arrivalOrder) {
        header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header->setSortIndicator(int(m_sorting.markedColumn()) - 1,
                             m_sorting.ascendingMarked() ? Qt::AscendingOrder : Qt::DescendingOrder);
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
    const ResultSorting::Column marked = m_sorting.markedColumn();
    m_byItem->setChecked(marked == ResultSorting::ByItem);
    m_byPrice->setChecked(marked == ResultSorting::ByPrice);
    m_byVendor->setChecked(marked == ResultSorting::ByVendor);
    m_ascending->setChecked(m_sorting.ascendingMarked());
    m_descending->setChecked(!m_sorting.ascendingMarked());
}

void ResultCommands::updateSortCommands()
{
    const bool enabled = !m_window->results()->isEffectivelyEmpty();
    for (QAction *action : sortCommands())
        action->setEnabled(enabled);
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
    for (QAction *action : itemCommands())
        action->setEnabled(enabled);
}

void ResultCommands::openItemPage()
{
    if (m_window->isSearching()) {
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
    const int removed = list->indexOfKey(row->key);
    list->removeAt(removed);
    // The view moves its focus to the row that took the removed one's place (or the one
    // before, for the last) without selecting it; it is selected as well, so that the next
    // Del or Ctrl+C acts on the row the user sees marked.
    if (list->count() > 0)
        m_window->selectRow(qMin(removed, list->count() - 1));
    else
        m_window->resultView()->clearSelection();
}

void ResultCommands::showContextMenu(const QPoint &viewportPos)
{
    // No menu for the placeholder row, which has no link; with no row selected the menu
    // still appears, every command disabled.
    const ResultRow *row = selectedRow();
    if (row && row->key.isEmpty())
        return;
    m_itemMenu->setDefaultAction(m_openItem);
    m_itemMenu->popup(m_window->resultView()->viewport()->mapToGlobal(viewportPos));
}

void ResultCommands::updateSearchCommands()
{
    const bool enabled = !m_window->results()->isEffectivelyEmpty();
    m_findInList->setEnabled(enabled);
    m_findNext->setEnabled(enabled);
}

void ResultCommands::showFind()
{
    if (!m_find) {
        m_find = new frmFind(m_window);
        connect(m_find, &frmFind::findRequested, this, [this](const QString &typed) { m_lastFindText = typed; });
    }
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
}

void ResultCommands::findNext()
{
    if (m_lastFindText.isNull()) {
        showFind();
        return;
    }
    const int row = FindNextInResults(*m_window->results(), m_lastFindText, m_window->selectedRow());
    if (row < 0) {
        m_window->setStatusText(kNoOtherRowBefore + m_lastFindText + kNoOtherRowAfter);
        return;
    }
    m_window->selectRow(row);
    m_window->resultView()->setFocus();
}

frmFind *ResultCommands::findDialog() const
{
    return m_find;
}
