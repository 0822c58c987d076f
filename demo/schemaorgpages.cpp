/*
 * Answers the requests of a shop whose pages describe its products in schema.org terms. reply()
 * picks the answer by path: home page, search description, result page or product page, and not
 * found for the rest. resultPage() finds the offers, cuts out one page of them and hands it to
 * jsonLdResults() or microdataResults(). The JSON-LD of result and product pages comes from
 * product(), while the microdata is written separately from the same m_shop prices and stock, so a
 * change to one form usually needs the same change in the other.
 */
#include "schemaorgpages.h"

#include <QJsonArray>
#include <QUrl>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// reply() matches this route, but the search templates, the form and the next-page link spell
// "/search" out themselves; they have to change together.
const QByteArray kSearchRoute = QByteArrayLiteral("/search");
// Without a closing slash: it is the @context as it stands, and availability() adds the slash
// before its word.
const QString kSchema = u"https://schema.org"_s;
// Now and then a product is sold by several sellers, from its price to a tenth above it.
const int kAggregateOneIn = 4;

// Decided by the id alone, so a product keeps its form on every page and date: ids 4 and 8 are
// aggregated, 5 is not.
bool aggregated(const Offer &offer)
{
    return offer.id % kAggregateOneIn == 0;
}

QString availability(bool inStock)
{
    return kSchema + (inStock ? u"/InStock"_s : u"/OutOfStock"_s);
}

// JSON in a script element: "</" would end the element early.
QString scriptJson(const QJsonObject &object)
{
    // In JSON text "</" can occur only inside a string, where "\/" is an escape for "/", so a
    // parser still reads the same value.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).replace(u"</"_s, u"<\\/"_s);
}

QString jsonLdScript(const QJsonObject &object)
{
    return u"<script type=\"application/ld+json\">\n"_s + scriptJson(object) + u"</script>\n"_s;
}

// "$1,299.00", as the page shows an amount.
QString shownPrice(qint64 cents)
{
    QString whole = QString::number(cents / 100);
    // Works from the right so that earlier commas don't shift later places: "1234567" becomes
    // "1234,567", then "1,234,567". Stopping at 0 keeps "999" from getting a comma in front.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    // Takes the digits after the point from WebShop::decimal(), so the shown cents match the plain
    // amount in the content attribute.
    return u"$"_s + whole + u"."_s + WebShop::decimal(cents).section(QLatin1Char('.'), 1);
}

} // namespace

// The values are matched to the fields of WebShop::Settings by position, so their order matters.
// shownPrice() writes a fixed "$", so another currency here needs a change there too.
WebShop::Settings SchemaOrgPages::settings()
{
    return {u"lantern-market"_s,
            u"Lantern Market"_s,
            u"USD"_s,
            100,
            {u"Toys"_s, u"Electronics"_s, u"Computer Hardware"_s, u"Computer Software"_s},
            u"/item/%1"_s};
}

SchemaOrgPages::SchemaOrgPages(const Catalogue &catalogue, const QString &address, const QDate &date)
    : m_shop(catalogue, settings(), address, date)
{
}

