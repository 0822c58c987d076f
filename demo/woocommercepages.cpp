/*
 * Answers one shop's requests with a home page, product pages or a JSON list of products. reply()
 * picks by path: exactly the root, then the products route whatever its query, and the rest goes
 * to WebShop as a product address or a 404. products() reads the query, takes the matching offers
 * from WebShop, cuts out one page and writes an object for each. Price, stock and address come
 * from the same WebShop calls the product pages use, so the two agree.
 */
#include "woocommercepages.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kProductsRoute = QByteArrayLiteral("/wp-json/wc/store/v1/products");
const qint64 kFirstProductId = 1000;
// Now and then a product is on sale: its regular price is a quarter above the price.
const int kOnSaleOneIn = 6;

// toInt() fails on an absent field, on text that is no number and on a number too large for int;
// all of them give the fallback.
int numberOr(const QString &text, int fallback)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : fallback;
}

} // namespace

// At 80 pence to the dollar, an offer of 12.50 dollars costs 1000 pence, or 10.00 pounds. The
// slash that ends the product path counts: offerAt() compares whole paths, so a request without it
// gets a 404.
WebShop::Settings WooCommercePages::settings()
{
    return {u"harbour-and-twine"_s,
            u"Harbour & Twine"_s,
            u"GBP"_s,
            80,
            {u"Toys"_s, u"Books"_s, u"Magazines"_s, u"Music"_s, u"Movies"_s},
            u"/product/%1/"_s};
}

WooCommercePages::WooCommercePages(const Catalogue &catalogue, const QString &address, const QDate &date)
    : m_shop(catalogue, settings(), address, date)
{
}

ShopReply WooCommercePages::reply(const QByteArray &path) const
{
    if (path == "/") {
        return m_shop.homePage(u"<link rel=\"https://api.w.org/\" href=\""_s + m_shop.address()
                               + u"/wp-json/\">\n<meta name=\"generator\" content=\"WooCommerce 8.5.2\">\n"_s);
    }
    if (WebShop::route(path) == kProductsRoute)
        return products(path);
    return m_shop.productPageOrNotFound(path);
}

ShopReply WooCommercePages::products(const QByteArray &path) const
{
    const QString terms = WebShop::queryValue(path, u"search"_s);
    // per_page=0 gives 1, per_page=500 gives 100 and per_page=abc gives the default of 10.
    const int perPage = std::clamp(numberOr(WebShop::queryValue(path, u"per_page"_s), kDefaultPerPage), 1, kMaxPerPage);
    const int page = std::max(1, numberOr(WebShop::queryValue(path, u"page"_s), 1));

    // Null means there was no search field; "search=" is empty but not null and goes through
    // find().
    const QList<Offer> found = terms.isNull() ? m_shop.offers() : m_shop.find(terms);
    QJsonArray products;
    // page=3 with 10 a page skips 20 offers. The cast comes before the multiplication because a
    // large page number times perPage can exceed int. A page past the end is an empty slice, so
    // the reply is an empty array.
    for (const Offer &offer : found.mid(qsizetype(page - 1) * perPage, perPage)) {
        const qint64 price = m_shop.minorPrice(offer);
        const bool onSale = offer.id % kOnSaleOneIn == 0;
        // The price stays what the product page shows and only the regular price is raised: 1599
        // gives 1998.75, rounded to 1999.
        const qint64 regular = onSale ? std::llround(price * 1.25) : price;
        const bool inStock = m_shop.inStock(offer);
        const QString slug = WebShop::handle(offer);
        const qint64 id = WebShop::productId(offer, kFirstProductId);
        // This is already HTML, so price_html takes it without escaping; the prices object carries
        // bare minor units instead.
        const QString shown = u"&pound;"_s + WebShop::decimal(price);
        // The name goes out as plain text, while the descriptions are HTML and therefore escaped.
        // The sku uses the catalogue id and the id field the shifted one: offer 199 has HT-199 and
        // 1199. A category's id is its position in the settings' list plus 15, so Toys is 15 and
        // Books 16, and reordering that list changes the ids.
        products.append(QJsonObject{
                {u"id"_s, id},
                {u"name"_s, offer.item},
                {u"slug"_s, slug},
                {u"parent"_s, 0},
                {u"type"_s, u"simple"_s},
                {u"variation"_s, u""_s},
                {u"permalink"_s, m_shop.address() + m_shop.productPath(offer)},
                {u"sku"_s, u"HT-%1"_s.arg(offer.id)},
                {u"short_description"_s, u"<p>"_s + offer.description.toHtmlEscaped() + u"</p>"_s},
                {u"description"_s, u"<p>"_s + offer.description.toHtmlEscaped() + u"</p>"_s},
                {u"on_sale"_s, onSale},
                {u"prices"_s, QJsonObject{
                        {u"price"_s, QString::number(price)},
                        {u"regular_price"_s, QString::number(regular)},
                        {u"sale_price"_s, QString::number(price)},
                        {u"price_range"_s, QJsonValue::Null},
                        {u"currency_code"_s, m_shop.settings().currency},
                        {u"currency_symbol"_s, u"\u00a3"_s},
                        {u"currency_minor_unit"_s, 2},
                        {u"currency_decimal_separator"_s, u"."_s},
                        {u"currency_thousand_separator"_s, u","_s},
                        {u"currency_prefix"_s, u"\u00a3"_s},
                        {u"currency_suffix"_s, u""_s},
                }},
                {u"price_html"_s, u"<span class=\"woocommerce-Price-amount amount\">"_s + shown + u"</span>"_s},
                {u"average_rating"_s, u"0"_s},
                {u"review_count"_s, 0},
                {u"images"_s, QJsonArray()},
                {u"categories"_s, QJsonArray{QJsonObject{
                        {u"id"_s, int(m_shop.settings().categories.indexOf(offer.category)) + 15},
                        {u"name"_s, offer.category},
                        {u"slug"_s, offer.category.toLower().replace(QLatin1Char(' '), QLatin1Char('-'))},
                        {u"link"_s, m_shop.address() + u"/product-category/"_s
                                 + offer.category.toLower().replace(QLatin1Char(' '), QLatin1Char('-')) + u"/"_s},
                }}},
                {u"tags"_s, QJsonArray()},
                {u"attributes"_s, QJsonArray()},
                {u"variations"_s, QJsonArray()},
                {u"has_options"_s, false},
                {u"is_purchasable"_s, true},
                {u"is_in_stock"_s, inStock},
                {u"is_on_backorder"_s, false},
                {u"low_stock_remaining"_s, QJsonValue::Null},
                {u"stock_availability"_s, QJsonObject{
                        {u"text"_s, inStock ? u"In stock"_s : u"Out of stock"_s},
                        {u"class"_s, inStock ? u"in-stock"_s : u"out-of-stock"_s},
                }},
                {u"sold_individually"_s, false},
                {u"add_to_cart"_s, QJsonObject{
                        {u"text"_s, inStock ? u"Add to cart"_s : u"Read more"_s},
                        {u"description"_s, u"Add \u201c"_s + offer.item + u"\u201d to your cart"_s},
                        {u"url"_s, u"?add-to-cart=%1"_s.arg(id)},
                        {u"minimum"_s, 1},
                        {u"maximum"_s, 9999},
                        {u"multiple_of"_s, 1},
                }},
        });
    }
    return WebShop::json(QJsonDocument(products));
}
