// The demo shops run as their own program on five free ports; the tests talk to them the
// way the adapters do: one raw "GET <path>" line, then read until the server closes.

#include "common/demoshops.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>

namespace {

using Shop = DemoShops::Shop;
// These values pass through the tables as plain int columns and are turned back with Shop(shop),
// so a row writes int(Outlet) and the test function casts it again.
constexpr Shop Engine = DemoShops::Engine, Search = DemoShops::Search, Outlet = DemoShops::Outlet,
               Find = DemoShops::Find, Mall = DemoShops::Mall;
// badRequestsGetAnEmptyPage() casts the numbers from 0 up to this count to Shop, so the
// enumerators must run from 0 without a gap.
constexpr int kShopCount = DemoShops::ShopCount;
// The longest single wait on a socket or process, not a limit for a whole exchange. It must stay
// well above kRequestTimeoutMs, because the answer to an unfinished line comes only after that
// timeout has passed.
constexpr int kWaitMs = 5000;
// Short, so that a client that never finishes its line is answered quickly.
constexpr int kRequestTimeoutMs = 300;

// "%1" and "%2" are replaced as plain text by iMallPath(). The other percent signs are URL escapes
// and must reach the server unchanged, so an escape added here must not begin with "%1" or "%2".
const QByteArray kIMallPath = QByteArrayLiteral(
        "/cgi-bin/alisearch?index%5Fname=prod%3Bsearch%5Fsize=100%3Bconnector=AND%3Brid=0%3B"
        "search%5Ftype%5F1=stem%3Bstart=%1%3Bsearch1=%2%3B");

// start counts offers from 0 and terms must already be encoded for a URL, with '+' for a space.
// iMallPath(50, "a") ends in "start=50%3Bsearch1=a%3B" and asks for the page that begins with
// result 51.
QByteArray iMallPath(int start, const QByteArray &terms)
{
    QByteArray path = kIMallPath;
    // The number goes in first, so that terms which themselves contain "%1", such as an escape
    // "%1F", are not searched for the placeholder afterwards.
    return path.replace("%1", QByteArray::number(start)).replace("%2", terms);
}

} // namespace

// The test functions share one running set of shops and open their own connections to it. None of
// them may stop the shops or leave them in another state, or the ones that follow are affected.
class TestDemoShops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void answersSearches_data();
    void answersSearches();
    void iMallSplitsResultsAtFifty();
    void toleratesHeaders_data();
    void toleratesHeaders();
    void badRequestsGetAnEmptyPage_data();
    void badRequestsGetAnEmptyPage();
    void browserRequests_data();
    void browserRequests();
    void everyOfferHasItsPageAndShopPage_data();
    void everyOfferHasItsPageAndShopPage();
    void servesConnectionsSideBySide();
    void busyPortEndsWithAMessage();

private:
    quint16 port(Shop shop) const { return m_shops.port(shop); }
    QByteArray exchange(Shop shop, const QByteArray &request);
    QByteArray withPorts(QByteArray text) const;

    // Started in initTestCase() and stopped in cleanupTestCase(). The ports are read from it when
    // needed, which is why the tables can hold placeholders instead of numbers.
    DemoShops m_shops;
};

// Sends the request exactly as given, so the caller supplies the line end, or leaves it out on
// purpose. It blocks until the server closes or a wait runs out, and returns the raw bytes,
// including the status line and headers if the server sent them.
QByteArray TestDemoShops::exchange(Shop shop, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port(shop));
    // The text returned on failure is deliberately not empty: an empty result is what
    // badRequestsGetAnEmptyPage() expects, and a dead server must not pass for it.
    if (!socket.waitForConnected(kWaitMs))
        return "(no connection)";
    // write() only fills the socket's buffer; the bytes go out during the waits below, as no event
    // loop runs here.
    socket.write(request);
    QByteArray page;
    // The server's close ends the loop: waitForReadyRead() then returns false or the state is no
    // longer connected.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kWaitMs))
        page += socket.readAll();
    // Data that arrives together with the close can still be in the buffer after the loop has
    // ended, so one more read is needed to get the end of the page.
    return page + socket.readAll();
}

