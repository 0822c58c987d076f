/*
 * Drives the fetching and parsing frame of SearchAdapter with a tiny adapter of its own, against
 * servers that answer whole, in pieces, not at all, or break off. Search leads to RunSearch, which
 * calls FetchPage; that hands the text received so far to parsePage again and again, and offers
 * found there reach the AdapterRecorder through the adapter's signals. The read position and the
 * parseFinished flag carry the parse from one call to the next. The tests check the events, the
 * requests, how the page ended, and that parsePage is not called in a busy loop.
 */
#include "common/faultserver.h"
#include "common/testserver.h"

#include "providers/pagetext.h"
#include "providers/searchadapter.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// A minimal service: items are "<i>name|link</i>" after a "<list>" marker; "</list>"
// with no item after it ends the page. Enough to drive the shared frame.
class TestAdapter : public SearchAdapter
{
public:
    // Counts the calls of parsePage, the tests' measure of whether the frame waits in the event
    // loop or spins.
    int parseCalls = 0;
    QString path = QStringLiteral("/find?q=");

protected:
    void RunSearch() override
    {
        // Lets waiting events run first, so that a cancel already queued is seen before a
        // connection is opened.
        yield();
        if (!m_cancelled) {
            QByteArray page;
            // Positions count from 1, since PageText::find returns 0 for "not found".
            int pos = 1;
            FetchPage(m_host, (path + m_searchTerms).toLatin1(), page, pos);
        }
        // Stands outside the condition so that a search cancelled before its request reports done
        // as well.
        finishSearch();
    }

    // Takes at most one item per call. When the next item is not complete yet it returns with pos
    // unchanged, so the next call looks at the same place again with more text.
    void parsePage(QByteArray &page, int &pos) override
    {
        ++parseCalls;
        if (m_parse.parseFinished)
            return;
        const int list = PageText::find(page, "<list>");
        if (list == 0)
            return;
        // Only the first call that sees the marker moves pos: in "<html><list><i>" it goes from 1
        // to 7. Later calls must keep the place they have reached, or items would be reported
        // twice.
        if (pos <= 1)
            pos = list;
        const int start = PageText::find(page, "<i>", pos);
        const int end = start ? PageText::find(page, "</i>", start) : 0;
        if (start == 0 || end == 0) {
            // "</list>" ends the page only when no "<i>" stands before it. If an item has begun
            // ahead of it but lacks its "</i>", the parser waits for the rest.
            const int close = PageText::find(page, "</list>", pos);
            if (close && (start == 0 || start > close))
                m_parse.parseFinished = true;
            return;
        }
        // Skips the three characters of "<i>" and stops before "</i>". The item must hold a "|",
        // which parts the name from the link.
        const QByteArray body = PageText::mid(page, start + 3, end);
        const int bar = int(body.indexOf('|'));
        const QByteArray name = body.left(bar);
        reportOffer(PageText::offer(name, "Shop", "1.00", body.mid(bar + 1), "http://shop.example"));
        // Steps over the four characters of "</i>", so the search for the next item starts right
        // behind this one.
        pos = end + 4;
    }
};

QByteArray pageWithItems(int count)
{
    // A count of 0 gives "<html><list></list></html>", a page that the parser finishes without an
    // offer.
    QByteArray page = "<html><list>";
    for (int i = 1; i <= count; ++i)
        page += "<i>Item " + QByteArray::number(i) + "|http://shop.example/" + QByteArray::number(i) + "</i>";
    page += "</list></html>";
    return page;
}

} // namespace

// Lets PageEnd be stored in a QVariant, which a test table's column needs. It has to stand outside
// any namespace.
Q_DECLARE_METATYPE(SearchAdapter::PageEnd)

class TestFetchPage : public QObject
{
    Q_OBJECT

private slots:
    void refusedConnection()
    {
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        // Read before close(), after which serverPort() returns 0.
        const quint16 port = probe.serverPort();
        probe.close();

        TestAdapter adapter;
        adapter.setHost(QStringLiteral("127.0.0.1:%1").arg(port));
        AdapterRecorder rec(&adapter);
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QCOMPARE(rec.events, (QStringList{QStringLiteral("S:Searching Internet..."),
                                          QStringLiteral("E:Unable to connect to internet server"),
                                          QStringLiteral("D")}));
        QVERIFY(adapter.isDone());
    }

    void unknownHostRaisesNumberedError()
    {
        TestAdapter adapter;
        // Names ending in ".invalid" are reserved and do not resolve, so the failure comes from
        // the name lookup and not from the connection.
        adapter.setHost(QStringLiteral("no-such-host.invalid"));
        AdapterRecorder rec(&adapter);
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QCOMPARE(rec.errors.size(), 1);
        QVERIFY(rec.errors.at(0).contains(QStringLiteral(": ")));
        // The text has the form number, ": ", message; the number itself is left open.
        QVERIFY(rec.errors.at(0).at(0).isDigit());
        QCOMPARE(rec.doneCount, 1);
    }

