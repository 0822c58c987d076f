#include "common/testserver.h"
#include "providers/largepage.h"
#include "providers/unservedcategory.h"
#include "providers/imall/clsimall.h"

#include <QtTest>

namespace {

constexpr int kSocketTimeoutMs = 2000;

const QByteArray kFirstRequest = QByteArrayLiteral(
    "GET /cgi-bin/alisearch?index%5Fname=prod%3Bsearch%5Fsize=100%3Bconnector=AND%3Brid=0%3B"
    "search%5Ftype%5F1=stem%3Bstart=0%3Bsearch1=red+truck%3B\r\n");
const QByteArray kSecondRequest = QByteArrayLiteral(
    "GET /cgi-bin/alisearch?index%5Fname=prod%3Bsearch%5Fsize=100%3Bconnector=AND%3Brid=0%3B"
    "search%5Ftype%5F1=stem%3Bstart=50%3Bsearch1=red+truck%3B\r\n");
// The pages' paths, as the server sees them.
const QByteArray kFirstPagePrefix = kFirstRequest.mid(4, kFirstRequest.indexOf("search1=") - 4);
const QByteArray kSecondPagePrefix = kSecondRequest.mid(4, kSecondRequest.indexOf("search1=") - 4);

QByteArray fixture(const char *name)
{
    return TestServer::readFixture(QStringLiteral(TEST_DATA_DIR "/data/") + QLatin1String(name));
}

struct Rig
{
    TestServer server;
    clsiMall adapter;
    AdapterRecorder recorder{&adapter};

    Rig()
    {
        adapter.setHost(server.host());
        adapter.setSocketTimeout(kSocketTimeoutMs);
    }
};

} // namespace

class TestIMall : public QObject
{
    Q_OBJECT

private slots:
    void itemsOfBothPages_data();
    void itemsOfBothPages();
    void unservedCategory_data();
    void unservedCategory();
    void pageWithNothingMatching();
    void cancelDuringFirstPageSkipsSecond();
    void failedFirstPageDoesNotStopSecond();
    void largePage_data();
    void largePage();
};

void TestIMall::itemsOfBothPages_data()
{
    QTest::addColumn<TestServer::Mode>("mode");
    QTest::newRow("whole pages") << TestServer::Mode::WholePage;
    QTest::newRow("pages trickled one byte at a time") << TestServer::Mode::Trickle;
}

void TestIMall::itemsOfBothPages()
{
    QFETCH(TestServer::Mode, mode);
    Rig rig;
    rig.server.setMode(mode);
    rig.server.setPage(fixture("items.html"));
    // The first item of items.html ends at byte 254, so the first 256-byte read holds it but
    // not the next "<DT>": the list must not be taken as ended before the page is complete.
    // The second page is short: its item lies before where the first page's parse ended.
    rig.server.setPageFor(kSecondPagePrefix, fixture("page2.html"));

    rig.adapter.Search(QStringLiteral(" red+truck  "), QStringLiteral("Toys"));

    QCOMPARE(rig.recorder.doneCount, 1);
    QVERIFY(rig.adapter.isDone());
    QCOMPARE(rig.recorder.errors, QStringList());
    QCOMPARE(rig.server.requests(), (QList<QByteArray>{kFirstRequest, kSecondRequest}));

    const QStringList statuses{
        QStringLiteral("Searching Internet..."),
        QStringLiteral("Receiving items..."),
        QStringLiteral("Receiving Red Fire Truck: Die-cast Metal Fire Engi..."),
        QStringLiteral("Receiving Delta Kite..."),
        QStringLiteral("Receiving Chess Set..."),
        QStringLiteral("Receiving Whistle: Plastic Whistle..."),
        QStringLiteral("Receiving Model Truck Kit: Plastic..."),
        QStringLiteral("Searching Internet..."),
        QStringLiteral("Receiving items..."),
        QStringLiteral("Receiving Tow Truck: Yellow Tow Truck..."),
    };
    QCOMPARE(rig.recorder.statuses, statuses);

    // The host setting, port included, completes "/cgi-bin" links and makes the vendor page.
    const QString host = rig.server.host();
    const QString vendorUrl = QStringLiteral("HTTP://") + host;
    const QString iMall = QStringLiteral("iMall");
    const QList<Offer> expected{
        // The description is cut to 25 characters.
        {QStringLiteral("Red Fire Truck: Die-cast Metal Fire Engin"), iMall, QStringLiteral("12.99"),
         QStringLiteral("http://") + host + QStringLiteral("/cgi-bin/imall/item?store=toybarn&id=17"),
         vendorUrl},
        // An empty description cell keeps the bare name; a bare address gets "http://".
        {QStringLiteral("Delta Kite"), iMall, QStringLiteral("24.00"),
         QStringLiteral("http://www.kitestore.example/kites/delta.html"), vendorUrl},
        // No "<EM>" in its own cell: the text up to the next one holds "</DD>", so no
        // description; an absolute link stays as it is.
        {QStringLiteral("Chess Set"), iMall, QStringLiteral("5.00"),
         QStringLiteral("http://www.games.example/chess.html"), vendorUrl},
        // The whistle's "$</DD>" is an empty price: announced above, not reported.
        {QStringLiteral("Model Truck Kit: Plastic"), iMall, QStringLiteral("15.25"),
         QStringLiteral("http://") + host + QStringLiteral("/CGI-BIN/imall/item?store=hobby&id=9"),
         vendorUrl},
        {QStringLiteral("Tow Truck: Yellow Tow Truck"), iMall, QStringLiteral("9.00"),
         QStringLiteral("http://") + host + QStringLiteral("/cgi-bin/imall/item?store=toybarn&id=40"),
         vendorUrl},
    };
    QCOMPARE(rig.recorder.items, expected);
    QCOMPARE(rig.recorder.events.constLast(), QStringLiteral("D"));
}

