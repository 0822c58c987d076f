/*
 * Answers iMall's search requests with result pages and finds the offer behind a clicked item
 * link. page() cuts the terms and the start position out of the query, searches the categories
 * iMall carries and writes one slice of the results. Each item's link comes from itemLink, which
 * puts the offer's id into one of three forms, and clickedOffer reads that id back. The two must
 * therefore change together.
 */
#include "imallpages.h"

#include "text/ansicodec.h"
#include "text/urltext.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kRoute = QByteArrayLiteral("/cgi-bin/alisearch");
// The adapter writes the service's ';' separators encoded; a browser may send them plain.
const QByteArray kSeparator = QByteArrayLiteral("%3B");
const QByteArray kPlainSeparator = QByteArrayLiteral(";");
const QByteArray kTermsKey = QByteArrayLiteral("search1=");
const QByteArray kStoreScript = QByteArrayLiteral("/cgi-bin/imall/store.cgi");
const QByteArray kStoresFolder = QByteArrayLiteral("/stores/");
const QByteArray kItemPageLead = QByteArrayLiteral("/item");
const QByteArray kItemPageEnd = QByteArrayLiteral(".html");

const QStringList &carriedCategories()
{
    static const QStringList categories = {
        u"Computer Hardware"_s, u"Computer Software"_s, u"Electronics"_s, u"Fragrances"_s, u"Greeting Cards"_s,
        u"Health"_s, u"Movies"_s, u"Outdoors"_s, u"Sporting Goods"_s, u"Toys"_s,
    };
    return categories;
}

// Keeps ASCII letters and digits in small letters, so the name needs no encoding in a link: "Bob's
// Toys 2" becomes "bobstoys2". Two vendors may end up with the same name, which does no harm
// because the id identifies the offer.
QString storeName(const QString &vendor)
{
    QString name;
    for (const QChar c : vendor) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c.toLower();
    }
    return name;
}

const QString kPageHead = u"<HTML>\r\n<HEAD><TITLE>iMall Product Search</TITLE></HEAD>\r\n<BODY BGCOLOR=\"#FFFFFF\">\r\n"
                          "<H2>iMall Product Search</H2>\r\n"_s;
const QString kNothing = u"<P>Sorry, there is nothing matching your query in the iMall stores.</P>\r\n<DL>\r\n</DL>\r\n"_s;
const QString kPageFoot = u"<HR><FONT SIZE=1>iMall - thousands of stores, one search.</FONT>\r\n</BODY>\r\n</HTML>\r\n"_s;

} // namespace

IMallPages::IMallPages(const Catalogue &catalogue, const QString &host)
    : m_catalogue(catalogue)
    , m_host(host)
{
}

// iMall's pages link their stores' items in three ways, all on iMall's own server; each
// offer keeps one of them.
QString IMallPages::itemLink(const Offer &offer) const
{
    const QString store = storeName(offer.vendor);
    const QString id = QString::number(offer.id);
    const QString storePage = QString::fromLatin1(kStoresFolder) + store + QString::fromLatin1(kItemPageLead) + id
            + QString::fromLatin1(kItemPageEnd);
    // The line number picks the form: offer 12 gets a full address, 13 the store script and 14 the
    // address without its scheme.
    switch (offer.id % 3) {
    case 0:
        return u"http://"_s + m_host + storePage;
    case 1:
        return QString::fromLatin1(kStoreScript) + u"?store="_s + store + u"&item="_s + id;
    default:
        return m_host + storePage; // without its scheme, as iMall writes some
    }
}

QString IMallPages::item(const Offer &offer) const
{
    // The texts go in as they stand; the catalogue loader has already refused characters that
    // would break the markup.
    return u"<DT><A HREF=\""_s + itemLink(offer) + u"\"><B>"_s + offer.item + u"</B></A>\r\n<DD>"_s
            + offer.description + u"<BR><EM>Sold by "_s + offer.vendor + u"</EM> $"_s + offer.price
            + u"</DD>\r\n"_s;
}

