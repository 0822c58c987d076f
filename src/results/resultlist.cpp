/*
 * Holds the found offers as table rows and serves them to a view. Single rows enter through
 * insertAt, whole lists through takeRows. The rows, the key set, the availability map and the
 * currency counts describe the same offers, so whatever changes the rows must update the others
 * too. Such methods read pricesInDollars before touching the counts and hand the result to
 * announceHeading afterwards. Every full sort ends in sortByIndex, and compareText serves both the
 * text sort and the placing of a single new row, so the two agree.
 */
#include "results/resultlist.h"

#include "results/partners.h"
#include "results/pricecurrency.h"

#include <algorithm>
#include <utility>

const QString ResultList::kPlaceholderText = QStringLiteral("No items found");

namespace {

const QString &columnText(const ResultRow &row, int column)
{
    switch (column) {
    case ResultList::PriceColumn:
        return row.price;
    case ResultList::VendorColumn:
        return row.vendor;
    default:
        return row.text;
    }
}

} // namespace

ResultList::ResultList(QObject *parent)
    : QAbstractTableModel(parent)
{
    // Text sorts follow the user's locale, like every other list on their desktop.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare by value, so "Vol 9" sorts before "Vol 10".
    m_collator.setNumericMode(true);
}

int ResultList::rowCount(const QModelIndex &parent) const
{
    // Cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const ResultRow &r = m_rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return columnText(r, index.column());
    if (role == Qt::UserRole)
        return r.key;
    if (role == Qt::UserRole + 1)
        return r.tag;
    if (role == Qt::UserRole + 2 && index.column() == ItemColumn)
        return r.icon;
    return QVariant();
}

QVariant ResultList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case ItemColumn:
        return QStringLiteral("Item");
    case PriceColumn:
        return pricesInDollars() ? QStringLiteral("Price ($)") : QStringLiteral("Price");
    case VendorColumn:
        return QStringLiteral("Vendor");
    default:
        return QVariant();
    }
}

int ResultList::indexOfKey(const QString &key) const
{
    // The hash answers for absent keys without a scan. Empty keys never enter it, so an empty key
    // gives -1 even when a row without a key exists.
    if (!m_keys.contains(key))
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).key == key)
            return i;
    }
    return -1;
}

bool ResultList::isEffectivelyEmpty() const
{
    return m_rows.isEmpty() || m_rows.first().text == kPlaceholderText;
}

int ResultList::insertAt(int index, const ResultRow &given)
{
    ResultRow row = given;
    // Cutting comes before the duplicate check, so two keys that differ only past the limit count
    // as the same.
    for (QString *field : {&row.text, &row.key, &row.tag, &row.price, &row.vendor}) {
        if (field->size() > kMaxFieldLength)
            field->truncate(kMaxFieldLength);
    }
    if (!row.key.isEmpty() && m_keys.contains(row.key))
        return -1;
    // Automatic sorting overrides the position asked for, which is why callers must use the
    // returned index.
    if (m_autoSort)
        index = sortedPosition(row);
    beginInsertRows(QModelIndex(), index, index);
    m_rows.insert(index, row);
    if (!row.key.isEmpty())
        m_keys.insert(row.key);
    endInsertRows();
    // The counts do not include the new row yet, so this is still the old state. A first row
    // priced "11.05 GBP" turns it from true to false.
    const bool dollars = pricesInDollars();
    countCurrency(row, 1);
    announceHeading(dollars);
    return index;
}

int ResultList::append(const ResultRow &row)
{
    return insertAt(int(m_rows.size()), row);
}

int ResultList::prepend(const ResultRow &row)
{
    return insertAt(0, row);
}

void ResultList::addPlaceholder()
{
    ResultRow row;
    row.text = kPlaceholderText;
    row.icon = false;
    insertAt(int(m_rows.size()), row);
}

bool ResultList::removeAt(int index)
{
    if (index < 0 || index >= m_rows.size())
        return false;
    beginRemoveRows(QModelIndex(), index, index);
    // Both removals read the key from the row, so they must come before takeAt.
    m_keys.remove(m_rows.at(index).key);
    m_availability.remove(m_rows.at(index).key);
    const ResultRow removed = m_rows.takeAt(index);
    endRemoveRows();
    const bool dollars = pricesInDollars();
    countCurrency(removed, -1);
    announceHeading(dollars);
    return true;
}

void ResultList::clear()
{
    beginResetModel();
    const bool dollars = pricesInDollars();
    m_rows.clear();
    m_keys.clear();
    m_availability.clear();
    m_currencyRows.clear();
    endResetModel();
    announceHeading(dollars);
}

