#include "providers/bottomdollar/bdparser.h"

#include "providers/pagetext.h"

namespace {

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
const QByteArray kSlash = QByteArrayLiteral("/");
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

// The footer with no price after it: the list is over.
bool isEndOfList(PageParse::State &state, const QByteArray &pageText, int from)
{
    return state.pageSearch.find(pageText, kFooter, from)
        && !state.pageSearch.find(pageText, kDollar, from);
}

} // namespace

namespace BottomDollar {

void ParseNextItem(int &parsePos, const QByteArray &pageText, const QByteArray &host,
                   PageParse::State &state, const PageParse::Sink &sink)
{
    using namespace PageText;

    if (state.parseFinished)
        return;
    if (!state.pageSearch.find(pageText, kMore))
        return;
    if (state.pageSearch.find(pageText, kNoRecords)) {
        state.parseFinished = true;
        return;
    }
    // The end-of-list test after the last row read was made on a page still arriving; it
    // is made again until the page is complete.
    if (state.endUnsettled) {
        if (isEndOfList(state, pageText, parsePos)) {
            state.parseFinished = true;
            return;
        }
        if (sink.pageComplete())
            state.endUnsettled = false;
    }
    if (parsePos <= 1) {
        const int more = state.pageSearch.findExact(pageText, kMore);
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
        if (isEndOfList(state, pageText, m))
            state.parseFinished = true;
        else
            state.endUnsettled = !sink.pageComplete();
    };

    // The whole row of the excluded seller is passed over, its item link included;
    // stopping at its vendor name would read that link as the next row's vendor.
    if (vendor.compare(QByteArray(kExcludedVendor), Qt::CaseInsensitive) == 0) {
        moveAfterItem();
        return;
    }

    // Whether a later row has a "details" text decides this row; until the page is
    // complete, its absence proves nothing.
    const int details = state.pageSearch.find(pageText, kDetails, parsePos);
    if (!details && !sink.pageComplete())
        return;

    CleanText(name);
    name = properCase(name);
    CleanText(price);
    CleanText(url, true);
    CleanText(vendorUrl, true);

    sink.report(offer(name, vendor, price, url, vendorUrl), details <= m);

    sink.yield();
    moveAfterItem();
}

} // namespace BottomDollar
