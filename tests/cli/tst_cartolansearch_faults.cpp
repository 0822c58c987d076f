// cartolan-search against services that fail on purpose: every run must end by itself within
// the watchdog's allowance, exit normally, keep the offers read before the fault and stay
// small in memory.
//
// The program runs on the real clock, so each case's allowances are chosen so that a busy
// machine cannot change its outcome: where the server ends the page by itself, allowances
// far above what the page needs (the watchdog never decides); where it sends nothing the
// program can use (silent, or a byte every 50 ms, too slow to complete an offer within the
// first-item allowance), short ones, as no offer can come however fast or slow the run is;
// a page that never ends gives its offers at once, and gets a long first-item allowance and
// a next-item allowance far above the gap between offers read in one go.

#include "common/faultserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

namespace {

using FaultCases::Pages;

constexpr int kShortFirstItemMs = 1200;
constexpr int kShortNextItemMs = 600;
constexpr int kLongMs = 20000;
constexpr int kEndlessNextItemMs = 2000;
constexpr int kServices = 4;
constexpr long kMaxPeakRssKb = 400 * 1024;

QString program(const char *name)
{
    return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
}

struct Allowances
{
    int firstItemMs;
    int nextItemMs;
};

Allowances allowancesFor(FaultServer::Mode mode)
{
    using M = FaultServer::Mode;
    switch (mode) {
    case M::Silent:
    case M::Trickle:
        return {kShortFirstItemMs, kShortNextItemMs};
    case M::NeverClose:
    case M::Stream:
        return {kLongMs, kEndlessNextItemMs};
    default:
        return {kLongMs, kLongMs};
    }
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
        const Allowances allowances = allowancesFor(mode);
        const int limitMs = kServices * allowances.firstItemMs + 8000;
        QElapsedTimer clock;
        clock.start();
        search.start(program("cartolan-search"), {QStringLiteral("--watchdog"),
                                                  QStringLiteral("%1,%2").arg(allowances.firstItemMs).arg(allowances.nextItemMs),
                                                  QStringLiteral("--category"), QStringLiteral("Toys"), QStringLiteral("item")});
        // The server lives in this process: wait with the event loop running.
        if (!finished.wait(limitMs + 2000)) {
            search.kill();
            search.waitForFinished();
            QFAIL("cartolan-search did not end by itself");
        }
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(search.exitStatus(), QProcess::NormalExit);
        // No service reached is a failure, though the run ended by itself.
        QCOMPARE(search.exitCode(), unreached ? 3 : 0);
        QVERIFY2(elapsed < limitMs, qPrintable(QString::number(elapsed)));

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

    void signalStopsTheSearch_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("concurrent");
        QTest::addColumn<int>("exitCode");

        QTest::newRow("SIGINT, offers on standard output") << int(SIGINT) << false << false << 130;
        QTest::newRow("SIGTERM, offers on standard output") << int(SIGTERM) << false << false << 143;
        QTest::newRow("SIGTERM, offers in --output") << int(SIGTERM) << true << false << 143;
        QTest::newRow("SIGINT, services asked at once") << int(SIGINT) << false << true << 130;
    }

    // A service that keeps its page open holds the search for the whole next-item allowance;
    // a signal then stops it as Stop does, and the offers found are still written.
    void signalStopsTheSearch()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, toFile);
        QFETCH(bool, concurrent);
        QFETCH(int, exitCode);

        FaultServer server(FaultServer::Mode::NeverClose);
        FaultCases::servePages(server, Pages::Whole);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *variable : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST",
                                     "CARTOLAN_SHOPFIND_HOST", "CARTOLAN_IMALL_HOST"})
            env.insert(QLatin1String(variable), server.host());
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("found.cxr"));
        QStringList arguments{QStringLiteral("--verbose"), QStringLiteral("--watchdog"), QStringLiteral("600000,600000"),
                              QStringLiteral("--category"), QStringLiteral("Toys"), QStringLiteral("item")};
        if (toFile)
            arguments << QStringLiteral("--output") << output;
        if (concurrent)
            arguments << QStringLiteral("--concurrent");
        QProcess search;
        search.setProcessEnvironment(env);
        QSignalSpy finished(&search, &QProcess::finished);
        search.start(program("cartolan-search"), arguments);
        QVERIFY(search.waitForStarted());

        // BottomDollar, first of the row, has placed its last offer and waits for more.
        QByteArray err;
        const QByteArray last = "Bottomdollar Item " + QByteArray::number(FaultCases::kItemsOnPage);
        for (int i = 0; i < 600 && !err.contains(last) && search.state() == QProcess::Running; ++i) {
            QTest::qWait(50);
            err += search.readAllStandardError();
        }
        QVERIFY2(err.contains(last), err.constData());
        QCOMPARE(::kill(pid_t(search.processId()), signalNumber), 0);
        if (!finished.wait(30000)) {
            search.kill();
            search.waitForFinished();
            QFAIL("the signal did not end the search");
        }

        QCOMPARE(search.exitStatus(), QProcess::NormalExit);
        QCOMPARE(search.exitCode(), exitCode);
        err += search.readAllStandardError();
        QVERIFY2(err.contains("\nBottomDollar: 3 offers (3 new), then stopped by the user\n"), err.constData());
        QVERIFY2(err.contains(signalNumber == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), err.constData());
        QByteArray offers = search.readAllStandardOutput();
        if (toFile) {
            QVERIFY(offers.isEmpty());
            QFile file(output);
            QVERIFY(file.open(QIODevice::ReadOnly));
            offers = file.readAll();
        }
        // Asked at once, the other services may have sent their offers too.
        const int records = int(offers.count("\r\n") / 5);
        if (concurrent)
            QVERIFY2(records >= FaultCases::kItemsOnPage, offers.constData());
        else
            QCOMPARE(records, FaultCases::kItemsOnPage);
        for (int n = 1; n <= FaultCases::kItemsOnPage; ++n)
            QVERIFY(offers.contains("Bottomdollar Item " + QByteArray::number(n)));
    }
};

QTEST_GUILESS_MAIN(TestCartolanSearchFaults)
#include "tst_cartolansearch_faults.moc"
