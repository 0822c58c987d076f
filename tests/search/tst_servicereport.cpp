// The report's one line per service, as the window and cartolan-search show it.

#include "search/servicereport.h"

#include <QTest>

#include <QVariant>

// Checks the one-line text that a service's outcome turns into, using outcomes filled in by hand,
// so no search, server or clock takes part. Each table row chains a Row together, and addRow
// stores its outcome in a QVariant beside the expected text; the metatype declaration is what lets
// a QVariant carry it. The test then takes both out, compares the text, and checks that a report
// of several outcomes gives one such line for each.
Q_DECLARE_METATYPE(ServiceOutcome)

namespace {

using R = ServiceOutcome::Result;
using PageEnd = ServiceOutcome::PageEnd;

// One outcome, built up in a table row.
struct Row
{
    ServiceOutcome o;

    // The four numbers are all plain ints, so a swapped pair still compiles; the order is offers
    // reported, offers placed, elapsed time, allowance.
    Row(const char *service, R result, int reported = 0, int placed = 0, int elapsedMs = 0, int allowanceMs = 0)
    {
        o.service = QLatin1String(service);
        o.result = result;
        o.offersReported = reported;
        o.offersPlaced = placed;
        o.elapsedMs = elapsedMs;
        o.allowanceMs = allowanceMs;
    }
    // Returning the row itself lets a setter be chained onto a temporary Row, which lives until
    // the addRow call it is passed to has returned.
    Row &error(const QString &text)
    {
        o.error = text;
        return *this;
    }
    Row &overall()
    {
        o.overallAllowance = true;
        return *this;
    }
    Row &page(PageEnd end, qint64 bytes)
    {
        o.pageEnd = end;
        o.pageBytes = bytes;
        return *this;
    }
};

// The outcome is copied into the QVariant, so nothing refers to the Row afterwards. The values
// must be streamed in the order and with the types of the columns that line_data() declares.
void addRow(const char *name, const Row &row, const QString &line)
{
    QTest::newRow(name) << QVariant::fromValue(row.o) << line;
}

// A string literal matches this overload exactly; the QString made here then selects the other
// one, so the call does not recurse.
void addRow(const char *name, const Row &row, const char *line)
{
    addRow(name, row, QString::fromUtf8(line));
}

} // namespace