// Works on its own copy and leaves the table's text alone. The tests pass the wanted markers
// through it but not the "absent" ones, so a placeholder in an absent marker would be looked for
// literally and the check would prove nothing.
QByteArray TestDemoShops::withPorts(QByteArray text) const
{
    return text.replace("<search port>", QByteArray::number(port(Search)))
            .replace("<site port>", QByteArray::number(port(Outlet)))
            .replace("<shopfind port>", QByteArray::number(port(Find)))
            .replace("<imall port>", QByteArray::number(port(Mall)));
}

// Runs before the other tests; if a check fails here, Qt Test does not run them, since they would
// have no servers to talk to.
void TestDemoShops::initTestCase()
{
    // Checked before the start so that a program that was not built is reported by its path and
    // not as a failed start.
    QVERIFY2(QFileInfo::exists(DemoShops::program()), qPrintable(DemoShops::program()));
    // The short timeout is given on the command line; without it the row "line never ended" would
    // depend on the program's own setting.
    QVERIFY2(m_shops.start({QStringLiteral("--request-timeout"), QString::number(kRequestTimeoutMs)}),
             qPrintable(m_shops.output()));
    const QString output = m_shops.output();
    QVERIFY2(!output.contains(QStringLiteral("line skipped")), qPrintable(output));
    // Compares the port the program says it listens on with the one m_shops hands out, as the
    // tests below reach the servers only through the latter.
    QVERIFY2(output.contains(QStringLiteral("BottomDollar search server listening on 127.0.0.1:%1").arg(port(Search))),
             qPrintable(output));
}

void TestDemoShops::cleanupTestCase()
{
    m_shops.stop();
}