const Offer *IMallPages::clickedOffer(const QByteArray &path) const
{
    // Just the id counts here. The store's name in the link is not compared with the offer's
    // vendor.
    const QByteArray route = UrlText::route(path);
    // 0, which no offer has, when the text is not a number.
    int id = 0;
    if (route == kStoreScript && path.contains('?')) {
        id = UrlText::fieldValue(path.mid(path.indexOf('?') + 1), "item", "&").toInt();
    } else if (route.startsWith(kStoresFolder) && route.endsWith(kItemPageEnd)) {
        // The last "/item" is the one to use, since a store's name may begin with "item" as well.
        // In "/stores/acme/item12.html" it stands at 12, and cutting the lead and ".html" leaves
        // "12". The test below demands at least one character of store name.
        const qsizetype lead = route.lastIndexOf(kItemPageLead);
        if (lead > kStoresFolder.size())
            id = route.mid(lead + kItemPageLead.size()).chopped(kItemPageEnd.size()).toInt();
    }
    const Offer *offer = id > 0 ? m_catalogue.offerById(id) : nullptr;
    // An id of an offer that iMall does not carry is treated like an unknown one.
    return offer && offer->carriedBy(Service::IMall) ? offer : nullptr;
}

QList<Offer> IMallPages::carriedOffers() const
{
    // Repeats find()'s service and category tests, because find() itself returns nothing without
    // keywords.
    QList<Offer> carried;
    for (const Offer &offer : m_catalogue.offers()) {
        if (offer.carriedBy(Service::IMall) && carriedCategories().contains(offer.category, Qt::CaseInsensitive))
            carried.append(offer);
    }
    return carried;
}

QByteArray IMallPages::page(const QByteArray &path) const
{
    if (UrlText::route(path).compare(kRoute, Qt::CaseInsensitive) != 0 || !path.contains('?'))
        return {};
    const QByteArray query = path.mid(path.indexOf('?') + 1);
    // The terms are the last field and may hold escapes of their own: they run to the
    // final separator.
    const qsizetype termsAt = query.indexOf(kTermsKey);
    // A query without a terms field is no search and gets an empty answer, not the page that says
    // nothing matched.
    if (termsAt < 0)
        return {};
    QByteArray terms = query.mid(termsAt + kTermsKey.size());
    // Upper case is used just for the comparison, so "%3b" is recognised too and the terms keep
    // their own case. One separator is removed: "toy%3B" becomes "toy".
    if (terms.toUpper().endsWith(kSeparator))
        terms.chop(kSeparator.size());
    else if (terms.endsWith(kPlainSeparator))
        terms.chop(kPlainSeparator.size());
    // Rewriting the separators touches only the part before the terms: "start=10;" becomes
    // "start=10%3B", and a ';' inside the terms survives.
    QByteArray head = query.left(termsAt);
    head.replace(kPlainSeparator, kSeparator);
    // A missing or unreadable start becomes 0, as does a negative one. The upper bound equals the
    // cap on results, so a start at that bound selects nothing and leads to the "nothing matching"
    // page.
    const int start = std::clamp(UrlText::fieldValue(head, "start", kSeparator).toInt(), 0, kMaxResults);

    const QList<Offer> found =
            m_catalogue.find(Service::IMall, carriedCategories(), UrlText::keywords(terms)).mid(0, kMaxResults);
    // mid() returns what is left when fewer than kPageSize offers remain, and an empty list when
    // start lies at or past the end.
    const QList<Offer> shown = found.mid(start, kPageSize);

    QString html = kPageHead;
    if (shown.isEmpty()) {
        html += kNothing;
    } else {
        // Positions are shown from 1: start 20 with five offers left of 25 reads "Results 21 - 25
        // of 25". The total is counted after the cap, so it never exceeds kMaxResults.
        html += u"<P>Results "_s + QString::number(start + 1) + u" - "_s + QString::number(start + shown.size())
                + u" of "_s + QString::number(found.size()) + u"</P>\r\n<DL>\r\n"_s;
        for (const Offer &offer : shown)
            html += item(offer);
        html += u"</DL>\r\n"_s;
    }
    return Ansi::fromUnicode(html + kPageFoot);
}