    void sameItemsWholeOrTrickled_data()
    {
        QTest::addColumn<int>("chunk");
        // 0 stands for "no trickling" and leaves the server in the mode it starts with.
        QTest::newRow("whole page") << 0;
        QTest::newRow("byte by byte") << 1;
        // Seven bytes cut through the markers: the first piece is "<html><", and "list>" comes
        // only with the second.
        QTest::newRow("seven bytes") << 7;
    }

    void sameItemsWholeOrTrickled()
    {
        QFETCH(int, chunk);
        TestServer server;
        server.setPage(pageWithItems(5));
        if (chunk > 0) {
            server.setMode(TestServer::Mode::Trickle);
            server.setTrickleChunk(chunk);
        }
        TestAdapter adapter;
        adapter.setHost(server.host());
        AdapterRecorder rec(&adapter);
        adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));
        QCOMPARE(rec.items.size(), 5);
        QCOMPARE(rec.items.at(4).item, QStringLiteral("Item 5"));
        QCOMPARE(rec.items.at(4).url, QStringLiteral("http://shop.example/5"));
        QCOMPARE(rec.doneCount, 1);
        QVERIFY(rec.errors.isEmpty());
        QCOMPARE(rec.statuses.at(0), QStringLiteral("Searching Internet..."));
        QCOMPARE(rec.statuses.at(1), QStringLiteral("Receiving items..."));
        QCOMPARE(rec.statuses.at(2), QStringLiteral("Receiving Item 1..."));
        // However the page is cut up, it is asked for once, and the "+" between the words is sent
        // as it is.
        QCOMPARE(server.requests(), QList<QByteArray>{QByteArray("GET /find?q=red+truck\r\n")});
    }

    void requestLineIsEncoded()
    {
        TestServer server;
        server.setPage(pageWithItems(0));
        TestAdapter adapter;
        adapter.path = QStringLiteral("/a?index_name=prod;q=");
        adapter.setHost(server.host());
        adapter.Search(QStringLiteral("x y"), QStringLiteral("Toys"));
        // "_" becomes "%5F", ";" becomes "%3B" and the blank becomes "+", while "/", "?" and "="
        // keep their place in the line.
        QCOMPARE(server.requests(), QList<QByteArray>{QByteArray("GET /a?index%5Fname=prod%3Bq=x+y\r\n")});
    }

    void cancelWhileReceiving()
    {
        TestServer server;
        server.setMode(TestServer::Mode::NeverClose);
        server.setPage(pageWithItems(1) + "<i>Half");
        TestAdapter adapter;
        adapter.setHost(server.host());
        AdapterRecorder rec(&adapter);
        // The first item has come and the connection stays open.
        QObject::connect(&adapter, &SearchAdapter::ItemUpdate, &adapter,
                         [&] { QTimer::singleShot(0, &adapter, [&] { adapter.CancelSearch(); }); });
        QElapsedTimer clock;
        clock.start();
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        // Search blocks until it is done, so a cancel that went unnoticed on the open connection
        // would show as a long run.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(rec.doneCount, 1);
        QVERIFY(rec.errors.isEmpty());
        QCOMPARE(rec.events.constLast(), QStringLiteral("D"));
        const int itemsAtCancel = int(rec.items.size());
        // Gives events still queued a chance to run: no offer may arrive after done.
        QTest::qWait(50);
        QCOMPARE(rec.items.size(), itemsAtCancel);
    }

    void neverClosingServerLosesNoArrivedItem()
    {
        // The whole page arrives and the connection stays open: every item already here
        // must be reported while the read waits for more, not only once it is cancelled.
        TestServer server;
        server.setMode(TestServer::Mode::NeverClose);
        server.setPage(pageWithItems(20));
        TestAdapter adapter;
        adapter.setHost(server.host());
        AdapterRecorder rec(&adapter);
        // Slots run in the order they were connected, so the recorder has stored the item before
        // this lambda counts. The cancel goes through a zero timer so that it runs from the event
        // loop and not in the middle of the parse that reports the twentieth item.
        QObject::connect(&adapter, &SearchAdapter::ItemUpdate, &adapter, [&] {
            if (rec.items.size() == 20)
                QTimer::singleShot(0, &adapter, [&] { adapter.CancelSearch(); });
        });
        // Only reached when items are lost; it stands for the watchdog.
        QTimer::singleShot(60000, &adapter, [&] { adapter.CancelSearch(); });
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QCOMPARE(rec.items.size(), 20);
        QCOMPARE(rec.items.at(19).item, QStringLiteral("Item 20"));
        // Two statuses of the fetch come first, so item n is at index n + 1 and item 20 at 21.
        QCOMPARE(rec.statuses.at(21), QStringLiteral("Receiving Item 20..."));
        QCOMPARE(rec.doneCount, 1);
        QVERIFY(rec.errors.isEmpty());
    }

    void silentServerWaitsWithoutSpinning()
    {
        // The page never finishes; the adapter must sit in the event loop, not burn the
        // processor, until it is cancelled.
        TestServer server;
        server.setMode(TestServer::Mode::Silent);
        TestAdapter adapter;
        adapter.setHost(server.host());
        AdapterRecorder rec(&adapter);
        QTimer::singleShot(300, &adapter, [&] { adapter.CancelSearch(); });
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QCOMPARE(rec.doneCount, 1);
        // In the 300 ms before the cancel, a loop that kept calling the parser without waiting
        // would go far beyond 20 calls.
        QVERIFY2(adapter.parseCalls < 20, qPrintable(QString::number(adapter.parseCalls)));
    }

    void endedPageIsDoneAtOnce_data()
    {
        QTest::addColumn<FaultServer::Mode>("mode");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("items");
        QTest::addColumn<SearchAdapter::PageEnd>("end");
        QTest::addColumn<qint64>("endBytes");
        using M = FaultServer::Mode;
        using E = SearchAdapter::PageEnd;
        // The first item is complete; the second has neither "</i>" nor a "</list>" after it, so
        // the parser reports one offer and then waits. Closed or reset, the same 44 bytes must
        // give that one offer, and only the kind of ending differs.
        const QByteArray broken = "<list><i>One|http://a.example/1</i><i>Broken";
        // The NUL is added as a single character because a string literal would be cut off at it.
        // "<list>" is then not found, so the complete item behind it is not reported either.
        const QByteArray nul = QByteArray("<li") + '\0' + QByteArray("st><i>One|http://a.example/1</i></list>");
        const QByteArray other = "{\"offers\": [\"One\"]}";
        QByteArray oversized = pageWithItems(2);
        // Both items and "</list>" stand before the filler, so both offers are due although the
        // page is cut at the cap. The byte count expected below is the cap, not the size sent.
        oversized.append(QByteArray(SearchAdapter::kMaxPageBytes + 1024, 'x'));
        QTest::newRow("whole page") << M::Whole << pageWithItems(2) << 2 << E::Whole << qint64(0);
        QTest::newRow("closed, list never ends") << M::Whole << broken << 1 << E::NotUnderstood << qint64(broken.size());
        QTest::newRow("NUL bytes inside a marker") << M::Whole << nul << 0 << E::NotUnderstood << qint64(nul.size());
        QTest::newRow("a page of another format") << M::Whole << other << 0 << E::NotUnderstood << qint64(other.size());
        QTest::newRow("reset after the request") << M::Reset << QByteArray() << 0 << E::Reset << qint64(0);
        QTest::newRow("reset inside the list") << M::Reset << broken << 1 << E::Reset << qint64(broken.size());
        QTest::newRow("cut at the page cap, never closing")
            << M::NeverClose << oversized << 2 << E::Cut << qint64(SearchAdapter::kMaxPageBytes);
    }

    void endedPageIsDoneAtOnce()
    {
        // Once the connection has ended and the parser, given the whole page, moves no further,
        // nothing more can come: the search ends without waiting for a cancel, and says how
        // the page ended.
        QFETCH(FaultServer::Mode, mode);
        QFETCH(QByteArray, page);
        QFETCH(int, items);
        QFETCH(SearchAdapter::PageEnd, end);
        QFETCH(qint64, endBytes);
        FaultServer server(mode);
        server.setPageFor("/find", page);
        TestAdapter adapter;
        adapter.setHost(server.host());
        // Ten minutes, well above the one-minute timer below, so that a search that hangs meets
        // the timer and is not ended by the socket timeout first.
        adapter.setSocketTimeout(600000);
        AdapterRecorder rec(&adapter);
        // Only a search that waits for a cancel would meet this one.
        bool cancelNeeded = false;
        QTimer::singleShot(60000, &adapter, [&] {
            cancelNeeded = true;
            adapter.CancelSearch();
        });
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QVERIFY(!cancelNeeded);
        QCOMPARE(rec.items.size(), items);
        QCOMPARE(rec.doneCount, 1);
        QVERIFY(rec.errors.isEmpty());
        QCOMPARE(adapter.pageEnd(), end);
        QCOMPARE(adapter.pageEndBytes(), endBytes);
        // The limit grows with the page, by one call for every 2000 bytes, because a large page
        // arrives in many reads; for the 44-byte page it stays at 20.
        QVERIFY2(adapter.parseCalls < 20 + page.size() / 2000, qPrintable(QString::number(adapter.parseCalls)));
    }

    void cancelBeforeRequestSkipsIt()
    {
        TestServer server;
        TestAdapter adapter;
        adapter.setHost(server.host());
        AdapterRecorder rec(&adapter);
        // Cancel arrives during the first yield of RunSearch.
        QTimer::singleShot(0, &adapter, [&] { adapter.CancelSearch(); });
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QCOMPARE(server.connectionCount(), 0);
        // Not even "Searching Internet..." appears, as the search is over before FetchPage is
        // called.
        QCOMPARE(rec.events, QStringList{QStringLiteral("D")});
    }
};

// Runs the tests under a QCoreApplication, whose event loop the sockets and timers need.
QTEST_GUILESS_MAIN(TestFetchPage)
#include "tst_fetchpage.moc"
