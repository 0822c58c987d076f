/*
 * Builds the demo's own pages and leads clicks on to their targets. reply() tries the
 * click-through, the shop directory, one offer's page and one shop's page in that order and ends
 * in Not Found. Clicks, whether from the click-through or from offerReply(), meet in leadTo(),
 * which redirects only to the demo's own servers and shows a page with a link for any other web
 * address. The helpers put the pages together as text, and html() adds the frame and converts the
 * result to bytes.
 */
#include "sitepages.h"

#include "text/ansicodec.h"
#include "text/urltext.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kClickThroughScript = QByteArrayLiteral("/redirect.cgi");
const QByteArray kTargetKey = QByteArrayLiteral("goto=");
const QStringList kOwnHosts = {u"127.0.0.1"_s, u"localhost"_s};

const QString kDemoNote = u"<P><EM>A demo offer of the Cartolan demo shops: the shop and the item are invented, "
                          "and nothing here is for sale.</EM></P>\r\n"_s;
const QString kShopNote = u"<P><EM>An invented shop of the Cartolan demo shops: nothing here is for sale.</EM></P>\r\n"_s;
const QString kStandInNote =
        u"<P><EM>This page is the demo shops' stand-in for the maker's click-through, which would count the "
        "click and send you on. The demo does not send you to another site by itself.</EM></P>\r\n"_s;

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// The title is escaped here, the body is not: callers pass it as finished markup and escape the
// offers' texts themselves.
QByteArray html(const QString &title, const QString &body)
{
    return Ansi::fromUnicode(u"<HTML>\r\n<HEAD><TITLE>"_s + escaped(title) + u"</TITLE></HEAD>\r\n<BODY>\r\n"_s + body
                             + u"<HR><P><A HREF=\"/\">The Cartolan demo shops</A></P>\r\n</BODY>\r\n</HTML>\r\n"_s);
}

ShopReply notFound()
{
    return ShopReply::error(ShopReply::NotFound,
                            html(u"Not Found"_s, u"<H1>Not Found</H1>\r\n<P>The demo shops have no page at this "
                                                  "address.</P>\r\n"_s));
}

ShopReply badTarget()
{
    return ShopReply::error(
            ShopReply::BadRequest,
            html(u"Bad Request"_s,
                 u"<H1>Bad Request</H1>\r\n<P>The click-through needs a web address (http or https) after "
                 "\"goto=\", encoded as Cartolan encodes it, of at most %1 characters.</P>\r\n"_s.arg(
                         SitePages::kMaxTargetBytes)));
}

// Cartolan's link encoder leaves a link up to its first '?' alone and encodes the rest,
// a space as '+'; a link without '?' is encoded whole. One decoding undoes it.
QByteArray decodedTarget(QByteArray value)
{
    // A '+' turns into a space before the percent decoding, so that an encoded plus survives:
    // "/a+b?q=red+wine%2B1" becomes "/a+b?q=red wine+1". The '+' before the '?' stays.
    const qsizetype question = value.indexOf('?');
    for (qsizetype i = question < 0 ? 0 : question + 1; i < value.size(); ++i) {
        if (value.at(i) == '+')
            value[i] = ' ';
    }
    return QByteArray::fromPercentEncoding(value);
}

bool holdsControlCharacters(const QByteArray &text)
{
    // char may be signed; without the cast a letter such as 0xE9 would be negative and count as
    // below 0x20.
    return std::any_of(text.cbegin(), text.cend(), [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; });
}

// The target as an address a browser can be sent to; invalid for anything but a complete
// http or https address.
QUrl webAddress(const QByteArray &text)
{
    // Checked after decoding, when an encoded line break has become a real one. The default QUrl
    // returned here is invalid, which is what the callers test.
    if (text.isEmpty() || holdsControlCharacters(text))
        return {};
    // Targets are 8-bit text, as Cartolan reads pages.
    QUrl url(Ansi::toUnicode(text), QUrl::TolerantMode);
    if (!url.isValid() || (url.scheme() != "http"_L1 && url.scheme() != "https"_L1) || url.host().isEmpty())
        return {};
    // An address of only scheme and host gets the root path, so that the link and the redirect
    // name a complete address.
    if (url.path().isEmpty())
        url.setPath(u"/"_s);
    return url;
}

QString offerLine(const Offer &offer)
{
    // An offer without a sitePath is listed by name only, with no link.
    const QString item = offer.sitePath.isEmpty()
            ? escaped(offer.item)
            : u"<A HREF=\""_s + escaped(offer.link) + u"\">"_s + escaped(offer.item) + u"</A>"_s;
    return u"<LI>"_s + item + u" - $"_s + escaped(offer.price) + u"\r\n"_s;
}

QString vendorNames(const QList<Offer> &offers)
{
    QStringList names;
    for (const Offer &offer : offers) {
        if (!names.contains(offer.vendor))
            names.append(offer.vendor);
    }
    return names.join(u", "_s);
}

QString shopOfPath(const QByteArray &route)
{
    // "/fisher/" and "/fisher" both give "fisher"; "/" and a path with a further '/' inside give
    // an empty string, which reply() takes as no shop.
    QByteArray shop = route.mid(1);
    if (shop.endsWith('/'))
        shop.chop(1);
    return shop.isEmpty() || shop.contains('/') ? QString() : QString::fromLatin1(shop);
}

