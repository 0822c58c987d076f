// SocketControl where the adapters' tests do not reach it: the addresses of a name tried in
// turn, a lookup answer that comes after the attempt was given up, and the cap on what is
// read ahead of the adapter.

#include "common/testserver.h"

#include "net/socketcontrol.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

const QString kName = QStringLiteral("shop.test");

// A name lookup that answers only once the test opens the gate, and tells when it has.
struct HeldLookup
{
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> answered = std::make_shared<QSemaphore>();

    SocketControl::NameLookup answering(const QStringList &addresses) const
    {
        return [gate = gate, answered = answered, addresses](const QString &) {
            gate->acquire();
            answered->release();
            return addresses;
        };
    }
};

QString hostWithPort(quint16 port)
{
    return kName + QStringLiteral(":%1").arg(port);
}

// An address that hears a connection attempt and never answers it, like a host behind a
// broken route: a listener whose one-place queue is already taken drops every further SYN.
class SilentAddress
{
public:
    SilentAddress(const char *address, quint16 port)
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_ok = m_listener >= 0 && m_filler >= 0
            && ::bind(m_listener, reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0
            && ::listen(m_listener, 0) == 0
            && ::connect(m_filler, reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0;
    }
    ~SilentAddress()
    {
        if (m_filler >= 0)
            ::close(m_filler);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    bool ok() const { return m_ok; }

private:
    int m_listener = -1;
    int m_filler = -1;
    bool m_ok = false;
};

} // namespace

class TestSocketControl : public QObject
{
    Q_OBJECT

private slots:
    void addressesAreTriedInTurn_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<bool>("attemptMade");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("errorCode");
        // The server listens on 127.0.0.1 only: 127.0.0.2 at its port refuses.
        const QString refuses = QStringLiteral("127.0.0.2");
        const QString listens = QStringLiteral("127.0.0.1");
        QTest::newRow("the first refuses, the second listens") << QStringList{refuses, listens} << true << true << 0;
        QTest::newRow("the only address refuses") << QStringList{refuses} << true << false << 0;
        QTest::newRow("the name has no address") << QStringList() << false << false << 11001;
    }

    void addressesAreTriedInTurn()
    {
        QFETCH(QStringList, addresses);
        QFETCH(bool, attemptMade);
        QFETCH(bool, connected);
        QFETCH(int, errorCode);
        TestServer server;
        SocketControl control;
        control.setNameLookup([addresses](const QString &name) { return name == kName ? addresses : QStringList(); });
        control.setTimeout(5000);
        control.setRemoteHost(hostWithPort(server.port()));

        QCOMPARE(control.Connect(), attemptMade);
        QCOMPARE(control.isConnected(), connected);
        QCOMPARE(control.errorCode(), errorCode);
        if (errorCode != 0)
            QCOMPARE(control.errorText(), QStringLiteral("Host not found: ") + kName);
        QTRY_COMPARE(server.connectionCount(), connected ? 1 : 0);
    }

    void silentFirstAddressLeavesTimeForTheNext()
    {
        // The first address never answers; the second listens. The first may not use the
        // whole timeout: the second is tried within it.
        TestServer server;
        SilentAddress silent("127.0.0.2", server.port());
        QVERIFY(silent.ok());
        SocketControl control;
        control.setNameLookup([](const QString &) {
            return QStringList{QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1")};
        });
        control.setTimeout(3000);
        control.setRemoteHost(hostWithPort(server.port()));
        QVERIFY(control.Connect());
        QVERIFY(control.isConnected());
        QTRY_COMPARE(server.connectionCount(), 1);
    }

    void hostSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("a name") << "shop.example" << "shop.example" << 80;
        QTest::newRow("a name and a port") << "shop.example:8080" << "shop.example" << 8080;
        QTest::newRow("spaces around") << " 127.0.0.1:81 " << "127.0.0.1" << 81;
        QTest::newRow("a port out of range stays in the name") << "shop.example:70000" << "shop.example:70000" << 80;
        QTest::newRow("a bare v6 address has no port") << "::1" << "::1" << 80;
        QTest::newRow("a v6 address in brackets") << "[::1]" << "::1" << 80;
        QTest::newRow("a v6 address and a port") << "[::1]:8080" << "::1" << 8080;
        QTest::newRow("a scoped v6 address and a port") << "[fe80::1%eth0]:81" << "fe80::1%eth0" << 81;
        QTest::newRow("an unclosed bracket") << "[::1:8080" << "[::1:8080" << 80;
    }

    void hostSettings()
    {
        QFETCH(QString, setting);
        QFETCH(QString, host);
        QFETCH(int, port);
        QString splitHost;
        int splitPort = 80;
        SocketControl::splitHost(setting, splitHost, splitPort);
        QCOMPARE(splitHost, host);
        QCOMPARE(splitPort, port);
    }

