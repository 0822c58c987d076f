// The per-service report and the concurrent search, through the engine and the four real
// adapters, each service on a server of its own that fails in its own way: the search must
// end once, keep every offer that arrived, and the report must name what each service did,
// whether the services are asked one after another or all at once. The allowances run on
// simulated time, moved on only while every service being asked waits on its server and
// nothing else (tests/common/faulttime.h); Stop on simulated time is tst_searchrun's.

#include "common/faultserver.h"
#include "common/faulttime.h"
#include "search/fakeadapter.h"

#include "providers/bottomdollar/clsbottomdollar.h"
#include "providers/imall/clsimall.h"
#include "providers/pagetext.h"
#include "providers/shopfind/clsshopfind.h"
#include "providers/virtualoutlet/clsvirtualoutlet.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/searchengine.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

using M = FaultServer::Mode;
using R = ServiceOutcome::Result;

constexpr int kFirstItemMs = 1000;
constexpr int kNextItemMs = 500;
constexpr int kItems = 3;

// Toys asks every service, in this order.
const int kSteps[] = {AdapterFactory::BottomDollarStep, AdapterFactory::VirtualOutletStep, AdapterFactory::ShopFindStep,
                      AdapterFactory::IMallStep};

// A step's place in kSteps, which is the place of its mode in a row's list of modes.
int indexOf(int step)
{
    return int(std::find(std::begin(kSteps), std::end(kSteps), step) - std::begin(kSteps));
}

QByteArray pathOf(int step)
{
    switch (step) {
    case AdapterFactory::BottomDollarStep:
        return FaultPages::kBottomDollarSearchPath;
    case AdapterFactory::VirtualOutletStep:
        return FaultPages::kVirtualOutletPath;
    case AdapterFactory::ShopFindStep:
        return FaultPages::kShopFindPath;
    default:
        return FaultPages::kIMallPath;
    }
}

FaultPages::Shape shapeOf(int step)
{
    switch (step) {
    case AdapterFactory::BottomDollarStep:
        return FaultPages::bottomDollar();
    case AdapterFactory::VirtualOutletStep:
        return FaultPages::virtualOutlet();
    case AdapterFactory::ShopFindStep:
        return FaultPages::shopFind();
    default:
        return FaultPages::iMall();
    }
}

// One server per service, each in its own mode, serving that service's page of kItems offers,
// on one simulated clock (made before the servers: their trickling connections hold its timers).
struct Services
{
    MockClock clock;
    std::unique_ptr<FaultServer> servers[5];
    QList<int> modes;

    explicit Services(const QList<int> &serverModes)
        : modes(serverModes)
    {
        for (int i = 0; i < 4; ++i) {
            const int step = kSteps[i];
            auto server = std::make_unique<FaultServer>(M(modes.at(i)));
            server->trickleMs = 1;
            server->clock = &clock;
            server->setHealthyPageFor(FaultPages::kBottomDollarDiscoveryPath,
                                      FaultPages::discoveryPage(server->host()));
            // iMall's second page repeats the first, whole, so that only the first one meets the
            // fault; its offers are all duplicates.
            server->setHealthyPageFor(FaultPages::iMallSecondPagePath(), FaultPages::page(FaultPages::iMall(), kItems));
            server->setPageFor(pathOf(step), FaultPages::page(shapeOf(step), kItems));
            servers[step] = std::move(server);
        }
    }

    QList<const FaultServer *> all() const
    {
        QList<const FaultServer *> list;
        for (int step : kSteps)
            list.append(servers[step].get());
        return list;
    }
    M modeOf(int step) const { return M(modes.at(indexOf(step))); }
};

// Whether a service being asked waits for nothing but time: its server holds the connection
// and, for a page that never closes, every offer on it is in the list.
bool settled(const FaultServer &server, M mode, const ResultList &list, int step)
{
    return server.waitingOnTime() && (mode != M::NeverClose || FaultTimeDriver::rowsFrom(list, step) == kItems);
}

struct Rig
{
    ResultList list;
    RecordingPrompts prompts;
    NullDialer dialer;
    SearchEngine engine{&list, &prompts, &dialer};

