/*
 * Runs the adapter against two local servers: an engine server whose page names a search server,
 * and that search server, which delivers the results. Search() drives both steps: it asks the
 * engine, takes the address from the link, sends the real query there and reports the rows it
 * reads. The tests then compare the request lines the servers received and the statuses, items and
 * end of search kept by the recorder. These checks follow Search() directly, so they depend on it
 * returning only when the search is over.
 */
#include "common/testserver.h"
#include "providers/largepage.h"
#include "providers/bottomdollar/clsbottomdollar.h"
#include "net/socketcontrol.h"

#include <QtTest>

namespace {

// Rig sets this in place of the adapter's own 15000 ms, so a stalled test is held up for less
// time.
constexpr int kSocketTimeoutMs = 2000;

// The engine is asked for a fixed word, not the user's, because just the link in its answer is
// wanted. Search words and category go out in the second request.
const QByteArray kDiscoveryRequest = QByteArrayLiteral("GET /fastsearch?Type=Search&SearchFor=QIP\r\n");
const QByteArray kToysRequest = QByteArrayLiteral(
    "GET /fastsearch?Type=Search&WebSite=BottomDollar&Template=BottomDollar&Category=Toys"
    "&SearchFor=red+truck\r\n");

QByteArray fixture(const char *name)
{
    // TEST_DATA_DIR has to be a string literal, since it is joined with "/data/" at compile time.
    return TestServer::readFixture(QStringLiteral(TEST_DATA_DIR "/data/") + QLatin1String(name));
}

// The engine server's answer: one link naming the search server.
QByteArray discoveryPage(const QByteArray &serverAddress)
{
    // The address goes into the link as given, with or without a port, which lets a test choose
    // what the adapter has to work out.
    return QByteArrayLiteral("<HTML><BODY>Use <A HREF=\"http://") + serverAddress
           + QByteArrayLiteral("/fastsearch?Type=Search\">this server</A></BODY></HTML>");
}

// Shows where the socket was last pointed.
class ProbedBottomDollar : public clsBottomDollar
{
public:
    int remotePort() const { return Inet->remotePort(); }
    QString remoteHost() const { return Inet->remoteHost(); }
    int socketTimeout() const { return Inet->timeout(); }
};

// An engine server that sends the adapter on to a search server on another port.
struct Rig
{
    // The order of the members matters: the recorder takes the adapter's address, so it is built
    // after the adapter and destroyed before it, and the servers outlive both.
    TestServer engine;
    TestServer searchServer;
    ProbedBottomDollar adapter;
    AdapterRecorder recorder{&adapter};

    Rig()
    {
        // Members are built before this body runs, so the search server's port can already be
        // written into the engine's page.
        engine.setPage(discoveryPage("127.0.0.1:" + QByteArray::number(searchServer.port())));
        adapter.setHost(engine.host());
        adapter.setSocketTimeout(kSocketTimeoutMs);
    }
};

} // namespace

class TestBottomDollar : public QObject
{
    Q_OBJECT

private slots:
    void socketUsesShorterTimeout();
    void itemsFromDiscoveredServer_data();
    void itemsFromDiscoveredServer();
    void engineAskedAgainOnItsOwnPort();
    void discoveredHostWithoutPortUsesPort80();
    void discoveryWithoutLinkEndsQuietly();
    void cancelDuringDiscovery();
    void categoryWord_data();
    void categoryWord();
    void pageWithoutDetailsReportsEveryRow();
    void noRecordsFound();
    void moreOnlyInSmallLettersWaitsForCancel();
    void largePage_data();
    void largePage();
};

void TestBottomDollar::socketUsesShorterTimeout()
{
    // A bare adapter is used, because Rig would overwrite the timeout under test. It also has to
    // count as done before any search was started.
    ProbedBottomDollar adapter;
    QCOMPARE(adapter.socketTimeout(), 15000);
    QVERIFY(adapter.isDone());
}

