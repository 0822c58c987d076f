// The watch history as cartolan-watch writes it for other programs: CSV cells that a
// spreadsheet would take for a formula are written as text, and JSON keeps every text as found.

#include "watch/watchformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// One run of one offer whose item is the text given.
WatchHistory historyWithItem(const QString &item)
{
    // The ids tie the three lists together: the observation below names run 1 and offer 1, so the
    // writers under test can join them into one row.
    WatchHistory h;
    RunSummary run;
    run.id = 1;
    run.ranAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    h.runs.append(run);
    StoredOffer offer;
    offer.id = 1;
    offer.firstRunId = 1;
    // itemCell() finds the end of the item by this shop name, so the two must be changed together.
    offer.offer = {QStringLiteral("http://a.example/1"), item, QStringLiteral("Toy Caboose"),
                   QStringLiteral("http://a.example/"), QStringLiteral("7.50"), 750, QStringLiteral("USD"), QString()};
    h.offers.append(offer);
    h.observations.append({1, 1, QStringLiteral("7.50"), 750, QStringLiteral("USD"), QString()});
    return h;
}

// The item's cell of the CSV's one data row.
QString itemCell(const QByteArray &csv)
{
    // The split is on the full "\r\n", so the lone "\r" in one of the test items does not cut its
    // row in two. Section 0 is the header and section 1 the data row.
    const QString row = QString::fromUtf8(csv).section(QStringLiteral("\r\n"), 1, 1, QString::SectionSkipEmpty);
    // Everything from the fourth field on is kept, commas included, because the item may hold
    // commas of its own.
    const QString afterLink = row.section(QLatin1Char(','), 3);
    // The cell comes back as written, with its quotes and apostrophe. If the shop name is not
    // found, lastIndexOf() gives -1 and left() returns the whole rest, so the comparison fails and
    // shows it.
    return afterLink.left(afterLink.lastIndexOf(QStringLiteral(",Toy Caboose,")));
}

} // namespace

// Checks the text forms on histories built in memory, with no database. The Qt Test rows pair an
// input with the exact text expected, so a change of format has to be made here as well.
class TestWatchFormat : public QObject
{
    Q_OBJECT

private slots:
    void csvCellsAreNeverFormulas_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain text") << QStringLiteral("Red Truck") << QStringLiteral("Red Truck");
        // Both rules meet here: the apostrophe goes in front of the text first, then the cell is
        // quoted and its inner quotes are doubled, which leaves the apostrophe inside the outer
        // quotes.
        QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"http://x.example\")")
                                << QStringLiteral("\"'=HYPERLINK(\"\"http://x.example\"\")\"");
        QTest::newRow("plus") << QStringLiteral("+1+1") << QStringLiteral("'+1+1");
        QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
        // A carriage return needs quotes around the cell as well as the apostrophe, while the tab
        // above gets the apostrophe alone.
        QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
        // The first character decides: an equals sign further on leaves the cell as it is.
        QTest::newRow("a sign inside is text") << QStringLiteral("Truck =1") << QStringLiteral("Truck =1");
    }
    void csvCellsAreNeverFormulas()
    {
        QFETCH(QString, item);
        QFETCH(QString, cell);
        QCOMPARE(itemCell(historyCsv(historyWithItem(item))), cell);
    }

    void jsonKeepsTheTextAsFound()
    {
        Watch w;
        w.id = 1;
        const QString item = QStringLiteral("=HYPERLINK(\"http://x.example\")");
        // Parsing undoes JSON's own escaping of the quotes, so the comparison sees the text a
        // reader would get. Output that does not parse gives an empty object and fails the
        // comparison.
        const QJsonObject root = QJsonDocument::fromJson(historyJson(w, historyWithItem(item))).object();
        QCOMPARE(root.value(QStringLiteral("offers")).toArray().first().toObject().value(QStringLiteral("item")).toString(),
                 item);
    }

    // The list's lowest price: in the watch's currency, its change since the run before that
    // reached something, and a run that reached nothing said as such.
    void lowestWithChangeKeepsTheCurrency_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<qint64>("previous"); // -1: no run before
        QTest::addColumn<QString>("text");
        // 750 against 800 is 50 cents less, told with the sign in front; the pounds below put
        // their code after both amounts.
        QTest::newRow("dollars down") << QStringLiteral("USD") << true << qint64(800) << QStringLiteral("$7.50 (down $0.50)");
        QTest::newRow("pounds up") << QStringLiteral("GBP") << true << qint64(700) << QStringLiteral("7.50 GBP (up 0.50 GBP)");
        // The yen has no minor unit, so 750 is 750 JPY and not 7.50. With no run before, the part
        // in brackets is left out.
        QTest::newRow("yen, whole") << QStringLiteral("JPY") << true << qint64(-1) << QStringLiteral("750 JPY");
        // There is a run before to compare with, but a last run that reached nothing has no price
        // to set against it.
        QTest::newRow("reached nothing") << QStringLiteral("USD") << false << qint64(800) << QStringLiteral("no answer");
    }
    void lowestWithChangeKeepsTheCurrency()
    {
        QFETCH(QString, currency);
        QFETCH(bool, reached);
        QFETCH(qint64, previous);
        QFETCH(QString, text);
        WatchStatus s;
        s.watch.currency = currency;
        RunSummary last;
        last.lowestCents = reached ? std::optional<qint64>(750) : std::nullopt;
        last.reached = reached;
        s.last = last;
        // Without a run before, s.previous stays unset, which is different from a previous run
        // whose lowest is zero.
        if (previous >= 0) {
            RunSummary before;
            before.lowestCents = previous;
            s.previous = before;
        }
        QCOMPARE(lowestWithChange(s), text);
    }

    // A run's lowest per currency, the watch's own first; the history's currencies by how
    // often they are seen.
    void currenciesInTheirOrder()
    {
        WatchHistory h;
        // The leading numbers are the run id and the offer id. Run 1 has two prices in pounds, so
        // its lowest must choose 599 over 646, and "Call" has neither amount nor currency.
        h.observations = {{1, 1, QStringLiteral("6.46 GBP"), 646, QStringLiteral("GBP"), QString()},
                          {1, 2, QStringLiteral("3.44 CAD"), 344, QStringLiteral("CAD"), QString()},
                          {1, 3, QStringLiteral("$2.55"), 255, QStringLiteral("USD"), QString()},
                          {1, 4, QStringLiteral("5.99 GBP"), 599, QStringLiteral("GBP"), QString()},
                          {2, 1, QStringLiteral("Call"), std::nullopt, QString(), QString()},
                          {2, 3, QStringLiteral("$2.43"), 243, QStringLiteral("USD"), QString()}};
        QStringList lowest;
        for (const PriceAmount &p : runLowest(h, 1, QStringLiteral("USD")))
            lowest.append(moneyText(p.cents, p.currency));
        QCOMPARE(lowest, (QStringList{QStringLiteral("$2.55"), QStringLiteral("3.44 CAD"), QStringLiteral("5.99 GBP")}));
        // Pounds and dollars are both seen twice over the two runs and Canadian dollars once;
        // pounds come first in the tie. The observation without a currency adds no entry.
        QCOMPARE(historyCurrencies(h), (QStringList{QStringLiteral("GBP"), QStringLiteral("USD"), QStringLiteral("CAD")}));
    }
};

// The guiless main makes a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestWatchFormat)
#include "tst_watchformat.moc"
