// The "schema.org" format: the structured data shops put in their pages for search engines.
// JSON-LD first: every <script type="application/ld+json"> is found by a scan of the bytes
// (no document tree), its JSON walked for schema.org `Product` items, directly, in an
// `ItemList`'s `itemListElement` (a `ListItem`'s `item`), in an "@graph" or below any other
// item. Only when JSON-LD gives no offers is the page parsed as HTML for microdata: elements
// with `itemscope` and an `itemtype` of https://schema.org/Product, their `itemprop`s.
// Of a Product: `name`, `url`, and `offers` (an `Offer` or `AggregateOffer`, or a list of
// them; the lowest price is kept) with `price` or `lowPrice`, `priceCurrency`,
// `availability` and `seller`'s `name`. In microdata a `content` attribute wins over the
// text shown.

#include "sources/libxmlpage.h"
#include "sources/sourceoffer.h"
#include "sources/sourceprice.h"
#include "sources/sourcereaders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMultiMap>

#include <algorithm>
#include <optional>

namespace SourceReaders {

namespace {

// The products found, in JSON-LD or microdata, as the reading's offers.
template <typename Product, typename FoundOf>
void addProducts(Reading &reading, const SourceDefinition &definition,
                 const QList<Product> &products, FoundOf foundOf, const QUrl &page)
{
    reading.matched = int(products.size());
    for (int i = 0; i < products.size(); ++i) {
        const FoundOffer found = foundOf(products.at(i));
        if (i == 0)
            reading.firstNodeText = diagnosisText(found.item);
        addFound(reading, definition, found, page, i + 1);
    }
}

// ---- JSON-LD ----

bool hasType(const QJsonObject &item, QLatin1String type)
{
    const QJsonValue value = item.value(QLatin1String("@type"));
    const QJsonArray types = value.isArray() ? value.toArray() : QJsonArray{value};
    for (const QJsonValue &t : types) {
        const QString name = t.toString();
        if (name == type || name.endsWith(QLatin1Char('/') + type))
            return true;
    }
    return false;
}

void collectProducts(const QJsonValue &value, QList<QJsonObject> &products)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array)
            collectProducts(element, products);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject item = value.toObject();
    if (hasType(item, QLatin1String("Product"))) {
        products.append(item);
        return;
    }
    for (auto it = item.begin(); it != item.end(); ++it)
        collectProducts(it.value(), products);
}

QString nameOf(const QJsonValue &value)
{
    if (value.isObject())
        return jsonValueText(value.toObject().value(QLatin1String("name")));
    return jsonValueText(value);
}

// The offer of several with the lowest readable price; the first when none has one.
FoundOffer cheapest(const QList<FoundOffer> &offers)
{
    FoundOffer best = offers.isEmpty() ? FoundOffer() : offers.first();
    std::optional<qint64> bestMinor;
    for (const FoundOffer &offer : offers) {
        const std::optional<SourcePrice::Amount> amount = SourcePrice::readShopPrice(offer.price, offer.currency);
        if (amount && (!bestMinor || amount->minor < *bestMinor)) {
            best = offer;
            bestMinor = amount->minor;
        }
    }
    return best;
}

// Every offer of an "offers" value: an offer's price, else its lowPrice, else its
// priceSpecification's price, else the offers an AggregateOffer lists itself.
void collectOffers(const QJsonValue &offers, QList<FoundOffer> &found)
{
    const QJsonArray list = offers.isArray() ? offers.toArray() : QJsonArray{offers};
    for (const QJsonValue &value : list) {
        const QJsonObject offer = value.toObject();
        if (offer.isEmpty())
            continue;
        QString price = jsonValueText(offer.value(QLatin1String("price")));
        if (price.isEmpty())
            price = jsonValueText(offer.value(QLatin1String("lowPrice")));
        if (price.isEmpty())
            price = jsonValueText(offer.value(QLatin1String("priceSpecification")).toObject().value(QLatin1String("price")));
        if (price.isEmpty() && offer.contains(QLatin1String("offers"))) {
            collectOffers(offer.value(QLatin1String("offers")), found);
            continue;
        }
        FoundOffer one;
        one.price = price;
        one.currency = jsonValueText(offer.value(QLatin1String("priceCurrency")));
        one.availability = jsonValueText(offer.value(QLatin1String("availability")));
        one.vendor = nameOf(offer.value(QLatin1String("seller")));
        one.link = jsonValueText(offer.value(QLatin1String("url")));
        found.append(one);
    }
}

FoundOffer foundOfProduct(const QJsonObject &product)
{
    QList<FoundOffer> offers;
    collectOffers(product.value(QLatin1String("offers")), offers);
    FoundOffer found = cheapest(offers);
    found.item = jsonValueText(product.value(QLatin1String("name")));
    const QString url = jsonValueText(product.value(QLatin1String("url")));
    if (!url.isEmpty())
        found.link = url;
    return found;
}

// The content of every JSON-LD script in page, found by its bytes alone.
QList<QByteArray> jsonLdScripts(const QByteArray &page)
{
    QList<QByteArray> scripts;
    const QByteArray lower = page.toLower();
    qsizetype from = 0;
    while (true) {
        const qsizetype open = lower.indexOf("<script", from);
        if (open < 0)
            break;
        const qsizetype tagEnd = lower.indexOf('>', open);
        if (tagEnd < 0)
            break;
        const qsizetype close = lower.indexOf("</script", tagEnd);
        if (close < 0)
            break;
        const QByteArray tag = lower.mid(open, tagEnd - open);
        if (tag.contains("application/ld+json"))
            scripts.append(page.mid(tagEnd + 1, close - tagEnd - 1));
        from = close + 8;
    }
    return scripts;
}

