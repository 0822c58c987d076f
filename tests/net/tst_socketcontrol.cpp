// SocketControl where the adapters' tests do not reach it: the addresses of a name tried in
// turn, a lookup answer that comes after the attempt was given up, and the cap on what is
// read ahead of the adapter.

#include "common/testserver.h"

#include "net/socketcontrol.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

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
            QTimer::singleShot(20, control.get(), [&control] { control->Abort(); });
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