// "/" and "/opensearch.xml" must match the whole path, while the search compares only the route
// and so accepts a query.
ShopReply SchemaOrgPages::reply(const QByteArray &path) const
{
    const QString name = m_shop.settings().name;
    if (path == "/") {
        const QJsonObject site{
                {u"@context"_s, kSchema},
                {u"@type"_s, u"WebSite"_s},
                {u"name"_s, name},
                {u"url"_s, m_shop.address() + u"/"_s},
                {u"potentialAction"_s, QJsonObject{
                        {u"@type"_s, u"SearchAction"_s},
                        {u"target"_s, QJsonObject{
                                {u"@type"_s, u"EntryPoint"_s},
                                {u"urlTemplate"_s, m_shop.address() + u"/search?q={search_term_string}"_s},
                        }},
                        {u"query-input"_s, u"required name=search_term_string"_s},
                }},
        };
        return m_shop.homePage(u"<link rel=\"search\" type=\"application/opensearchdescription+xml\" title=\""_s
                               + name.toHtmlEscaped() + u"\" href=\"/opensearch.xml\">\n"_s + jsonLdScript(site));
    }
    if (path == "/opensearch.xml") {
        // The client fills in {searchTerms} and {startPage}; pageOffset 1 makes its first page
        // number 1, as resultPage() counts. The "&" is written as "&amp;" because this is XML.
        const QString description =
                u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">\n"
                "  <ShortName>%1</ShortName>\n"
                "  <Description>Search the products of %1</Description>\n"
                "  <InputEncoding>UTF-8</InputEncoding>\n"
                "  <Url type=\"text/html\" template=\"%2/search?q={searchTerms}&amp;page={startPage}\" pageOffset=\"1\"/>\n"
                "</OpenSearchDescription>\n"_s.arg(name.toHtmlEscaped(), m_shop.address());
        return ShopReply::page(description.toUtf8(), "application/opensearchdescription+xml; charset=utf-8");
    }
    if (WebShop::route(path) == kSearchRoute)
        return resultPage(path);
    if (const Offer *offer = m_shop.offerAt(path)) {
        QJsonObject data = product(*offer);
        // Added here and not in product(), whose objects also sit inside an ItemList that has its
        // own @context.
        data.insert(u"@context"_s, kSchema);
        return m_shop.productPage(*offer, jsonLdScript(data));
    }
    return WebShop::notFound();
}

QJsonObject SchemaOrgPages::product(const Offer &offer) const
{
    const qint64 cents = m_shop.minorPrice(offer);
    const QString link = m_shop.address() + m_shop.productPath(offer);
    QJsonObject offers{
            {u"priceCurrency"_s, m_shop.settings().currency},
            {u"availability"_s, availability(m_shop.inStock(offer))},
            {u"url"_s, link},
    };
    if (aggregated(offer)) {
        offers.insert(u"@type"_s, u"AggregateOffer"_s);
        offers.insert(u"lowPrice"_s, WebShop::decimal(cents));
        // Rounded to a whole cent: 1999 gives 2198.9, so 2199. microdataResults() repeats this sum
        // and the seller count below, and both must stay equal.
        offers.insert(u"highPrice"_s, WebShop::decimal(std::llround(cents * 1.1)));
        // Two to four sellers: id 4 gives 3, id 8 gives 4, id 12 gives 2.
        offers.insert(u"offerCount"_s, 2 + offer.id % 3);
    } else {
        offers.insert(u"@type"_s, u"Offer"_s);
        offers.insert(u"price"_s, WebShop::decimal(cents));
        offers.insert(u"seller"_s, QJsonObject{{u"@type"_s, u"Organization"_s}, {u"name"_s, m_shop.settings().name}});
    }
    return QJsonObject{
            {u"@type"_s, u"Product"_s},
            {u"name"_s, offer.item},
            {u"description"_s, offer.description},
            {u"sku"_s, u"LM-%1"_s.arg(offer.id)},
            {u"brand"_s, QJsonObject{{u"@type"_s, u"Brand"_s}, {u"name"_s, offer.vendor}}},
            {u"url"_s, link},
            {u"offers"_s, offers},
    };
}

// Positions run on across pages, so the caller passes the first one: page 3 starts at (3 - 1) * 5
// + 1 = 11. numberOfItems counts only the products on this page.
QString SchemaOrgPages::jsonLdResults(const QList<Offer> &offers, int firstPosition) const
{
    QJsonArray elements;
    QString list = u"<ol>\n"_s;
    int position = firstPosition;
    for (const Offer &offer : offers) {
        elements.append(QJsonObject{{u"@type"_s, u"ListItem"_s}, {u"position"_s, position++}, {u"item"_s, product(offer)}});
        list += u"<li><a href=\""_s + m_shop.productPath(offer) + u"\">"_s + offer.item.toHtmlEscaped() + u"</a> "_s
                + shownPrice(m_shop.minorPrice(offer)) + u"</li>\n"_s;
    }
    const QJsonObject itemList{
            {u"@context"_s, kSchema},
            {u"@type"_s, u"ItemList"_s},
            {u"numberOfItems"_s, int(offers.size())},
            {u"itemListElement"_s, elements},
    };
    return jsonLdScript(itemList) + list + u"</ol>\n"_s;
}