void TestIMall::unservedCategory_data()
{
    QTest::addColumn<QString>("category");
    QTest::newRow("books") << QStringLiteral("Books");
    QTest::newRow("music in small letters") << QStringLiteral("music");
    QTest::newRow("magazines") << QStringLiteral("Magazines");
    QTest::newRow("flowers") << QStringLiteral("Flowers");
}

void TestIMall::unservedCategory()
{
    QFETCH(QString, category);
    Rig rig;
    rig.server.setPage(fixture("items.html"));
    checkUnservedCategory(rig.adapter, rig.recorder, rig.server, category);
}

void TestIMall::pageWithNothingMatching()
{
    Rig rig;
    rig.server.setPage(fixture("no-results.html"));

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Electronics"));

    QCOMPARE(rig.server.requests(), (QList<QByteArray>{kFirstRequest, kSecondRequest}));
    QCOMPARE(rig.recorder.items.size(), 0);
    QCOMPARE(rig.recorder.statuses.size(), 4);
    QCOMPARE(rig.recorder.doneCount, 1);
}

void TestIMall::cancelDuringFirstPageSkipsSecond()
{
    Rig rig;
    rig.server.setMode(TestServer::Mode::NeverClose);
    rig.server.setPage(fixture("items.html"));
    // The first page is on its way and the connection stays open.
    rig.server.setOnAnswered([&rig] { rig.adapter.CancelSearch(); });

    rig.adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));

    QCOMPARE(rig.server.requests(), QList<QByteArray>{kFirstRequest});
    QCOMPARE(rig.recorder.errors, QStringList());
    QCOMPARE(rig.recorder.doneCount, 1);
}

void TestIMall::failedFirstPageDoesNotStopSecond()
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    clsiMall adapter;
    AdapterRecorder recorder(&adapter);
    adapter.setHost(QStringLiteral("127.0.0.1:%1").arg(closedPort));
    adapter.setSocketTimeout(kSocketTimeoutMs);

    adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));

    const QString connectError = QStringLiteral("Unable to connect to internet server");
    QCOMPARE(recorder.errors, QStringList({connectError, connectError}));
    QCOMPARE(recorder.doneCount, 1);
}

void TestIMall::largePage_data()
{
    QTest::addColumn<TestServer::Mode>("mode");
    QTest::newRow("whole page") << TestServer::Mode::WholePage;
    QTest::newRow("page in 256-byte pieces") << TestServer::Mode::Trickle;
}

// Thousands of items on the first page are all read, in order, each as its kind is read on
// a small page: one with a description, one with an empty price, one with a bare link.
void TestIMall::largePage()
{
    QFETCH(TestServer::Mode, mode);
    // One server for both pages: the links are completed with its address.
    TestServer server;
    server.setMode(mode);
    server.setTrickleChunk(256);
    QByteArray firstPage;
    server.setResponder([&firstPage](const QByteArray &path) {
        return path.startsWith(kFirstPagePrefix) ? firstPage : fixture("no-results.html");
    });
    const auto run = [&](const QByteArray &page) {
        firstPage = page;
        clsiMall adapter;
        adapter.setHost(server.host());
        adapter.setSocketTimeout(kSocketTimeoutMs);
        AdapterRecorder recorder(&adapter);
        adapter.Search(QStringLiteral("red+truck"), QStringLiteral("Toys"));
        return LargePage::reported(recorder);
    };

    const int kinds = LargePage::kIMallKinds;
    const LargePage::Reported small = run(LargePage::iMallPage(kinds));
    QCOMPARE(small.items.size(), 2);
    const LargePage::Reported large = run(LargePage::iMallPage(LargePage::kItems));
    const LargePage::Reported expected = LargePage::scaled(small, kinds, LargePage::kItems);
    QCOMPARE(expected.items.size(), LargePage::kItems / kinds * 2);
    QCOMPARE(large.statuses, expected.statuses);
    QCOMPARE(large.items, expected.items);
}

QTEST_GUILESS_MAIN(TestIMall)
#include "tst_imall.moc"
