#include "providers/virtualoutlet/voparser.h"

#include "providers/pagetext.h"

namespace {

const QByteArray kResultsHeader = QByteArrayLiteral("<!-- Results Table Header -->");
const QByteArray kNoResults = QByteArrayLiteral("No Items Found.");
const QByteArray kItemStart = QByteArrayLiteral("<TD VALIGN=TOP>");
const QByteArray kTagEnd = QByteArrayLiteral(">");
const QByteArray kCellEnd = QByteArrayLiteral("</FONT>");
const QByteArray kLinkStart = QByteArrayLiteral("<A HREF");
const QByteArray kLinkEnd = QByteArrayLiteral("</A>");
const QByteArray kDetailStart = QByteArrayLiteral("<FONT SIZE=2>");
const QByteArray kPriceSign = QByteArrayLiteral("$");
const QByteArray kQuote = QByteArrayLiteral("\"");
const QByteArray kEndOfItems = QByteArrayLiteral("<!--Search Item End-->");
const QByteArray kRedirect = QByteArrayLiteral("URL=http%3A%2F%2F");
const QByteArray kRedirectEncoded = QByteArrayLiteral("URL%3Dhttp%3A%2F%2F");
const QByteArray kLinkScheme = QByteArrayLiteral("http://");

const QByteArray kJoin = QByteArrayLiteral(" - ");
// Book titles without an author come with a non-breaking space as the author's link text.
const QByteArray kNbsp = QByteArrayLiteral("&nbsp;");

// How a layout assembles the item's name: the link texts in page order, then the details,
// each read from where the text before it started, all joined by " - ". The price is
// looked for from the start of the last of them.
struct LayoutShape
{
    VoLayout layout;
    int linkTexts;
    int details;
    bool skipEmptyDetails;
    bool dropLeadingNbsp;
    // Greeting cards have no link text: their name is the card's front and inside. The
    // front label is cleaned together with its detail (an empty front reads "Front:"), the
    // inside label is put before its detail once that is cleaned.
    const char *frontLabel;
    const char *insideLabel;
};

const LayoutShape kLayoutShapes[] = {
    {VoLayout::Product, 1, 0, false, false, nullptr, nullptr},
    {VoLayout::Books, 2, 1, false, true, nullptr, nullptr},
    {VoLayout::Music, 2, 3, true, false, nullptr, nullptr},
    {VoLayout::Wine, 2, 1, false, false, nullptr, nullptr},
    {VoLayout::Fragrance, 1, 1, false, false, nullptr, nullptr},
    {VoLayout::GreetingCard, 0, 2, false, false, "Front: ", "Inside: "},
};

const LayoutShape &shapeOf(VoLayout layout)
{
    for (const LayoutShape &shape : kLayoutShapes) {
        if (shape.layout == layout)
            return shape;
    }
    Q_ASSERT(false);
    return kLayoutShapes[0];
}

// "<A HREF...>text</A>" from position from: where the text starts, and the text, trimmed.
bool readLinkText(const QByteArray &page, int from, int &textStart, QByteArray &text)
{
    const int a = PageText::find(page, kLinkStart, from);
    if (a == 0)
        return false;
    const int g = PageText::find(page, kTagEnd, a);
    if (g == 0)
        return false;
    const int t = g + int(kTagEnd.size());
    const int u = PageText::find(page, kLinkEnd, t);
    if (u == 0)
        return false;
    textStart = t;
    text = PageText::between(page, t, u);
    return true;
}

// "<FONT SIZE=2>detail</FONT>" from position from: where the detail starts, and its text.
bool readDetail(const QByteArray &page, int from, int &detailStart, QByteArray &text)
{
    const int d = PageText::find(page, kDetailStart, from);
    if (d == 0)
        return false;
    const int y = d + int(kDetailStart.size());
    const int z = PageText::find(page, kCellEnd, y);
    if (z == 0)
        return false;
    detailStart = y;
    text = PageText::between(page, y, z);
    return true;
}

struct PriceAndLink
{
    QByteArray price;
    QByteArray rawLink;
    int linkStart = 0;
};

// "$price</FONT>" and the first quoted text after the "$": the item link. Searched from
// position from and, once the block's end is known (blockEnd not 0), inside the block
// only, so that a block without a price cannot take the price and link of the next one.
bool readPriceAndLink(const QByteArray &page, int from, int blockEnd, PriceAndLink &offer)
{
    const auto inBlock = [blockEnd](int pos) {
        return pos != 0 && (blockEnd == 0 || pos < blockEnd);
    };
    const int d = PageText::find(page, kPriceSign, from);
    if (!inBlock(d))
        return false;
    const int p = d + int(kPriceSign.size());
    const int f = PageText::find(page, kCellEnd, p);
    if (!inBlock(f))
        return false;
    const int q = PageText::find(page, kQuote, p);
    if (!inBlock(q))
        return false;
    const int k = q + int(kQuote.size());
    const int r = PageText::find(page, kQuote, k);
    if (!inBlock(r))
        return false;
    offer.price = PageText::between(page, p, f);
    offer.rawLink = PageText::between(page, k, r);
    offer.linkStart = k;
    return true;
}

// Where the block ends whose price is looked for from position from: at the first item
// start or end of the list after the next link start, whichever comes first; 0 while they
// have not arrived. A layout reads every link text of its block before the price, so the
// next link is the block's own item link, which follows all of the block's cells: how many
// of them carry the item start marker does not matter.
int blockEnd(const QByteArray &page, int from, PageText::PageSearch &pageSearch)
{
    const int itemLink = PageText::find(page, kLinkStart, from);
    if (itemLink == 0)
        return pageSearch.find(page, kEndOfItems, from);
    const int next = PageText::find(page, kItemStart, itemLink);
    const int end = pageSearch.find(page, kEndOfItems, itemLink);
    if (next == 0 || (end != 0 && end < next))
        return end;
    return next;
}

// After the item read up to parsePos: the list has ended where the end-of-items marker
// follows and no further item starts. The service writes that marker after every item, so
// text that stops between one item's marker and the next item's start looks just like the
// list's end: only the whole page can tell them apart.
void finishIfListEnded(const QByteArray &page, int parsePos, bool &parseFinished,
                       PageText::PageSearch &pageSearch, const VoParser::Sink &sink)
{
    if (!sink.pageComplete())
        return;
    if (pageSearch.find(page, kEndOfItems, parsePos) != 0
        && PageText::find(page, kItemStart, parsePos) == 0)
        parseFinished = true;
}

} // namespace