void TestBottomDollar::itemsFromDiscoveredServer_data()
{
    QTest::addColumn<TestServer::Mode>("mode");
    QTest::newRow("whole page") << TestServer::Mode::WholePage;
    QTest::newRow("page trickled one byte at a time") << TestServer::Mode::Trickle;
}

void TestBottomDollar::itemsFromDiscoveredServer()
{
    QFETCH(TestServer::Mode, mode);
    Rig rig;
    // The mode is set on the search server alone. Trickled or whole, the page has to give the same
    // statuses and items, however the rows are cut up between reads.
    rig.searchServer.setMode(mode);
    rig.searchServer.setPage(fixture("results.html"));

    // The blanks around the words have to be dropped: kToysRequest expects "red+truck" without
    // them.
    rig.adapter.Search(QStringLiteral(" red+truck "), QStringLiteral("Toys"));

    QCOMPARE(rig.recorder.doneCount, 1);
    QVERIFY(rig.adapter.isDone());
    QCOMPARE(rig.recorder.errors, QStringList());
    QCOMPARE(rig.engine.requests(), QList<QByteArray>{kDiscoveryRequest});
    QCOMPARE(rig.searchServer.requests(), QList<QByteArray>{kToysRequest});
    QCOMPARE(rig.adapter.remotePort(), int(rig.searchServer.port()));
    QCOMPARE(rig.adapter.remoteHost(), QStringLiteral("127.0.0.1"));

    // The magazine seller's row is passed over without a word; the kite row has no
    // "details" while a later row does, so it is announced but not reported.
    const QStringList statuses{
        QStringLiteral("Contacting Internet..."),
        QStringLiteral("Searching Internet..."),
        QStringLiteral("Receiving items..."),
        QStringLiteral("Receiving Red Fire Truck..."),
        QStringLiteral("Receiving Box Kite..."),
        QStringLiteral("Receiving Monster   Truck..."),
    };
    // Three statuses mark the steps of the search and the others each announce a row. The run of
    // blanks inside "Monster   Truck" is kept.
    QCOMPARE(rig.recorder.statuses, statuses);

    // Addresses are the part after "URL=http%3a%2f%2f", still encoded; "~" stays.
    const QList<Offer> expected{
        {QStringLiteral("Red Fire Truck"), QStringLiteral("Toy Barn"), QStringLiteral("12.99"),
         QStringLiteral("http://www.toybarn.example%2ftrucks%2fred.html"),
         QStringLiteral("HTTP://www.toybarn.example%2f")},
        {QStringLiteral("Monster   Truck"), QStringLiteral("RC World"), QStringLiteral("49.00"),
         QStringLiteral("http://www.rc.example%2f~rc%2fmonster"),
         QStringLiteral("HTTP://www.rc.example%2f~rc%2f")},
    };
    // The last string of each offer is the address cut after a "%2f", with "HTTP" in capitals:
    // right after the host for the toy shop, but after the "~rc" folder for the other, since that
    // folder is part of the seller's site.
    QCOMPARE(rig.recorder.items, expected);
    QCOMPARE(rig.recorder.events.constLast(), QStringLiteral("D"));
}

void TestBottomDollar::engineAskedAgainOnItsOwnPort()
{
    Rig rig;
    rig.searchServer.setPage(fixture("no-details.html"));

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));
    QCOMPARE(rig.recorder.doneCount, 1);
    // The first search left the socket on the search server's port, so this one has to go back to
    // the engine's. Each server therefore sees two requests, and two rows per search make four
    // items.
    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));
    QCOMPARE(rig.recorder.doneCount, 2);

    QCOMPARE(rig.engine.requests(), (QList<QByteArray>{kDiscoveryRequest, kDiscoveryRequest}));
    QCOMPARE(rig.searchServer.requests(), (QList<QByteArray>{kToysRequest, kToysRequest}));
    QCOMPARE(rig.recorder.items.size(), 4);
    QCOMPARE(rig.recorder.errors, QStringList());
}

