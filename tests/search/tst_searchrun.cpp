// The two ways of running a search's services, in turn and at once, through one suite: every
// case is a row per way. The services are fakes and the watchdogs, the whole allowances and
// Stop run on a simulated clock, so no outcome depends on how busy the machine is.

#include "search/fakeadapter.h"

#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/searchengine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

using R = ServiceOutcome::Result;

// Toys asks every service, in this order.
const int kSteps[] = {AdapterFactory::BottomDollarStep, AdapterFactory::VirtualOutletStep,
                      AdapterFactory::ShopFindStep, AdapterFactory::IMallStep};

using Script = std::function<void(FakeAdapter *)>;

// An engine on a simulated clock whose services all follow one script, whether they are the
// engine's own adapters (in turn) or made for each search in lanes of their own (at once).
struct RunRig
{
    MockClock clock;
    ResultList list;
    RecordingPrompts prompts;
    NullDialer dialer;
    SearchEngine engine{&list, &prompts, &dialer};

    RunRig(bool concurrent, const SearchEngine::Timings &timings, const Script &script)
    {
        engine.setTimings(timings);
        engine.setConcurrent(concurrent);
        engine.setClock(&clock);
        MockClock *c = &clock;
        for (int step : kSteps) {
            auto *fake = new FakeAdapter(serviceName(step), nullptr);
            fake->script = script;
            fake->clock = c;
            engine.setAdapter(step, fake);
        }
        engine.setAdapterFactory([script, c](int step) {
            auto *fake = new FakeAdapter(serviceName(step), nullptr);
            fake->script = script;
            fake->clock = c;
            return fake;
        });
    }
    void search(const QString &category = QStringLiteral("Toys"))
    {
        engine.setCategory(category);
        engine.setKeywordText(QStringLiteral("item"));
        engine.FindClicked();
    }
};

SearchEngine::Timings timingsOf(int firstItemMs, int nextItemMs, int totalMs = 120000)
{
    SearchEngine::Timings t;
    t.firstItemMs = firstItemMs;
    t.nextItemMs = nextItemMs;
    t.totalMs = totalMs;
    t.dialPauseMs = 0;
    return t;
}

QStringList sortedTexts(const ResultList &list)
{
    QStringList texts;
    for (const ResultRow &row : list.rows())
        texts.append(row.text);
    texts.sort();
    return texts;
}

} // namespace

class TestSearchRun : public QObject
{
    Q_OBJECT

private:
    static void addWays()
    {
        QTest::addColumn<bool>("concurrent");
        QTest::newRow("in turn") << false;
        QTest::newRow("at once") << true;
    }

private slots:
    void everyServiceAskedOnce_data() { addWays(); }

    void everyServiceAskedOnce()
    {
        QFETCH(bool, concurrent);
        RunRig rig(concurrent, timingsOf(200, 100), [](FakeAdapter *a) {
            a->item(QStringLiteral("item of ") + a->lastTerms, QStringLiteral("http://shop.example/")
                                                                  + QString::number(quintptr(a)));
        });
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        QSignalSpy serviceEnded(&rig.engine, &SearchEngine::serviceEnded);
        rig.search();

        QCOMPARE(ended.count(), 1);
        QCOMPARE(serviceEnded.count(), 4);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(!rig.engine.isStopping());
        QVERIFY(!watchdogsActive(rig.engine));
        QCOMPARE(rig.list.count(), 4);
        QCOMPARE(sortedTexts(rig.list), QStringList(4, QStringLiteral("item of item")));
        QCOMPARE(rig.engine.status(), QStringLiteral("4 item(s) found"));
        // No simulated time passed: every service answered at once.
        QStringList expected;
        for (int step : kSteps)
            expected.append(serviceName(step) + QStringLiteral(": 1 offer (1 new) in 0.0 s"));
        QCOMPARE(rig.engine.reportLines(), expected);
    }

    void silentServiceGivenUpOn_data() { addWays(); }

