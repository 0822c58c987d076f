/*
 * Turns a watch's stored runs, offers and observations into chart data for one currency. It first
 * indexes offers and run times by id, then finds the lowest price of each run, then the offer that
 * had it and the last price of each offer. From these it builds the runs, the named offer entries
 * and their points. The order matters: an entry's name needs the last price, and the points need
 * the entries.
 */
#include "watch/gui/pricehistory.h"

#include "sources/sourceprice.h"
#include "watch/pricetext.h"
#include "watch/watchformat.h"

#include <QHash>
#include <QMap>
#include <QSet>

namespace {

// The amount formatted from cents when there is one, otherwise the price text as it was stored.
QString priceShown(const Observation &b)
{
    return b.cents ? moneyText(*b.cents, b.currency) : b.price;
}

} // namespace

PriceChartData priceChartData(const Watch &watch, const WatchHistory &history, QString currency)
{
    // With no priced currency in the history, USD stands in and the chart has runs without prices.
    if (currency.isEmpty()) {
        const QStringList currencies = historyCurrencies(history);
        currency = currencies.isEmpty() ? QStringLiteral("USD") : currencies.first();
    }
    // A price in another currency is on another chart.
    const auto inCurrency = [&currency](const Observation &b) { return b.cents && b.currency == currency; };
    // The pointers lead into history.offers, which stays unchanged during the call.
    QHash<qint64, const StoredOffer *> offers;
    for (const StoredOffer &o : history.offers)
        offers.insert(o.id, &o);
    QHash<qint64, QDateTime> runTimes;
    for (const RunSummary &r : history.runs)
        runTimes.insert(r.id, r.ranAt);

    // Observations come by run, so the last one seen of an offer is its last price.
    QHash<qint64, QString> lastPrice;
    QHash<qint64, QString> lowestOffer; // by run
    QHash<qint64, qint64> lowestOfRun;
    // A pass of its own: the lowest price of a run is known only after all its observations were
    // seen, and the next loop compares with it.
    for (const Observation &b : history.observations) {
        if (inCurrency(b) && (!lowestOfRun.contains(b.runId) || *b.cents < lowestOfRun.value(b.runId)))
            lowestOfRun.insert(b.runId, *b.cents);
    }
    QSet<qint64> pricedHere; // offers with a price in the currency
    for (const Observation &b : history.observations) {
        const StoredOffer *o = offers.value(b.offerId);
        if (!o)
            continue;
        // Before the currency test on purpose of the name: an offer's last price may be in another
        // currency than the chart's.
        lastPrice.insert(b.offerId, priceShown(b));
        if (!inCurrency(b))
            continue;
        pricedHere.insert(b.offerId);
        // On a tie the first observation names the offer: with 1200, 900 and 900 cents in a run,
        // the second is named and the third is passed over.
        if (b.cents == lowestOfRun.value(b.runId) && !lowestOffer.contains(b.runId))
            lowestOffer.insert(b.runId, QStringLiteral("%1 at %2").arg(o->offer.item, o->offer.vendor));
    }

    PriceChartData data;
    data.title = watch.title();
    data.currency = currency;
    data.decimals = SourcePrice::currencyDecimals(currency);
    // A run without a price in this currency is kept, with no lowest value and an empty offer
    // name.
    for (const RunSummary &r : history.runs) {
        const auto lowest = lowestOfRun.constFind(r.id);
        data.runs.append({r.ranAt, lowest == lowestOfRun.cend() ? std::nullopt : std::optional<qint64>(*lowest),
                          lowestOffer.value(r.id), r.offerCount, r.summary, r.reached});
    }

    // One entry per name, in the order the offers were first seen.
    QHash<qint64, int> entryOf;
    QHash<QString, int> entryNamed;
    QList<QMap<QDateTime, qint64>> points;
    for (const StoredOffer &o : history.offers) {
        if (!pricedHere.contains(o.id))
            continue;
        const QString name = QStringLiteral("%1 (%2) %3").arg(o.offer.item, o.offer.vendor, lastPrice.value(o.id)).trimmed();
        if (!entryNamed.contains(name)) {
            // The size before the append is the new entry's index; data.offers and points grow
            // together, so one index serves both.
            entryNamed.insert(name, int(data.offers.size()));
            data.offers.append(PriceChartData::OfferLine{name, {}});
            points.append(QMap<QDateTime, qint64>());
        }
        entryOf.insert(o.id, entryNamed.value(name));
    }
    for (const Observation &b : history.observations) {
        // An observation whose run is not in the history has no time to be drawn at.
        if (!inCurrency(b) || !entryOf.contains(b.offerId) || !runTimes.contains(b.runId))
            continue;
        QMap<QDateTime, qint64> &line = points[entryOf.value(b.offerId)];
        const QDateTime at = runTimes.value(b.runId);
        // The default is the price itself, so the first one at a time is stored as it is. If 1500
        // comes first and 1300 follows for the same entry and time, 1300 stays.
        line.insert(at, qMin(line.value(at, *b.cents), *b.cents));
    }
    // QMap iterates by key, so the points of a line come out in order of time.
    for (int i = 0; i < data.offers.size(); ++i) {
        for (auto p = points.at(i).cbegin(); p != points.at(i).cend(); ++p)
            data.offers[i].points.append({p.key(), p.value()});
    }
    return data;
}
