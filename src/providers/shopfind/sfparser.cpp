/*
 * Cuts one offer out of the page by searching forward for fixed markers, each search starting at
 * or after an earlier hit: item link, name, vendor link, vendor, price. Positions count from 1,
 * and 0 means not found. A missing piece ends the call before anything is reported, so the same
 * item can be tried again once more text has arrived. state and parsePos carry the progress from
 * call to call.
 */
#include "providers/shopfind/sfparser.h"

#include "providers/pagetext.h"

namespace {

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
// Written without the ampersand: where &nbsp; stands in place of the dollar sign, the 13-character
// price offset has already stepped over it.
const QByteArray kNoPrice = QByteArrayLiteral("nbs");

// "<FONT SIZE=2>" and "#005500\"><B>$" are both 13 characters long.
constexpr int kVendorOffset = 13;
constexpr int kPriceOffset = 13;

} // namespace

namespace ShopFind {

void ParseNextItem(int &parsePos, const QByteArray &pageText, PageParse::State &state,
                   const PageParse::Sink &sink)
{
    using namespace PageText;

    if (state.parseFinished)
        return;
    const int previous = state.pageSearch.find(pageText, kPrevious);
    if (!previous)
        return;
    if (!state.pageSearch.find(pageText, kItemLinkMarker)) {
        if (sink.pageComplete())
            state.parseFinished = true;
        return;
    }
    if (!PageParse::waitForNextItem(state, sink, pageText, kItemLinkMarker, parsePos))
        return;
    if (parsePos <= 1) {
        // Without a link after "Previous" the items are looked for from the page's start,
        // but only once the page is whole: until then the link may still be arriving.
        const int anchor = find(pageText, kAnchor, previous);
        if (!anchor && !sink.pageComplete())
            return;
        // With an anchor at 500 this gives 501, inside its tag, and later calls skip this block;
        // with none it gives 1, the page's start.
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

    // A miss in any of these three searches leaves c at 0, and the item is not reported yet.
    const int intro = find(pageText, kVendorIntro, nameStart);
    const int from = intro ? find(pageText, kFrom, intro) : 0;
    const int c = from ? find(pageText, kVendorLink, from) : 0;
    if (!c)
        return;

    const int d = find(pageText, kHttp, c + kVendorLink.size());
    if (!d)
        return;
    // The vendor's address has no closing apostrophe, so the end of its tag bounds it.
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
    // With the colour marker at 200, the dollar sign is at 212 and the price starts at 213; for
    // 9.99 the closing tag is found at 217.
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

    sink.report(offer(name, vendor, price, url, vendorUrl), true);
    // The position passed on is the price's start, which lies after both of this item's links, so
    // the same item is not matched again.
    PageParse::advanceToNextItem(state, sink, pageText, h + kPriceOffset, kItemLinkMarker, parsePos);
}

} // namespace ShopFind
