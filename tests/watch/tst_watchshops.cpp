// The alert rules over simulated days on the demo's web shops, through the runs cartolan-watch
// makes and the real SQLite: the WooCommerce shop sells in pounds (in minor units) and its stock varies
// by date, the schema.org shop sells in dollars. A day with the shops stopped is a run that
// reached nothing.

#include "common/demoshops.h"
#include "search/searchengine.h"
#include "sources/sourceadapter.h"
#include "sources/sourcefile.h"
#include "watch/pricetext.h"
#include "watch/watchrun.h"
#include "watch/watchstore.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A demo source's file with its address moved to the shop's port in this test.
SourceDefinition demoSource(const QString &file, const QString &demoHost, const QString &host)
{
    SourceDefinition definition;
    const SourceRefusal refusal = SourceFile::read(QStringLiteral(CARTOLAN_DEMO_SOURCES "/") + file,
                                                   [](SourceDefinition::Format, const QString &) { return QString(); },
                                                   &definition);
    if (!refusal.isEmpty())
        qWarning() << refusal.text();
    definition.searchUrl.replace(demoHost, host);
    return definition;
}

} // namespace

class TestWatchShops : public QObject
{
    Q_OBJECT

    DemoShops m_shops;
    QTemporaryDir m_dir;
    int m_files = 0;
    QList<SourceDefinition> m_sources;

