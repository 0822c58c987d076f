#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The offers the demo shops sell. One offer a line in a tab-separated text file (UTF-8):
//
//   category <TAB> services <TAB> vendor <TAB> price <TAB> item <TAB> description <TAB> link
//
// category  one of the shop categories ("Toys", "Computer Software", ...)
// services  the letters of the services that carry the offer (B BottomDollar,
//           V VirtualOutlet, S ShopFind, I iMall), or "*" for every service that serves
//           the category
// price     the amount without a currency sign ("12.95")
// item      the offer's description; " - " divides the parts that VirtualOutlet shows in
//           separate cells (author - title - binding, artist - title - format - ...)
// link      the store's page of the item: a path ("/toycaboose/prod/CLANGFIRE") for the demo's
//           own shops, which the demo serves itself, or an http:// address for a store
//           elsewhere (the partner stores, whose affiliate rules need their own hosts). A
//           path starts with the shop's name, and "/<shop>/" is that shop's home page.
//
// Lines starting with '#' and empty lines are skipped. The page builders write these texts
// into HTML as they stand, so the loader refuses a line whose texts hold a character that
// would end a tag, an attribute or a price early.
enum class Service { BottomDollar, VirtualOutlet, ShopFind, IMall };

struct Offer
{
    int id = 0; // the offer's line number, stable for the links built from it
    QString category;
    QString services;
    QString vendor;
    QString price;
    QString item;
    QString description;
    QString link; // as the pages write it: a path of the demo's own is put behind the site address
    QString home; // the store's home page, "/" ended
    QString sitePath; // the path of the item's page on the demo's site; empty for a store elsewhere

    bool carriedBy(Service service) const;
    // Every keyword occurs in the item or its description, ignoring case.
    bool matches(const QStringList &keywords) const;
    // The parts of the item divided by " - ".
    QStringList itemParts() const;
};

class Catalogue
{
public:
    // siteAddress is where the demo's own shops are reached, "http://127.0.0.1:<port>".
    explicit Catalogue(const QString &siteAddress);

    // Reads a catalogue file; lines that break the format are left out and described in
    // problems(). False when the file cannot be read at all.
    bool load(const QString &fileName, QString *error);
    void loadText(const QString &text);

    const QString &siteAddress() const { return m_siteAddress; }
    const QList<Offer> &offers() const { return m_offers; }
    // Sells these offers instead, e.g. the catalogue's on a given day (pricedays.h).
    void setOffers(const QList<Offer> &offers) { m_offers = offers; }
    const QStringList &problems() const { return m_problems; }

    // The offer of a line number, or nullptr.
    const Offer *offerById(int id) const;
    // The offer whose page is sitePath on the demo's site, or nullptr.
    const Offer *offerAt(const QString &sitePath) const;
    // The offers of one of the demo's shops ("toycaboose"), in catalogue order.
    QList<Offer> shopOffers(const QString &shop) const;

    // The offers a service carries in the given categories (compared ignoring case) that
    // match every keyword, in catalogue order. No keywords match nothing.
    QList<Offer> find(Service service, const QStringList &categories, const QStringList &keywords) const;

private:
    QString m_siteAddress;
    QList<Offer> m_offers;
    QStringList m_problems;
};
