#pragma once

#include "webshop.h"

// A shop on Shopify, as its predictive search answers:
//
//   /search/suggest.json?q=<terms>&resources[type]=product[&resources[limit]=N]
//
// gives {"resources": {"results": {"products": [...]}}}, at most 10 products (no paging), each
// with its title, a relative url carrying the search's tracking parameters (_pos, _sid, _ss),
// its price as a decimal text without a currency, its vendor (the maker) and whether it is
// available; sold-out products come last, as Shopify puts them by default. The other types
// a request names ("query", "collection", "page", "article") get empty lists. The home page
// says the shop's currency the ways a Shopify theme does: an og:price:currency meta tag
// and Shopify.currency.active in a script. Each product has its page at /products/<handle>.
class ShopifyPages
{
public:
    static WebShop::Settings settings();

    ShopifyPages(const Catalogue &catalogue, const QString &address, const QDate &date);

    ShopReply reply(const QByteArray &path) const;

    static constexpr int kMaxProducts = 10;

private:
    ShopReply suggestions(const QByteArray &path) const;

    WebShop m_shop;
};
