/*
 * Answers as a Shopify shop does: a home page that states the currency, predictive search
 * suggestions in JSON, and product pages. reply() sends the suggestion route to suggestions() and
 * leaves other paths to m_shop, which also supplies offers, prices and stock. suggestions() checks
 * the query, finds the offers, moves sold-out ones last, cuts the list and only then builds the
 * JSON, and that order decides which products are seen.
 */
#include "shopifypages.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kSuggestRoute = QByteArrayLiteral("/search/suggest.json");
// Shopify's default when a request names no type.
const QStringList kDefaultTypes = {u"query"_s, u"product"_s, u"collection"_s, u"page"_s};
// Above the 32-bit range, as is the variant base below, so ids must stay qint64 all the way into
// the JSON.
const qint64 kFirstProductId = 7001000000;
const qint64 kFirstVariantId = 42001000000;

// The other types' lists, by the type a request names.
struct ResultList
{
    // The singular word a request uses; key is the plural under which the answer holds the list.
    QString type;
    QString key;
};
// "product" has no row because suggestions() fills that list itself. A requested type that is in
// neither place is ignored.
const ResultList kOtherLists[] = {
    {u"query"_s, u"queries"_s},
    {u"collection"_s, u"collections"_s},
    {u"page"_s, u"pages"_s},
    {u"article"_s, u"articles"_s},
};

} // namespace

// The suggestions give prices without this currency, so a client learns it from the home page. The
// script there spells out "pinecone-goods" itself and has to follow a change of the first value.
WebShop::Settings ShopifyPages::settings()
{
    return {u"pinecone-goods"_s,
            u"Pinecone Goods"_s,
            u"CAD"_s,
            135,
            {u"Toys"_s, u"Outdoors"_s, u"Sporting Goods"_s, u"Greeting Cards"_s},
            u"/products/%1"_s};
}

ShopifyPages::ShopifyPages(const Catalogue &catalogue, const QString &address, const QDate &date)
    : m_shop(catalogue, settings(), address, date)
{
}

ShopReply ShopifyPages::reply(const QByteArray &path) const
{
    if (path == "/") {
        const QString currency = m_shop.settings().currency;
        return m_shop.homePage(u"<meta property=\"og:site_name\" content=\""_s + m_shop.settings().name.toHtmlEscaped()
                               + u"\">\n<meta property=\"og:price:currency\" content=\""_s + currency
                               + u"\">\n<script>var Shopify = Shopify || {};\nShopify.shop = \"pinecone-goods.myshopify.com\";\n"
                                 "Shopify.currency = {\"active\":\""_s
                               + currency + u"\",\"rate\":\"1.0\"};\n</script>\n"_s);
    }
    if (WebShop::route(path) == kSuggestRoute)
        return suggestions(path);
    return m_shop.productPageOrNotFound(path);
}

ShopReply ShopifyPages::suggestions(const QByteArray &path) const
{
    const QString terms = WebShop::queryValue(path, u"q"_s);
    // Only null terms are refused; an empty but non-null q goes on to the search.
    if (terms.isNull()) {
        ShopReply missing = WebShop::json(QJsonDocument(QJsonObject{
                {u"status"_s, u"422"_s}, {u"message"_s, u"Invalid parameter error"_s},
                {u"description"_s, u"Required parameter missing or invalid: q"_s}}));
        // The body speaks of 422, but the HTTP status is BadRequest, one of those the server has a
        // status line for.
        missing.status = ShopReply::BadRequest;
        return missing;
    }
    const QString typeList = WebShop::queryValue(path, u"resources[type]"_s);
    // An empty list means the defaults, but a lone "," is not empty: it splits into no types, and
    // the results then hold no lists at all.
    const QStringList types = typeList.isEmpty() ? kDefaultTypes : typeList.split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool limitOk = false;
    const int limit = WebShop::queryValue(path, u"resources[limit]"_s).toInt(&limitOk);

    QList<Offer> found = m_shop.find(terms);
    // Must come before the cut, or sold-out offers could take the places of available ones: with A
    // sold out, B and C in stock and a limit of 2, the answer is B and C. Being stable, it keeps
    // the order of find() within both groups.
    std::stable_partition(found.begin(), found.end(), [this](const Offer &offer) { return m_shop.inStock(offer); });
    // A limit of 0 becomes 1 and 50 becomes 10; a missing or unreadable one gives 10.
    found = found.mid(0, limitOk ? std::clamp(limit, 1, kMaxProducts) : kMaxProducts);

    // Shopify marks each result's link with the search that found it.
    const QString searchId = QString::fromLatin1(
            QCryptographicHash::hash(terms.toUtf8(), QCryptographicHash::Sha1).toHex().left(9));
    QJsonObject results;
    if (types.contains(u"product"_s)) {
        QJsonArray products;
        int position = 0;
        for (const Offer &offer : found) {
            const QString price = WebShop::decimal(m_shop.minorPrice(offer));
            const QString handle = WebShop::handle(offer);
            // Positions count from 1 in the final order. The id is the first nine hex digits of a
            // SHA-1 of the terms, so repeating a search gives the same links.
            const QString tracking = u"_pos=%1&_sid=%2&_ss=r"_s.arg(++position).arg(searchId);
            const qint64 variantId = WebShop::productId(offer, kFirstVariantId);
            const bool available = m_shop.inStock(offer);
            // The product has a single variant, so lowest, highest and plain price are the same
            // text and price_varies is false.
            products.append(QJsonObject{
                    {u"available"_s, available},
                    {u"body"_s, u"<p>"_s + offer.description.toHtmlEscaped() + u"</p>"_s},
                    {u"compare_at_price_max"_s, u"0.00"_s},
                    {u"compare_at_price_min"_s, u"0.00"_s},
                    {u"compare_at_price_varies"_s, false},
                    {u"handle"_s, handle},
                    {u"id"_s, WebShop::productId(offer, kFirstProductId)},
                    {u"image"_s, m_shop.address() + u"/cdn/shop/products/"_s + handle + u".jpg"_s},
                    {u"price"_s, price},
                    {u"price_max"_s, price},
                    {u"price_min"_s, price},
                    {u"price_varies"_s, false},
                    {u"tags"_s, QJsonArray{offer.category}},
                    {u"title"_s, offer.item},
                    {u"type"_s, offer.category},
                    {u"url"_s, m_shop.productPath(offer) + u"?"_s + tracking},
                    {u"variants"_s, QJsonArray{QJsonObject{
                            {u"available"_s, available},
                            {u"compare_at_price"_s, QJsonValue::Null},
                            {u"featured_image"_s, QJsonValue::Null},
                            {u"id"_s, variantId},
                            {u"image"_s, QJsonValue::Null},
                            {u"price"_s, price},
                            {u"title"_s, u"Default Title"_s},
                            {u"url"_s, m_shop.productPath(offer) + u"?variant="_s + QString::number(variantId)
                                     + u"&"_s + tracking},
                    }}},
                    {u"vendor"_s, offer.vendor},
            });
        }
        // Inserted even when nothing was found, so a client that asked for products gets an empty
        // list and not a missing key.
        results.insert(u"products"_s, products);
    }
    for (const ResultList &list : kOtherLists) {
        if (types.contains(list.type))
            results.insert(list.key, QJsonArray());
    }
    return WebShop::json(QJsonDocument(QJsonObject{{u"resources"_s, QJsonObject{{u"results"_s, results}}}}));
}
