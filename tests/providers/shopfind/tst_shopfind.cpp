/*
 * Runs a clsShopFind adapter against a local page server and checks both the request it sends and
 * what it reports back. A test builds a Rig, gives its server a page and calls Search, then looks
 * at the request lines the server got and at the statuses, offers, errors and event order the
 * recorder kept. Search returns only when the search is over, so the checks follow it directly,
 * and a test that needs a cancel has to arrange it before the call. Several tests send the same
 * page whole and in small pieces, as both must give the same reports.
 */
#include "common/testserver.h"
#include "providers/largepage.h"
#include "providers/unservedcategory.h"
#include "providers/shopfind/clsshopfind.h"

#include <QTimer>
#include <QtTest>

namespace {

constexpr int kSocketTimeoutMs = 2000;

QByteArray fixture(const char *name)
{
    // The path is joined at compile time, so the build has to define TEST_DATA_DIR as a string
    // literal.
    return TestServer::readFixture(QStringLiteral(TEST_DATA_DIR "/data/") + QLatin1String(name));
}

// One adapter talking to one page server.
struct Rig
{
    // The order of these members matters: the recorder takes a pointer to the adapter, so the
    // adapter has to be built first and, as members are destroyed in reverse, goes after the
    // recorder.
    TestServer server;
    clsShopFind adapter;
    AdapterRecorder recorder{&adapter};

    Rig()
    {
        // The server's address must be known by now, but a test may still set the page and the
        // mode until it calls Search.
        adapter.setHost(server.host());
        adapter.setSocketTimeout(kSocketTimeoutMs);
    }
};

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in "_data" fills the table
// for the slot it is named after. That slot then runs once per row and builds its Rig anew, so
// nothing passes from row to row.
class TestShopFind : public QObject
{
    Q_OBJECT

private slots:
    void itemsOfAPage_data();
    void itemsOfAPage();
    void requestLine_data();
    void requestLine();
    void unservedCategory_data();
    void unservedCategory();
    void pageWithoutItemsFinishes();
    void pageWithoutPreviousWaitsForCancel();
    void previousWithoutLinkAfterIt_data();
    void previousWithoutLinkAfterIt();
    void largePage_data();
    void largePage();
};

void TestShopFind::itemsOfAPage_data()
{
    // QFETCH finds the column by the name and type of its variable, so this line and the test's
    // variable must change together.
    QTest::addColumn<TestServer::Mode>("mode");
    QTest::newRow("whole page") << TestServer::Mode::WholePage;
    QTest::newRow("page trickled one byte at a time") << TestServer::Mode::Trickle;
}

void TestShopFind::itemsOfAPage()
{
    QFETCH(TestServer::Mode, mode);
    Rig rig;
    rig.server.setMode(mode);
    // The first 256-byte read of items.html holds "Previous" but no item link yet: the page
    // must not be taken as empty before it is complete.
    rig.server.setPage(fixture("items.html"));

    // The blanks around the words must be gone from the request below, while the "+" between them
    // stays.
    rig.adapter.Search(QStringLiteral("  red+truck "), QStringLiteral("Toys"));

    QCOMPARE(rig.recorder.doneCount, 1);
    QVERIFY(rig.adapter.isDone());
    QCOMPARE(rig.recorder.errors, QStringList());
    QCOMPARE(rig.server.requests(),
             QList<QByteArray>{"GET /cgi-bin/shopfind?first=1&count=30&categ=toys&q=red+truck\r\n"});

    // The "&nbsp;" price and the name that is a link are announced but not reported, and
    // nothing after the last item link is looked at.
    const QStringList statuses{
        QStringLiteral("Searching Internet..."),
        QStringLiteral("Receiving items..."),
        QStringLiteral("Receiving Red  Fire Truck..."),
        QStringLiteral("Receiving Wooden Dump Truck..."),
        QStringLiteral("Receiving Box Kite..."),
        QStringLiteral("Receiving Http://www.junk.example/truck..."),
        QStringLiteral("Receiving Remote Control Monster Truck With Rechar..."),
    };
    // A status holds the first 40 characters of the name, so the last one stops at "Rechar", while
    // the offer below keeps that name whole.
    QCOMPARE(rig.recorder.statuses, statuses);

    const QList<Offer> expected{
        {QStringLiteral("Red  Fire Truck"), QStringLiteral("Toy Barn"), QStringLiteral("12.99"),
         QStringLiteral("http://www.toybarn.example/trucks/fire.html"),
         QStringLiteral("http://www.toybarn.example/")},
        // The line break inside the name becomes a space; the "~" of the links stays.
        {QStringLiteral("Wooden Dump Truck"), QStringLiteral("Sam's Toys"), QStringLiteral("8.50"),
         QStringLiteral("http://members.example/~sam/truck.html"),
         QStringLiteral("http://members.example/~sam/")},
        {QStringLiteral("Remote Control Monster Truck With Rechargeable Battery Pack"),
         QStringLiteral("RC World"), QStringLiteral("49.00"),
         QStringLiteral("http://www.rc.example/monster.html"), QStringLiteral("http://www.rc.example/")},
    };
    QCOMPARE(rig.recorder.items, expected);
    // Done has to come after the last offer, which the count of done events alone would not show.
    QCOMPARE(rig.recorder.events.constLast(), QStringLiteral("D"));
}

void TestShopFind::requestLine_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("health goes to the home category")
        << QStringLiteral("Health")
        << QByteArray("GET /cgi-bin/shopfind?first=1&count=30&categ=home&q=red+truck\r\n");
    QTest::newRow("category compared ignoring case")
        << QStringLiteral("computer SOFTWARE")
        << QByteArray("GET /cgi-bin/shopfind?first=1&count=30&categ=software&q=red+truck\r\n");
    QTest::newRow("word with plus signs sent unchanged")
        << QStringLiteral("Wine and Spirits")
        << QByteArray("GET /cgi-bin/shopfind?first=1&count=30&categ=wine+and+spirits&q=red+truck\r\n");
    QTest::newRow("movies")
        << QStringLiteral("Movies")
        << QByteArray("GET /cgi-bin/shopfind?first=1&count=30&categ=movies+and+videos&q=red+truck\r\n");
}

