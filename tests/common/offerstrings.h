#pragma once

// How a failed QCOMPARE prints an offer or a result row: every field by name, so both sides
// of the comparison can be read.

#include "providers/offer.h"
#include "results/resultlist.h"

#include <QByteArray>
#include <QString>

namespace OfferStrings {

inline QByteArray field(const char *name, const QString &value)
{
    return QByteArray(name) + "=\"" + value.toUtf8() + '"';
}

} // namespace OfferStrings

inline char *toString(const Offer &offer)
{
    using OfferStrings::field;
    return qstrdup("Offer{" + field("item", offer.item) + ", " + field("vendor", offer.vendor) + ", "
                   + field("price", offer.price) + ", " + field("url", offer.url) + ", "
                   + field("vendorUrl", offer.vendorUrl)
                   + (offer.availability.isEmpty() ? QByteArray() : ", " + field("availability", offer.availability))
                   + '}');
}

inline char *toString(const ResultRow &row)
{
    using OfferStrings::field;
    return qstrdup("ResultRow{" + field("text", row.text) + ", " + field("key", row.key) + ", "
                   + field("price", row.price) + ", " + field("vendor", row.vendor) + ", "
                   + field("tag", row.tag) + ", icon=" + (row.icon ? "true" : "false") + '}');
}