    void connectsToBracketedV6Address()
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("this machine has no IPv6 loopback");
        SocketControl control;
        control.setTimeout(5000);
        control.setRemoteHost(QStringLiteral("[::1]:%1").arg(server.serverPort()));
        QVERIFY(control.Connect());
        QVERIFY(control.isConnected());
        QTRY_VERIFY(server.hasPendingConnections());
    }

    void hostInErrorTextStaysOnOneLine()
    {
        SocketControl control;
        control.setNameLookup([](const QString &) { return QStringList(); });
        control.setRemoteHost(QStringLiteral("shop\nfind.example") + QString(5000, QLatin1Char('x')));
        QVERIFY(!control.Connect());
        QVERIFY2(control.errorText().startsWith(QStringLiteral("Host not found: shop\\nfind.example")),
                 qPrintable(control.errorText()));
        QVERIFY(!control.errorText().contains(QLatin1Char('\n')));
        QVERIFY2(control.errorText().size() < 200, qPrintable(control.errorText()));
    }

    void abortBetweenWaitsIsKept()
    {
        // An abort that comes while no call waits (the adapter yields between two calls) ends
        // the next wait at once, and every one after it until the next Connect.
        TestServer server;
        server.setMode(TestServer::Mode::Silent);
        SocketControl control;
        control.setTimeout(20000);
        control.setRemoteHost(server.host());
        QVERIFY(control.Connect());
        QCOMPARE(control.Write(QByteArrayLiteral("GET /\r\n")), qint64(7));
        control.Abort();
        QElapsedTimer clock;
        clock.start();
        QByteArray piece;
        QCOMPARE(control.Read(piece), 0);
        QCOMPARE(control.Read(piece), 0);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

        // A new connection starts without it.
        TestServer answering;
        answering.setPage("page");
        control.setRemoteHost(answering.host());
        QVERIFY(control.Connect());
        QCOMPARE(control.Write(QByteArrayLiteral("GET /\r\n")), qint64(7));
        QByteArray page;
        while (!control.endOfData() && control.Read(piece) > 0)
            page += piece;
        QCOMPARE(page, QByteArrayLiteral("page"));
    }

    void lateLookupAnswerIsDropped_data()
    {
        QTest::addColumn<QString>("givenUp");
        QTest::addColumn<QString>("then");
        QTest::newRow("timed out") << QStringLiteral("timeout") << QString();
        QTest::newRow("aborted") << QStringLiteral("abort") << QString();
        QTest::newRow("timed out, then destroyed") << QStringLiteral("timeout") << QStringLiteral("destroy");
        QTest::newRow("timed out, then connected elsewhere") << QStringLiteral("timeout") << QStringLiteral("reconnect");
    }

    void lateLookupAnswerIsDropped()
    {
        QFETCH(QString, givenUp);
        QFETCH(QString, then);
        TestServer named; // where the late answer points
        TestServer elsewhere;
        HeldLookup lookup;
        auto control = std::make_unique<SocketControl>();
        control->setNameLookup(lookup.answering({QStringLiteral("127.0.0.1")}));
        control->setRemoteHost(hostWithPort(named.port()));
        if (givenUp == QLatin1String("timeout")) {
            control->setTimeout(50);
        } else {
            control->setTimeout(5000);
            // At the first turn of Connect's wait for the held lookup.
            QTimer::singleShot(0, control.get(), [&control] { control->Abort(); });
        }
        QElapsedTimer clock;
        clock.start();
        QVERIFY(control->Connect());
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!control->isConnected());

        if (then == QLatin1String("destroy")) {
            control.reset();
        } else if (then == QLatin1String("reconnect")) {
            control->setRemoteHost(elsewhere.host());
            QVERIFY(control->Connect());
        }

        lookup.gate->release();
        QVERIFY(lookup.answered->tryAcquire(1, 5000));
        // Time for an answer that was kept by mistake to arrive and be acted on.
        QTest::qWait(50);
        QCOMPARE(named.connectionCount(), 0);
        if (control)
            QCOMPARE(control->isConnected(), then == QLatin1String("reconnect"));
        QCOMPARE(elsewhere.connectionCount(), then == QLatin1String("reconnect") ? 1 : 0);
    }

    void readAheadIsCapped()
    {
        // A server far faster than the adapter's reads: what the control holds ahead of them
        // stays within 64 KiB, and the rest comes on as the reads take it.
        QByteArray page(1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < page.size(); ++i)
            page[i] = char('a' + i % 26);
        TestServer server;
        server.setPage(page);
        SocketControl control;
        control.setTimeout(1000);
        control.setRemoteHost(server.host());
        QVERIFY(control.Connect());
        QCOMPARE(control.Write(QByteArrayLiteral("GET /\r\n")), qint64(7));

        QByteArray received;
        QByteArray piece;
        QCOMPARE(control.Read(piece, 1), 1);
        received += piece;
        // Time for the server to send all it can.
        QTest::qWait(100);
        const int ahead = control.Read(piece, int(page.size()));
        QVERIFY2(ahead > 0 && ahead <= 64 * 1024, qPrintable(QString::number(ahead)));
        received += piece;
        while (!control.endOfData() && control.Read(piece, 4096) > 0)
            received += piece;
        QCOMPARE(received.size(), page.size());
        QCOMPARE(received, page);
        QCOMPARE(control.bytesRead(), page.size());
    }
};

QTEST_GUILESS_MAIN(TestSocketControl)
#include "tst_socketcontrol.moc"