    // One run of the watch as cartolan-watch makes it, on the shops as they are on date, or
    // with the shops stopped. The watch asks the two sources alone: the services' default
    // hosts are out on the internet.
    QList<WatchAlert> runOn(WatchStore &store, const Watch &watch, const QDate &date, bool stopped)
    {
        if (stopped)
            m_shops.stop();
        else if (!m_shops.start({QStringLiteral("--date"), date.toString(Qt::ISODate)}))
            qWarning() << m_shops.output();
        WatchRunner runner(&store);
        SearchEngine::Timings timings;
        timings.firstItemMs = 5000;
        timings.nextItemMs = 5000;
        runner.setTimings(timings);
        runner.setSources(m_sources, [](const SourceDefinition &d) { return new SourceAdapter(d); });
        runner.setRunTime(QDateTime(date, QTime(12, 0), Qt::UTC));
        const WatchRunResult result = runner.run(watch);
        if (result.outcome != WatchRunResult::Outcome::Stored)
            qWarning() << result.error;
        return result.alerts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_shops.start(), qPrintable(m_shops.output()));
        m_sources = {demoSource(QStringLiteral("harbour-and-twine.json"), QStringLiteral("127.0.0.1:18086"),
                                m_shops.host(DemoShops::WooCommerce)),
                     demoSource(QStringLiteral("lantern-market.json"), QStringLiteral("127.0.0.1:18087"),
                                m_shops.host(DemoShops::SchemaOrg))};
        QVERIFY(m_sources.at(0).searchUrl.contains(m_shops.host(DemoShops::WooCommerce)));
    }

    // Each row is a watch of "red truck" in Toys run on the days given (an "x" after a date:
    // the shops are stopped that day); the alerts of each day by kind, and a text the last
    // day's alerts hold.
    void alertsOverDays_data()
    {
        QTest::addColumn<QString>("below");
        QTest::addColumn<int>("drop");      // 0: none
        QTest::addColumn<bool>("restock");
        QTest::addColumn<int>("lowestIn");  // 0: none
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QStringList>("kinds"); // per day, comma-separated
        QTest::addColumn<QString>("text");
        QTest::newRow("back in stock in both shops the day after they sold out")
            << QString() << 0 << true << 0 << QStringList{QStringLiteral("2026-03-06"), QStringLiteral("2026-03-07")}
            << QStringList{QString(), QStringLiteral("new-lowest,new-lowest,new-offers,restock")}
            << QStringLiteral("6 offers back in stock, among them Pocket Wheels Red Pickup Truck at Lantern Market for $7.59");
        QTest::newRow("a drop measured over a day that reached nothing")
            << QString() << 1 << false << 0
            << QStringList{QStringLiteral("2026-03-02"), QStringLiteral("2026-03-03x"), QStringLiteral("2026-03-04")}
            << QStringList{QString(), QString(), QStringLiteral("new-lowest,new-lowest,new-offers,drop,drop")}
            << QStringLiteral("Down 1% since the last run: Pocket Wheels Red Pickup Truck at Harbour & Twine for 6.39 GBP "
                              "(lowest then: 6.46 GBP)");
        QTest::newRow("the lowest of a day, not the lowest ever")
            << QString() << 0 << false << 1
            << QStringList{QStringLiteral("2026-03-03"), QStringLiteral("2026-03-04"), QStringLiteral("2026-03-05")}
            << QStringList{QString(), QStringLiteral("new-offers"), QStringLiteral("lowest-in")}
            << QStringLiteral("Lowest price of the last day: Red Truck Blues Band - Highway Songs - MP3 Album - Needle "
                              "Drop - 1998 at Harbour & Twine for 6.26 GBP (lowest of those days: 6.39 GBP)");
        QTest::newRow("a bare target is in the watch's dollars: pounds under it do not count")
            << QStringLiteral("20") << 0 << false << 0 << QStringList{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-03")}
            << QStringList{QStringLiteral("at-target"), QStringLiteral("new-lowest,at-target,new-offers")}
            << QStringLiteral("at or below your $20.00, the cheapest Clanger Classic Red Fire Truck at Lantern Market "
                              "for $18.99");
        QTest::newRow("a target in pounds")
            << QStringLiteral("6.10 GBP") << 0 << false << 0
            << QStringList{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-02"), QStringLiteral("2026-03-03")}
            << QStringList{QString(), QStringLiteral("new-offers"), QStringLiteral("new-lowest,at-target")}
            << QStringLiteral("At or below your 6.10 GBP: Red Truck Blues Band - Highway Songs - MP3 Album - Needle "
                              "Drop - 1998 at Harbour & Twine for 6.07 GBP");
    }
    void alertsOverDays()
    {
        QFETCH(QString, below);
        QFETCH(int, drop);
        QFETCH(bool, restock);
        QFETCH(int, lowestIn);
        QFETCH(QStringList, days);
        QFETCH(QStringList, kinds);
        QFETCH(QString, text);
        WatchStore store;
        QVERIFY(store.open(m_dir.filePath(QStringLiteral("watches-%1.sqlite").arg(++m_files))));
        Watch w;
        w.category = QStringLiteral("Toys");
        w.keywords = QStringLiteral("red truck");
        w.only = {m_sources.at(0).id, m_sources.at(1).id};
        if (!below.isEmpty()) {
            bool named = false;
            const std::optional<PriceAmount> target = readTargetPrice(below, &named);
            QVERIFY(target);
            w.belowCents = target->cents;
            w.belowCurrency = named ? target->currency : QString();
        }
        if (drop)
            w.dropPercent = drop;
        w.restock = restock;
        if (lowestIn)
            w.lowestInDays = lowestIn;
        w.id = store.addWatch(w);
        QVERIFY(w.id);

        QStringList told;
        QStringList lastTexts;
        for (const QString &day : std::as_const(days)) {
            const bool stopped = day.endsWith(QLatin1Char('x'));
            const QList<WatchAlert> alerts = runOn(store, w, QDate::fromString(day.left(10), Qt::ISODate), stopped);
            QStringList dayKinds;
            lastTexts.clear();
            for (const WatchAlert &a : alerts) {
                dayKinds.append(WatchAlert::kindName(a.kind));
                lastTexts.append(a.text);
            }
            told.append(dayKinds.join(QLatin1Char(',')));
        }
        QVERIFY2(told == kinds, qPrintable(told.join(QLatin1Char(';')) + QLatin1Char('\n') + lastTexts.join(QLatin1Char('\n'))));
        QVERIFY2(!lastTexts.filter(text).isEmpty(), qPrintable(lastTexts.join(QLatin1Char('\n'))));

        // Both currencies are kept, each price with its own; a stopped day is a gap.
        const WatchHistory h = store.history(w.id);
        QSet<QString> currencies;
        for (const Observation &b : h.observations)
            currencies.insert(b.currency);
        QCOMPARE(currencies, (QSet<QString>{QStringLiteral("GBP"), QStringLiteral("USD")}));
        for (int i = 0; i < days.size(); ++i)
            QCOMPARE(h.runs.at(i).reached, !days.at(i).endsWith(QLatin1Char('x')));
    }
};

QTEST_GUILESS_MAIN(TestWatchShops)
#include "tst_watchshops.moc"
