#include "providers/virtualoutlet/clsvirtualoutlet.h"

#include "providers/pagetext.h"
#include "text/ansicodec.h"


namespace {

// The same terms go to the name field (author, artist, actor) and to the title field.
const QByteArray kTitleField = QByteArrayLiteral("&AdvSearchType1=0&searchCategory=Title&Keyword=");
const QString kCategoryError = QStringLiteral("Internal category error");

enum class Fields { One, Two };

} // namespace

struct clsVirtualOutlet::CategoryRow
{
    const char *category;
    const char *prefix;
    Fields fields;
    const char *tail;
    void (clsVirtualOutlet::*parser)(int &parsePos, QByteArray &pageText);
};

// Compared with the caller's category ignoring case; the first equal row wins. Food,
// Clothing, Office Supplies and Wine and Spirits are served although the window does not
// offer them.
const clsVirtualOutlet::CategoryRow clsVirtualOutlet::kCategories[] = {
    {"Books", "/proresult.asp?searchType=1&vo=&searchCategory=Author&Keyword=", Fields::Two,
     "&AdvSearchType2=0", &clsVirtualOutlet::ParseBookItem},
    {"Computer Hardware", "/proresult.asp?searchType=5&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Computer Software", "/proresult.asp?searchType=6&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Food", "/proresult.asp?searchType=17&vo=&searchCategory=Product&Keyword=", Fields::One,
     "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Electronics", "/proresult.asp?searchType=8&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Fragrances", "/proresult.asp?searchType=12&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseFragranceItem},
    {"Greeting Cards", "/proresult.asp?searchType=18&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&", &clsVirtualOutlet::ParseGreetingCardItem},
    {"Clothing", "/proresult.asp?searchType=16&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Music", "/proresult.asp?searchType=2&vo=&searchCategory=Artist&Keyword=", Fields::Two,
     "&AdvSearchType2=0", &clsVirtualOutlet::ParseMusicItem},
    {"Movies", "/proresult.asp?searchType=3&vo=&searchCategory=Actor&Keyword=", Fields::Two,
     "&AdvSearchType2=0", &clsVirtualOutlet::ParseProductItem},
    {"Magazines", "/proresult.asp?searchType=10&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Office Supplies", "/proresult.asp?searchType=15&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Outdoors", "/proresult.asp?searchType=4&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Sporting Goods", "/proresult.asp?searchType=9&vo=&searchCategory=Product&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Toys", "/proresult.asp?searchType=14&vo=&searchCategory=Product&Keyword=", Fields::One,
     "&AdvSearchType1=0", &clsVirtualOutlet::ParseProductItem},
    {"Wine and Spirits", "/proresult.asp?searchType=7&vo=&searchCategory=Variety&Keyword=",
     Fields::One, "&AdvSearchType1=0", &clsVirtualOutlet::ParseWineItem},
};

clsVirtualOutlet::clsVirtualOutlet(QObject *parent)
    : SearchAdapter(parent)
{
    m_sink.status = [this](const QByteArray &item) { reportStatusForItem(item); };
    m_sink.item = [this](const QByteArray &item, const QByteArray &vendor,
                         const QByteArray &price, const QByteArray &url,
                         const QByteArray &vendorUrl) {
        reportItem(item, vendor, price, url, vendorUrl);
    };
    m_sink.yield = [this] { yield(); };
}

const clsVirtualOutlet::CategoryRow *clsVirtualOutlet::findCategory(const QString &category)
{
    for (const CategoryRow &row : kCategories) {
        if (category.compare(QLatin1String(row.category), Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

void clsVirtualOutlet::RunSearch()
{
    const QByteArray terms = PageText::trimSpaces(Ansi::fromUnicode(m_searchTerms));
    m_searchTerms = Ansi::toUnicode(terms);

    const CategoryRow *row = findCategory(m_category);
    if (!row) {
        finishSearch(false);
        return;
    }

    QByteArray path = row->prefix + terms;
    if (row->fields == Fields::Two)
        path += kTitleField + terms;
    path += row->tail;

    QByteArray pageText;
    int parsePos = 1;
    FetchPage(m_host, path, pageText, parsePos);
    finishSearch();
}

bool clsVirtualOutlet::beforeReceiveParse()
{
    return !m_cancelled;
}

void clsVirtualOutlet::parsePage(QByteArray &pageText, int &parsePos)
{
    const CategoryRow *row = findCategory(m_category);
    if (!row) {
        emit SearchError(kCategoryError);
        m_fetchAborted = true;
        return;
    }
    (this->*row->parser)(parsePos, pageText);
}

void clsVirtualOutlet::ParseProductItem(int &parsePos, QByteArray &pageText)
{
    VoParser::parseItem(VoLayout::Product, parsePos, pageText, m_parseFinished, m_pageSearch,
                        m_sink);
}

void clsVirtualOutlet::ParseBookItem(int &parsePos, QByteArray &pageText)
{
    VoParser::parseItem(VoLayout::Books, parsePos, pageText, m_parseFinished, m_pageSearch,
                        m_sink);
}

void clsVirtualOutlet::ParseMusicItem(int &parsePos, QByteArray &pageText)
{
    VoParser::parseItem(VoLayout::Music, parsePos, pageText, m_parseFinished, m_pageSearch,
                        m_sink);
}

void clsVirtualOutlet::ParseWineItem(int &parsePos, QByteArray &pageText)
{
    VoParser::parseItem(VoLayout::Wine, parsePos, pageText, m_parseFinished, m_pageSearch,
                        m_sink);
}

void clsVirtualOutlet::ParseFragranceItem(int &parsePos, QByteArray &pageText)
{
    VoParser::parseItem(VoLayout::Fragrance, parsePos, pageText, m_parseFinished, m_pageSearch,
                        m_sink);
}

void clsVirtualOutlet::ParseGreetingCardItem(int &parsePos, QByteArray &pageText)
{
    VoParser::parseItem(VoLayout::GreetingCard, parsePos, pageText, m_parseFinished, m_pageSearch,
                        m_sink);
}
