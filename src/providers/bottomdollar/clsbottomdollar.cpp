#include "providers/bottomdollar/clsbottomdollar.h"

#include "providers/pagetext.h"
#include "net/socketcontrol.h"
#include "text/ansicodec.h"

namespace {

struct CategoryWord
{
    const char *category;
    const char *word;
};

// BottomDollar's own category words; every other category is searched as "General".
constexpr CategoryWord kCategories[] = {
    {"Books", "Books"},
    {"Magazines", "Magazines"},
    {"Computer Software", "Software"},
    {"Computer Hardware", "Hardware"},
    {"Music", "CDs"},
    {"Movies", "Videos"},
    {"Sporting Goods", "Sports"},
    {"Toys", "Toys"},
};
constexpr const char *kGeneralWord = "General";

// The service's sockets run on a shorter leash than the others.
constexpr int kSocketTimeoutMs = 15000;
constexpr int kEnginePort = 80;

const QString kContactingStatus = QStringLiteral("Contacting Internet...");

const QByteArray kDiscoveryRequest = QByteArrayLiteral("GET /fastsearch?Type=Search&SearchFor=QIP\r\n");
const QByteArray kSearchPath = QByteArrayLiteral(
    "/fastsearch?Type=Search&WebSite=BottomDollar&Template=BottomDollar&Category=");
const QByteArray kQueryField = QByteArrayLiteral("&SearchFor=");

const QByteArray kServerLink = QByteArrayLiteral("<a href=");
const QByteArray kSlash = QByteArrayLiteral("/");
const char kPortSeparator = ':';
// The host starts after the "//" of the link's scheme; the "/" that ends it is looked
// for from two characters into the host.
constexpr int kSchemeSlashes = 2;
constexpr int kHostEndSearchOffset = 2;

const QByteArray kMore = QByteArrayLiteral("MORE");
const QByteArray kNoRecords = QByteArrayLiteral("No records were found");
const QByteArray kLink = QByteArrayLiteral("<A HREF");
const QByteArray kQuote = QByteArrayLiteral("\"");
const QByteArray kTagEnd = QByteArrayLiteral(">");
const QByteArray kTagStart = QByteArrayLiteral("<");
const QByteArray kCell = QByteArrayLiteral("<TD");
const QByteArray kDollar = QByteArrayLiteral("$");
const QByteArray kLinkEnd = QByteArrayLiteral("</A>");
const QByteArray kDetails = QByteArrayLiteral("details");
const QByteArray kFooter = QByteArrayLiteral("nav_foot_front.gif");
const QByteArray kTargetMarker = QByteArrayLiteral("URL=http%3a%2f%2f");
const QByteArray kHttp = QByteArrayLiteral("http");
const QByteArray kItemUrlStart = QByteArrayLiteral("http://");
const QByteArray kVendorUrlStart = QByteArrayLiteral("HTTP://");
const QByteArray kParameterEnd = QByteArrayLiteral("&");

// The quote of a link is looked for after "<A HREF=" and its first character; the link
// itself starts one further on, past its leading "/".
constexpr int kQuoteOffset = 9;
constexpr int kLinkOffset = 10;
// Where a link has no target marker, this much of its start is not part of the address.
constexpr int kLinkHeadLength = 16;

// The address a link leads to: the part after the target marker, or the link without its
// head. It stays encoded as received.
QByteArray linkTarget(const QByteArray &link)
{
    const int marker = PageText::find(link, kTargetMarker);
    if (marker)
        return link.mid(marker - 1 + kTargetMarker.size());
    return link.mid(kLinkHeadLength);
}

// The leading digits of a text, as a port number; 0 when there are none.
int leadingNumber(const QByteArray &text)
{
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > 65535)
            break;
        value = value * 10 + (c - '0');
    }
    return value > 65535 ? 0 : value;
}

} // namespace

clsBottomDollar::clsBottomDollar(QObject *parent)
    : SearchAdapter(parent)
{
    Inet->setTimeout(kSocketTimeoutMs);
}

void clsBottomDollar::RunSearch()
{
    const CategoryWord *row = findCategoryRow(kCategories, m_category);
    const QByteArray word(row ? row->word : kGeneralWord);
    m_category = QLatin1String(word);
    const QByteArray terms = PageText::trimSpaces(Ansi::fromUnicode(m_searchTerms));
    m_searchTerms = Ansi::toUnicode(terms);
    yield();

    const QString server = FindServer();
    if (server.trimmed().isEmpty()) {
        finishSearch();
        return;
    }
    m_searchServer = Ansi::fromUnicode(server);
    if (!m_cancelled) {
        QByteArray pageText;
        int parsePos = 1;
        m_endUnsettled = false;
        FetchPage(server, kSearchPath + word + kQueryField + terms, pageText, parsePos);
    }
    finishSearch();
}