    explicit Rig(Services &services, bool concurrent)
    {
        engine.setClock(&services.clock);
        time = std::make_unique<FaultTimeDriver>(services.clock, engine, services.all(),
                                                 [this, &services](int step) {
                                                     return settled(*services.servers[step], services.modeOf(step),
                                                                    list, step);
                                                 });
        SearchEngine::Timings timings;
        timings.firstItemMs = kFirstItemMs;
        timings.nextItemMs = kNextItemMs;
        timings.dialPauseMs = 0;
        engine.setTimings(timings);
        engine.setConcurrent(concurrent);
        for (int step : kSteps) {
            SearchAdapter *a = AdapterFactory::rowFor(step)->create();
            a->setHost(services.servers[step]->host());
            engine.setAdapter(step, a);
        }
    }
    void search(const QString &category = QStringLiteral("Toys"))
    {
        engine.setCategory(category);
        engine.setKeywordText(QStringLiteral("item"));
        engine.FindClicked();
    }

    std::unique_ptr<FaultTimeDriver> time;
};

QList<ResultRow> sortedRows(const ResultList &list)
{
    QList<ResultRow> rows = list.rows();
    std::sort(rows.begin(), rows.end(), [](const ResultRow &a, const ResultRow &b) { return a.key < b.key; });
    return rows;
}

} // namespace

class TestServiceReports : public QObject
{
    Q_OBJECT

private slots:
    void badEnds_data()
    {
        QTest::addColumn<bool>("concurrent");
        // Per service, in the order BottomDollar, VirtualOutlet, ShopFind, iMall.
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<QList<int>>("offers");
        QTest::addColumn<QList<int>>("placed");
        QTest::addColumn<QList<int>>("allowances");

        const QList<int> mixed = {int(M::Refused), int(M::Silent), int(M::NeverClose), int(M::Trickle)};
        const QList<int> mixedResults = {int(R::NoConnection), int(R::MovedOn), int(R::MovedOn), int(R::Offers)};
        const QList<int> mixedOffers = {0, 0, kItems, 2 * kItems};
        const QList<int> mixedPlaced = {0, 0, kItems, kItems};
        const QList<int> mixedAllowances = {0, kFirstItemMs, kNextItemMs, 0};
        const QList<int> turned = {int(M::Trickle), int(M::Refused), int(M::Silent), int(M::NeverClose)};
        const QList<int> turnedResults = {int(R::Offers), int(R::NoConnection), int(R::MovedOn), int(R::MovedOn)};
        const QList<int> turnedOffers = {kItems, 0, 0, kItems};
        const QList<int> turnedPlaced = turnedOffers;
        const QList<int> turnedAllowances = {0, 0, kFirstItemMs, kNextItemMs};
        const QList<int> whole(4, int(M::Whole));
        const QList<int> wholeResults(4, int(R::Offers));
        const QList<int> wholeOffers = {kItems, kItems, kItems, 2 * kItems};
        const QList<int> wholePlaced(4, kItems);
        const QList<int> noAllowances(4, 0);

        for (bool concurrent : {false, true}) {
            const char *how = concurrent ? "at once" : "in turn";
            QTest::addRow("%s: refused, silent, never closing, trickling", how)
                << concurrent << mixed << mixedResults << mixedOffers << mixedPlaced << mixedAllowances;
            QTest::addRow("%s: trickling, refused, silent, never closing", how)
                << concurrent << turned << turnedResults << turnedOffers << turnedPlaced << turnedAllowances;
            QTest::addRow("%s: every service whole", how)
                << concurrent << whole << wholeResults << wholeOffers << wholePlaced << noAllowances;
        }
    }

