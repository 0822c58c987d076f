#pragma once

#include <QMetaType>
#include <QString>

// One offer as a service reports it: what is sold, by whom, for how much, and the two links.
// The same five texts travel from an adapter's parser through the search to the result list
// and into a results file; each layer keeps its own order of them (the list's columns, the
// file's lines) but hands them on in this record, by name.
struct Offer
{
    QString item;
    QString vendor;
    QString price;
    QString url;       // the item's page; the result list keys its rows by it
    QString vendorUrl; // the vendor's home page
    // schema.org's short name of the offer's stock ("InStock", "OutOfStock", ...), where a
    // source gives it; the four services never do, and results files do not keep it.
    QString availability = {};
};

inline bool operator==(const Offer &a, const Offer &b)
{
    return a.item == b.item && a.vendor == b.vendor && a.price == b.price && a.url == b.url
        && a.vendorUrl == b.vendorUrl && a.availability == b.availability;
}

inline bool operator!=(const Offer &a, const Offer &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(Offer)
