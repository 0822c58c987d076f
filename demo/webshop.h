#pragma once

#include "catalogue.h"
#include "shopserver.h"

#include <QByteArray>
#include <QDate>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

// What the demo shops that speak today's web formats (a Shopify shop, a WooCommerce shop and
// a shop with schema.org data in its pages) have in common. Each sells the catalogue's offers
// of a few categories under its own name, at the day's prices turned into its own currency,
// says which are in stock on the day (pricedays.h), and gives every offer a page of its own
// at an address of its platform's form ("/products/<handle>").
class WebShop
{
public:
    struct Settings
    {
        QString id; // the name of its source file, without ".json"
        QString name;
        QString currency; // ISO 4217
        // The catalogue's prices are dollars; the shop's minor units for one of them.
        int minorUnitsPerDollar;
        QStringList categories;
        // The path of an offer's page, "%1" standing for its handle.
        QString productPath;
    };

    WebShop(const Catalogue &catalogue, Settings settings, const QString &address, const QDate &date);

    const Settings &settings() const { return m_settings; }
    // "http://127.0.0.1:<port>"
    const QString &address() const { return m_address; }

    // The offers of its categories whose price is a number, in catalogue order.
    QList<Offer> offers() const;
    // The offers of its categories that match every word of the search terms, in catalogue
    // order.
    QList<Offer> find(const QString &terms) const;
    // The offer's price in the shop's minor units (cents, pence); -1 when it cannot be read.
    qint64 minorPrice(const Offer &offer) const;
    bool inStock(const Offer &offer) const;
    // An offer's id in the shop: its catalogue line number past the shop's own first number.
    static qint64 productId(const Offer &offer, qint64 first) { return first + offer.id; }

    // "clanger-classic-red-fire-truck-199": the item's words, and the catalogue line that keeps
    // two items of one name apart.
    static QString handle(const Offer &offer);
    QString productPath(const Offer &offer) const;

    // The offer whose page a request path asks for (its query ignored), or nullptr.
    const Offer *offerAt(const QByteArray &path) const;
    // The home page: the shop's name and categories, with headExtra in its head.
    ShopReply homePage(const QString &headExtra) const;
    // The offer's page: item, description, price and stock, with headExtra in its head.
    ShopReply productPage(const Offer &offer, const QString &headExtra = {}) const;
    // The page of the offer a request path asks for, or a 404.
    ShopReply productPageOrNotFound(const QByteArray &path) const;

    // The value of a query field of a request path, percent-decoded as UTF-8 with '+' as a
    // space; null when the field is absent. Brackets in a key may arrive encoded.
    static QString queryValue(const QByteArray &path, const QString &key);
    // The path without its query part.
    static QByteArray route(const QByteArray &path);

    // An amount of minor units as the decimal text "1299.00".
    static QString decimal(qint64 minor);
    static ShopReply json(const QJsonDocument &document);
    static ShopReply html(const QString &page);
    // A UTF-8 page of the shop's look: title, headExtra in the head, body.
    static ShopReply htmlPage(const QString &title, const QString &headExtra, const QString &body);
    static ShopReply notFound();

private:
    bool sells(const Offer &offer) const;

    const Catalogue &m_catalogue;
    Settings m_settings;
    QString m_address;
    QDate m_date;
};