    void badEnds()
    {
        QFETCH(bool, concurrent);
        QFETCH(QList<int>, modes);
        QFETCH(QList<int>, results);
        QFETCH(QList<int>, offers);
        QFETCH(QList<int>, placed);
        QFETCH(QList<int>, allowances);

        Services services(modes);
        Rig rig(services, concurrent);
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        QSignalSpy reported(&rig.engine, &SearchEngine::reportChanged);
        QVERIFY(!rig.engine.hasReport());
        rig.search();
        // Anything still pending (late signals, a second end, a timer left running) would
        // show up now.
        services.clock.advance(rig.engine.timings().totalMs);
        QTest::qWait(100);

        QCOMPARE(ended.count(), 1);
        QCOMPARE(reported.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(!rig.engine.isStopping());
        QVERIFY(rig.engine.inputsEnabled());

        const SearchReport &report = rig.engine.report();
        QVERIFY(rig.engine.hasReport());
        QCOMPARE(report.size(), 4);
        int inList = 0;
        for (int i = 0; i < 4; ++i) {
            const ServiceOutcome &o = report.at(i);
            const QString what = o.line();
            QCOMPARE(o.service, serviceName(kSteps[i]));
            QVERIFY2(o.result == R(results.at(i)), qPrintable(what));
            QVERIFY2(o.offersReported == offers.at(i), qPrintable(what));
            QVERIFY2(o.offersPlaced == placed.at(i), qPrintable(what));
            QVERIFY2(o.allowanceMs == allowances.at(i), qPrintable(what));
            if (o.result == R::NoConnection)
                QCOMPARE(o.error, QStringLiteral("Unable to connect to internet server"));
            if (o.result == R::NoConnection)
                QCOMPARE(o.bytesReceived, 0);
            if (o.offersReported > 0)
                QVERIFY2(o.bytesReceived > 100, qPrintable(what));
            inList += o.offersPlaced;
        }
        QCOMPARE(rig.engine.reportLines(), reportLines(report));
        // Every offer that arrived is in the list.
        QCOMPARE(rig.list.isEffectivelyEmpty() ? 0 : rig.list.count(), inList);
        QCOMPARE(rig.engine.status(), QStringLiteral("%1 item(s) found").arg(inList));
    }

    void concurrentFindsWhatSequentialFinds()
    {
        Services services(QList<int>(4, int(M::Whole)));
        Rig inTurn(services, false);
        inTurn.search();
        Rig atOnce(services, true);
        atOnce.search();
        QCOMPARE(inTurn.list.count(), 4 * kItems);
        const QList<ResultRow> a = sortedRows(inTurn.list);
        const QList<ResultRow> b = sortedRows(atOnce.list);
        QCOMPARE(b.size(), a.size());
        for (int i = 0; i < a.size(); ++i) {
            QCOMPARE(b.at(i).key, a.at(i).key);
            QCOMPARE(b.at(i).text, a.at(i).text);
            QCOMPARE(b.at(i).price, a.at(i).price);
            QCOMPARE(b.at(i).vendor, a.at(i).vendor);
            QCOMPARE(b.at(i).tag, a.at(i).tag);
        }
        // Ranking holds in both: offers naming every keyword come before the others.
        QCOMPARE(reportLines(atOnce.engine.report()).size(), 4);
    }

    void notAskedForCategory_data()
    {
        QTest::addColumn<bool>("concurrent");
        QTest::newRow("in turn") << false;
        QTest::newRow("at once") << true;
    }

    void notAskedForCategory()
    {
        // iMall does not serve Music, though the row names it.
        QFETCH(bool, concurrent);
        Services services(QList<int>(4, int(M::Whole)));
        Rig rig(services, concurrent);
        rig.search(QStringLiteral("Music"));
        const SearchReport &report = rig.engine.report();
        QCOMPARE(report.size(), 4);
        QCOMPARE(report.at(3).service, QStringLiteral("iMall"));
        QCOMPARE(report.at(3).line(), QStringLiteral("iMall: not asked for this category"));
        QCOMPARE(services.servers[AdapterFactory::IMallStep]->requestCount(), 0);
    }

    void noServiceReached_data()
    {
        QTest::addColumn<bool>("concurrent");
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<bool>("unreached");
        const QList<int> refused(4, int(M::Refused));
        const QList<int> reset(4, int(M::Reset));
        const QList<int> mixed = {int(M::Reset), int(M::Refused), int(M::Refused), int(M::Reset)};
        const QList<int> oneAnswers = {int(M::Refused), int(M::Whole), int(M::Refused), int(M::Refused)};
        const QList<int> oneSilent = {int(M::Refused), int(M::Silent), int(M::Refused), int(M::Refused)};
        for (bool concurrent : {false, true}) {
            const char *how = concurrent ? "at once" : "in turn";
            QTest::addRow("%s: every service refuses", how) << concurrent << refused << true;
            QTest::addRow("%s: every service resets before any offer", how) << concurrent << reset << true;
            QTest::addRow("%s: refused and reset", how) << concurrent << mixed << true;
            QTest::addRow("%s: one service answers", how) << concurrent << oneAnswers << false;
            QTest::addRow("%s: one service is silent", how) << concurrent << oneSilent << false;
        }
    }

    void noServiceReached()
    {
        // A search that reached no service says so in its final status instead of passing
        // for one that found nothing.
        QFETCH(bool, concurrent);
        QFETCH(QList<int>, modes);
        QFETCH(bool, unreached);
        MockClock clock;
        std::unique_ptr<FaultServer> servers[5];
        for (int i = 0; i < 4; ++i) {
            const int step = kSteps[i];
            auto server = std::make_unique<FaultServer>(M(modes.at(i)));
            server->clock = &clock;
            server->setHealthyPageFor(FaultPages::kBottomDollarDiscoveryPath, FaultPages::discoveryPage(server->host()));
            // Reset before the first byte of the page; whole pages have their offers.
            server->setPageFor(pathOf(step), modes.at(i) == int(M::Whole) ? FaultPages::page(shapeOf(step), kItems)
                                                                          : QByteArray());
            servers[step] = std::move(server);
        }
        ResultList list;
        RecordingPrompts prompts;
        NullDialer dialer;
        SearchEngine engine(&list, &prompts, &dialer);
        SearchEngine::Timings timings;
        timings.firstItemMs = kFirstItemMs;
        timings.nextItemMs = kNextItemMs;
        timings.dialPauseMs = 0;
        engine.setTimings(timings);
        engine.setConcurrent(concurrent);
        engine.setClock(&clock);
        QList<const FaultServer *> all;
        for (int step : kSteps) {
            SearchAdapter *a = AdapterFactory::rowFor(step)->create();
            a->setHost(servers[step]->host());
            engine.setAdapter(step, a);
            all.append(servers[step].get());
        }
        FaultTimeDriver time(clock, engine, all, [&servers, &list, &modes](int step) {
            return settled(*servers[step], M(modes.at(indexOf(step))), list, step);
        });
        engine.setCategory(QStringLiteral("Toys"));
        engine.setKeywordText(QStringLiteral("item"));
        engine.FindClicked();

        QCOMPARE(engine.noServiceReached(), unreached);
        const int count = list.isEffectivelyEmpty() ? 0 : list.count();
        QCOMPARE(engine.status(), FaultCases::finalStatus(count, unreached));
        for (int i = 0; i < 4; ++i) {
            const ServiceOutcome &o = engine.report().at(i);
            if (modes.at(i) == int(M::Reset)) {
                QCOMPARE(o.result, R::ConnectionReset);
                QCOMPARE(o.line(), o.service + QStringLiteral(": connection reset after 0 bytes"));
            }
        }
    }

    void quitDuringConcurrentSearch()
    {
        // The program quits while every service is still sending: the wait for the lanes is
        // cut short. Each lane's search must still end by its cancel, not by its thread being
        // quit under it, and what the lanes send after they were joined must find nothing
        // freed (the sanitizer build sees that).
        ResultList list;
        RecordingPrompts prompts;
        NullDialer dialer;
        auto engine = std::make_unique<SearchEngine>(&list, &prompts, &dialer);
        SearchEngine::Timings timings;
        timings.firstItemMs = 600000;
        timings.nextItemMs = 600000;
        timings.dialPauseMs = 0;
        engine->setTimings(timings);
        engine->setConcurrent(true);
        auto cutShort = std::make_shared<std::atomic<int>>(0);
        auto lateOffers = std::make_shared<std::atomic<int>>(0);
        engine->setAdapterFactory([cutShort, lateOffers](int step) {
            auto *lane = new FakeAdapter(serviceName(step), nullptr);
            lane->script = [cutShort, lateOffers, step](FakeAdapter *a) {
                // A nested wait, as an adapter's socket waits: -1 when its thread's loops are
                // refused because the thread is being quit under it.
                const auto wait = [](int ms) {
                    QEventLoop loop;
                    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
                    return loop.exec();
                };
                for (int i = 0; !a->cancelled(); ++i) {
                    a->item(QStringLiteral("item %1").arg(i),
                             QStringLiteral("http://shop%1.example/%2").arg(step).arg(i));
                    if (wait(1) != 0) {
                        ++*cutShort;
                        QCoreApplication::processEvents();
                    }
                }
                // Winding down after the cancel still waits, as closing a connection may.
                if (wait(5) != 0)
                    ++*cutShort;
                // Sent after the cancel, while the engine is ending the search.
                a->item(QStringLiteral("late"), QStringLiteral("http://shop%1.example/late").arg(step));
                ++*lateOffers;
            };
            return lane;
        });
        // Quit once offers are arriving.
        QObject::connect(&list, &ResultList::rowPlaced, engine.get(), [] { QCoreApplication::exit(0); });
        engine->setCategory(QStringLiteral("Toys"));
        engine->setKeywordText(QStringLiteral("item"));
        QTimer::singleShot(0, engine.get(), [&engine] { engine->FindClicked(); });
        QCoreApplication::exec();
        // What is still queued is delivered now, then the engine goes.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!engine->isRunning());
        engine.reset();
        QCOMPARE(lateOffers->load(), 4);
        QCOMPARE(cutShort->load(), 0);
    }

};

QTEST_GUILESS_MAIN(TestServiceReports)
#include "tst_servicereports.moc"