// The paths carry no line end and no HTTP version; answersSearches() adds the former. Markers are
// compared byte for byte, so spacing, quotes and the case of percent escapes are part of what a
// row fixes.
void TestDemoShops::answersSearches_data()
{
    QTest::addColumn<int>("shop");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QList<QByteArray>>("present");
    QTest::addColumn<QList<QByteArray>>("absent");

    // "<search port>", "<site port>", "<shopfind port>" and "<imall port>" stand for the
    // ports of the BottomDollar search server, the VirtualOutlet server (where the demo's
    // own shops are), the ShopFind server and the iMall server.
    QTest::newRow("BottomDollar discovery names the search server")
            << int(Engine) << QByteArray("/fastsearch?Type=Search&SearchFor=QIP")
            << QList<QByteArray>{"<a href=\"http://127.0.0.1:<search port>/"} << QList<QByteArray>{};
    // BottomDollar writes its escapes in lower case and names the shop without a closing slash:
    // "%2ftoycaboose&". The VirtualOutlet row below expects "%2Ftoycaboose%2F" for the same shop.
    QTest::newRow("BottomDollar rows of red trucks")
            << int(Search)
            << QByteArray("/fastsearch?Type=Search&WebSite=BottomDollar&Template=BottomDollar&Category=Toys&SearchFor=red+truck")
            << QList<QByteArray>{"MORE", "<A HREF=\"/", "URL=http%3a%2f%2f127.0.0.1%3a<site port>%2ftoycaboose&\">Toy Caboose</A>",
                                 "<TD>Clanger Classic Red Fire Truck</TD>", "$19.99<", "details</A>", "nav_foot_front.gif"}
            << QList<QByteArray>{"No records were found"};
    // "MORE" is expected here as well as in the row with results, so it cannot be used to tell the
    // two kinds of page apart; the sentence about no records can.
    QTest::newRow("BottomDollar without a match")
            << int(Search)
            << QByteArray("/fastsearch?Type=Search&WebSite=BottomDollar&Template=BottomDollar&Category=Toys&SearchFor=zzqx")
            << QList<QByteArray>{"MORE", "No records were found"} << QList<QByteArray>{"details</A>"};
    QTest::newRow("VirtualOutlet product layout")
            << int(Outlet)
            << QByteArray("/proresult.asp?searchType=14&vo=&searchCategory=Product&Keyword=red+truck&AdvSearchType1=0")
            << QList<QByteArray>{"<!-- Results Table Header -->", "<TD VALIGN=TOP><FONT SIZE=2>Toy Caboose</FONT>",
                                 "\">Clanger Classic Red Fire Truck</A>", "$19.99</FONT>", "URL=http%3A%2F%2F127.0.0.1%3A<site port>%2Ftoycaboose%2F",
                                 "<!--Search Item End-->"}
            << QList<QByteArray>{"No Items Found."};
    // The form sends searchCategory and Keyword twice, once for the author and once for the title.
    // The quote at the end of the last marker makes sure that the ISBN closes the link.
    QTest::newRow("VirtualOutlet books layout from the two-field form")
            << int(Outlet)
            << QByteArray("/proresult.asp?searchType=1&vo=&searchCategory=Author&Keyword=timekeepers&AdvSearchType1=0"
                          "&searchCategory=Title&Keyword=timekeepers&AdvSearchType2=0")
            << QList<QByteArray>{">Margaret Quill</A>", ">Timekeepers</A>", "<FONT SIZE=2>Hardcover</FONT>",
                                 "isbnInquiry.asp%3Fisbn%3D0979444815\""}
            << QList<QByteArray>{"No Items Found."};
    // The same script as the rows above, with searchType=18 choosing a layout of two text cells,
    // for the picture and the verse, and a path that ends in '&'.
    QTest::newRow("VirtualOutlet greeting-card layout")
            << int(Outlet) << QByteArray("/proresult.asp?searchType=18&vo=&searchCategory=Product&Keyword=doggone&")
            << QList<QByteArray>{"<FONT SIZE=2>A birthday puppy with a red bow</FONT>",
                                 "<FONT SIZE=2>Have a doggone good birthday</FONT>", "$2.95"}
            << QList<QByteArray>{"No Items Found."};
    QTest::newRow("VirtualOutlet without a match")
            << int(Outlet)
            << QByteArray("/proresult.asp?searchType=14&vo=&searchCategory=Product&Keyword=zzqx&AdvSearchType1=0")
            << QList<QByteArray>{"<!-- Results Table Header -->", "No Items Found."}
            << QList<QByteArray>{"<TD VALIGN=TOP>"};
    // The two literals after the sflink marker have no comma between them and form one marker. It
    // therefore checks that the item, the "(from" and the vendor's link follow each other
    // directly.
    QTest::newRow("ShopFind items")
            << int(Find) << QByteArray("/cgi-bin/shopfind?first=1&count=30&categ=toys&q=red+truck")
            << QList<QByteArray>{"Previous", "<A HREF='http://127.0.0.1:<shopfind port>/cgi-bin/sflink?",
                                 "'>Clanger Classic Red Fire Truck</A>&nbsp;&nbsp;(from <A HREF=http://127.0.0.1:<site port>/toycaboose/>"
                                 "<FONT SIZE=2>Toy Caboose</FONT>",
                                 "<FONT COLOR=\"#005500\"><B>$19.99</B>"}
            << QList<QByteArray>{};
    // The category comes as "wine+and+spirits"; finding an offer shows that the plus signs do not
    // keep the server from recognising it.
    QTest::newRow("ShopFind category word with plus signs")
            << int(Find) << QByteArray("/cgi-bin/shopfind?first=1&count=30&categ=wine+and+spirits&q=merlot")
            << QList<QByteArray>{"/cgi-bin/sflink", "Quail Crossing"} << QList<QByteArray>{};
    QTest::newRow("ShopFind without a match")
            << int(Find) << QByteArray("/cgi-bin/shopfind?first=1&count=30&categ=toys&q=zzqx")
            << QList<QByteArray>{"Previous"} << QList<QByteArray>{"/cgi-bin/sflink"};
    QTest::newRow("iMall items")
            << int(Mall) << iMallPath(0, "red+truck")
            << QList<QByteArray>{"<DL>", "<DT><A HREF=\"http://127.0.0.1:<imall port>/stores/toycaboose/",
                                 "\"><B>Clanger Classic Red Fire Truck</B></A>", "<DD>Steel fire engine", "<BR><EM>",
                                 "$19.99</DD>", "<A HREF=\"/cgi-bin/", "<A HREF=\"127.0.0.1:<imall port>/stores/"}
            << QList<QByteArray>{"nothing matching your query"};
    QTest::newRow("iMall without a match")
            << int(Mall) << iMallPath(0, "zzqx") << QList<QByteArray>{"<DL>", "nothing matching your query"}
            << QList<QByteArray>{"<DT>"};
    // The VirtualOutlet books row finds "timekeepers", so the miss here comes from what iMall
    // carries and not from a title lacking in the catalogue.
    QTest::newRow("iMall carries no books")
            << int(Mall) << iMallPath(0, "timekeepers") << QList<QByteArray>{"nothing matching your query"}
            << QList<QByteArray>{};
}