QString SchemaOrgPages::microdataResults(const QList<Offer> &offers) const
{
    QString html;
    for (const Offer &offer : offers) {
        const qint64 cents = m_shop.minorPrice(offer);
        const bool inStock = m_shop.inStock(offer);
        html += u"<div class=\"product\" itemscope itemtype=\"https://schema.org/Product\">\n"
                "  <a itemprop=\"url\" href=\""_s
                + m_shop.productPath(offer) + u"\"><h2 itemprop=\"name\">"_s + offer.item.toHtmlEscaped()
                + u"</h2></a>\n  <p itemprop=\"description\">"_s + offer.description.toHtmlEscaped() + u"</p>\n"_s;
        if (aggregated(offer)) {
            const qint64 high = std::llround(cents * 1.1);
            // The first arg() call fills %1 to %4 in one go; each later call fills the lowest
            // number left, so the count must come before the currency.
            html += u"  <div itemprop=\"offers\" itemscope itemtype=\"https://schema.org/AggregateOffer\">\n"
                    "    <meta itemprop=\"priceCurrency\" content=\"%6\">\n"
                    "    From <span itemprop=\"lowPrice\" content=\"%1\">%2</span> to "
                    "<span itemprop=\"highPrice\" content=\"%3\">%4</span>\n"
                    "    at <span itemprop=\"offerCount\">%5</span> sellers\n"_s.arg(
                            WebShop::decimal(cents), shownPrice(cents), WebShop::decimal(high), shownPrice(high))
                            .arg(2 + offer.id % 3)
                            .arg(m_shop.settings().currency);
        } else {
            html += u"  <div itemprop=\"offers\" itemscope itemtype=\"https://schema.org/Offer\">\n"
                    "    <meta itemprop=\"priceCurrency\" content=\"%3\">\n"
                    "    <span itemprop=\"price\" content=\"%1\">%2</span>\n"_s.arg(
                            WebShop::decimal(cents), shownPrice(cents), m_shop.settings().currency);
        }
        // Shared by both branches: availability belongs inside the offers element that either one
        // left open, and the two closing tags end that element and then the product.
        html += u"    <link itemprop=\"availability\" href=\""_s + availability(inStock) + u"\">"_s
                + (inStock ? u"In stock"_s : u"Sold out"_s) + u"\n  </div>\n</div>\n"_s;
    }
    return html;
}

ShopReply SchemaOrgPages::resultPage(const QByteArray &path) const
{
    const QString terms = WebShop::queryValue(path, u"q"_s);
    // toInt() gives 0 for a missing or unreadable number, which becomes page 1, as do negative
    // ones.
    const int page = std::max(1, WebShop::queryValue(path, u"page"_s).toInt());
    const QList<Offer> found = terms.isNull() ? QList<Offer>() : m_shop.find(terms);
    // With 12 found, page 3 holds the last two, and page 4 starts past the end and is empty. The
    // qsizetype keeps a huge page number from overflowing the product.
    const QList<Offer> shown = found.mid(qsizetype(page - 1) * kPageSize, kPageSize);

    const QString name = m_shop.settings().name;
    QString body = u"<h1>"_s + name.toHtmlEscaped() + u"</h1>\n<form action=\"/search\"><input name=\"q\" value=\""_s
            + terms.toHtmlEscaped() + u"\"><button>Search</button></form>\n<p>"_s
            + QString::number(found.size()) + u" products found</p>\n"_s;
    if (shown.isEmpty())
        body += u"<p>No products matched your search.</p>\n"_s;
    else if (page % 2 == 1)
        body += jsonLdResults(shown, (page - 1) * kPageSize + 1);
    else
        body += microdataResults(shown);
    // A next link appears only if something is left: with 12 found, page 2 has one (10 < 12) and
    // page 3 has none. The terms are percent-encoded so that an "&" in them doesn't end the q
    // value.
    if (qsizetype(page) * kPageSize < found.size()) {
        body += u"<p><a rel=\"next\" href=\"/search?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(terms))
                + u"&amp;page="_s + QString::number(page + 1) + u"\">Next page</a></p>\n"_s;
    }
    return WebShop::htmlPage(u"Search: "_s + terms + u" - "_s + name, {}, body);
}
