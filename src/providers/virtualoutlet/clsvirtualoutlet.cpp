#include "providers/virtualoutlet/clsvirtualoutlet.h"

namespace {

// The same terms go to the name field (author, artist, actor) and to the title field.
const QByteArray kTitleField = QByteArrayLiteral("&AdvSearchType1=0&searchCategory=Title&Keyword=");
const QString kCategoryError = QStringLiteral("Internal category error");

enum class Fields { One, Two };

// A category's request (prefix, terms, the title field too for Fields::Two, tail) and the
// layout its result page is read with.
struct CategoryRow
{
    const char *category;
    const char *prefix;
    Fields fields;
    const char *tail;
    VoLayout layout;
};

// Compared with the caller's category ignoring case; the first equal row wins. Food,
// Clothing, Office Supplies and Wine and Spirits are served although the window does not
// offer them.
const CategoryRow kCategories[] = {
    {"Books", "/proresult.asp?searchType=1&vo=&searchCategory=Author&Keyword=", Fields::Two,
     "&AdvSearchType2=0", VoLayout::Books},
    {"Computer Hardware", "/proresult.asp?searchType=5&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Product},
    {"Computer Software", "/proresult.asp?searchType=6&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Product},
    {"Food", "/proresult.asp?searchType=17&vo=&searchCategory=Product&Keyword=", Fields::One,
     "&AdvSearchType1=0", VoLayout::Product},
    {"Electronics", "/proresult.asp?searchType=8&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Product},
    {"Fragrances", "/proresult.asp?searchType=12&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Fragrance},
    {"Greeting Cards", "/proresult.asp?searchType=18&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&", VoLayout::GreetingCard},
    {"Clothing", "/proresult.asp?searchType=16&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Product},
    {"Music", "/proresult.asp?searchType=2&vo=&searchCategory=Artist&Keyword=", Fields::Two,
     "&AdvSearchType2=0", VoLayout::Music},
    {"Movies", "/proresult.asp?searchType=3&vo=&searchCategory=Actor&Keyword=", Fields::Two,
     "&AdvSearchType2=0", VoLayout::Product},
    {"Magazines", "/proresult.asp?searchType=10&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Product},
    {"Office Supplies", "/proresult.asp?searchType=15&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Product},
    {"Outdoors", "/proresult.asp?searchType=4&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Product},
    {"Sporting Goods", "/proresult.asp?searchType=9&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Product},
    {"Toys", "/proresult.asp?searchType=14&vo=&searchCategory=Product&Keyword=", Fields::One,
     "&AdvSearchType1=0", VoLayout::Product},
    {"Wine and Spirits", "/proresult.asp?searchType=7&vo=&searchCategory=Variety&Keyword=",
     Fields::One, "&AdvSearchType1=0", VoLayout::Wine},
};

// The request of a category: its prefix, the terms, the title field too for Fields::Two,
// its tail.
QByteArray requestPath(const CategoryRow &row, const QByteArray &terms)
{
    QByteArray path = row.prefix + terms;
    if (row.fields == Fields::Two)
        path += kTitleField + terms;
    return path + row.tail;
}

} // namespace

clsVirtualOutlet::clsVirtualOutlet(QObject *parent)
    : SearchAdapter(kServiceName, parent)
{
}

void clsVirtualOutlet::RunSearch()
{
    const QByteArray terms = takeTrimmedTerms();

    const CategoryRow *row = findCategoryRow(kCategories, m_category);
    if (!row) {
        finishSearch(false);
        return;
    }

    QByteArray pageText;
    int parsePos = 1;
    FetchPage(m_host, requestPath(*row, terms), pageText, parsePos);
    finishSearch();
}

void clsVirtualOutlet::parsePage(QByteArray &pageText, int &parsePos)
{
    // The category is kept as the caller gave it and chooses the layout on every call.
    const CategoryRow *row = findCategoryRow(kCategories, m_category);
    if (!row) {
        abortFetch(kCategoryError);
        return;
    }
    VoParser::parseItem(row->layout, parsePos, pageText, m_parse.parseFinished, m_parse.pageSearch,
                        m_sink);
}