namespace VoParser {

QByteArray unwrapLink(const QByteArray &rawLink)
{
    for (const QByteArray &marker : {kRedirect, kRedirectEncoded}) {
        const int m = PageText::find(rawLink, marker);
        if (m != 0)
            return kLinkScheme + rawLink.mid(m - 1 + marker.size());
    }
    return rawLink;
}

void parseItem(VoLayout layout, int &parsePos, const QByteArray &pageText, bool &parseFinished,
               PageText::PageSearch &pageSearch, const Sink &sink)
{
    if (parseFinished)
        return;
    const int header = pageSearch.find(pageText, kResultsHeader);
    if (header == 0)
        return;
    if (pageSearch.find(pageText, kNoResults) != 0) {
        parseFinished = true;
        return;
    }
    if (parsePos <= 1)
        parsePos = header;

    const int s = PageText::find(pageText, kItemStart, parsePos);
    if (s == 0) {
        // After an item the list's end waits for the whole page; the call that read the
        // last item may have come before it.
        if (parsePos > header)
            finishIfListEnded(pageText, parsePos, parseFinished, pageSearch, sink);
        return;
    }
    const int g = PageText::find(pageText, kTagEnd, s + int(kItemStart.size()));
    if (g == 0)
        return;
    const int v = g + int(kTagEnd.size());
    const int e = PageText::find(pageText, kCellEnd, v);
    if (e == 0)
        return;
    QByteArray vendor = PageText::cleaned(PageText::between(pageText, v, e));

    const LayoutShape &shape = shapeOf(layout);
    QByteArray item;
    int parts = 0;
    const auto append = [&](const QByteArray &part) {
        if (parts++ > 0)
            item += kJoin;
        item += part;
    };
    int anchor = v;
    for (int i = 0; i < shape.linkTexts; ++i) {
        QByteArray text;
        if (!readLinkText(pageText, anchor, anchor, text))
            return;
        append(text);
    }
    for (int i = 0; i < shape.details; ++i) {
        QByteArray text;
        if (!readDetail(pageText, anchor, anchor, text))
            return;
        if (i == 0 && shape.frontLabel)
            text.prepend(shape.frontLabel);
        PageText::CleanText(text);
        if (shape.skipEmptyDetails && text.isEmpty())
            continue;
        if (i > 0 && shape.insideLabel)
            text.prepend(shape.insideLabel);
        append(text);
    }
    if (shape.dropLeadingNbsp && item.left(kNbsp.size()).compare(kNbsp, Qt::CaseInsensitive) == 0)
        item.remove(0, kNbsp.size());

    const int end = blockEnd(pageText, anchor, pageSearch);
    PriceAndLink offer;
    const bool hasOffer = readPriceAndLink(pageText, anchor, end, offer);
    // Without a price in the text so far the block may still be arriving; once its end is
    // there, it simply has none: it is shown, not reported, and the next block follows.
    if (!hasOffer && end == 0)
        return;

    QByteArray url;
    QByteArray vendorUrl;
    if (hasOffer) {
        url = VoParser::unwrapLink(offer.rawLink);
        vendorUrl = VoVendors::vendorPage(layout, vendor, url);
    }
    PageText::CleanText(item);
    item = PageText::properCase(item);
    sink.yield();
    QByteArray price = offer.price;
    PageText::CleanText(price);
    sink.yield();
    PageText::CleanText(vendorUrl, true);
    sink.yield();

    sink.report(PageText::offer(item, vendor, price, url, vendorUrl), true);

    parsePos = hasOffer ? offer.linkStart : end;
    finishIfListEnded(pageText, parsePos, parseFinished, pageSearch, sink);
}

} // namespace VoParser