void TestDemoShops::answersSearches()
{
    QFETCH(int, shop);
    QFETCH(QByteArray, path);
    QFETCH(QList<QByteArray>, present);
    QFETCH(QList<QByteArray>, absent);

    // With no HTTP version after the path, the server answers with the bare page and no status
    // line or headers.
    const QByteArray page = exchange(Shop(shop), "GET " + path + "\r\n");
    for (QByteArray marker : present) {
        // Replaced before the check, so that a failure message shows the marker with the real port
        // in it.
        marker = withPorts(marker);
        QVERIFY2(page.contains(marker), marker.constData());
    }
    for (const QByteArray &marker : absent)
        QVERIFY2(!page.contains(marker), marker.constData());
}

void TestDemoShops::iMallSplitsResultsAtFifty()
{
    // "a" matches well over fifty offers.
    const QByteArray first = exchange(Mall, "GET " + iMallPath(0, "a") + "\r\n");
    // The offset counts from 0 and the heading from 1: start=50 must give "Results 51 - ".
    const QByteArray second = exchange(Mall, "GET " + iMallPath(50, "a") + "\r\n");
    QCOMPARE(first.count("<DT>"), 50);
    // How many offers are left depends on the catalogue, so the second page may hold anything from
    // 1 to 50. The checks on the headings leave out the total for the same reason.
    QVERIFY(second.count("<DT>") > 0);
    QVERIFY(second.count("<DT>") <= 50);
    QVERIFY(first.contains("Results 1 - 50 of "));
    QVERIFY(second.contains("Results 51 - "));
}

void TestDemoShops::toleratesHeaders_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("pageStart");

    const QByteArray path = "/cgi-bin/shopfind?first=1&count=30&categ=toys&q=red+truck";
    // Headers alone do not make it a browser request: without "HTTP/" on the first line the answer
    // still begins with the page itself.
    QTest::newRow("headers after a bare request line")
            << QByteArray("GET " + path + "\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n") << QByteArray("<HTML>");
    // The version on the request line brings a status line, and it says HTTP/1.0 even though the
    // client asked with 1.1.
    QTest::newRow("browser request") << QByteArray("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                                     << QByteArray("HTTP/1.0 200 OK\r\n");
}

void TestDemoShops::toleratesHeaders()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, pageStart);

    const QByteArray page = exchange(Find, request);
    QVERIFY2(page.startsWith(pageStart), page.left(80).constData());
    // The start of the answer alone would also fit a page without results; the item link shows
    // that the search terms were read correctly in spite of what followed them.
    QVERIFY(page.contains("/cgi-bin/sflink"));
}

// None of these rows names an HTTP version, so there is no status line to expect, only a
// connection closed without a byte. browserRequests() covers the same kind of mistakes made by a
// browser.
void TestDemoShops::badRequestsGetAnEmptyPage_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("not GET") << QByteArray("POST /cgi-bin/shopfind?first=1&count=30&categ=toys&q=red\r\n");
    QTest::newRow("unknown path") << QByteArray("GET /index.html\r\n");
    QTest::newRow("garbage") << QByteArray("\x01\x02\xff hello there\r\n");
    QTest::newRow("empty line") << QByteArray("\r\n");
    // 9 * 1024 = 9216 bytes with no line end, which is past the 8192 of the limit.
    QTest::newRow("line longer than 8 KiB") << QByteArray(9 * 1024, 'a');
    // Answered only once the request timeout has passed, so this row takes at least 300 ms for
    // each shop asked, 1.5 s for five.
    QTest::newRow("line never ended") << QByteArray("GET /cgi-bin/shopfind?first=1");
}

void TestDemoShops::badRequestsGetAnEmptyPage()
{
    QFETCH(QByteArray, request);
    for (int shop = 0; shop < kShopCount; ++shop)
        QCOMPARE(exchange(Shop(shop), request), QByteArray());
}