void TestShopFind::requestLine()
{
    QFETCH(QString, category);
    QFETCH(QByteArray, request);
    Rig rig;
    rig.server.setPage(fixture("no-results.html"));

    rig.adapter.Search(QStringLiteral("red+truck"), category);

    // The whole line is compared, line end included, as the only entry: a second request, or a "+"
    // sent as "%2B", fails the row.
    QCOMPARE(rig.server.requests(), QList<QByteArray>{request});
    QCOMPARE(rig.recorder.doneCount, 1);
}

void TestShopFind::unservedCategory_data()
{
    QTest::addColumn<QString>("category");
    QTest::newRow("magazines") << QStringLiteral("Magazines");
    QTest::newRow("computer hardware") << QStringLiteral("Computer Hardware");
    QTest::newRow("fragrances") << QStringLiteral("Fragrances");
}

void TestShopFind::unservedCategory()
{
    QFETCH(QString, category);
    Rig rig;
    rig.server.setPage(fixture("items.html"));
    checkUnservedCategory(rig.adapter, rig.recorder, rig.server, category);
}

// No cancel is arranged here, so the adapter must find out by itself that the page holds no items.
// Comparing the full event list also rules out an error, an offer or a second "D".
void TestShopFind::pageWithoutItemsFinishes()
{
    Rig rig;
    rig.server.setPage(fixture("no-results.html"));

    rig.adapter.Search(QStringLiteral("zzyzx"), QStringLiteral("Books"));

    QCOMPARE(rig.recorder.events,
             QStringList({QStringLiteral("S:Searching Internet..."),
                          QStringLiteral("S:Receiving items..."), QStringLiteral("D")}));
}

// A page without "Previous" is not taken as an empty result: the adapter goes on waiting for more
// text, and the cancel is what ends the search.
void TestShopFind::pageWithoutPreviousWaitsForCancel()
{
    Rig rig;
    rig.server.setPage(QByteArrayLiteral("<HTML><BODY>Service busy, try again later</BODY></HTML>"));
    // The whole page is sent; the adapter would wait on its own.
    rig.server.setOnAnswered([&rig] { rig.adapter.CancelSearch(); });

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));

    // A cancelled search still reports done exactly once, and the cancel does not count as an
    // error.
    QCOMPARE(rig.recorder.doneCount, 1);
    QCOMPARE(rig.recorder.items.size(), 0);
    QCOMPARE(rig.recorder.errors, QStringList());
    QCOMPARE(rig.server.requests().size(), 1);
}

