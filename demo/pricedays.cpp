#include "pricedays.h"

#include <cmath>

namespace {

// An offer's name for the draws: the path of an offer of the demo's own shops, without the
// address (and port) the demo happens to run on, so that a date gives the same prices on any
// --base-port; a store elsewhere's whole link.
QString drawKey(const Offer &offer)
{
    return offer.sitePath.isEmpty() ? offer.link : offer.sitePath;
}

// FNV-1a: stable across runs and machines, unlike qHash with its per-process seed.
quint64 dayHash(const QString &key, const QDate &date)
{
    quint64 hash = 14695981039346656037ULL;
    const QByteArray bytes = (key + QLatin1Char('|') + date.toString(Qt::ISODate)).toUtf8();
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

const int kMaxChangePercent = 5;
const int kOffDayOneIn = 12;
const int kSoldOutOneIn = 10;

bool soldOutCandidate(const Offer &offer, const QDate &date)
{
    return dayHash(drawKey(offer) + QStringLiteral("|stock"), date) % kSoldOutOneIn == 0;
}

} // namespace

QList<Offer> offersOn(const QList<Offer> &offers, const QDate &date)
{
    QList<Offer> dated;
    for (const Offer &offer : offers) {
        const quint64 hash = dayHash(drawKey(offer), date);
        if (hash % kOffDayOneIn == 0)
            continue;
        bool ok = false;
        const double price = offer.price.toDouble(&ok);
        Offer changed = offer;
        if (ok) {
            const int percent = int((hash >> 16) % (2 * kMaxChangePercent + 1)) - kMaxChangePercent;
            const qint64 cents = std::llround(price * 100.0 * (100 + percent) / 100.0);
            changed.price = QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
        }
        dated.append(changed);
    }
    return dated;
}

bool soldOutOn(const Offer &offer, const QDate &date)
{
    // A day that would follow a sold-out day is a day back in stock.
    return date.isValid() && soldOutCandidate(offer, date) && !soldOutCandidate(offer, date.addDays(-1));
}