    void silentServiceGivenUpOn()
    {
        // iMall sends nothing; the others one offer each. iMall starts waiting only once the
        // others have returned, so that at once, too, its first-item allowance is the only
        // one that can run out.
        QFETCH(bool, concurrent);
        auto returned = std::make_shared<std::atomic<int>>(0);
        RunRig rig(concurrent, timingsOf(200, 100), [returned](FakeAdapter *a) {
            if (a->name() != QLatin1String("iMall")) {
                a->item(QStringLiteral("item"), QStringLiteral("http://shop.example/") + QString::number(quintptr(a)));
                ++*returned;
                return;
            }
            while (returned->load() < 3)
                QThread::msleep(1);
            a->waitUntilCancelled();
        });
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.search();

        QCOMPARE(ended.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(!rig.engine.isStopping());
        QVERIFY(!watchdogsActive(rig.engine));
        QCOMPARE(rig.list.count(), 3);
        QCOMPARE(rig.engine.status(), QStringLiteral("3 item(s) found"));
        const SearchReport &report = rig.engine.report();
        QCOMPARE(report.size(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(report.at(i).result, R::Offers);
        QCOMPARE(report.at(3).result, R::MovedOn);
        QCOMPARE(report.at(3).line(), QStringLiteral("iMall: no answer within 0.2 s"));
    }

    void wholeAllowanceEndsAServiceThatKeepsSending_data() { addWays(); }

    void wholeAllowanceEndsAServiceThatKeepsSending()
    {
        // A service that sends an offer well within every next-item allowance is still given
        // up on once its whole allowance has run out; the offers it sent stay.
        QFETCH(bool, concurrent);
        // An offer every 10 simulated ms until cancelled; a search that never cancels ends the
        // script after a minute of real time, so the test fails instead of hanging.
        RunRig rig(concurrent, timingsOf(600000, 600000, 300), [](FakeAdapter *a) {
            QElapsedTimer safety;
            safety.start();
            for (int i = 0; !a->cancelled() && safety.elapsed() < 60000; ++i) {
                a->item(QStringLiteral("item %1").arg(i), QStringLiteral("http://shop.example/%1").arg(i));
                a->wait(10);
            }
        });
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.search(QStringLiteral("Greeting Cards"));

        QCOMPARE(ended.count(), 1);
        const ServiceOutcome &o = rig.engine.report().at(0);
        QCOMPARE(o.result, R::MovedOn);
        QVERIFY(o.overallAllowance);
        QVERIFY(o.offersReported > 0);
        QCOMPARE(o.line(), QStringLiteral("VirtualOutlet: %1 offers (%2 new), then over the 0.3 s allowance")
                               .arg(o.offersReported)
                               .arg(o.offersPlaced));
        QVERIFY(o.elapsedMs < 60000);
        QCOMPARE(rig.list.count(), o.offersPlaced);
        if (!concurrent) {
            // In turn the allowance is met to the millisecond: the 30th offer is the last.
            QCOMPARE(o.offersReported, 30);
            QCOMPARE(o.elapsedMs, qint64(300));
        }
    }

    void stopEndsEveryServiceOnce_data() { addWays(); }

    void stopEndsEveryServiceOnce()
    {
        QFETCH(bool, concurrent);
        // Each service sends one offer and then waits for the user. The user stops 200 ms of
        // simulated time later; that time starts to pass once every service asked has sent its
        // offer (in turn only the first is asked before the Stop).
        const int asked = concurrent ? 4 : 1;
        auto sent = std::make_shared<std::atomic<int>>(0);
        RunRig rig(concurrent, timingsOf(60000, 60000), [sent, asked](FakeAdapter *a) {
            a->item(QStringLiteral("item ") + a->lastCategory, QStringLiteral("http://shop.example/")
                                                                 + QString::number(quintptr(a)));
            ++*sent;
            while (!a->cancelled()) {
                if (sent->load() >= asked) {
                    a->wait(2);
                } else {
                    QThread::msleep(1);
                    QCoreApplication::processEvents();
                }
            }
        });
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.clock.singleShot(200, [&rig] { rig.engine.Stop(); });
        rig.search();
        // Anything still pending (a second end) would show up now.
        rig.clock.advance(50);
        QCoreApplication::processEvents();

        QCOMPARE(ended.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(!watchdogsActive(rig.engine));
        const QStringList lines = rig.engine.reportLines();
        if (concurrent) {
            // Every service was asked and had sent its offer when the user stopped.
            QCOMPARE(rig.list.count(), 4);
            for (int i = 0; i < 4; ++i)
                QCOMPARE(lines.at(i), serviceName(kSteps[i])
                                          + QStringLiteral(": 1 offer (1 new), then stopped by the user"));
        } else {
            // The first service was asked; the others never were.
            QCOMPARE(rig.list.count(), 1);
            QCOMPARE(lines.at(0), QStringLiteral("BottomDollar: 1 offer (1 new), then stopped by the user"));
            for (int i = 1; i < 4; ++i)
                QCOMPARE(lines.at(i), serviceName(kSteps[i]) + QStringLiteral(": stopped by the user"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSearchRun)
#include "tst_searchrun.moc"
