// A whole search through the engine and the four real adapters against services that fail
// in every way a server can: the search must end once, every adapter once, the engine must
// be idle again, memory must stay bounded, and the offers read before the fault must stay.
// The allowances run on simulated time: the clock moves only while every service being
// asked waits on its server and nothing else (tests/common/faulttime.h).

#include "common/faultserver.h"
#include "common/faulttime.h"
#include "search/fakeadapter.h"

#include "providers/bottomdollar/clsbottomdollar.h"
#include "providers/imall/clsimall.h"
#include "providers/shopfind/clsshopfind.h"
#include "providers/virtualoutlet/clsvirtualoutlet.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/searchengine.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

using FaultCases::Pages;

constexpr int kFirstItemMs = 700;
constexpr int kNextItemMs = 300;
// What one search may add to the process's peak resident size. The page cap (16 MiB, held in
// a buffer of twice that) is far below it; a sanitizer's quarantine of freed blocks fits too.
constexpr qint64 kMaxPeakGrowthKb = 400 * 1024;

// The process's peak resident size so far, in KiB.
qint64 peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The engine with the four real adapters, all pointed at one server, on the server's
// simulated clock (made before the server: its trickling connections hold timers of it).
struct ServiceRig
{
    MockClock &clock;
    ResultList list;
    RecordingPrompts prompts;
    NullDialer dialer;
    SearchEngine engine{&list, &prompts, &dialer};
    SearchAdapter *adapters[4] = {new clsBottomDollar, new clsVirtualOutlet, new clsShopFind, new clsiMall};
    int done[4] = {};
    int items[4] = {};

    // offersOnPage: what a never-closing or endless page holds, all of it in the list before
    // time moves on.
    ServiceRig(FaultServer &server, MockClock &simulated, int offersOnPage)
        : clock(simulated)
    {
        engine.setClock(&clock);
        server.clock = &clock;
        SearchEngine::Timings timings;
        timings.firstItemMs = kFirstItemMs;
        timings.nextItemMs = kNextItemMs;
        timings.dialPauseMs = 0;
        engine.setTimings(timings);
        const int steps[] = {AdapterFactory::BottomDollarStep, AdapterFactory::VirtualOutletStep,
                             AdapterFactory::ShopFindStep, AdapterFactory::IMallStep};
        for (int i = 0; i < 4; ++i) {
            adapters[i]->setHost(server.host());
            QObject::connect(adapters[i], &SearchAdapter::Done, &engine, [this, i] { ++done[i]; });
            QObject::connect(adapters[i], &SearchAdapter::ItemUpdate, &engine, [this, i] { ++items[i]; });
            engine.setAdapter(steps[i], adapters[i]);
        }
        const bool neverCloses = server.mode() == FaultServer::Mode::NeverClose
                                 || server.mode() == FaultServer::Mode::Stream;
        time = std::make_unique<FaultTimeDriver>(clock, engine, QList<const FaultServer *>{&server},
                                                 [this, &server, neverCloses, offersOnPage](int step) {
                                                     return server.waitingOnTime()
                                                            && (!neverCloses
                                                                || FaultTimeDriver::rowsFrom(list, step) == offersOnPage);
                                                 });
    }