void ResultList::takeRows(ResultList &other)
{
    beginResetModel();
    const bool dollars = pricesInDollars();
    // The swap leaves this list's old rows in other, and other.clear() below drops them.
    m_rows.swap(other.m_rows);
    m_keys.swap(other.m_keys);
    m_availability.swap(other.m_availability);
    // The other list counted its currencies as its rows went in.
    m_currencyRows.swap(other.m_currencyRows);
    endResetModel();
    announceHeading(dollars);
    other.clear();
    if (m_autoSort)
        sortByText();
}

void ResultList::countCurrency(const ResultRow &row, int change)
{
    if (row.price.isEmpty())
        return;
    const QString currency = priceCurrency(row.price);
    int &rows = m_currencyRows[currency];
    rows += change;
    // A currency at zero must go, because pricesInDollars goes by the number of entries: with USD
    // 3 and GBP 1, removing the GBP row has to leave USD alone.
    if (rows <= 0)
        m_currencyRows.remove(currency);
}

bool ResultList::pricesInDollars() const
{
    return m_currencyRows.isEmpty()
        || (m_currencyRows.size() == 1 && m_currencyRows.contains(kDollarCurrency));
}

void ResultList::announceHeading(bool dollarsBefore)
{
    if (pricesInDollars() != dollarsBefore)
        emit headerDataChanged(Qt::Horizontal, PriceColumn, PriceColumn);
}

int ResultList::compareText(const ResultRow &a, const ResultRow &b) const
{
    const int c = m_collator.compare(columnText(a, m_sortColumn), columnText(b, m_sortColumn));
    return m_sortOrder == Qt::AscendingOrder ? c : -c;
}

// The binary search relies on rows already in the current column and order. With B added to A, B,
// B, C it returns 3.
int ResultList::sortedPosition(const ResultRow &row) const
{
    // After the last row that does not sort after the new one: equal rows keep arrival order.
    const auto it = std::upper_bound(m_rows.cbegin(), m_rows.cend(), row,
                                     [this](const ResultRow &a, const ResultRow &b) {
                                         return compareText(a, b) < 0;
                                     });
    return int(it - m_rows.cbegin());
}

void ResultList::sortByText()
{
    sortWith([this](const ResultRow &a, const ResultRow &b) { return compareText(a, b); });
}

// Switching on sorts even when it was on already, so call this after changing the sort column or
// order and before adding rows.
void ResultList::setAutoSort(bool on)
{
    m_autoSort = on;
    if (on)
        sortByText();
}

void ResultList::sortWith(const std::function<int(const ResultRow &, const ResultRow &)> &compare)
{
    sortByIndex([&](int a, int b) { return compare(m_rows.at(a), m_rows.at(b)); });
}

void ResultList::sortByIndex(const std::function<int(int, int)> &compare)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QList<int> order(m_rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Only positions are sorted here. The rows stay put until the order is settled, so compare may
    // read them or arrays computed from them.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    QList<ResultRow> sorted;
    sorted.reserve(m_rows.size());
    QList<int> newPosition(m_rows.size());
    // Rows C, A, B give order {1, 2, 0} and newPosition {2, 0, 1}, so a selection on C follows it
    // from row 0 to row 2.
    for (int i = 0; i < order.size(); ++i) {
        sorted.append(std::move(m_rows[order.at(i)]));
        newPosition[order.at(i)] = i;
    }
    m_rows = sorted;
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &idx : before)
        after.append(index(newPosition.at(idx.row()), idx.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool ResultList::placeOffer(const Offer &offer, const QStringList &searchWords, Links links)
{
    ResultRow row = ResultRow::fromOffer(offer);
    // Rewriting precedes insertion, so the duplicate check and later lookups by key use the
    // rewritten link.
    if (links == Links::Partner)
        RewritePartnerLinks(row.vendor, row.tag, row.key);
    const QString &item = row.text;

    // With no search words this stays true, and the offer goes to the top.
    bool everyWord = true;
    for (const QString &word : searchWords) {
        const bool found = word.isEmpty() ? !item.isEmpty() : item.contains(word, Qt::CaseInsensitive);
        if (!found) {
            everyWord = false;
            break;
        }
    }

    const int index = everyWord ? prepend(row) : append(row);
    if (index < 0)
        return false;
    // The key is read back from the stored row because insertAt may have cut it.
    if (!offer.availability.isEmpty())
        m_availability.insert(m_rows.at(index).key, offer.availability);
    if (everyWord)
        emit rowPlaced(index);
    return true;
}