void TestBottomDollar::discoveredHostWithoutPortUsesPort80()
{
    Rig rig;
    rig.engine.setPage(discoveryPage("127.0.0.1"));

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));

    QCOMPARE(rig.recorder.doneCount, 1);
    QCOMPARE(rig.engine.requests(), QList<QByteArray>{kDiscoveryRequest});
    QCOMPARE(rig.adapter.remoteHost(), QStringLiteral("127.0.0.1"));
    // A link without a port means 80, the HTTP default; the engine's port must not carry over.
    // Errors are not compared, as what answers on port 80 depends on the machine.
    QCOMPARE(rig.adapter.remotePort(), 80);
    QCOMPARE(rig.searchServer.connectionCount(), 0);
}

void TestBottomDollar::discoveryWithoutLinkEndsQuietly()
{
    Rig rig;
    rig.engine.setPage(QByteArrayLiteral("<HTML><BODY>All servers are busy.</BODY></HTML>"));

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));

    // Without a link there is nowhere to send the query, so the end follows the first status
    // directly and "Searching Internet..." never appears.
    QCOMPARE(rig.recorder.events,
             QStringList({QStringLiteral("S:Contacting Internet..."), QStringLiteral("D")}));
    QCOMPARE(rig.engine.requests(), QList<QByteArray>{kDiscoveryRequest});
    QCOMPARE(rig.searchServer.connectionCount(), 0);
}

void TestBottomDollar::cancelDuringDiscovery()
{
    Rig rig;
    // Mode and callback are set before Search(), because the cancel has to come while that call is
    // still running.
    rig.engine.setMode(TestServer::Mode::Silent);
    // The discovery request has arrived, and no answer will.
    rig.engine.setOnAnswered([&rig] { rig.adapter.CancelSearch(); });

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));

    // A single "D" closes the list: cancelling ends the search once, and the search server is
    // never contacted.
    QCOMPARE(rig.recorder.events,
             QStringList({QStringLiteral("S:Contacting Internet..."), QStringLiteral("D")}));
    QCOMPARE(rig.searchServer.connectionCount(), 0);
}

void TestBottomDollar::categoryWord_data()
{
    // The first column is the name given to Search(), the second the word expected in the request:
    // "Music" has to go out as "Category=CDs".
    QTest::addColumn<QString>("category");
    QTest::addColumn<QByteArray>("word");
    QTest::newRow("unlisted category searched as general") << QStringLiteral("Fragrances") << QByteArray("General");
    QTest::newRow("music") << QStringLiteral("Music") << QByteArray("CDs");
    QTest::newRow("compared ignoring case") << QStringLiteral("computer hardware") << QByteArray("Hardware");
    QTest::newRow("sporting goods") << QStringLiteral("Sporting Goods") << QByteArray("Sports");
}

void TestBottomDollar::categoryWord()
{
    QFETCH(QString, category);
    QFETCH(QByteArray, word);
    Rig rig;
    // Just the request matters here, so a page that yields no items is enough.
    rig.searchServer.setPage(fixture("no-records.html"));

    rig.adapter.Search(QStringLiteral("red+truck"), category);

    QCOMPARE(rig.searchServer.requests(),
             QList<QByteArray>{"GET /fastsearch?Type=Search&WebSite=BottomDollar&Template=BottomDollar&Category="
                               + word + "&SearchFor=red+truck\r\n"});
    QCOMPARE(rig.recorder.doneCount, 1);
}

void TestBottomDollar::pageWithoutDetailsReportsEveryRow()
{
    Rig rig;
    rig.searchServer.setPage(fixture("no-details.html"));

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));

    // Rows without "details" are reported here because no row on the page has the word. In
    // itemsFromDiscoveredServer() the kite row is dropped, since a later row does have it.
    QCOMPARE(rig.recorder.items.size(), 2);
    QCOMPARE(rig.recorder.items.at(0),
             (Offer{QStringLiteral("Tow Truck"), QStringLiteral("Toy Barn"), QStringLiteral("9.00"),
                    QStringLiteral("http://www.toybarn.example%2ftow"),
                    QStringLiteral("HTTP://www.toybarn.example%2f")}));
    QCOMPARE(rig.recorder.items.at(1).item, QStringLiteral("Box Kite"));
    QCOMPARE(rig.recorder.doneCount, 1);
}

