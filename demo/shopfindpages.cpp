/*
 * Answers ShopFind's two kinds of request. page() turns a search into a catalogue query, cuts one
 * window out of the results and writes it as HTML, with a "Next" link that carries the same terms,
 * category and count to the following window. The item links it writes carry the offer's id, which
 * clickedOffer() reads back when such a link is followed. No state is kept between requests: the
 * path brings the position, the count and the terms along.
 */
#include "shopfindpages.h"

#include "text/ansicodec.h"
#include "text/urltext.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kRoute = QByteArrayLiteral("/cgi-bin/shopfind");
const QByteArray kCounterRoute = QByteArrayLiteral("/cgi-bin/sflink");

struct CategoryWord
{
    QString word;
    QString category;
};

// ShopFind's category words (as they arrive, "+" decoded) and the shop category of each.
const QList<CategoryWord> &categoryWords()
{
    static const QList<CategoryWord> table = {
        {u"book"_s, u"Books"_s},
        {u"clothing"_s, u"Clothing"_s},
        {u"flowers"_s, u"Flowers"_s},
        {u"food"_s, u"Food"_s},
        {u"garden"_s, u"Gardening"_s},
        {u"tobacco"_s, u"Tobacco"_s},
        {u"software"_s, u"Computer Software"_s},
        {u"music"_s, u"Music"_s},
        {u"wine and spirits"_s, u"Wine and Spirits"_s},
        {u"movies and videos"_s, u"Movies"_s},
        {u"toys"_s, u"Toys"_s},
        {u"electronics"_s, u"Electronics"_s},
        {u"home"_s, u"Health"_s},
    };
    return table;
}

// A word outside the table, or a missing one, gives a null string, which page() passes on to the
// catalogue as the category.
QString categoryFor(const QString &word)
{
    for (const CategoryWord &row : categoryWords()) {
        if (row.word.compare(word, Qt::CaseInsensitive) == 0)
            return row.category;
    }
    return {};
}

int numberOr(const QByteArray &text, int fallback)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : fallback;
}

// The click counter's last parameter is the store's address (only '.' kept, upper-case
// hex), closed by the counter's own "&".
const char kCounterKeeps[] = ".";

} // namespace

QString ShopFindPages::itemLink(const Offer &offer) const
{
    // The scheme is written by hand in encoded form, and withoutScheme() takes the link's own off,
    // so that it does not appear twice.
    return m_address + QString::fromLatin1(kCounterRoute) + u"?m="_s + QString::number(offer.id)
            + u"&url=http%3A%2F%2F"_s
            + UrlText::percentEncoded(UrlText::withoutScheme(offer.link), kCounterKeeps, UrlText::HexCase::Upper)
            + u"&"_s;
}

QString ShopFindPages::item(const Offer &offer) const
{
    return u"<P><A HREF='"_s + itemLink(offer) + u"'>"_s + offer.item + u"</A>&nbsp;&nbsp;(from <A HREF="_s
            + offer.home + u"><FONT SIZE=2>"_s + offer.vendor
            + u"</FONT></A>)&nbsp;<FONT COLOR=\"#005500\"><B>$"_s + offer.price + u"</B></FONT><BR>\r\n<FONT SIZE=1>"_s
            + offer.description + u"</FONT></P>\r\n"_s;
}

namespace {

// A field of the request written back into the next page's link, escaped again so that
// nothing in it can close the tag or look like a link of its own.
QString linkField(const QByteArray &value)
{
    // '+' and '%' are kept because the value is still encoded as it arrived: "red+wine%21" goes
    // out unchanged, where encoding the '%' again would make "%2521" of "%21".
    return UrlText::percentEncoded(QString::fromLatin1(value), "+%", UrlText::HexCase::Upper);
}

const QString kPageHead = u"<HTML>\r\n<HEAD><TITLE>ShopFind Search Results</TITLE></HEAD>\r\n"
                          "<BODY BGCOLOR=\"#FFFFFF\">\r\n<IMG SRC=\"/images/shopfind.gif\" ALT=\"ShopFind\"><BR>\r\n"_s;
const QString kNoItems = u"<P>No items matched your search. Try other words or another category.</P>\r\n"_s;
const QString kPageFoot = u"<HR><FONT SIZE=1>ShopFind - the shopping search of the Web.</FONT>\r\n</BODY>\r\n</HTML>\r\n"_s;

} // namespace

ShopFindPages::ShopFindPages(const Catalogue &catalogue, const QString &address)
    : m_catalogue(catalogue)
    , m_address(address)
{
}

const Offer *ShopFindPages::clickedOffer(const QByteArray &path) const
{
    if (UrlText::route(path).compare(kCounterRoute, Qt::CaseInsensitive) != 0 || !path.contains('?'))
        return nullptr;
    bool ok = false;
    const int id = UrlText::fieldValue(path.mid(path.indexOf('?') + 1), "m", "&").toInt(&ok);
    // An id that exists but belongs to an offer ShopFind does not carry counts as unknown, just
    // like a missing or non-numeric m.
    const Offer *offer = ok ? m_catalogue.offerById(id) : nullptr;
    return offer && offer->carriedBy(Service::ShopFind) ? offer : nullptr;
}

QByteArray ShopFindPages::page(const QByteArray &path) const
{
    if (UrlText::route(path).compare(kRoute, Qt::CaseInsensitive) != 0 || !path.contains('?'))
        return {};
    const QByteArray fields = path.mid(path.indexOf('?') + 1);
    const QByteArray terms = UrlText::fieldValue(fields, "q", "&");
    if (terms.isNull())
        return {};
    // first counts from 1. A missing count gives 30, 0 gives 1 and 500 gives 100, so the window
    // has room for at least one item.
    const int first = std::max(1, numberOr(UrlText::fieldValue(fields, "first", "&"), 1));
    const int count = std::clamp(numberOr(UrlText::fieldValue(fields, "count", "&"), kDefaultCount), 1, kMaxCount);
    const QString category = categoryFor(UrlText::decodeTerms(UrlText::fieldValue(fields, "categ", "&")));

    const QList<Offer> found = m_catalogue.find(Service::ShopFind, {category}, UrlText::keywords(terms));
    // With 45 results, first=31 and count=30, mid(30, 30) returns the remaining 15 and last
    // becomes 45. A first beyond the results gives an empty list.
    const QList<Offer> shown = found.mid(first - 1, count);
    const int last = first - 1 + int(shown.size());

    // On the first page "Previous" is plain text, and nothing with "http://" stands
    // between it and the first item.
    QString html = kPageHead + u"<FONT SIZE=2>Items "_s + QString::number(shown.isEmpty() ? 0 : first) + u"-"_s
            + QString::number(last) + u" of "_s + QString::number(found.size()) + u" &nbsp; [Previous] "_s;
    // Once last reaches the number of results there is no further window: of 45 results, the first
    // page ends at 30 and links to first=31, the second ends at 45 and has plain text.
    if (last < found.size()) {
        html += u"[<A HREF=/cgi-bin/shopfind?first="_s + QString::number(last + 1) + u"&count="_s
                + QString::number(count) + u"&categ="_s + linkField(UrlText::fieldValue(fields, "categ", "&"))
                + u"&q="_s + linkField(terms) + u">Next</A>]"_s;
    } else {
        html += u"[Next]"_s;
    }
    html += u"</FONT><BR>\r\n"_s;
    if (shown.isEmpty())
        html += kNoItems;
    for (const Offer &offer : shown)
        html += item(offer);
    // Head and foot are written even without items, so a search never returns the empty array that
    // means "not a search".
    return Ansi::fromUnicode(html + kPageFoot);
}