void TestShopFind::previousWithoutLinkAfterIt_data()
{
    QTest::addColumn<TestServer::Mode>("mode");
    QTest::newRow("whole page") << TestServer::Mode::WholePage;
    QTest::newRow("page trickled one byte at a time") << TestServer::Mode::Trickle;
}

// "Previous" stands below the list, with no link after it: once the page is whole, the
// items are read from the start of the page.
void TestShopFind::previousWithoutLinkAfterIt()
{
    QFETCH(TestServer::Mode, mode);
    Rig rig;
    rig.server.setMode(mode);
    rig.server.setPage(fixture("previous-at-end.html"));
    // Stands in for the watchdog should the parser wait for text that never comes.
    bool cancelled = false;
    // With the adapter as its context the timer is dropped when the Rig goes, so the lambda cannot
    // run later on locals that no longer exist.
    QTimer::singleShot(60000, &rig.adapter, [&] {
        cancelled = true;
        rig.adapter.CancelSearch();
    });

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));

    QVERIFY(!cancelled);
    const QList<Offer> expected{
        {QStringLiteral("Red Fire Truck"), QStringLiteral("Toy Barn"), QStringLiteral("12.99"),
         QStringLiteral("http://www.toybarn.example/trucks/fire.html"),
         QStringLiteral("http://www.toybarn.example/")},
        {QStringLiteral("Box Kite"), QStringLiteral("Kite Corner"), QStringLiteral("4.25"),
         QStringLiteral("http://www.kites.example/box.html"),
         QStringLiteral("http://www.kites.example/")},
    };
    QCOMPARE(rig.recorder.items, expected);
    QCOMPARE(rig.recorder.events.constLast(), QStringLiteral("D"));
    QCOMPARE(rig.recorder.doneCount, 1);
}

void TestShopFind::largePage_data()
{
    QTest::addColumn<TestServer::Mode>("mode");
    QTest::newRow("whole page") << TestServer::Mode::WholePage;
    QTest::newRow("page in 256-byte pieces") << TestServer::Mode::Trickle;
}

// Thousands of items are all read, in order, each as its kind is read on a small page: one
// with a price, one with "&nbsp;" for a price, one from another vendor.
void TestShopFind::largePage()
{
    QFETCH(TestServer::Mode, mode);
    // Each call has its own Rig, so the large page's reports do not follow the small page's in one
    // recorder. The returned lists are copies and outlive the Rig.
    const auto run = [mode](const QByteArray &page) {
        Rig rig;
        rig.server.setMode(mode);
        rig.server.setTrickleChunk(256);
        rig.server.setPage(page);
        rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));
        return LargePage::reported(rig.recorder);
    };

    const int kinds = LargePage::kShopFindKinds;
    const LargePage::Reported small = run(LargePage::shopFindPage(kinds));
    // The three items are numbered N10000 to N10002; the middle one has "&nbsp;" for a price,
    // which leaves two offers.
    QCOMPARE(small.items.size(), 2);
    const LargePage::Reported large = run(LargePage::shopFindPage(LargePage::kItems));
    // The small page's reports serve as the pattern: the offer for N10000 is repeated for items 3,
    // 6 and so on as N10003, N10006, with the number changed in its name, links and vendor.
    const LargePage::Reported expected = LargePage::scaled(small, kinds, LargePage::kItems);
    // 3000 / 3 * 2 gives 2000 offers. Without this check, an expected list that came out too short
    // could match an adapter that stopped early.
    QCOMPARE(expected.items.size(), LargePage::kItems / kinds * 2);
    // Items without a price are announced too, so this list has 3002 entries: two from the fetch
    // and one for each item.
    QCOMPARE(large.statuses, expected.statuses);
    QCOMPARE(large.items, expected.items);
}

// The sockets and timers need an event loop but no windows, so a QCoreApplication is enough. The
// moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestShopFind)
#include "tst_shopfind.moc"
