#include "providers/shopfind/clsshopfind.h"

#include "providers/pagetext.h"
#include "net/socketcontrol.h"
#include "text/ansicodec.h"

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

const QByteArray kPrevious = QByteArrayLiteral("Previous");
const QByteArray kItemLinkMarker = QByteArrayLiteral("/cgi-bin/sflink");
const QByteArray kAnchor = QByteArrayLiteral("<A");
const QByteArray kHttp = QByteArrayLiteral("http://");
const QByteArray kApostrophe = QByteArrayLiteral("'");
const QByteArray kTagEnd = QByteArrayLiteral(">");
const QByteArray kTagStart = QByteArrayLiteral("<");
const QByteArray kVendorIntro = QByteArrayLiteral("nbsp;&nbsp;(");
const QByteArray kFrom = QByteArrayLiteral("from");
const QByteArray kVendorLink = QByteArrayLiteral("<A HREF=");
const QByteArray kVendorFont = QByteArrayLiteral("<FONT SIZE");
const QByteArray kPriceColour = QByteArrayLiteral("#005500");
const QByteArray kCloseTag = QByteArrayLiteral("</");
const QByteArray kNoPrice = QByteArrayLiteral("nbs");

// "<FONT SIZE=2>" and "#005500\"><B>$" are both 13 characters long.
constexpr int kVendorOffset = 13;
constexpr int kPriceOffset = 13;

} // namespace

clsShopFind::clsShopFind(QObject *parent)
    : SearchAdapter(parent)
{
}

void clsShopFind::RunSearch()
{
    const CategoryWord *row = findCategoryRow(kCategories, m_category);
    if (!row) {
        finishSearch(false);
        return;
    }
    const char *word = row->word;
    m_category = QLatin1String(word);
    const QByteArray terms = PageText::trimSpaces(Ansi::fromUnicode(m_searchTerms));
    m_searchTerms = Ansi::toUnicode(terms);
    yield();

    // The request is deliberately not put on the clipboard: that would throw away whatever
    // the user had copied.
    if (!m_cancelled) {
        QByteArray pageText;
        int parsePos = 1;
        FetchPage(m_host, kPathStart + QByteArray(word) + kQueryField + terms, pageText,
                  parsePos);
    }
    finishSearch();
}

void clsShopFind::parsePage(QByteArray &pageText, int &parsePos)
{
    ParseNextItem(parsePos, pageText);
}

void clsShopFind::ParseNextItem(int &parsePos, const QByteArray &pageText)
{
    using namespace PageText;

    if (m_parseFinished)
        return;
    const int previous = m_pageSearch.find(pageText, kPrevious);
    if (!previous)
        return;
    if (!m_pageSearch.find(pageText, kItemLinkMarker)) {
        finishIfPageComplete();
        return;
    }
    if (!waitForNextItem(pageText, kItemLinkMarker, parsePos))
        return;
    if (parsePos <= 1) {
        // Without a link after "Previous" the items are looked for from the page's start,
        // but only once the page is whole: until then the link may still be arriving.
        const int anchor = find(pageText, kAnchor, previous);
        if (!anchor && !pageComplete())
            return;
        parsePos = anchor + 1;
    }

    const int u = find(pageText, kHttp, parsePos);
    if (!u)
        return;
    const int v = find(pageText, kApostrophe, u);
    if (!v)
        return;
    QByteArray url = between(pageText, u, v);

    const int nameEnd = find(pageText, kTagEnd, u);
    if (!nameEnd)
        return;
    const int nameStart = nameEnd + 1;
    const int nameStop = find(pageText, kTagStart, nameStart);
    if (!nameStop)
        return;
    QByteArray name = between(pageText, nameStart, nameStop);

    const int intro = find(pageText, kVendorIntro, nameStart);
    const int from = intro ? find(pageText, kFrom, intro) : 0;
    const int c = from ? find(pageText, kVendorLink, from) : 0;
    if (!c)
        return;

    const int d = find(pageText, kHttp, c + kVendorLink.size());
    if (!d)
        return;
    const int vendorLinkEnd = find(pageText, kTagEnd, d);
    if (!vendorLinkEnd)
        return;
    QByteArray vendorUrl = between(pageText, d, vendorLinkEnd);

    const int f = find(pageText, kVendorFont, d);
    if (!f)
        return;
    const int vendorEnd = find(pageText, kCloseTag, f + kVendorOffset);
    if (!vendorEnd)
        return;
    QByteArray vendor = between(pageText, f + kVendorOffset, vendorEnd);

    const int h = find(pageText, kPriceColour, f + kVendorOffset);
    if (!h)
        return;
    const int priceEnd = find(pageText, kCloseTag, h + kPriceOffset);
    if (!priceEnd)
        return;
    QByteArray price = between(pageText, h + kPriceOffset, priceEnd);
    if (find(price, kNoPrice))
        price.clear();

    CleanText(name);
    name = properCase(name);
    CleanText(vendor);
    CleanText(price);
    CleanText(url, true);
    CleanText(vendorUrl, true);

    // A name that is itself a web address is a link the service could not describe.
    reportOffer(offer(name, vendor, price, url, vendorUrl),
                !trimSpaces(price).isEmpty() && !find(left(name, int(kHttp.size())), kHttp));
    advanceToNextItem(pageText, h + kPriceOffset, kItemLinkMarker, parsePos);
}
