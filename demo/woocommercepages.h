#pragma once

#include "webshop.h"

// A shop on WooCommerce, as its Store API answers:
//
//   /wp-json/wc/store/v1/products?search=<terms>[&page=N][&per_page=N]
//
// gives a JSON array of products (10 a page by default, at most 100), each with its name, its
// permalink (absolute), "prices" as texts in the currency's minor units with currency_code
// "GBP" and currency_minor_unit 2 (a product on sale has a higher regular_price), and
// is_in_stock with stock_availability. Without search it lists the shop's products, as the
// Store API does. Each product has its page at /product/<slug>/.
class WooCommercePages
{
public:
    static WebShop::Settings settings();

    WooCommercePages(const Catalogue &catalogue, const QString &address, const QDate &date);

    ShopReply reply(const QByteArray &path) const;

    static constexpr int kDefaultPerPage = 10;
    static constexpr int kMaxPerPage = 100;

private:
    ShopReply products(const QByteArray &path) const;

    WebShop m_shop;
};