// Uses its own sockets because exchange() blocks until its connection is closed, and here two have
// to be open at once. The slow client's second half must follow within kRequestTimeoutMs, or the
// server gives up on its line.
void TestDemoShops::servesConnectionsSideBySide()
{
    const QByteArray request = "GET /cgi-bin/shopfind?first=1&count=30&categ=toys&q=red+truck\r\n";
    QTcpSocket slow;
    QTcpSocket quick;
    slow.connectToHost(QHostAddress::LocalHost, port(Find));
    quick.connectToHost(QHostAddress::LocalHost, port(Find));
    // Both are connected before either sends anything, so the quick client cannot be served simply
    // because it came first.
    QVERIFY(slow.waitForConnected(kWaitMs));
    QVERIFY(quick.waitForConnected(kWaitMs));

    // The first client sends half its line; the second is answered meanwhile.
    slow.write(request.left(20));
    // Pushes the 20 bytes "GET /cgi-bin/shopfin" out to the server; otherwise they could stay in
    // the socket's buffer while the quick client is served and nothing would be tested.
    QVERIFY(slow.waitForBytesWritten(kWaitMs));
    quick.write(request);
    QByteArray quickPage;
    while (quick.state() == QAbstractSocket::ConnectedState && quick.waitForReadyRead(kWaitMs))
        quickPage += quick.readAll();
    QVERIFY(quickPage.contains("/cgi-bin/sflink"));
    QCOMPARE(slow.state(), QAbstractSocket::ConnectedState);

    slow.write(request.mid(20));
    QByteArray slowPage;
    while (slow.state() == QAbstractSocket::ConnectedState && slow.waitForReadyRead(kWaitMs))
        slowPage += slow.readAll();
    // The line sent in two pieces must give the same bytes as the line sent whole, so the page may
    // not contain anything that changes from one request to the next.
    QCOMPARE(slowPage + slow.readAll(), quickPage);
}

// Starts the program again while the first copy holds its ports. The start must fail, and the
// program must end by itself with code 1 and a message naming the port.
void TestDemoShops::busyPortEndsWithAMessage()
{
    QProcess second;
    QString output;
    QVERIFY(!m_shops.startSecondCopy(second, &output));
    // waitForFinished() returns false for a process that has already ended, so it is called only
    // while this one is still running.
    if (second.state() != QProcess::NotRunning)
        QVERIFY(second.waitForFinished(kWaitMs));
    // Adds what is still unread on standard error to the text startSecondCopy() returned, as the
    // message may be in either part.
    output += QString::fromLocal8Bit(second.readAllStandardError());
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(output.contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_shops.base())), qPrintable(output));
}

