#include "providers/imall/clsimall.h"

#include "providers/pagetext.h"
#include "net/socketcontrol.h"
#include "text/ansicodec.h"

namespace {

// iMall has no stores for these categories.
struct UnservedCategory
{
    const char *category;
};
constexpr UnservedCategory kUnservedCategories[] = {{"Music"}, {"Magazines"}, {"Books"}, {"Flowers"}};

// The two result pages of one search; the terms and a closing ";" follow each.
constexpr const char *kPagePaths[] = {
    "/cgi-bin/alisearch?index_name=prod;search_size=100;connector=AND;rid=0;"
    "search_type_1=stem;start=0;search1=",
    "/cgi-bin/alisearch?index_name=prod;search_size=100;connector=AND;rid=0;"
    "search_type_1=stem;start=50;search1=",
};
const QByteArray kPathEnd = QByteArrayLiteral(";");

const QByteArray kListStart = QByteArrayLiteral("<DL>");
const QByteArray kNoResults = QByteArrayLiteral("nothing matching your query");
const QByteArray kItemLink = QByteArrayLiteral("<A HREF=");
const QByteArray kQuote = QByteArrayLiteral("\"");
const QByteArray kHttp = QByteArrayLiteral("http://");
const QByteArray kScriptFolder = QByteArrayLiteral("/cgi-bin");
const QByteArray kNameStart = QByteArrayLiteral("<B>");
const QByteArray kNameEnd = QByteArrayLiteral("</B>");
const QByteArray kDescription = QByteArrayLiteral("<DD>");
const QByteArray kStore = QByteArrayLiteral("<EM>");
const QByteArray kNextCell = QByteArrayLiteral("DD");
const QByteArray kDollar = QByteArrayLiteral("$");
const QByteArray kPriceEnd = QByteArrayLiteral("</DD>");
const QByteArray kNextItem = QByteArrayLiteral("<DT>");
const QByteArray kNameSeparator = QByteArrayLiteral(": ");

const QByteArray kVendor = QByteArrayLiteral("iMall");
const QByteArray kVendorUrlStart = QByteArrayLiteral("HTTP://");

// "<A HREF=\"" is 9 characters; "<B>" and "<DD>" are skipped the same way.
constexpr int kLinkOffset = 9;
constexpr int kNameOffset = 3;
constexpr int kCellOffset = 4;
// The line break tag before "<EM>" is not description text.
constexpr int kBreakLength = 4;
constexpr int kDescriptionLength = 25;
constexpr int kLinkHead = 8;

} // namespace

clsiMall::clsiMall(QObject *parent)
    : SearchAdapter(parent)
{
}

void clsiMall::RunSearch()
{
    const QByteArray terms = PageText::trimSpaces(Ansi::fromUnicode(m_searchTerms));
    m_searchTerms = Ansi::toUnicode(terms);
    if (findCategoryRow(kUnservedCategories, m_category)) {
        finishSearch(false);
        return;
    }
    yield();

    // A failed first page does not stop the second.
    for (const char *path : kPagePaths) {
        if (m_cancelled)
            break;
        m_parseFinished = false;
        QByteArray pageText;
        int parsePos = 1;
        FetchPage(m_host, QByteArray(path) + terms + kPathEnd, pageText, parsePos);
    }
    finishSearch();
}

void clsiMall::parsePage(QByteArray &pageText, int &parsePos)
{
    ParseNextItem(parsePos, pageText);
}

void clsiMall::ParseNextItem(int &parsePos, const QByteArray &pageText)
{
    using namespace PageText;

    if (m_parseFinished)
        return;
    const int listStart = m_pageSearch.find(pageText, kListStart);
    if (!listStart)
        return;
    if (m_pageSearch.find(pageText, kNoResults)) {
        m_parseFinished = true;
        return;
    }
    if (!waitForNextItem(pageText, kNextItem, parsePos))
        return;
    if (parsePos <= 1)
        parsePos = listStart;

    const int a = find(pageText, kItemLink, parsePos);
    if (!a)
        return;
    const int linkEnd = find(pageText, kQuote, a + kLinkOffset);
    if (!linkEnd)
        return;
    QByteArray url = mid(pageText, a + kLinkOffset, linkEnd);
    if (!find(left(url, kLinkHead), kHttp)) {
        if (left(url, kLinkHead).compare(kScriptFolder, Qt::CaseInsensitive) == 0)
            url.prepend(kHttp + Ansi::fromUnicode(m_host));
        else
            url.prepend(kHttp);
    }

    const int b = find(pageText, kNameStart, a + kLinkOffset);
    if (!b)
        return;
    const int nameStart = b + kNameOffset;
    const int nameEnd = find(pageText, kNameEnd, nameStart);
    if (!nameEnd)
        return;
    QByteArray name = properCase(between(pageText, nameStart, nameEnd));

    const int d = find(pageText, kDescription, nameStart);
    if (!d)
        return;
    const int e = find(pageText, kStore, d + kCellOffset);
    if (!e)
        return;
    // An "<EM>" beyond this item's cell leaves "</DD>" in the text before it: no description.
    if (e - kBreakLength > d + kCellOffset) {
        const QByteArray description = mid(pageText, d + kCellOffset, e - kBreakLength);
        if (!find(description, kNextCell))
            name += kNameSeparator + left(description, kDescriptionLength);
    }

    const int dollar = find(pageText, kDollar, d + kCellOffset);
    if (!dollar)
        return;
    const int priceStart = dollar + 1;
    const int priceEnd = find(pageText, kPriceEnd, priceStart);
    if (!priceEnd)
        return;
    QByteArray price = between(pageText, priceStart, priceEnd);

    CleanText(name);
    name = properCase(name);
    CleanText(price);

    // A name that is itself a web address is a link the service could not describe.
    reportOffer(offer(name, kVendor, price, url, kVendorUrlStart + Ansi::fromUnicode(m_host)),
                !trimSpaces(price).isEmpty() && !find(left(name, int(kHttp.size())), kHttp));
    advanceToNextItem(pageText, priceStart, kNextItem, parsePos);
}