QString clsBottomDollar::FindServer()
{
    emit StatusUpdate(kContactingStatus);
    // The engine server is always asked on its own port, whatever the last search used.
    Inet->setRemotePort(kEnginePort);
    if (!sendRequest(m_host, kDiscoveryRequest, true))
        return QString();
    QByteArray page;
    receiveWhole(page);
    if (m_cancelled)
        return QString();

    using PageText::find;
    const int link = find(page, kServerLink);
    const int slash = link ? find(page, kSlash, link) : 0;
    const int start = slash + kSchemeSlashes;
    const int end = slash ? find(page, kSlash, start + kHostEndSearchOffset) : 0;
    if (!end) {
        // The engine server's page names no search server: say so in the report.
        notePageEnd(PageEnd::NotUnderstood, page.size());
        return QString();
    }
    QByteArray host = PageText::mid(page, start, end);

    const qsizetype colon = host.indexOf(kPortSeparator);
    if (colon >= 0) {
        Inet->setRemotePort(leadingNumber(host.mid(colon + 1)));
        host.truncate(colon);
    }
    yield();
    return Ansi::toUnicode(host);
}

bool clsBottomDollar::isEndOfList(const QByteArray &pageText, int from)
{
    return m_pageSearch.find(pageText, kFooter, from)
        && !m_pageSearch.find(pageText, kDollar, from);
}

void clsBottomDollar::parsePage(QByteArray &pageText, int &parsePos)
{
    ParseNextItem(parsePos, pageText, m_searchServer);
}

void clsBottomDollar::ParseNextItem(int &parsePos, const QByteArray &pageText,
                                    const QByteArray &host)
{
    using namespace PageText;

    if (m_parseFinished)
        return;
    if (!m_pageSearch.find(pageText, kMore))
        return;
    if (m_pageSearch.find(pageText, kNoRecords)) {
        m_parseFinished = true;
        return;
    }
    if (m_endUnsettled) {
        if (isEndOfList(pageText, parsePos)) {
            m_parseFinished = true;
            return;
        }
        if (pageComplete())
            m_endUnsettled = false;
    }
    if (parsePos <= 1) {
        const int more = m_pageSearch.findExact(pageText, kMore);
        if (!more)
            return;
        parsePos = more;
    }

    const int a = find(pageText, kLink, parsePos);
    if (!a)
        return;
    const int q = find(pageText, kQuote, a + kQuoteOffset);
    if (!q)
        return;
    QByteArray vendorUrl = between(pageText, a + kLinkOffset, q);
    vendorUrl = kVendorUrlStart + linkTarget(vendorUrl);
    if (vendorUrl.endsWith(kParameterEnd))
        vendorUrl.chop(kParameterEnd.size());

    const int vendorTag = find(pageText, kTagEnd, a + kQuoteOffset);
    if (!vendorTag)
        return;
    const int vendorStart = vendorTag + 1;
    const int vendorEnd = find(pageText, kTagStart, vendorStart);
    if (!vendorEnd)
        return;
    QByteArray vendor = between(pageText, vendorStart, vendorEnd);
    CleanText(vendor);

    const int cell = find(pageText, kCell, vendorStart);
    const int cellEnd = cell ? find(pageText, kTagEnd, cell) : 0;
    if (!cellEnd)
        return;
    const int n = cellEnd + 1;
    const int nameEnd = find(pageText, kTagStart, n);
    if (!nameEnd)
        return;
    QByteArray name = between(pageText, n, nameEnd);

    const int dollar = find(pageText, kDollar, n);
    if (!dollar)
        return;
    const int priceStart = dollar + 1;
    const int priceEnd = find(pageText, kTagStart, priceStart);
    if (!priceEnd)
        return;
    QByteArray price = between(pageText, priceStart, priceEnd);

    const int g = find(pageText, kLink, priceStart);
    if (!g)
        return;
    const int r = find(pageText, kQuote, g + kQuoteOffset);
    if (!r)
        return;
    QByteArray link = between(pageText, g + kLinkOffset, r);
    if (!find(left(link, int(kHttp.size())), kHttp))
        link = kItemUrlStart + host + kSlash + link;
    QByteArray url = kItemUrlStart + linkTarget(link);

    const int m = find(pageText, kLinkEnd, g + kQuoteOffset);
    if (!m)
        return;

    const auto moveAfterItem = [&] {
        parsePos = m;
        if (isEndOfList(pageText, m))
            m_parseFinished = true;
        else
            m_endUnsettled = !pageComplete();
    };

    // The whole row of the excluded seller is passed over, its item link included;
    // stopping at its vendor name would read that link as the next row's vendor.
    if (vendor.compare(QByteArray(kExcludedVendor), Qt::CaseInsensitive) == 0) {
        moveAfterItem();
        return;
    }

    // Whether a later row has a "details" text decides this row; until the page is
    // complete, its absence proves nothing.
    const int details = m_pageSearch.find(pageText, kDetails, parsePos);
    if (!details && !pageComplete())
        return;

    CleanText(name);
    name = properCase(name);
    CleanText(price);
    CleanText(url, true);
    CleanText(vendorUrl, true);

    reportOffer(offer(name, vendor, price, url, vendorUrl), details <= m);

    yield();
    moveAfterItem();
}