// A row gives the path, the whole status line, the Location and markers for the body. Path,
// Location and the present markers may hold port placeholders; the path may also hold "<clanger>",
// which browserRequests() replaces with a line number.
void TestDemoShops::browserRequests_data()
{
    QTest::addColumn<int>("shop");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("location"); // empty: no Location header at all
    QTest::addColumn<QList<QByteArray>>("present");
    QTest::addColumn<QList<QByteArray>>("absent");

    // Targets as Cartolan writes them behind the click-through: a link without '?' encoded
    // whole, one with '?' encoded after it, '%' left alone.
    const QByteArray clickThrough = "/cgi-bin/redirect.cgi?goto=";
    const QByteArray ok = "HTTP/1.0 200 OK";
    const QByteArray found = "HTTP/1.0 302 Found";
    const QByteArray bad = "HTTP/1.0 400 Bad Request";
    const QByteArray missing = "HTTP/1.0 404 Not Found";
    // A phrase found on the page that is shown instead of a redirect. Rows that expect 302 can
    // list it as absent, those that expect 200 as present.
    const QByteArray standIn = "stand-in for the maker's click-through";
    const QList<QByteArray> none;

    // Upper and lower case escapes are mixed in the target and both must be decoded. The final
    // "%26" becomes a '&' that stays at the end of the Location.
    QTest::newRow("click-through to a demo item page from BottomDollar")
            << int(Outlet) << clickThrough + "http%3A%2F%2F127%2E0%2E0%2E1%3a<site port>%2ftoycaboose%2fprod%2ftoy%2fCLANGFIRE%26"
            << found << QByteArray("http://127.0.0.1:<site port>/toycaboose/prod/toy/CLANGFIRE&") << none
            << QList<QByteArray>{standIn};
    QTest::newRow("click-through to ShopFind's counter, a link with '?'")
            << int(Outlet)
            << clickThrough + "http://127.0.0.1:<shopfind port>/cgi-bin/sflink?m%3D7%26url%3Dhttp%3A%2F%2Fx%2Eexample%2F%26"
            << found << QByteArray("http://127.0.0.1:<shopfind port>/cgi-bin/sflink?m=7&url=http://x.example/&") << none
            << none;
    QTest::newRow("click-through to a vendor link without a path")
            << int(Find) << clickThrough + "HTTP%3A%2F%2F127%2E0%2E0%2E1%3A<imall port>" << found
            << QByteArray("http://127.0.0.1:<imall port>/") << none << none;
    // An address outside the demo is not followed: the answer is a page with a link for the user
    // to click. The '&' of the address is written "&amp;" inside the HTML.
    QTest::newRow("click-through to a partner's affiliate link")
            << int(Outlet)
            << clickThrough + "http://www.officemax.com/product.asp?partner%3Dbrimvex%26pb_id%3D40121%26src%3Dbrimvex"
            << ok << QByteArray()
            << QList<QByteArray>{"<A HREF=\"http://www.officemax.com/product.asp?partner=brimvex&amp;pb_id=40121&amp;src=brimvex\">",
                                 standIn}
            << none;
    QTest::newRow("click-through to this machine on a port not the demo's")
            << int(Outlet) << clickThrough + "http%3A%2F%2F127%2E0%2E0%2E1%3A1%2F" << ok << QByteArray()
            << QList<QByteArray>{"<A HREF=\"http://127.0.0.1:1/\">", standIn} << none;
    // The target decodes to a quote, a script element and "x&y". The absent markers show that none
    // of it reaches the page raw; an escaped "&amp;y" does not contain "&y".
    QTest::newRow("click-through target with markup, shown escaped")
            << int(Outlet) << clickThrough + "http://evil.example/?q%3D%22%3E%3Cscript%3Ealert%281%29%3C%2Fscript%3E+x%26y"
            << ok << QByteArray() << QList<QByteArray>{"evil.example", standIn}
            << QList<QByteArray>{"<script", "\"><", "&y"};
    QTest::newRow("click-through without a target") << int(Outlet) << QByteArray("/cgi-bin/redirect.cgi") << bad
                                                     << QByteArray() << QList<QByteArray>{"goto="} << none;
    QTest::newRow("click-through with an empty target")
            << int(Outlet) << clickThrough << bad << QByteArray() << none << none;
    // Refused because of its scheme, and the error page must not repeat the target.
    QTest::newRow("click-through to a script address")
            << int(Outlet) << clickThrough + "javascript%3Aalert%281%29" << bad << QByteArray() << none
            << QList<QByteArray>{"javascript", "alert"};
    // "/toycaboose/" is a page the demo does have, but a target must be a full address, so it is
    // refused all the same.
    QTest::newRow("click-through to a relative address")
            << int(Outlet) << clickThrough + "%2Ftoycaboose%2F" << bad << QByteArray() << none << none;
    // The address itself is one the demo would redirect to; only the "%0D%0A" makes it bad. Copied
    // into the Location, the decoded line break would start a header of its own.
    QTest::newRow("click-through with line breaks in the target")
            << int(Outlet) << clickThrough + "http%3A%2F%2F127%2E0%2E0%2E1%3A<site port>%2F%0D%0ASet-Cookie%3A+x%3D1"
            << bad << QByteArray() << none << QList<QByteArray>{"Set-Cookie"};
    // About 2100 characters are well within the 8 KiB allowed for a request line, so it is the
    // length of the target that is refused here.
    QTest::newRow("click-through with an over-long target")
            << int(Outlet) << clickThrough + "http%3A%2F%2Fx%2Eexample%2F" + QByteArray(2100, 'a') << bad
            << QByteArray() << none << QList<QByteArray>{"aaaa"};

    // The offer is found by the number in m, which is its line in the catalogue. The url argument
    // plays no part: anything.example does not appear in the Location.
    QTest::newRow("ShopFind's counter leads to the offer's page")
            << int(Find) << QByteArray("/cgi-bin/sflink?m=<clanger>&url=http%3A%2F%2Fanything%2Eexample%2F&") << found
            << QByteArray("http://127.0.0.1:<site port>/toycaboose/prod/toy/CLANGFIRE") << none << none;
    QTest::newRow("iMall's store page leads to the offer's page")
            << int(Mall) << QByteArray("/stores/toycaboose/item<clanger>.html") << found
            << QByteArray("http://127.0.0.1:<site port>/toycaboose/prod/toy/CLANGFIRE") << none << none;
    QTest::newRow("iMall's store script leads to the offer's page")
            << int(Mall) << QByteArray("/cgi-bin/imall/store.cgi?store=toycaboose&item=<clanger>") << found
            << QByteArray("http://127.0.0.1:<site port>/toycaboose/prod/toy/CLANGFIRE") << none << none;
    QTest::newRow("iMall's home page lists what it carries")
            << int(Mall) << QByteArray("/") << ok << QByteArray()
            << QList<QByteArray>{"<H1>iMall</H1>", ">Clanger Classic Red Fire Truck</A> - $19.99"} << none;
    QTest::newRow("the demo shops' directory")
            << int(Outlet) << QByteArray("/") << ok << QByteArray()
            << QList<QByteArray>{"<A HREF=\"http://127.0.0.1:<site port>/toycaboose/\">Toy Caboose</A>"} << none;
    // Answered directly with the shop's page, not with a redirect to the form with the slash.
    QTest::newRow("a shop's home without its closing slash, as BottomDollar names it")
            << int(Outlet) << QByteArray("/toycaboose") << ok << QByteArray()
            << QList<QByteArray>{"<H1>Toy Caboose</H1>", "/toycaboose/prod/toy/CLANGFIRE\">"} << none;

    QTest::newRow("unknown path") << int(Outlet) << QByteArray("/index.html") << missing << QByteArray()
                                  << QList<QByteArray>{"Not Found"} << QList<QByteArray>{"index.html"};
    // "%3Cb%3E" decodes to "<b>"; neither the item's name nor the markup may come back in the
    // error page.
    QTest::newRow("unknown item of a known shop")
            << int(Outlet) << QByteArray("/toycaboose/prod/toy/NOSUCH%3Cb%3E") << missing << QByteArray() << none
            << QList<QByteArray>{"NOSUCH", "<b>"};
    QTest::newRow("unknown shop") << int(Find) << QByteArray("/nosuchshop/") << missing << QByteArray() << none
                                  << QList<QByteArray>{"nosuchshop"};
    QTest::newRow("a counter for no offer") << int(Find) << QByteArray("/cgi-bin/sflink?m=999999&url=x&") << missing
                                            << QByteArray() << none << none;
}

