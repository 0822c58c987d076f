#pragma once

#include <QLocale>
#include <QString>

class ResultList;

// The numeric price of a price text, as the user's locale reads a number: surrounding
// blanks, the locale's currency sign (before or after the amount, on either side of a
// sign), digit grouping, the decimal point and a sign are accepted. Only the first 31
// characters count. Empty, unreadable, out of range or not finite gives 0.
float readPrice(const QString &priceText, const QLocale &locale = QLocale());

// The same reading with the locale's signs looked up once, for reading many prices.
class PriceReader
{
public:
    explicit PriceReader(const QLocale &locale);
    float read(const QString &priceText) const;

private:
    QLocale m_locale;
    QString m_negativeSign;
    QString m_positiveSign;
    QString m_currencySign;
};

// A price as the price order sees it: its currency (USD for a price that names none) and
// its amount. A price that ends with a currency code (see pricecurrency.h) is read as a
// plain number; every other price the locale's way, as readPrice reads it.
struct PriceKey
{
    QString currency;
    float amount = 0;
};

PriceKey readPriceKey(const QString &priceText, const PriceReader &reader);

// The amount of one row's price (see readPriceKey); 0 for a row that is not there.
float GetItemPrice(const ResultList &list, int row, const QLocale &locale = QLocale());

// The price order: negative when the first price goes before the second. With SortToggle
// true the cheaper goes first, with it false the dearer.
int ComparePrices(float first, float second, bool sortToggle);

// The same for prices that may be in several currencies: each currency stays together, USD
// first and the others by their codes whichever the direction, so that 9.99 GBP never sorts
// between two dollar prices; within a currency the amounts go as above.
int ComparePrices(const PriceKey &first, const PriceKey &second, bool sortToggle);

// The sorting state of the result list: the one direction toggle shared by all three
// columns, and the marks the "&Sort" menu shows. Both live as long as the program and a
// new search leaves them alone, so right after a search the marks may name an order the
// list no longer has.
//
// The toggle's meaning depends on the column: for Price true is ascending, for Item and
// Vendor true is descending. Every sort command flips it first, so clicking one column
// twice reverses its order, and moving to another column goes on from the current toggle.
class ResultSorting
{
public:
    // The columns as the sort commands number them.
    enum Column { NoColumn = 0, ByItem = 1, ByPrice = 2, ByVendor = 3 };

    explicit ResultSorting(ResultList *list);

    bool SortToggle() const { return m_sortToggle; }
    Column markedColumn() const { return m_markedColumn; }
    bool ascendingMarked() const { return m_ascendingMarked; }

    // The sort command of a column click or a "By" command. Item and Vendor use the list's
    // own text sort, which stays on; Price switches it off and reorders the rows once.
    void sortBy(Column column);

    // The column that choosing a direction re-sorts: NoColumn when that direction is
    // marked already, which leaves the list as it is even when it is not in that order.
    Column columnToReverse(bool ascending) const;

private:
    void sortByPrice();

    ResultList *m_list;
    bool m_sortToggle = false;
    Column m_markedColumn = ByItem;
    bool m_ascendingMarked = true;
};
