// The price history chart's data from a watch's record: the chooser's entries named by item,
// vendor and price, once each, and every run's lowest price with the offer that asked it.

#include "watch/gui/pricehistory.h"
#include "watch/pricetext.h"

#include <QTest>

namespace {

const QDateTime kDay1(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

StoredOffer stored(qint64 id, const QString &link, const QString &item, const QString &vendor)
{
    StoredOffer o;
    o.id = id;
    o.firstRunId = 1;
    o.offer = {link, item, vendor, QString(), QString(), std::nullopt, QString(), QString()};
    return o;
}

Observation seen(qint64 run, qint64 offer, const QString &price)
{
    const std::optional<PriceAmount> amount = readPrice(price);
    return {run, offer, price, amount ? std::optional<qint64>(amount->cents) : std::nullopt,
            amount ? amount->currency : QString(), QString()};
}

// Two runs of three offers: the pickup truck listed under two links at the same price, and a
// dump truck from the same shop that has no price in the first run.
WatchHistory twoRuns()
{
    WatchHistory h;
    h.runs = {{1, 1, kDay1, QStringLiteral("3 offers"), 3, 759}, {2, 1, kDay1.addDays(1), QStringLiteral("3 offers"), 3, 263}};
    h.offers = {stored(1, QStringLiteral("http://shop.example/pickup"), QStringLiteral("Red Pickup Truck"),
                       QStringLiteral("Toy Caboose")),
                stored(2, QStringLiteral("http://shop.example/pickup?ref=2"), QStringLiteral("Red Pickup Truck"),
                       QStringLiteral("Toy Caboose")),
                stored(3, QStringLiteral("http://shop.example/dump"), QStringLiteral("Dump Truck"),
                       QStringLiteral("Toy Caboose"))};
    h.observations = {seen(1, 1, QStringLiteral("7.99")), seen(1, 2, QStringLiteral("7.59")),
                      seen(1, 3, QStringLiteral("Call")), seen(2, 1, QStringLiteral("7.59")),
                      seen(2, 2, QStringLiteral("$7.59")), seen(2, 3, QStringLiteral("2.63"))};
    return h;
}

} // namespace

class TestPriceHistory : public QObject
{
    Q_OBJECT

private slots:
    void chooserNamesEachOfferOnceByItemVendorAndPrice()
    {
        Watch w;
        w.category = QStringLiteral("Toys");
        w.keywords = QStringLiteral("truck");
        const PriceChartData data = priceChartData(w, twoRuns());
        QCOMPARE(data.title, QStringLiteral("Toys: truck"));
        QStringList names;
        for (const PriceChartData::OfferLine &line : data.offers)
            names << line.name;
        QCOMPARE(names, (QStringList{QStringLiteral("Red Pickup Truck (Toy Caboose) $7.59"),
                                     QStringLiteral("Dump Truck (Toy Caboose) $2.63")}));
        // The pickup's two links are one line: the lower of their prices in each run.
        const QList<QPair<QDateTime, qint64>> pickup = {{kDay1, 759}, {kDay1.addDays(1), 759}};
        QCOMPARE(data.offers.at(0).points, pickup);
        // "Call" is no price: the dump truck's line starts with the second run.
        const QList<QPair<QDateTime, qint64>> dump = {{kDay1.addDays(1), 263}};
        QCOMPARE(data.offers.at(1).points, dump);
    }

    void runsNameWhoAskedTheLowestPrice()
    {
        const PriceChartData data = priceChartData(Watch(), twoRuns());
        QCOMPARE(data.runs.size(), 2);
        QCOMPARE(data.runs.at(0).lowestCents, std::optional<qint64>(759));
        QCOMPARE(data.runs.at(0).lowestOffer, QStringLiteral("Red Pickup Truck at Toy Caboose"));
        QCOMPARE(data.runs.at(1).lowestOffer, QStringLiteral("Dump Truck at Toy Caboose"));
        QCOMPARE(data.runs.at(1).summary, QStringLiteral("3 offers"));
    }
};

QTEST_GUILESS_MAIN(TestPriceHistory)
#include "tst_pricehistory.moc"
