/*
 * Reads an iMall result page by walking from marker to marker, turning one list item into one
 * reported offer per call. A call that misses a marker returns before parsePos has passed the
 * item, so the whole item is read again once more text has come. After a report,
 * PageParse::advanceToNextItem moves the position on and judges whether the list continues, and
 * waitForNextItem holds back later calls while that is open. The searches repeated on each call go
 * through state.pageSearch; those inside an item are plain finds.
 */
#include "providers/imall/imparser.h"

#include "providers/pagetext.h"

namespace {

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

namespace IMall {

void ParseNextItem(int &parsePos, const QByteArray &pageText, const QByteArray &host,
                   PageParse::State &state, const PageParse::Sink &sink)
{
    using namespace PageText;

    if (state.parseFinished)
        return;
    const int listStart = state.pageSearch.find(pageText, kListStart);
    if (!listStart)
        return;
    if (state.pageSearch.find(pageText, kNoResults)) {
        state.parseFinished = true;
        return;
    }
    // While the end of the list is open, this keeps a link that follows the last item from being
    // read as another item.
    if (!PageParse::waitForNextItem(state, sink, pageText, kNextItem, parsePos))
        return;
    // Position 1 means that no item has been read yet; starting at the list skips links above
    // "<DL>".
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
            url.prepend(kHttp + host);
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
        // With d = 100 and e = 120 this takes positions 104 to 115, twelve characters. An empty
        // stretch fails the test above, so no bare ": " is added to the name.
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
    // The second pass is needed because the description joined after the first, and because
    // CleanText makes new words out of line breaks: "Red", line break, "hat" becomes "Red hat" and
    // only now "Red Hat".
    name = properCase(name);
    CleanText(price);

    sink.report(offer(name, kVendor, price, url, kVendorUrlStart + host), true);
    PageParse::advanceToNextItem(state, sink, pageText, priceStart, kNextItem, parsePos);
}

} // namespace IMall
