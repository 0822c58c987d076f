// cartolan-search against services that fail on purpose: every run must end by itself within
// the watchdog's allowance, exit normally, keep the offers read before the fault and stay
// small in memory.

#include "common/faultserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

Q_DECLARE_METATYPE(FaultServer::Mode)

namespace {

enum class Pages { Whole, Cut, Garbage };

constexpr int kFirstItemMs = 1200;
constexpr int kNextItemMs = 600;
constexpr int kItemsOnPage = 3;
constexpr int kItemsBeforeCut = 2;
constexpr int kServices = 4;
constexpr long kMaxPeakRssKb = 400 * 1024;

QString program(const char *name)
{
    return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

class TestCartolanSearchFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFile::exists(program("cartolan-search")))
            QSKIP("cartolan-search is not built");
    }

    void searchEndsDespiteFault_data()
    {
        QTest::addColumn<FaultServer::Mode>("mode");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("rowsPerService"); // -1: whatever was read before the watchdog
        using M = FaultServer::Mode;
        QTest::newRow("connection refused") << M::Refused << int(Pages::Whole) << 0;
        QTest::newRow("reset mid-page") << M::Reset << int(Pages::Cut) << kItemsBeforeCut;
        QTest::newRow("accepted but silent") << M::Silent << int(Pages::Whole) << 0;
        QTest::newRow("never closing") << M::NeverClose << int(Pages::Whole) << -1;
        QTest::newRow("trickling a byte every 50 ms") << M::Trickle << int(Pages::Whole) << -1;
        QTest::newRow("50 MiB page") << M::Stream << int(Pages::Whole) << kItemsOnPage;
        QTest::newRow("binary garbage") << M::Whole << int(Pages::Garbage) << 0;
        QTest::newRow("page cut inside an item") << M::Whole << int(Pages::Cut) << kItemsBeforeCut;
    }

    void searchEndsDespiteFault()
    {
        QFETCH(FaultServer::Mode, mode);
        QFETCH(int, pages);
        QFETCH(int, rowsPerService);

        FaultServer server(mode);
        server.setHealthyPageFor(FaultPages::kBottomDollarDiscoveryPath, FaultPages::discoveryPage(server.host()));
        const QPair<QByteArray, FaultPages::Shape> services[] = {
            {FaultPages::kBottomDollarSearchPath, FaultPages::bottomDollar()},
            {FaultPages::kVirtualOutletPath, FaultPages::virtualOutlet()},
            {FaultPages::kShopFindPath, FaultPages::shopFind()},
            {FaultPages::kIMallPath, FaultPages::iMall()},
        };
        for (const auto &service : services) {
            switch (Pages(pages)) {
            case Pages::Whole:
                server.setPageFor(service.first, FaultPages::page(service.second, kItemsOnPage));
                break;
            case Pages::Cut:
                server.setPageFor(service.first, FaultPages::cutPage(service.second, kItemsBeforeCut));
                break;
            case Pages::Garbage:
                server.setPageFor(service.first, FaultPages::garbage(64 * 1024));
                break;
            }
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *variable : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST",
                                     "CARTOLAN_SHOPFIND_HOST", "CARTOLAN_IMALL_HOST"})
            env.insert(QLatin1String(variable), server.host());
        QProcess search;
        search.setProcessEnvironment(env);
        QSignalSpy finished(&search, &QProcess::finished);
        QElapsedTimer clock;
        clock.start();
        search.start(program("cartolan-search"),
                     {QStringLiteral("--watchdog"), QStringLiteral("%1,%2").arg(kFirstItemMs).arg(kNextItemMs),
                      QStringLiteral("--category"), QStringLiteral("Toys"), QStringLiteral("item")});
        // The server lives in this process: wait with the event loop running.
        if (!finished.wait(30000)) {
            search.kill();
            search.waitForFinished();
            QFAIL("cartolan-search did not end by itself");
        }
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(search.exitStatus(), QProcess::NormalExit);
        QCOMPARE(search.exitCode(), 0);
        QVERIFY2(elapsed < kServices * kFirstItemMs + 8000, qPrintable(QString::number(elapsed)));

        rusage usage{};
        QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
        QVERIFY2(usage.ru_maxrss > 0 && usage.ru_maxrss < kMaxPeakRssKb,
                 qPrintable(QStringLiteral("peak RSS %1 KiB").arg(usage.ru_maxrss)));

        // The final status line, then the offers in the results-file format.
        const QString status = QString::fromLatin1(search.readAllStandardError()).trimmed();
        const QByteArray out = search.readAllStandardOutput();
        const int records = int(out.count("\r\n") / 5);
        QCOMPARE(status, QString::number(records) + QStringLiteral(" item(s) found"));
        if (rowsPerService >= 0)
            QCOMPARE(records, kServices * rowsPerService);
        for (const char *service : {"Bottomdollar", "Virtualoutlet", "Shopfind", "Imall"}) {
            for (int n = 1; n <= rowsPerService; ++n) {
                const QByteArray name = QByteArray(service) + " Item " + QByteArray::number(n);
                QVERIFY2(out.contains(name), name.constData());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCartolanSearchFaults)
#include "tst_cartolansearch_faults.moc"
