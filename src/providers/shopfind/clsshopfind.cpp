#include "providers/shopfind/clsshopfind.h"

#include "providers/shopfind/sfparser.h"

namespace {

struct CategoryWord
{
    const char *category;
    const char *word;
};

// The categories ShopFind serves and the word it knows each one by; any other category
// is not searched here.
constexpr CategoryWord kCategories[] = {
    {"Books", "book"},
    {"Clothing", "clothing"},
    {"Flowers", "flowers"},
    {"Food", "food"},
    {"Gardening", "garden"},
    {"Tobacco", "tobacco"},
    {"Computer Software", "software"},
    {"Music", "music"},
    {"Wine and Spirits", "wine+and+spirits"},
    {"Movies", "movies+and+videos"},
    {"Toys", "toys"},
    {"Electronics", "electronics"},
    // ShopFind files health products under its home category.
    {"Health", "home"},
};

const QByteArray kPathStart = QByteArrayLiteral("/cgi-bin/shopfind?first=1&count=30&categ=");
const QByteArray kQueryField = QByteArrayLiteral("&q=");

QByteArray requestPath(const QByteArray &word, const QByteArray &terms)
{
    return kPathStart + word + kQueryField + terms;
}

} // namespace

clsShopFind::clsShopFind(QObject *parent)
    : SearchAdapter(kServiceName, parent)
{
}

void clsShopFind::RunSearch()
{
    const CategoryWord *row = findCategoryRow(kCategories, m_category);
    if (!row) {
        finishSearch(false);
        return;
    }
    const QByteArray word(row->word);
    m_category = QLatin1String(word);
    const QByteArray terms = takeTrimmedTerms();
    yield();

    // The request is deliberately not put on the clipboard: that would throw away whatever
    // the user had copied.
    if (!m_cancelled) {
        QByteArray pageText;
        int parsePos = 1;
        FetchPage(m_host, requestPath(word, terms), pageText, parsePos);
    }
    finishSearch();
}

void clsShopFind::parsePage(QByteArray &pageText, int &parsePos)
{
    ShopFind::ParseNextItem(parsePos, pageText, m_parse, m_sink);
}
