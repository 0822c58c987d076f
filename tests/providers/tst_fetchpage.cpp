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
    int parseCalls = 0;
    QString path = QStringLiteral("/find?q=");

protected:
    void RunSearch() override
    {
        yield();
        if (!m_cancelled) {
            QByteArray page;
            int pos = 1;
            FetchPage(m_host, (path + m_searchTerms).toLatin1(), page, pos);
        }
        finishSearch();
    }

    void parsePage(QByteArray &page, int &pos) override
    {
        ++parseCalls;
        if (m_parseFinished)
            return;
        const int list = PageText::find(page, "<list>");
        if (list == 0)
            return;
        if (pos <= 1)
            pos = list;
        const int start = PageText::find(page, "<i>", pos);
        const int end = start ? PageText::find(page, "</i>", start) : 0;
        if (start == 0 || end == 0) {
            const int close = PageText::find(page, "</list>", pos);
            if (close && (start == 0 || start > close))
                m_parseFinished = true;
            return;
        }
        const QByteArray body = PageText::mid(page, start + 3, end);
        const int bar = int(body.indexOf('|'));
        const QByteArray name = body.left(bar);
        reportOffer(PageText::offer(name, "Shop", "1.00", body.mid(bar + 1), "http://shop.example"));
        pos = end + 4;
    }
};

QByteArray pageWithItems(int count)
{
    QByteArray page = "<html><list>";
    for (int i = 1; i <= count; ++i)
        page += "<i>Item " + QByteArray::number(i) + "|http://shop.example/" + QByteArray::number(i) + "</i>";
    page += "</list></html>";
    return page;
}

} // namespace

class TestFetchPage : public QObject
{
    Q_OBJECT

private slots:
    void refusedConnection()
    {
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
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
        adapter.setHost(QStringLiteral("no-such-host.invalid"));
        AdapterRecorder rec(&adapter);
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QCOMPARE(rec.errors.size(), 1);
        QVERIFY(rec.errors.at(0).contains(QStringLiteral(": ")));
        QVERIFY(rec.errors.at(0).at(0).isDigit());
        QCOMPARE(rec.doneCount, 1);
    }

    void sameItemsWholeOrTrickled_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::newRow("whole page") << 0;
        QTest::newRow("byte by byte") << 1;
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
        QTimer::singleShot(100, &adapter, [&] { adapter.CancelSearch(); });
        QElapsedTimer clock;
        clock.start();
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(rec.doneCount, 1);
        QVERIFY(rec.errors.isEmpty());
        QCOMPARE(rec.events.constLast(), QStringLiteral("D"));
        const int itemsAtCancel = int(rec.items.size());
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
        QObject::connect(&adapter, &SearchAdapter::ItemUpdate, &adapter, [&] {
            if (rec.items.size() == 20)
                QTimer::singleShot(0, &adapter, [&] { adapter.CancelSearch(); });
        });
        // Only reached when items are lost; it stands for the watchdog.
        QTimer::singleShot(3000, &adapter, [&] { adapter.CancelSearch(); });
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QCOMPARE(rec.items.size(), 20);
        QCOMPARE(rec.items.at(19).item, QStringLiteral("Item 20"));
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
        QVERIFY2(adapter.parseCalls < 20, qPrintable(QString::number(adapter.parseCalls)));
    }

    void closedPageWithoutEndWaitsIdleForCancel()
    {
        // The page has closed but its list never ends: the drain loop may not spin.
        TestServer server;
        server.setPage("<list><i>One|http://a.example/1</i><i>Broken");
        TestAdapter adapter;
        adapter.setHost(server.host());
        AdapterRecorder rec(&adapter);
        QTimer::singleShot(300, &adapter, [&] { adapter.CancelSearch(); });
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QCOMPARE(rec.items.size(), 1);
        QCOMPARE(rec.doneCount, 1);
        QVERIFY2(adapter.parseCalls < 10, qPrintable(QString::number(adapter.parseCalls)));
    }

    void oversizedPageIsCutOff()
    {
        TestServer server;
        QByteArray page = pageWithItems(2);
        page.append(QByteArray(SearchAdapter::kMaxPageBytes + 1024, 'x'));
        server.setMode(TestServer::Mode::NeverClose);
        server.setPage(page);
        TestAdapter adapter;
        adapter.setHost(server.host());
        AdapterRecorder rec(&adapter);
        QTimer::singleShot(20000, &adapter, [&] { adapter.CancelSearch(); });
        adapter.Search(QStringLiteral("x"), QStringLiteral("Toys"));
        QCOMPARE(rec.items.size(), 2);
        QCOMPARE(rec.doneCount, 1);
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
        QCOMPARE(rec.events, QStringList{QStringLiteral("D")});
    }
};

QTEST_GUILESS_MAIN(TestFetchPage)
#include "tst_fetchpage.moc"
