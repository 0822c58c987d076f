#pragma once

#include "providers/offer.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// One row of the result list: text Item, key URL (unique in the list), sub-item 1 Price,
// sub-item 2 Vendor, tag VendorURL and the row icon. The placeholder row "No items found"
// has only its text: no key, no icon.
struct ResultRow
{
    QString text;
    QString key;
    QString price;
    QString vendor;
    QString tag;
    bool icon = true;

    // The row that lists an offer: the item is the text, the item link the key and the
    // vendor link the tag.
    static ResultRow fromOffer(const Offer &offer)
    {
        return {offer.item, offer.url, offer.price, offer.vendor, offer.vendorUrl, true};
    }
    Offer offer() const { return {text, vendor, price, key, tag}; }
};

inline bool operator==(const ResultRow &a, const ResultRow &b)
{
    return a.text == b.text && a.key == b.key && a.price == b.price && a.vendor == b.vendor
        && a.tag == b.tag && a.icon == b.icon;
}

inline bool operator!=(const ResultRow &a, const ResultRow &b)
{
    return !(a == b);
}

// The one store of found offers, shown by the window's lvResults. Keys are kept in a hash,
// so the duplicate check stays constant time however long the list grows. Two keys that
// differ only in letter case are different.
//
// The list has its own sorting switch, as a list view does: while automatic sorting is on,
// every new row is placed by the sort column and order instead of where it was asked for.
class ResultList : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ItemColumn = 0, PriceColumn = 1, VendorColumn = 2, ColumnCount = 3 };
    static const QString kPlaceholderText; // "No items found"
    // Longest text a field keeps: a longer one is cut as the row is placed. It is the longest
    // line a results file may hold (one character a byte there), so every row can be saved and
    // opened again; and a description of 64 KiB is no description anyway.
    static constexpr int kMaxFieldLength = 64 * 1024;

    explicit ResultList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The Price column's heading is "Price ($)" while every price is in dollars, and "Price"
    // once any is in another currency (see pricecurrency.h): while the list holds several,
    // and also when it holds pounds alone, which a dollar sign would misname.
    bool pricesInDollars() const;

    int count() const { return int(m_rows.size()); }
    const ResultRow &row(int index) const { return m_rows.at(index); }
    const QList<ResultRow> &rows() const { return m_rows; }
    bool containsKey(const QString &key) const { return m_keys.contains(key); }
    // The stock of the offer listed under key, as its source gave it ("InStock", ...); empty
    // for the services' offers, which never say, and for rows read from a results file.
    QString availability(const QString &key) const { return m_availability.value(key); }
    int indexOfKey(const QString &key) const;

    // True when the list has no rows or only the placeholder: the menus treat it as empty.
    bool isEffectivelyEmpty() const;

    // Adds a row at the end (or at the top), its fields cut to kMaxFieldLength; refuses a row
    // whose non-empty key (once cut) the list already holds. Returns the index the row landed
    // at, or -1 when refused.
    int append(const ResultRow &row);
    int prepend(const ResultRow &row);
    void addPlaceholder();
    // How an offer's links are placed: a service's go through the partner rewriting and the
    // click-through address; a source's are the shop's own and open as they are.
    enum class Links { Partner, AsGiven };
    // A found offer, its links as links says: at the top when its item names every search
    // word (ignoring case; an empty word matches any non-empty item), and then announced by
    // rowPlaced; otherwise at the end. False when the list already holds its link.
    bool placeOffer(const Offer &offer, const QStringList &searchWords, Links links = Links::Partner);
    bool removeAt(int index);
    void clear();
    // Makes other's rows this list's rows, without copying them, and leaves other empty: a
    // results file is read whole into a list of its own before it replaces the shown one.
    // Automatic sorting places them as it places added rows.
    void takeRows(ResultList &other);

    // The list's own text sorting.
    bool autoSort() const { return m_autoSort; }
    void setAutoSort(bool on);
    int sortColumn() const { return m_sortColumn; }
    void setSortColumn(int column) { m_sortColumn = column; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(Qt::SortOrder order) { m_sortOrder = order; }

    // Reorders the rows with a caller's comparison (negative: a before b), stable.
    void sortWith(const std::function<int(const ResultRow &, const ResultRow &)> &compare);
    // The same, comparing the rows by their positions before the sort, for callers that
    // computed a key per row up front.
    void sortByIndex(const std::function<int(int, int)> &compare);

signals:
    // An offer naming every search word was placed at the given index; the window selects
    // it and scrolls to it.
    void rowPlaced(int index);

private:
    int insertAt(int index, const ResultRow &row);
    int sortedPosition(const ResultRow &row) const;
    int compareText(const ResultRow &a, const ResultRow &b) const;
    void sortByText();
    void countCurrency(const ResultRow &row, int change);
    // Tells the view when the Price heading changed with the rows' currencies.
    void announceHeading(bool dollarsBefore);

    QList<ResultRow> m_rows;
    QSet<QString> m_keys;
    // How many rows have a price in each currency; rows without a price are not counted.
    QHash<QString, int> m_currencyRows;
    // Kept beside the rows rather than in each: only a source's offers have it, and a field
    // in every row costs a file of a million rows about a sixth more memory.
    QHash<QString, QString> m_availability;
    bool m_autoSort = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QCollator m_collator;
};