class TestServiceReport : public QObject
{
    Q_OBJECT

private slots:
    void line_data()
    {
        QTest::addColumn<QVariant>("outcome");
        QTest::addColumn<QString>("line");
        const QString refused = QStringLiteral("Unable to connect to internet server");
        addRow("offers, some duplicates", Row("ShopFind", R::Offers, 12, 10, 812),
               "ShopFind: 12 offers (10 new) in 0.8 s");
        addRow("one offer, whole seconds read like the others", Row("iMall", R::Offers, 1, 1, 3000),
               "iMall: 1 offer (1 new) in 3.0 s");
        // The result decides the wording, so the error text is left out here. 1250 ms is 1.25 s
        // and is expected to read 1.3.
        addRow("offers with an error on the way stay offers", Row("iMall", R::Offers, 2, 0, 1250, 0).error(refused),
               "iMall: 2 offers (0 new) in 1.3 s");
        addRow("answered with none", Row("BottomDollar", R::NoOffers, 0, 0, 40), "BottomDollar: no offers in 0.0 s");
        addRow("answered with none in a second", Row("BottomDollar", R::NoOffers, 0, 0, 1000),
               "BottomDollar: no offers in 1.0 s");
        addRow("could not connect", Row("iMall", R::NoConnection, 0, 0, 3, 0).error(refused),
               "iMall: could not connect (Unable to connect to internet server)");
        // The wait shown is the allowance, not the elapsed time: 20004 ms passed, yet the line
        // says 20.0 s.
        addRow("watchdog, nothing came", Row("VirtualOutlet", R::MovedOn, 0, 0, 20004, 20000),
               "VirtualOutlet: no answer within 20.0 s");
        addRow("watchdog after some offers", Row("ShopFind", R::MovedOn, 3, 3, 4000, 10000),
               "ShopFind: 3 offers (3 new), then no answer within 10.0 s");
        addRow("watchdog, short allowance", Row("ShopFind", R::MovedOn, 0, 0, 700, 700),
               "ShopFind: no answer within 0.7 s");
        // Same result as the watchdog rows above; only the overall flag changes the wording to
        // "over the ... allowance".
        addRow("the whole allowance ran out", Row("ShopFind", R::MovedOn, 3, 3, 120000, 120000).overall(),
               "ShopFind: 3 offers (3 new), then over the 120.0 s allowance");
        addRow("stopped", Row("BottomDollar", R::Stopped, 0, 0, 100), "BottomDollar: stopped by the user");
        addRow("stopped after some offers", Row("BottomDollar", R::Stopped, 2, 1, 100),
               "BottomDollar: 2 offers (1 new), then stopped by the user");
        addRow("not asked", Row("iMall", R::NotAsked), "iMall: not asked for this category");

        // How a page ended when it did not end whole.
        constexpr qint64 kCap = 16 * 1024 * 1024;
        addRow("page cut, with offers", Row("VirtualOutlet", R::Offers, 12, 12, 2500, 0).page(PageEnd::Cut, kCap),
               "VirtualOutlet: 12 offers, page cut at 16 MiB (12 new) in 2.5 s");
        addRow("page cut, no offers", Row("VirtualOutlet", R::NoOffers, 0, 0, 2500, 0).page(PageEnd::Cut, kCap),
               "VirtualOutlet: no offers, page cut at 16 MiB in 2.5 s");
        // The result is still Offers, but the page's end takes the place of the elapsed time.
        addRow("reset after some offers",
               Row("VirtualOutlet", R::Offers, 2, 2, 30, 0).page(PageEnd::Reset, 4100),
               "VirtualOutlet: 2 offers (2 new), then connection reset after 4100 bytes");
        addRow("reset before any offer",
               Row("VirtualOutlet", R::ConnectionReset, 0, 0, 30, 0).page(PageEnd::Reset, 0),
               "VirtualOutlet: connection reset after 0 bytes");
        addRow("page not understood",
               Row("VirtualOutlet", R::NotUnderstood, 0, 0, 30, 0).page(PageEnd::NotUnderstood, 65536),
               "VirtualOutlet: page not understood (65536 bytes)");
        addRow("not understood after some offers",
               Row("VirtualOutlet", R::Offers, 2, 2, 30, 0).page(PageEnd::NotUnderstood, 812),
               "VirtualOutlet: 2 offers (2 new), then page not understood (812 bytes)");

        // Texts from outside stay on their one line, and short.
        addRow("a host setting with control characters",
               Row("ShopFind", R::NoConnection, 0, 0, 0, 0).error(QStringLiteral("11001: Host not found: shop\nfind\x01\x7f")),
               "ShopFind: could not connect (11001: Host not found: shop\\nfind\\x01\\x7f)");
        // The prefix has 23 characters, so the text is 10023 long. The expected line keeps the
        // first 117 and adds three dots, 120 in all.
        const QString longHost = QStringLiteral("11001: Host not found: ") + QString(10000, QLatin1Char('h'));
        addRow("a 10 kB host setting", Row("ShopFind", R::NoConnection, 0, 0, 0, 0).error(longHost),
               QStringLiteral("ShopFind: could not connect (") + longHost.left(117) + QStringLiteral("...)"));
    }

    void line()
    {
        QFETCH(QVariant, outcome);
        QFETCH(QString, line);
        const ServiceOutcome o = outcome.value<ServiceOutcome>();
        QCOMPARE(o.line(), line);
        // Passing the same outcome twice shows that equal lines are neither merged nor dropped.
        QCOMPARE(reportLines({o, o}), QStringList({line, line}));
    }
};

QTEST_GUILESS_MAIN(TestServiceReport)
#include "tst_servicereport.moc"