void TestDemoShops::browserRequests()
{
    QFETCH(int, shop);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, location);
    QFETCH(QList<QByteArray>, present);
    QFETCH(QList<QByteArray>, absent);

    // The Clanger fire truck's line in the catalogue, for the counters that name offers by it.
    QFile catalogue(QStringLiteral(TEST_DATA_DIR "/../../demo/catalogue.tsv"));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = catalogue.readAll().split('\n');
    // 0 means not found, which also lets the loop stop at the first match; the lines themselves
    // count from 1.
    int clanger = 0;
    for (int i = 0; i < lines.size() && !clanger; ++i) {
        // The tab in front ties the match to the start of a field, so the same path inside a
        // longer link is not taken for it.
        if (lines.at(i).contains("\t/toycaboose/prod/toy/CLANGFIRE"))
            clanger = i + 1;
    }
    QVERIFY(clanger > 0);
    path = withPorts(path).replace("<clanger>", QByteArray::number(clanger));

    // The HTTP version on the request line is what makes the servers answer with a status line and
    // headers, which the code below takes apart.
    const QByteArray answer = exchange(Shop(shop), "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    QVERIFY2(headEnd > 0, answer.left(200).constData());
    // Splitting at '\n' leaves a '\r' at the end of the lines, hence the trimmed() where the
    // status and the Location are read.
    const QList<QByteArray> head = answer.left(headEnd).split('\n');
    const QByteArray body = answer.mid(headEnd + 4);
    QCOMPARE(head.first().trimmed(), status);
    QByteArray actualLocation;
    for (const QByteArray &line : head) {
        // "Location: " is 10 characters long; what follows is the address.
        if (line.startsWith("Location: "))
            actualLocation = line.mid(10).trimmed();
    }
    // Without such a header actualLocation stays empty, so a row with an empty location also
    // proves that none was sent.
    QCOMPARE(actualLocation, withPorts(location));
    // Holds for redirects and errors too: they must carry an HTML page like any other answer.
    QVERIFY2(body.startsWith("<HTML>"), body.left(80).constData());
    for (QByteArray marker : present) {
        marker = withPorts(marker);
        QVERIFY2(body.contains(marker), marker.constData());
    }
    for (const QByteArray &marker : absent)
        QVERIFY2(!body.contains(marker), marker.constData());
}

