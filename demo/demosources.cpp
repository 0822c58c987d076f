/*
 * Builds a JSON description of each of three web shops and saves such descriptions as files. A
 * description says where to search, which answer format to expect and, for the two JSON shops,
 * which fields hold an offer's parts. Names, ids and categories come from the page classes' own
 * settings, so the descriptions follow the shops the demo serves. Building touches no disk; the
 * result is handed to the writer as a list.
 */
#include "demosources.h"

#include "schemaorgpages.h"
#include "shopifypages.h"
#include "woocommercepages.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace {

// The keys that the three definitions share; the caller inserts those particular to its format
// afterwards.
QJsonObject common(const WebShop::Settings &shop, const QString &searchUrl, const QString &format)
{
    return QJsonObject{
            {u"name"_s, shop.name},
            {u"search_url"_s, searchUrl},
            {u"format"_s, format},
            {u"categories"_s, QJsonArray::fromStringList(shop.categories)},
    };
}

} // namespace

QList<DemoSource> demoSources(const QString &shopifyAddress, const QString &wooCommerceAddress,
                              const QString &schemaOrgAddress)
{
    const WebShop::Settings shopify = ShopifyPages::settings();
    // The address must come without a closing slash, since the path appended here starts with one.
    // {query} stays in the text as a placeholder.
    QJsonObject shopifySource =
            common(shopify, shopifyAddress + u"/search/suggest.json?q={query}&resources[type]=product"_s, u"json"_s);
    shopifySource.insert(u"results"_s, u"resources.results.products"_s);
    shopifySource.insert(u"fields"_s, QJsonObject{{u"item"_s, u"title"_s},
                                                  {u"link"_s, u"url"_s},
                                                  {u"price"_s, u"price"_s},
                                                  {u"availability"_s, u"available"_s}});
    // Predictive search gives no currency; the shop's home page names it.
    shopifySource.insert(u"currency"_s, shopify.currency);
    // Shopify adds these parameters to a result's link to track the search. They vary between
    // searches, so with them one product would appear under several links.
    shopifySource.insert(u"drop_params"_s, QJsonArray{u"_pos"_s, u"_sid"_s, u"_ss"_s});

    const WebShop::Settings wooCommerce = WooCommercePages::settings();
    QJsonObject wooCommerceSource =
            common(wooCommerce, wooCommerceAddress + u"/wp-json/wc/store/v1/products?search={query}"_s, u"json"_s);
    wooCommerceSource.insert(u"results"_s, u""_s);
    wooCommerceSource.insert(u"fields"_s, QJsonObject{{u"item"_s, u"name"_s},
                                                      {u"link"_s, u"permalink"_s},
                                                      {u"price"_s, u"prices.price"_s},
                                                      {u"currency"_s, u"prices.currency_code"_s},
                                                      {u"availability"_s, u"is_in_stock"_s}});
    // The Store API gives prices as whole minor units and names the number of decimals beside
    // them: "1295" with 2 means 12.95.
    wooCommerceSource.insert(u"price_minor_units"_s, u"prices.currency_minor_unit"_s);

    const WebShop::Settings schemaOrg = SchemaOrgPages::settings();
    QJsonObject schemaOrgSource =
            common(schemaOrg, schemaOrgAddress + u"/search?q={query}&page={pageno}"_s, u"schema.org"_s);
    schemaOrgSource.insert(u"pages"_s, 3);

    return {{shopify.id, shopifySource}, {wooCommerce.id, wooCommerceSource}, {schemaOrg.id, schemaOrgSource}};
}

bool writeDemoSources(const QString &folder, const QList<DemoSource> &sources, QString *error)
{
    // mkpath also succeeds when the folder already exists, so writing into the same folder again
    // works.
    if (!QDir().mkpath(folder)) {
        *error = u"cannot make the folder %1"_s.arg(folder);
        return false;
    }
    for (const DemoSource &source : sources) {
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves
        // an existing file of that name as it was.
        QSaveFile file(QDir(folder).filePath(source.id + u".json"_s));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(source.definition).toJson()) < 0
            || !file.commit()) {
            *error = u"cannot write %1: %2"_s.arg(file.fileName(), file.errorString());
            // Stops at the first failure; files committed before it stay in the folder.
            return false;
        }
    }
    return true;
}
