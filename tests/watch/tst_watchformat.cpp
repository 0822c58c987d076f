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
    WatchHistory h;
    RunSummary run;
    run.id = 1;
    run.ranAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    h.runs.append(run);
    StoredOffer offer;
    offer.id = 1;
    offer.firstRunId = 1;
    offer.offer = {QStringLiteral("http://a.example/1"), item, QStringLiteral("Toy Caboose"),
                   QStringLiteral("http://a.example/"), QStringLiteral("7.50"), 750, QStringLiteral("USD"), QString()};
    h.offers.append(offer);
    h.observations.append({1, 1, QStringLiteral("7.50"), 750, QStringLiteral("USD"), QString()});
    return h;
}

// The item's cell of the CSV's one data row.
QString itemCell(const QByteArray &csv)
{
    const QString row = QString::fromUtf8(csv).section(QStringLiteral("\r\n"), 1, 1, QString::SectionSkipEmpty);
    const QString afterLink = row.section(QLatin1Char(','), 3);
    return afterLink.left(afterLink.lastIndexOf(QStringLiteral(",Toy Caboose,")));
}

} // namespace

class TestWatchFormat : public QObject
{
    Q_OBJECT

private slots:
    void csvCellsAreNeverFormulas_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("cell");
        QTest::newRow("plain text") << QStringLiteral("Red Truck") << QStringLiteral("Red Truck");
        QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"http://x.example\")")
                                << QStringLiteral("\"'=HYPERLINK(\"\"http://x.example\"\")\"");
        QTest::newRow("plus") << QStringLiteral("+1+1") << QStringLiteral("'+1+1");
        QTest::newRow("minus") << QStringLiteral("-2+3") << QStringLiteral("'-2+3");
        QTest::newRow("at") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)");
        QTest::newRow("tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
        QTest::newRow("carriage return") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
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
        const QJsonObject root = QJsonDocument::fromJson(historyJson(w, historyWithItem(item))).object();
        QCOMPARE(root.value(QStringLiteral("offers")).toArray().first().toObject().value(QStringLiteral("item")).toString(),
                 item);
    }
};

QTEST_GUILESS_MAIN(TestWatchFormat)
#include "tst_watchformat.moc"