// One row per offer of the demo's own shops: its page names the item, its price and its
// vendor, and its shop's home page lists it.
void TestDemoShops::everyOfferHasItsPageAndShopPage_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("price");
    QTest::addColumn<QByteArray>("vendor");

    QFile catalogue(QStringLiteral(TEST_DATA_DIR "/../../demo/catalogue.tsv"));
    // The catalogue is the same file for the program and the test, so an offer added to it gets a
    // row here without any change to the code.
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = catalogue.readAll().split('\n');
    int rows = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).trimmed().split('\t');
        // Comments, lines without exactly 7 fields and links to other hosts are passed over. Of
        // the fields counted from 0, 2 is the vendor, 3 the price, 4 the item and 6 the link.
        if (lines.at(i).startsWith('#') || fields.size() != 7 || !fields.at(6).startsWith('/'))
            continue;
        // The pages are Windows-1252 and escape what HTML would read as markup.
        const auto pageText = [](const QByteArray &utf8) {
            // The order matters: decoded from UTF-8 first, then escaped, then narrowed to one byte
            // per character. "A & B" becomes "A &amp; B", as it stands in the page.
            return QString::fromUtf8(utf8).toHtmlEscaped().toLatin1();
        };
        // The line number keeps the row names apart when two shops offer the same item, and leads
        // straight to the entry when a row fails.
        QTest::addRow("line %d: %s", i + 1, fields.at(4).constData())
                << fields.at(6) << pageText(fields.at(4)) << fields.at(3) << pageText(fields.at(2));
        ++rows;
    }
    // Keeps the test from passing on next to nothing if the catalogue's format changes and the
    // filter above drops most lines.
    QVERIFY(rows > 200);
}

void TestDemoShops::everyOfferHasItsPageAndShopPage()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, price);
    QFETCH(QByteArray, vendor);

    const QByteArray page = exchange(Outlet, "GET " + path + " HTTP/1.0\r\n\r\n");
    QVERIFY2(page.startsWith("HTTP/1.0 200 OK\r\n"), page.left(80).constData());
    // The braces need elements of one type, so the last text is wrapped in QByteArray like the
    // results of the additions before it.
    for (const QByteArray &text : {"<H1>" + item + "</H1>", "$" + price, ">" + vendor + "</A>", QByteArray("demo offer")})
        QVERIFY2(page.contains(text), text.constData());

    // Cuts after the second slash: in "/toycaboose/prod/toy/CLANGFIRE" it is at index 11, so the
    // first 12 characters, "/toycaboose/", are the shop's home.
    const QByteArray shop = path.left(path.indexOf('/', 1) + 1);
    const QByteArray home = exchange(Outlet, "GET " + shop + " HTTP/1.0\r\n\r\n");
    QVERIFY2(home.startsWith("HTTP/1.0 200 OK\r\n"), (shop + ": " + home.left(80)).constData());
    QVERIFY2(home.contains(vendor), vendor.constData());
    // Link, item and price are checked as one piece, so that an item listed with another offer's
    // price or address does not pass. The path is escaped because it stands inside an HTML
    // attribute.
    const QByteArray listed = QString::fromLatin1(path).toHtmlEscaped().toLatin1() + "\">" + item + "</A> - $" + price;
    QVERIFY2(home.contains(listed), listed.constData());
}

// Sockets and processes need an application object but no display, so the variant without a GUI is
// enough.
QTEST_GUILESS_MAIN(TestDemoShops)
#include "tst_demoshops.moc"