void TestBottomDollar::noRecordsFound()
{
    Rig rig;
    rig.searchServer.setPage(fixture("no-records.html"));

    rig.adapter.Search(QStringLiteral("zzyzx"), QStringLiteral("Toys"));

    QCOMPARE(rig.recorder.items.size(), 0);
    // Three statuses are those of the search steps; a fourth would mean that some row had been
    // announced.
    QCOMPARE(rig.recorder.statuses.size(), 3);
    QCOMPARE(rig.recorder.errors, QStringList());
    QCOMPARE(rig.recorder.doneCount, 1);
}

void TestBottomDollar::moreOnlyInSmallLettersWaitsForCancel()
{
    Rig rig;
    rig.searchServer.setPage(fixture("small-more.html"));
    // The whole page is sent; the adapter would wait on its own.
    rig.searchServer.setOnAnswered([&rig] { rig.adapter.CancelSearch(); });

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));

    // The adapter does not accept "more" in small letters as the mark it waits for, so it stays at
    // "Receiving items..." and announces no row until the cancel ends the wait.
    QCOMPARE(rig.recorder.events,
             QStringList({QStringLiteral("S:Contacting Internet..."),
                          QStringLiteral("S:Searching Internet..."),
                          QStringLiteral("S:Receiving items..."), QStringLiteral("D")}));
    QCOMPARE(rig.searchServer.requests().size(), 1);
}

void TestBottomDollar::largePage_data()
{
    QTest::addColumn<TestServer::Mode>("mode");
    QTest::newRow("whole page") << TestServer::Mode::WholePage;
    QTest::newRow("page in 256-byte pieces") << TestServer::Mode::Trickle;
}

// Thousands of rows are all read, in order, each as its kind is read on a small page: one
// with "details", one without (not reported), one of the excluded seller (passed over).
void TestBottomDollar::largePage()
{
    QFETCH(TestServer::Mode, mode);
    const QByteArray head = "<HTML><BODY>\n<TABLE>\n<TR><TH>Store</TH><TH>Product</TH><TH>Price</TH>"
                            "<TH>MORE</TH></TR>\n";
    const QByteArray tail = "</TABLE>\n<IMG SRC=\"/images/nav_foot_front.gif\">\n</BODY></HTML>\n";
    const auto run = [mode](const QByteArray &page) {
        // A new Rig for each run keeps the requests and records of the small page out of the large
        // one.
        Rig rig;
        rig.searchServer.setMode(mode);
        // Pieces of 256 bytes still cut rows at arbitrary places, but need far fewer writes than
        // single bytes would for thousands of rows.
        rig.searchServer.setTrickleChunk(256);
        rig.searchServer.setPage(page);
        rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));
        return LargePage::reported(rig.recorder);
    };

    const int kinds = LargePage::kBottomDollarKinds;
    // One row of each kind shows how the adapter treats it, and the single item is the row with
    // "details". scaled() stretches this outcome to kItems rows, so the large page is held against
    // the adapter's own result on a small one.
    const LargePage::Reported small = run(LargePage::bottomDollarPage(kinds));
    QCOMPARE(small.items.size(), 1);
    const LargePage::Reported large = run(LargePage::bottomDollarPage(LargePage::kItems));
    const LargePage::Reported expected = LargePage::scaled(small, kinds, LargePage::kItems);
    // One row in every round of kinds is reported, hence the division.
    QCOMPARE(expected.items.size(), LargePage::kItems / kinds);
    // Statuses also cover rows that are announced but not reported, which a comparison of the
    // items alone would miss.
    QCOMPARE(large.statuses, expected.statuses);
    QCOMPARE(large.items, expected.items);
}

// The sockets need an event loop but no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestBottomDollar)
#include "tst_bottomdollar.moc"
