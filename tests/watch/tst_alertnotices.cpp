// What the desktop is told of the alerts runs left unshown, against the real SQLite: only a
// watch's last run alert by alert, its earlier runs folded into one notice, nothing decided
// for a target or a search the watch no longer has, and nothing told twice.

#include "watch/alertnotices.h"
#include "watch/pricetext.h"
#include "watch/watchstore.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kDay1(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The day's offers: "7.99 2.90" is Truck 1 at $7.99 and Truck 2 at $2.90.
QList<WatchOffer> offersOf(const QStringList &prices)
{
    QList<WatchOffer> offers;
    for (int i = 0; i < prices.size(); ++i)
        offers.append({QStringLiteral("http://shop.example/%1").arg(i + 1), QStringLiteral("Truck %1").arg(i + 1),
                       QStringLiteral("Toy Caboose"), QString(), prices.at(i), priceCents(prices.at(i))});
    return offers;
}

} // namespace

class TestAlertNotices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_databases = 0;

private slots:
    // Each step: "run PRICE..." (a day's run), "target PRICE", "keywords WORDS", "only ROWS"
    // and "every SECONDS" (an edit of the watch), "shown" (what is waiting is told).
    void toldOfTheRuns_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("bodies");
        QTest::newRow("a run's alerts, one notice each")
            << QStringList{QStringLiteral("run 7.99 5.10"), QStringLiteral("run 6.99 5.20 4.50")}
            << QStringList{QStringLiteral("New lowest price: Truck 3 at Toy Caboose for $4.50 (lowest before: $5.10)"),
                           QStringLiteral("New offer: Truck 3 at Toy Caboose for $4.50")};
        QTest::newRow("an earlier run folds into one notice")
            << QStringList{QStringLiteral("run 7.99"), QStringLiteral("run 6.99"), QStringLiteral("run 5.99")}
            << QStringList{QStringLiteral("Earlier: New lowest price: Truck 1 at Toy Caboose for $6.99 (lowest "
                                          "before: $7.99)"),
                           QStringLiteral("New lowest price: Truck 1 at Toy Caboose for $5.99 (lowest before: $6.99)")};
        QTest::newRow("many earlier alerts are counted")
            << QStringList{QStringLiteral("run 7.99"), QStringLiteral("run 6.99 8.00"), QStringLiteral("run 5.99"),
                           QStringLiteral("run 5.99")}
            << QStringList{QStringLiteral("3 earlier alerts were not shown; the watch list has the prices of every run.")};
        QTest::newRow("what was told is not told again")
            << QStringList{QStringLiteral("run 7.99"), QStringLiteral("run 6.99"), QStringLiteral("shown"),
                           QStringLiteral("run 5.99")}
            << QStringList{QStringLiteral("New lowest price: Truck 1 at Toy Caboose for $5.99 (lowest before: $6.99)")};
        // Five days at a target of $3.00, then $2.40: nothing is said of the old target, and
        // the last run is told whole.
        QTest::newRow("an edited target")
            << QStringList{QStringLiteral("target 3.00"), QStringLiteral("run 7.99 2.90"),
                           QStringLiteral("run 7.99 2.95 2.80"), QStringLiteral("run 7.99 2.99"),
                           QStringLiteral("run 2.85"), QStringLiteral("target 2.40"), QStringLiteral("run 2.50 2.38")}
            << QStringList{QStringLiteral("2 earlier alerts were not shown; the watch list has the prices of every run."),
                           QStringLiteral("New lowest price: Truck 2 at Toy Caboose for $2.38 (lowest before: $2.80)"),
                           QStringLiteral("At or below your $2.40: Truck 2 at Toy Caboose for $2.38")};
        QTest::newRow("a changed search")
            << QStringList{QStringLiteral("run 7.99"), QStringLiteral("run 6.99"), QStringLiteral("keywords blue kite")}
            << QStringList();
        QTest::newRow("other services asked")
            << QStringList{QStringLiteral("run 7.99"), QStringLiteral("run 6.99"), QStringLiteral("only ShopFind")}
            << QStringList();
        QTest::newRow("only the interval changed")
            << QStringList{QStringLiteral("run 7.99"), QStringLiteral("run 6.99"), QStringLiteral("every 3600")}
            << QStringList{QStringLiteral("New lowest price: Truck 1 at Toy Caboose for $6.99 (lowest before: $7.99)")};
    }
    void toldOfTheRuns()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, bodies);
        WatchStore store;
        QVERIFY(store.open(m_dir.filePath(QStringLiteral("notices%1.sqlite").arg(++m_databases))));
        Watch watch;
        watch.category = QStringLiteral("Toys");
        watch.keywords = QStringLiteral("red truck");
        watch.id = store.addWatch(watch);
        QDateTime day = kDay1;
        for (const QString &step : std::as_const(steps)) {
            QStringList words = step.split(QLatin1Char(' '));
            const QString what = words.takeFirst();
            if (what == QLatin1String("run")) {
                QVERIFY(store.recordRun(watch, day, QStringLiteral("a run"), offersOf(words)));
                day = day.addDays(1);
            } else if (what == QLatin1String("target")) {
                watch.belowCents = priceCents(words.first());
                QVERIFY(store.updateWatch(watch));
            } else if (what == QLatin1String("keywords")) {
                watch.keywords = words.join(QLatin1Char(' '));
                QVERIFY(store.updateWatch(watch));
            } else if (what == QLatin1String("only")) {
                watch.only = words;
                QVERIFY(store.updateWatch(watch));
            } else if (what == QLatin1String("every")) {
                watch.everySeconds = words.first().toLongLong();
                QVERIFY(store.updateWatch(watch));
            } else {
                QList<qint64> ids;
                for (const WatchAlert &alert : store.unshownAlerts())
                    ids.append(alert.id);
                QVERIFY(store.markAlertsShown(ids));
            }
        }

        const QList<WatchAlert> unshown = store.unshownAlerts();
        const QList<AlertNotice> notices = alertNotices(unshown, watchTitles(&store));
        QStringList told;
        QList<qint64> ids;
        for (const AlertNotice &notice : notices) {
            QCOMPARE(notice.watchId, watch.id);
            QCOMPARE(notice.summary, QStringLiteral("Cartolan: Toys: %1").arg(watch.keywords));
            told.append(notice.body);
            ids += notice.alertIds;
        }
        QCOMPARE(told, bodies);
        // Every alert waiting is in exactly one notice, so that telling them all leaves none.
        QCOMPARE(ids.size(), unshown.size());
        QVERIFY(store.markAlertsShown(ids));
        QVERIFY(store.unshownAlerts().isEmpty());
    }

    // A notice needs its watch's name; one for a watch gone since is not made.
    void alertsOfAWatchGoneAreLeftOut()
    {
        WatchAlert alert;
        alert.id = 1;
        alert.watchId = 9;
        alert.text = QStringLiteral("New offer: Truck 1 at Toy Caboose for $4.50");
        QVERIFY(alertNotices({alert}, {}).isEmpty());
        const QList<AlertNotice> notices = alertNotices({alert}, {{9, QStringLiteral("Toys: red truck")}});
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().alertIds, QList<qint64>{1});
    }
};

QTEST_GUILESS_MAIN(TestAlertNotices)
#include "tst_alertnotices.moc"
