#pragma once

#include "webshop.h"

// A shop whose result pages carry schema.org data, as shops write it for search engines:
//
//   /search?q=<terms>[&page=N]   kPageSize products a page; odd pages hold an ItemList of
//                                Products in JSON-LD (absolute links), even pages the same in
//                                microdata (relative links, prices with thousands separators
//                                shown and the plain amount in a content attribute)
//
// Each Product has an Offer with price, priceCurrency and availability (a schema.org address,
// "https://schema.org/InStock" or ".../OutOfStock"); now and then one is sold by several
// sellers and has an AggregateOffer with lowPrice, highPrice and offerCount instead. The home
// page links the shop's OpenSearch description (/opensearch.xml, OpenSearch 1.1) and names its
// search in a WebSite's SearchAction (JSON-LD). Each product has its page at /item/<handle>,
// with its Product in JSON-LD.
class SchemaOrgPages
{
public:
    static WebShop::Settings settings();

    SchemaOrgPages(const Catalogue &catalogue, const QString &address, const QDate &date);

    ShopReply reply(const QByteArray &path) const;

    static constexpr int kPageSize = 5;

private:
    ShopReply resultPage(const QByteArray &path) const;
    QString jsonLdResults(const QList<Offer> &offers, int firstPosition) const;
    QString microdataResults(const QList<Offer> &offers) const;
    QJsonObject product(const Offer &offer) const;

    WebShop m_shop;
};
