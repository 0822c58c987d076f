#include "results/sorting.h"

#include "results/pricecurrency.h"
#include "results/resultlist.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

// The price is read through a buffer of 32 characters, its terminator included.
constexpr int kPriceReadLength = 31;

// Takes text off the front when it starts with it; true when it did.
bool takePrefix(QString &text, const QString &prefix)
{
    if (prefix.isEmpty() || !text.startsWith(prefix))
        return false;
    text = text.mid(prefix.size()).trimmed();
    return true;
}

bool takeSuffix(QString &text, const QString &suffix)
{
    if (suffix.isEmpty() || !text.endsWith(suffix))
        return false;
    text.chop(suffix.size());
    text = text.trimmed();
    return true;
}

} // namespace

PriceReader::PriceReader(const QLocale &locale)
    : m_locale(locale)
    , m_negativeSign(locale.negativeSign())
    , m_positiveSign(locale.positiveSign())
    , m_currencySign(locale.currencySymbol(QLocale::CurrencySymbol))
{
}

float PriceReader::read(const QString &priceText) const
{
    QString text = priceText.left(kPriceReadLength).trimmed();
    if (text.isEmpty())
        return 0;

    // The sign may stand on either side of the currency sign: "-$5" as well as "$-5".
    QString sign;
    if (takePrefix(text, m_negativeSign))
        sign = m_negativeSign;
    else if (takePrefix(text, m_positiveSign))
        sign = m_positiveSign;
    if (!takePrefix(text, m_currencySign))
        takeSuffix(text, m_currencySign);

    bool ok = false;
    const float value = m_locale.toFloat(sign + text, &ok);
    // "inf" and "nan" read as numbers, but a price order needs finite values.
    if (!ok || !std::isfinite(value))
        return 0;
    return value;
}

float readPrice(const QString &priceText, const QLocale &locale)
{
    return PriceReader(locale).read(priceText);
}

PriceKey readPriceKey(const QString &priceText, const PriceReader &reader)
{
    float amount = 0;
    if (readCodedAmount(priceText, &amount))
        return {priceCurrencyCode(priceText), amount};
    return {kDollarCurrency, reader.read(priceText)};
}

float GetItemPrice(const ResultList &list, int row, const QLocale &locale)
{
    if (row < 0 || row >= list.count())
        return 0;
    return readPriceKey(list.row(row).price, PriceReader(locale)).amount;
}

int ComparePrices(float first, float second, bool sortToggle)
{
    if (first == second)
        return 0;
    const bool firstGoesFirst = sortToggle ? first < second : first > second;
    return firstGoesFirst ? -1 : 1;
}

int ComparePrices(const PriceKey &first, const PriceKey &second, bool sortToggle)
{
    if (first.currency != second.currency) {
        if (first.currency == kDollarCurrency)
            return -1;
        if (second.currency == kDollarCurrency)
            return 1;
        return first.currency < second.currency ? -1 : 1;
    }
    return ComparePrices(first.amount, second.amount, sortToggle);
}

ResultSorting::ResultSorting(ResultList *list)
    : m_list(list)
{
}

void ResultSorting::sortBy(Column column)
{
    if (column == NoColumn)
        return;
    m_sortToggle = !m_sortToggle;
    m_list->setSortColumn(column - 1);
    m_ascendingMarked = column == ByPrice ? m_sortToggle : !m_sortToggle;
    m_markedColumn = column;
    if (column == ByPrice) {
        m_list->setAutoSort(false);
        sortByPrice();
        return;
    }
    m_list->setSortOrder(m_sortToggle ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Switching automatic sorting on sorts the list at once.
    m_list->setAutoSort(true);
}

ResultSorting::Column ResultSorting::columnToReverse(bool ascending) const
{
    if (ascending == m_ascendingMarked)
        return NoColumn;
    return m_markedColumn;
}

void ResultSorting::sortByPrice()
{
    // Each price is read once per sort, not once per comparison: a long list makes about
    // n log n comparisons, and reading a number the locale's way is the costly part.
    const QList<ResultRow> &rows = m_list->rows();
    const PriceReader reader{QLocale()};
    std::vector<PriceKey> prices;
    prices.reserve(size_t(rows.size()));
    for (const ResultRow &row : rows)
        prices.push_back(readPriceKey(row.price, reader));

    const bool toggle = m_sortToggle;
    m_list->sortByIndex([&prices, toggle](int a, int b) {
        return ComparePrices(prices[size_t(a)], prices[size_t(b)], toggle);
    });
}
