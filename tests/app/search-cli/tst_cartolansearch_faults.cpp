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

namespace {

using FaultCases::Pages;

constexpr int kFirstItemMs = 1200;
constexpr int kNextItemMs = 600;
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
        FaultCases::addRows();
    }

    void searchEndsDespiteFault()
    {
        QFETCH(FaultServer::Mode, mode);
        QFETCH(int, pages);
        QFETCH(int, rowsPerService);
        QFETCH(bool, unreached);

        FaultServer server(mode);
        FaultCases::servePages(server, Pages(pages));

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
        // No service reached is a failure, though the run ended by itself.
        QCOMPARE(search.exitCode(), unreached ? 3 : 0);
        QVERIFY2(elapsed < kServices * kFirstItemMs + 8000, qPrintable(QString::number(elapsed)));

        rusage usage{};
        QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
        QVERIFY2(usage.ru_maxrss > 0 && usage.ru_maxrss < kMaxPeakRssKb,
                 qPrintable(QStringLiteral("peak RSS %1 KiB").arg(usage.ru_maxrss)));

        // The final status line, then the offers in the results-file format.
        const QString status = QString::fromLatin1(search.readAllStandardError()).trimmed();
        const QByteArray out = search.readAllStandardOutput();
        const int records = int(out.count("\r\n") / 5);
        QCOMPARE(status, FaultCases::finalStatus(records, unreached));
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