    std::unique_ptr<FaultTimeDriver> time;
};

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void searchSurvivesFault_data()
    {
        FaultCases::addRows();
    }

    void searchSurvivesFault()
    {
        QFETCH(FaultServer::Mode, mode);
        QFETCH(int, pages);
        QFETCH(int, rowsPerService);
        QFETCH(bool, unreached);

        MockClock clock;
        FaultServer server(mode);
        FaultCases::servePages(server, Pages(pages));

        ServiceRig rig(server, clock, FaultCases::kItemsOnPage);
        ResultList &list = rig.list;
        SearchEngine &engine = rig.engine;
        SearchAdapter *const *adapters = rig.adapters;
        const int *done = rig.done;
        const int *items = rig.items;

        QSignalSpy ended(&engine, &SearchEngine::searchEnded);
        const qint64 peakBefore = peakRssKb();
        QVERIFY(peakBefore > 0);
        const qint64 start = rig.clock.msecsSinceStart();
        engine.setCategory(QStringLiteral("Toys"));
        engine.setKeywordText(QStringLiteral("item"));
        engine.FindClicked();
        const qint64 elapsed = rig.clock.msecsSinceStart() - start;
        // Anything still pending (late signals, a second end, a timer left running) would
        // show up now.
        rig.clock.advance(engine.timings().totalMs);
        QTest::qWait(100);

        QCOMPARE(ended.count(), 1);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(done[i], 1);
            QVERIFY(adapters[i]->isDone());
        }
        QVERIFY(!engine.isRunning());
        QVERIFY(!engine.isStopping());
        QVERIFY(!watchdogsActive(engine));
        QVERIFY(engine.inputsEnabled());
        // A server that holds its connections is left by the watchdogs, on simulated time.
        if (mode == FaultServer::Mode::Silent || mode == FaultServer::Mode::NeverClose
            || mode == FaultServer::Mode::Trickle || mode == FaultServer::Mode::Stream)
            QVERIFY(rig.time->moves() > 0);
        // Each adapter is given up on by the watchdog at the latest.
        QVERIFY2(elapsed <= 4 * kFirstItemMs, qPrintable(QString::number(elapsed)));

        const qint64 growth = peakRssKb() - peakBefore;
        QVERIFY2(growth < kMaxPeakGrowthKb, qPrintable(QStringLiteral("peak RSS grew by %1 KiB").arg(growth)));

        // Every offer the engine took stays in the list.
        const int reported = items[0] + items[1] + items[2] + items[3];
        if (reported == 0) {
            QCOMPARE(list.count(), 1);
            QCOMPARE(list.row(0).text, QStringLiteral("No items found"));
        } else {
            QCOMPARE(list.count(), reported);
        }
        QCOMPARE(engine.status(), FaultCases::finalStatus(reported, unreached));
        if (rowsPerService >= 0) {
            for (int i = 0; i < 4; ++i)
                QCOMPARE(items[i], rowsPerService);
        }
        if (rowsPerService > 0) {
            for (const char *service : {"Bottomdollar", "Virtualoutlet", "Shopfind", "Imall"}) {
                for (int n = 1; n <= rowsPerService; ++n) {
                    const QString name = QStringLiteral("%1 Item %2").arg(QLatin1String(service)).arg(n);
                    bool found = false;
                    for (const ResultRow &row : list.rows())
                        found = found || row.text.startsWith(name);
                    QVERIFY2(found, qPrintable(name));
                }
            }
        }
    }
    void neverClosingServerLosesNoOffer()
    {
        // Whole pages of 20 offers from services that keep the connection open: every offer
        // that arrived is in the list when the watchdog gives up on each service.
        constexpr int kOffers = 20;
        MockClock clock;
        FaultServer server(FaultServer::Mode::NeverClose);
        server.setHealthyPageFor(FaultPages::kBottomDollarDiscoveryPath, FaultPages::discoveryPage(server.host()));
        server.setPageFor(FaultPages::kBottomDollarSearchPath, FaultPages::page(FaultPages::bottomDollar(), kOffers));
        server.setPageFor(FaultPages::kVirtualOutletPath, FaultPages::page(FaultPages::virtualOutlet(), kOffers));
        server.setPageFor(FaultPages::kShopFindPath, FaultPages::page(FaultPages::shopFind(), kOffers));
        server.setPageFor(FaultPages::kIMallPath, FaultPages::page(FaultPages::iMall(), kOffers));

        ServiceRig rig(server, clock, kOffers);
        rig.engine.setCategory(QStringLiteral("Toys"));
        rig.engine.setKeywordText(QStringLiteral("item"));
        rig.engine.FindClicked();

        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rig.done[i], 1);
            QCOMPARE(rig.items[i], kOffers);
        }
        QCOMPARE(rig.list.count(), 4 * kOffers);
        QCOMPARE(rig.engine.status(), QStringLiteral("80 item(s) found"));
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