ShopReply itemPage(const Offer &offer)
{
    const QString body = u"<H1>"_s + escaped(offer.item) + u"</H1>\r\n<P>"_s + escaped(offer.description)
            + u"</P>\r\n<P>Price: <B>$"_s + escaped(offer.price) + u"</B></P>\r\n<P>Sold by <A HREF=\""_s
            + escaped(offer.home) + u"\">"_s + escaped(offer.vendor) + u"</A> in "_s + escaped(offer.category)
            + u"</P>\r\n"_s + kDemoNote;
    return ShopReply::page(html(offer.item + u" - "_s + offer.vendor, body));
}

} // namespace

SitePages::SitePages(const Catalogue &catalogue, const QList<quint16> &ownPorts)
    : m_catalogue(catalogue)
    , m_ownPorts(ownPorts)
{
}

ShopReply SitePages::reply(const QByteArray &path) const
{
    const QByteArray route = UrlText::route(path);
    if (route.endsWith(kClickThroughScript))
        return clickThrough(path);
    if (route == "/")
        return directoryPage();
    // BottomDollar hands on a store link with its own redirect's closing '&', an empty field
    // that names the same page.
    QByteArray page = path;
    // Only this copy is shortened; the shop test below still compares the untouched path.
    while (page.endsWith('&'))
        page.chop(1);
    if (const Offer *offer = m_catalogue.offerAt(QString::fromLatin1(page)))
        return itemPage(*offer);
    // Only a path that is all route can name a shop, so "/fisher?x=1" is not taken for the shop
    // "fisher".
    const QString shop = route.size() == path.size() ? shopOfPath(route) : QString();
    const QList<Offer> offers = shop.isEmpty() ? QList<Offer>() : m_catalogue.shopOffers(shop);
    if (!offers.isEmpty())
        return shopPage(vendorNames(offers), offers);
    return notFound();
}

ShopReply SitePages::offerReply(const Offer &offer) const
{
    // A link that is no web address ends as Bad Request in leadTo().
    return leadTo(webAddress(offer.link.toLatin1()));
}

ShopReply SitePages::shopPage(const QString &title, const QList<Offer> &offers)
{
    QString body = u"<H1>"_s + escaped(title) + u"</H1>\r\n<P>"_s + QString::number(offers.size())
            + u" offer(s) in the demo catalogue:</P>\r\n<UL>\r\n"_s;
    for (const Offer &offer : offers)
        body += offerLine(offer);
    return ShopReply::page(html(title, body + u"</UL>\r\n"_s + kShopNote));
}

ShopReply SitePages::clickThrough(const QByteArray &path) const
{
    const qsizetype question = path.indexOf('?');
    const QByteArray query = question < 0 ? QByteArray() : path.mid(question + 1);
    // "goto=" has to open the query, and all that follows is the target, any '&' included. The
    // limit counts the bytes as sent, before decoding.
    if (!query.startsWith(kTargetKey) || query.size() - kTargetKey.size() > kMaxTargetBytes)
        return badTarget();
    const QUrl target = webAddress(decodedTarget(query.mid(kTargetKey.size())));
    if (!target.isValid())
        return badTarget();
    return leadTo(target);
}

ShopReply SitePages::leadTo(const QUrl &target) const
{
    if (!target.isValid())
        return badTarget();
    // toEncoded() gives plain ASCII, which suits the Location header; the display form is for
    // reading only.
    const QByteArray address = target.toEncoded();
    const QString shown = escaped(target.toDisplayString());
    const QString link = u"<A HREF=\""_s + escaped(QString::fromLatin1(address)) + u"\">"_s + shown + u"</A>"_s;
    // Host and port both have to match. An address without a port counts as port 80, so
    // "localhost" alone is the demo's own only if one of its servers has port 80.
    const bool own = kOwnHosts.contains(target.host(), Qt::CaseInsensitive)
            && m_ownPorts.contains(quint16(target.port(80)));
    if (own)
        return ShopReply::redirect(address, html(u"Moved"_s, u"<P>This page is at "_s + link + u".</P>\r\n"_s));
    return ShopReply::page(html(u"Leaving the Cartolan demo shops"_s,
                                u"<H1>Leaving the demo shops</H1>\r\n<P>The link leads to another site:</P>\r\n<P>"_s
                                        + link + u"</P>\r\n"_s + kStandInNote));
}

ShopReply SitePages::directoryPage() const
{
    QString body = u"<H1>The Cartolan demo shops</H1>\r\n<P>Invented shops selling the demo catalogue's offers, "
                   "so that a search finds something without the Internet.</P>\r\n<UL>\r\n"_s;
    QStringList shops;
    for (const Offer &offer : m_catalogue.offers()) {
        // In a path such as "/fisher/item3.html" the part before the first '/' is section 0 and
        // empty, so section 1 is "fisher".
        const QString shop = offer.sitePath.section(QLatin1Char('/'), 1, 1);
        if (offer.sitePath.isEmpty() || shops.contains(shop))
            continue;
        // A shop gets one row, at its first offer; the row names all vendors found under that
        // shop.
        shops.append(shop);
        body += u"<LI><A HREF=\""_s + escaped(offer.home) + u"\">"_s + escaped(vendorNames(m_catalogue.shopOffers(shop)))
                + u"</A>\r\n"_s;
    }
    return ShopReply::page(html(u"The Cartolan demo shops"_s, body + u"</UL>\r\n"_s));
}