// ---- microdata ----

QString attribute(xmlNode *node, const char *name)
{
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const QString text = LibxmlPage::text(value);
    xmlFree(value);
    return text;
}

bool hasAttribute(xmlNode *node, const char *name)
{
    return xmlHasProp(node, reinterpret_cast<const xmlChar *>(name)) != nullptr;
}

bool isProductScope(xmlNode *node)
{
    if (!hasAttribute(node, "itemscope"))
        return false;
    const QStringList types = attribute(node, "itemtype").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &type : types) {
        if (type.endsWith(QLatin1String("/Product")))
            return true;
    }
    return false;
}

// The itemprops of the item scope, by name: the nearest descendants carrying one, not
// looking inside nested items.
void collectProperties(xmlNode *parent, QMultiMap<QString, xmlNode *> &properties)
{
    for (xmlNode *child = parent->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const QStringList names = attribute(child, "itemprop").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &name : names)
            properties.insert(name, child);
        if (!hasAttribute(child, "itemscope"))
            collectProperties(child, properties);
    }
}

// A property's value as microdata defines it, with the content attribute first.
QString propertyValue(xmlNode *node)
{
    if (hasAttribute(node, "content"))
        return attribute(node, "content");
    const char *const linkAttributes[][2] = {
        {"a", "href"}, {"link", "href"}, {"area", "href"}, {"img", "src"}, {"source", "src"},
        {"meta", "content"}, {"data", "value"}, {"meter", "value"}, {"time", "datetime"},
    };
    const QByteArray tag = QByteArray(reinterpret_cast<const char *>(node->name)).toLower();
    for (const auto &row : linkAttributes) {
        if (tag == row[0] && hasAttribute(node, row[1]))
            return attribute(node, row[1]);
    }
    xmlChar *content = xmlNodeGetContent(node);
    const QString text = LibxmlPage::text(content).simplified();
    xmlFree(content);
    return text;
}

QString firstValue(const QMultiMap<QString, xmlNode *> &properties, const char *name)
{
    const QList<xmlNode *> nodes = properties.values(QLatin1String(name));
    // QMultiMap returns the latest insert first; the page's first is wanted.
    return nodes.isEmpty() ? QString() : propertyValue(nodes.last());
}

FoundOffer foundOfScope(xmlNode *scope)
{
    QMultiMap<QString, xmlNode *> properties;
    collectProperties(scope, properties);
    FoundOffer found;
    found.item = firstValue(properties, "name");
    found.link = firstValue(properties, "url");
    QList<xmlNode *> offerNodes = properties.values(QStringLiteral("offers"));
    std::reverse(offerNodes.begin(), offerNodes.end());
    QList<FoundOffer> offers;
    for (xmlNode *node : offerNodes) {
        QMultiMap<QString, xmlNode *> offer;
        collectProperties(node, offer);
        FoundOffer one;
        one.price = firstValue(offer, "price");
        if (one.price.isEmpty())
            one.price = firstValue(offer, "lowPrice");
        one.currency = firstValue(offer, "priceCurrency");
        one.availability = firstValue(offer, "availability");
        one.link = firstValue(offer, "url");
        const QList<xmlNode *> sellers = offer.values(QStringLiteral("seller"));
        if (!sellers.isEmpty()) {
            xmlNode *seller = sellers.last();
            if (hasAttribute(seller, "itemscope")) {
                QMultiMap<QString, xmlNode *> sellerProperties;
                collectProperties(seller, sellerProperties);
                one.vendor = firstValue(sellerProperties, "name");
            } else {
                one.vendor = propertyValue(seller);
            }
        }
        offers.append(one);
    }
    const QString item = found.item;
    const QString link = found.link;
    found = cheapest(offers);
    found.item = item;
    if (!link.isEmpty())
        found.link = link;
    return found;
}

void collectProductScopes(xmlNode *node, QList<xmlNode *> &scopes)
{
    for (xmlNode *child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        if (isProductScope(child))
            scopes.append(child);
        else
            collectProductScopes(child, scopes);
    }
}

Reading readMicrodata(const SourceDefinition &definition, const QByteArray &utf8, const QUrl &page)
{
    Reading reading;
    LibxmlPage::Document doc = LibxmlPage::parse(utf8, page);
    if (!doc)
        return reading;
    QList<xmlNode *> scopes;
    collectProductScopes(reinterpret_cast<xmlNode *>(doc.get()), scopes);
    addProducts(reading, definition, scopes, foundOfScope, page);
    return reading;
}

} // namespace

Reading readSchemaOrg(const SourceDefinition &definition, const QByteArray &utf8, const QUrl &page)
{
    Reading reading;
    QList<QJsonObject> products;
    const QList<QByteArray> scripts = jsonLdScripts(utf8);
    for (const QByteArray &script : scripts) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(script, &error);
        if (error.error != QJsonParseError::NoError)
            continue; // one broken script does not hide the others
        collectProducts(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), products);
    }
    addProducts(reading, definition, products, foundOfProduct, page);
    if (!reading.offers.isEmpty())
        return reading;
    const Reading microdata = readMicrodata(definition, utf8, page);
    return microdata.matched > 0 || reading.matched == 0 ? microdata : reading;
}

} // namespace SourceReaders
