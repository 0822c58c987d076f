// A search as a list of rows: the four services of Toys and two sources after them, asked in
// turn and at once through one suite. The services and the sources are fakes (a source's
// fake records an HTTP outcome as a source's adapter does), and the watchdogs, the whole
// allowances and Stop run on a simulated clock.

#include "search/fakeadapter.h"

#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/searchengine.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>

namespace {

using R = ServiceOutcome::Result;
using K = HttpOutcome::Kind;
using Script = std::function<void(FakeAdapter *)>;

// These display names are what the fakes are made with, so scripts, the log and the report all use
// them as keys. The sources' ids are the shorter "acme" and "zed", which only setOnly and
// unknownNames are given here.
const QString kAcme = QStringLiteral("Acme Shop");
const QString kZed = QStringLiteral("Zed Goods");

// Toys asks the four services, then the two sources that serve it, by name.
const QStringList kToysRows = {QStringLiteral("BottomDollar"), QStringLiteral("VirtualOutlet"),
                               QStringLiteral("ShopFind"), QStringLiteral("iMall"), kAcme, kZed};

// One offer of its own, then done.
void oneOffer(FakeAdapter *a)
{
    // The address carries the adapter's name, so no two rows offer the same one, and the tests can
    // count one list entry for each row that sent its offer.
    a->item(QStringLiteral("item"), QStringLiteral("http://shop.example/") + a->name());
}

// The defaults describe a request with no status line: status 0 and no detail. The end of a rest
// is not set here; a caller that expects it in the report line fills in restingUntil itself.
HttpOutcome outcome(K kind, bool reached, int status = 0, const QString &detail = QString())
{
    HttpOutcome o;
    o.kind = kind;
    o.reached = reached;
    o.httpStatus = status;
    o.detail = detail;
    return o;
}

// A quarter past three today, local time, as a 429's rest would end.
QDateTime restEnd()
{
    // The expected lines in httpOutcomes_data spell this time out as "resting until 15:04", so the
    // two have to change together.
    return QDateTime(QDate::currentDate(), QTime(15, 4));
}

// An engine on a simulated clock with fake services and sources whose searches are scripts by
// name (oneOffer unless given). The sources are given out of order, with one disabled and
// one that serves Books only.
struct RowsRig
{
    // The clock, list, prompts and dialer come before the engine because it is handed their
    // addresses: members are built in this order and destroyed in reverse, so they outlive it.
    MockClock clock;
    ResultList list;
    RecordingPrompts prompts;
    NullDialer dialer;
    SearchEngine engine{&list, &prompts, &dialer};
    // Read by the adapters' threads while a search runs: set before it.
    std::map<QString, Script> scripts;
    // The names asked, in turn (at once the lanes' order is the threads').
    QStringList log;

    explicit RowsRig(bool concurrent)
    {
        // Short allowances that the report lines echo: 200 ms without a first item reads as "0.2
        // s", 100 ms without a next one as "0.1 s". A test that changes them has to expect other
        // text.
        SearchEngine::Timings t;
        t.firstItemMs = 200;
        t.nextItemMs = 100;
        t.dialPauseMs = 0;
        engine.setTimings(t);
        engine.setConcurrent(concurrent);
        engine.setClock(&clock);
        // At once the fakes run on several threads, so they get no shared list to append to. The
        // log then stays empty, and only tests that run in turn may compare it.
        QStringList *sharedLog = concurrent ? nullptr : &log;
        for (const AdapterFactory::Row &row : AdapterFactory::rows())
            engine.setAdapter(row.step, make(QLatin1String(row.name), sharedLog));
        // An adapter the engine asks for by step is a fake too and runs the script of the same
        // name, but it writes to no log.
        engine.setAdapterFactory([this](int step) { return make(serviceName(step), nullptr); });
        SourceDefinition off = fakeSource(QStringLiteral("off"), QStringLiteral("Off Shop"));
        off.enabled = false;
        // Zed is given before Acme, so a report with Acme first shows that the engine sorted them
        // by name. "Off Shop" must turn up in no report, and "Books Only" just in a search of
        // Books.
        engine.setSources({fakeSource(QStringLiteral("zed"), kZed), off,
                           fakeSource(QStringLiteral("books"), QStringLiteral("Books Only"), {QStringLiteral("books")}),
                           fakeSource(QStringLiteral("acme"), kAcme)});
        // The fake takes the source's name, not its id, so a script for Acme is found under "Acme
        // Shop".
        engine.setSourceAdapterMaker(
            [this, sharedLog](const SourceDefinition &source) { return make(source.name, sharedLog); });
    }
    FakeAdapter *make(const QString &name, QStringList *sharedLog)
    {
        auto *fake = new FakeAdapter(name, sharedLog);
        // Looked up as the search runs, so that a test sets the scripts after the rig is made.
        fake->script = [this](FakeAdapter *a) {
            // The lookup uses find because operator[] would insert a missing name, and at once
            // that would be a write to a map other threads are reading.
            const auto script = scripts.find(a->name());
            (script == scripts.end() ? Script(&oneOffer) : script->second)(a);
        };
        // The fakes wait on the same clock the engine's watchdogs use, so a test's outcome does
        // not hang on how fast the machine is.
        fake->clock = &clock;
        return fake;
    }
    void setAllowances(int firstItemMs, int nextItemMs)
    {
        // Starts from the engine's current timings so that the dial pause of 0 set in the
        // constructor is kept.
        SearchEngine::Timings t = engine.timings();
        t.firstItemMs = firstItemMs;
        t.nextItemMs = nextItemMs;
        engine.setTimings(t);
    }
    // The tests read the report and the signal counts as soon as this returns, so they rely on
    // FindClicked coming back only when the search has ended. Whatever must happen during a
    // search, scripts and a timed Stop included, has to be set up before the call.
    void search(const QString &category = QStringLiteral("Toys"))
    {
        engine.setCategory(category);
        engine.setKeywordText(QStringLiteral("item"));
        engine.FindClicked();
    }
    QStringList reportNames() const
    {
        QStringList names;
        for (const ServiceOutcome &o : engine.report())
            names.append(o.service);
        return names;
    }
    // A name with no row gives a default outcome instead of ending the test here, so the caller's
    // own comparison reports the mismatch. It is static because a reference to it is returned.
    const ServiceOutcome &outcomeOf(const QString &name) const
    {
        for (const ServiceOutcome &o : engine.report()) {
            if (o.service == name)
                return o;
        }
        static const ServiceOutcome none;
        return none;
    }
};

// Gives a test its two runs, one row after another and all together. The test has to fetch the
// "concurrent" column and pass it to its rig.
void addWays()
{
    QTest::addColumn<bool>("concurrent");
    QTest::newRow("in turn") << false;
    QTest::newRow("at once") << true;
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for a slot from the one with the
// same name and "_data" added. Every test builds its own RowsRig, so no scripts, log or report
// carry over from one to the next.
class TestSearchRows : public QObject
{
    Q_OBJECT

private slots:
    void servicesThenSourcesByName_data() { addWays(); }

    void servicesThenSourcesByName()
    {
        QFETCH(bool, concurrent);
        RowsRig rig(concurrent);
        // The spies are made before the search because the signals have already been sent by the
        // time search() returns.
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        QSignalSpy rowEnded(&rig.engine, &SearchEngine::serviceEnded);
        rig.search();

        QCOMPARE(ended.count(), 1);
        QCOMPARE(rowEnded.count(), 6);
        QVERIFY(!watchdogsActive(rig.engine));
        // The report keeps the order of asking even at once, when the rows may finish in any
        // order.
        QCOMPARE(rig.reportNames(), kToysRows);
        if (!concurrent)
            QCOMPARE(rig.log, kToysRows);
        for (int i = 0; i < kToysRows.size(); ++i) {
            const ServiceOutcome &o = rig.engine.report().at(i);
            QCOMPARE(o.result, R::Offers);
            // Rows 0 to 3 are the services and rows 4 and 5 the sources, so the flag has to change
            // exactly at index 4.
            QCOMPARE(o.source, i >= 4);
        }
        QCOMPARE(rig.list.count(), 6);
        QCOMPARE(rig.engine.status(), QStringLiteral("6 item(s) found"));
        // A category the Books-only source serves, in its letter case or not.
        rig.search(QStringLiteral("Books"));
        // Books has its own order of services, with VirtualOutlet first and no iMall. The source
        // was set up for "books" and is found for "Books"; it sorts between Acme Shop and Zed
        // Goods.
        QCOMPARE(rig.reportNames(), (QStringList{QStringLiteral("VirtualOutlet"), QStringLiteral("BottomDollar"),
                                                 QStringLiteral("ShopFind"), kAcme, QStringLiteral("Books Only"), kZed}));
    }

    void watchdogMovesOnFromASource_data() { addWays(); }

    void watchdogMovesOnFromASource()
    {
        // Acme sends nothing. It starts waiting only once every other row has returned, so
        // that at once, too, its first-item allowance is the only one that can run out.
        QFETCH(bool, concurrent);
        RowsRig rig(concurrent);
        // The scripts share this counter and at once raise it from several threads, hence the
        // atomic; each script's copy of the pointer keeps it alive.
        auto returned = std::make_shared<std::atomic<int>>(0);
        // In turn, Zed is asked after Acme, so only the four services can have returned by then.
        // Waiting for five would never end.
        const int others = concurrent ? 5 : 4;
        for (const QString &name : kToysRows) {
            rig.scripts[name] = [returned](FakeAdapter *a) {
                oneOffer(a);
                ++*returned;
            };
        }
        // Replaces the script the loop above has just given Acme.
        rig.scripts[kAcme] = [returned, others](FakeAdapter *a) {
            // Sleeps in real time, which leaves the simulated clock alone, so Acme's allowance is
            // not used up by waiting for the others.
            while (returned->load() < others)
                QThread::msleep(1);
            a->waitUntilCancelled();
        };
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.search();

        QCOMPARE(ended.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(!watchdogsActive(rig.engine));
        QCOMPARE(rig.outcomeOf(kAcme).result, R::MovedOn);
        QCOMPARE(rig.outcomeOf(kAcme).line(), QStringLiteral("Acme Shop: no answer within 0.2 s"));
        // The next row was still asked.
        QCOMPARE(rig.outcomeOf(kZed).result, R::Offers);
        // Six rows less Acme, which offered nothing.
        QCOMPARE(rig.list.count(), 5);
    }

    void iMallGivenUpOn_data()
    {
        // "only" is a comma-separated list for setOnly, empty for no limit. "stoppingAtCancel" is
        // what isStopping() has to say at the moment iMall is cancelled, and "asked" is the log
        // expected at the end.
        QTest::addColumn<QString>("only");
        QTest::addColumn<bool>("stoppingAtCancel");
        QTest::addColumn<QStringList>("asked");
        // iMall last: the search is marked as stopping before iMall is told, and ends.
        QTest::newRow("iMall the last row") << "BottomDollar,iMall" << true
                                            << QStringList{QStringLiteral("BottomDollar"), QStringLiteral("iMall")};
        // Sources after iMall: it is given up on as any other row, and the sources are asked.
        QTest::newRow("sources after iMall") << "" << false << kToysRows;
    }

    void iMallGivenUpOn()
    {
        QFETCH(QString, only);
        QFETCH(bool, stoppingAtCancel);
        QFETCH(QStringList, asked);
        RowsRig rig(false);
        // Splitting an empty string gives a list of one empty name, not an empty list, so no limit
        // has to be passed explicitly.
        rig.engine.setOnly(only.isEmpty() ? QStringList() : only.split(QLatin1Char(',')));
        // Starts as the opposite of what is expected, so the comparison below fails if iMall is
        // never cancelled.
        bool stopping = !stoppingAtCancel;
        bool stoppingDuringSources = false;
        rig.scripts[QStringLiteral("iMall")] = [&](FakeAdapter *a) {
            a->onCancel = [&] { stopping = rig.engine.isStopping(); };
            a->waitUntilCancelled();
            // The callback writes to a local that is declared after the rig and so is gone before
            // it. Clearing it keeps a later cancel, during teardown for instance, from writing
            // there, and keeps the value seen at the first cancel.
            a->onCancel = {};
        };
        rig.scripts[kAcme] = [&](FakeAdapter *a) {
            // Runs only in the data row that asks the sources. By then giving up on iMall must not
            // have left the search marked as stopping.
            stoppingDuringSources = rig.engine.isStopping();
            oneOffer(a);
        };
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.search();

        QCOMPARE(stopping, stoppingAtCancel);
        QVERIFY(!stoppingDuringSources);
        QCOMPARE(rig.log, asked);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!rig.engine.isStopping());
        QVERIFY(!watchdogsActive(rig.engine));
        QCOMPARE(rig.outcomeOf(QStringLiteral("iMall")).line(), QStringLiteral("iMall: no answer within 0.2 s"));
        // 300 ms is more than either allowance, so a timer left running from the search would go
        // off now and could end it a second time.
        rig.clock.advance(300);
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 1);
    }

    void lastSourceGivenUpOnEndsTheSearchOnce_data() { addWays(); }

    // Zed is the only row and therefore the last, so giving up on it has to end the search too,
    // and do so once.
    void lastSourceGivenUpOnEndsTheSearchOnce()
    {
        QFETCH(bool, concurrent);
        RowsRig rig(concurrent);
        rig.engine.setOnly({QStringLiteral("zed")});
        rig.scripts[kZed] = [](FakeAdapter *a) {
            // With one offer in, the next-item allowance of 100 ms applies instead of the
            // first-item one, which is why the line below says 0.1 s and not 0.2 s.
            oneOffer(a);
            a->waitUntilCancelled();
        };
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.search();
        rig.clock.advance(300);
        QCoreApplication::processEvents();

        QCOMPARE(ended.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(!watchdogsActive(rig.engine));
        QCOMPARE(rig.reportNames(), QStringList{kZed});
        QCOMPARE(rig.engine.reportLines(), QStringList{QStringLiteral("Zed Goods: 1 offer (1 new), then no answer within 0.1 s")});
        // The offer that came before the source was given up on still counts.
        QCOMPARE(rig.engine.status(), QStringLiteral("1 item(s) found"));
    }

    void stopReachesASource_data() { addWays(); }

    void stopReachesASource()
    {
        // Every row sends an offer and waits for the user, who stops 200 ms of simulated time
        // later, once the rows asked have sent theirs: in turn, Acme is the one running.
        QFETCH(bool, concurrent);
        RowsRig rig(concurrent);
        // A minute each, far beyond the Stop at 200 ms, so no watchdog can end a row first and
        // change its line.
        rig.setAllowances(60000, 60000);
        // The number of rows that will run the waiting script: all six at once, but only Acme in
        // turn, where the services send their offer and return without counting.
        const int asked = concurrent ? 6 : 1;
        auto sent = std::make_shared<std::atomic<int>>(0);
        const Script waitForTheUser = [sent, asked](FakeAdapter *a) {
            oneOffer(a);
            ++*sent;
            while (!a->cancelled()) {
                // Simulated time is spent only when every expected row has sent its offer. Until
                // then the loop sleeps in real time, so Stop cannot come before a slow thread's
                // offer.
                if (sent->load() >= asked) {
                    a->wait(2);
                } else {
                    QThread::msleep(1);
                    QCoreApplication::processEvents();
                }
            }
        };
        for (const QString &name : kToysRows)
            rig.scripts[name] = concurrent ? waitForTheUser : Script(&oneOffer);
        rig.scripts[kAcme] = waitForTheUser;
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        // Scheduled before the search, since search() returns only after the Stop has ended it.
        rig.clock.singleShot(200, [&rig] { rig.engine.Stop(); });
        rig.search();
        rig.clock.advance(50);
        QCoreApplication::processEvents();

        QCOMPARE(ended.count(), 1);
        QVERIFY(!watchdogsActive(rig.engine));
        QCOMPARE(rig.outcomeOf(kAcme).line(), QStringLiteral("Acme Shop: 1 offer (1 new), then stopped by the user"));
        // In turn, Stop comes while Acme is running, so Zed is never asked, yet it still gets a
        // line in the report, without offers.
        QCOMPARE(rig.outcomeOf(kZed).line(), concurrent
                                                 ? QStringLiteral("Zed Goods: 1 offer (1 new), then stopped by the user")
                                                 : QStringLiteral("Zed Goods: stopped by the user"));
        // In turn, the four services and Acme make five.
        QCOMPARE(rig.list.count(), concurrent ? 6 : 5);
        QVERIFY(!rig.engine.noServiceReached());
    }

    // The enums travel as ints and are cast back in the test. Each row is listed once for each way
    // of searching.
    void httpOutcomes_data()
    {
        QTest::addColumn<bool>("concurrent");
        QTest::addColumn<int>("offers");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("outcomeName");
        QTest::addColumn<QString>("line");

        const QString refused = QStringLiteral("Unable to connect to internet server");
        for (bool concurrent : {false, true}) {
            const char *how = concurrent ? "at once" : "in turn";
            // Starts a data row and fills its first column, so each use below supplies the other
            // nine in the order of the addColumn calls. The way of searching goes into the row's
            // name to keep the names distinct.
            const auto row = [how, concurrent](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", how, name) << concurrent;
            };
            row("offers") << 2 << "" << int(K::None) << true << 200 << "" << int(R::Offers) << "offers"
                          << "2 offers (2 new) in 0.0 s";
            row("HTTP 404") << 0 << "" << int(K::HttpError) << true << 404 << "" << int(R::HttpError)
                            << "http error" << "HTTP 404";
            row("HTTP 500") << 0 << "" << int(K::HttpError) << true << 500 << "" << int(R::HttpError)
                            << "http error" << "HTTP 500";
            row("HTTP 403") << 0 << "" << int(K::HttpError) << true << 403 << "" << int(R::HttpError)
                            << "http error" << "access denied (HTTP 403)";
            row("HTTP 429") << 0 << "" << int(K::HttpError) << true << 429 << "" << int(R::HttpError)
                            << "http error" << "too many requests (HTTP 429), resting until 15:04";
            // An offer outranks the error that follows it: the result stays Offers, and the 404
            // only shows at the end of the line.
            row("offers, then HTTP 404 on a later page")
                << 1 << "" << int(K::HttpError) << true << 404 << "" << int(R::Offers) << "offers"
                << "1 offer (1 new), then HTTP 404";
            row("resting") << 0 << "" << int(K::Resting) << false << 0 << "" << int(R::Resting) << "resting"
                           << "not asked: resting until 15:04";
            // The kind is Resting here as well, but a status line did arrive in this search, so
            // the row counts as an HTTP error. In the row before, with reached false and status 0,
            // the source was not asked at all.
            row("a rest that a 429 began now") << 0 << "" << int(K::Resting) << true << 429 << "" << int(R::HttpError)
                                               << "http error" << "too many requests (HTTP 429), resting until 15:04";
            row("a rest that a 503 began now") << 0 << "" << int(K::Resting) << true << 503 << "" << int(R::HttpError)
                                               << "http error" << "service unavailable (HTTP 503), resting until 15:04";
            row("certificate not trusted")
                << 0 << "" << int(K::CertificateError) << false << 0 << "self-signed certificate"
                << int(R::CertificateError) << "certificate error" << "certificate not trusted (self-signed certificate)";
            row("too many redirects") << 0 << "" << int(K::TooManyRedirects) << true << 301 << ""
                                      << int(R::TooManyRedirects) << "too many redirects" << "too many redirects";
            // A page can arrive with status 200 and still give no result that can be used, so the
            // kind decides the outcome here, not the status.
            row("page over the cap") << 0 << "" << int(K::PageTooLarge) << true << 200 << "" << int(R::NotUnderstood)
                                     << "page not understood" << "page over 16 MiB once decompressed";
            row("results matched nothing") << 0 << "" << int(K::NothingMatched) << true << 200 << ""
                                           << int(R::NoOffers) << "no offers" << "no offers: results matched nothing";
            row("a rule over its bound") << 0 << "" << int(K::RuleError) << true << 200 << "XPath: too many operations"
                                         << int(R::NotUnderstood) << "page not understood"
                                         << "rule failed (XPath: too many operations)";
            // The one row with an error text: with no HTTP outcome to go by, the text sent with
            // SearchError is what appears in the brackets.
            row("could not connect") << 0 << refused << int(K::None) << false << 0 << "" << int(R::NoConnection)
                                     << "could not connect" << QStringLiteral("could not connect (%1)").arg(refused);
        }
    }

    void httpOutcomes()
    {
        QFETCH(bool, concurrent);
        QFETCH(int, offers);
        QFETCH(QString, error);
        QFETCH(int, kind);
        QFETCH(bool, reached);
        QFETCH(int, status);
        QFETCH(QString, detail);
        QFETCH(int, result);
        QFETCH(QString, outcomeName);
        QFETCH(QString, line);
        RowsRig rig(concurrent);
        rig.engine.setOnly({QStringLiteral("ACME")});
        HttpOutcome http = outcome(K(kind), reached, status, detail);
        // The 503 row gets its end of rest through its kind, Resting. The plain 403, 404 and 500
        // rows get none, and their lines name no time.
        if (status == 429 || http.kind == K::Resting)
            http.restingUntil = restEnd();
        // Captures by value, so that at once the script works on its own copies on the adapter's
        // thread. The offers go first, then any error, and the outcome last.
        rig.scripts[kAcme] = [=](FakeAdapter *a) {
            for (int i = 0; i < offers; ++i)
                a->item(QStringLiteral("item %1").arg(i), QStringLiteral("http://acme.example/%1").arg(i));
            if (!error.isEmpty())
                emit a->SearchError(error);
            a->http(http);
        };
        rig.search();

        QCOMPARE(rig.engine.report().size(), 1);
        const ServiceOutcome &o = rig.engine.report().at(0);
        QCOMPARE(o.result, R(result));
        QCOMPARE(ServiceOutcome::resultName(o.result), outcomeName);
        QCOMPARE(o.line(), kAcme + QStringLiteral(": ") + line);
        // The status is kept in the report even when the line does not show it, such as the 200 of
        // a page over the cap.
        QCOMPARE(o.http.httpStatus, status);
        // A source is reached when a status line arrived; a resting one was not asked.
        QCOMPARE(rig.engine.noServiceReached(), !reached && R(result) != R::Resting);
    }

    void reachedOverServicesAndSources_data()
    {
        QTest::addColumn<bool>("concurrent");
        QTest::addColumn<bool>("acmeReached");
        QTest::addColumn<bool>("zedResting");
        QTest::addColumn<bool>("unreached");
        for (bool concurrent : {false, true}) {
            const char *how = concurrent ? "at once" : "in turn";
            QTest::addRow("%s: a source's 404 is reached", how) << concurrent << true << false << false;
            QTest::addRow("%s: no status line anywhere", how) << concurrent << false << false << true;
            // Zed's rest does not count as reaching anything: the services and Acme were tried and
            // failed, so the search as a whole reached nothing. This differs from httpOutcomes,
            // where the resting source is the only row.
            QTest::addRow("%s: a resting source was not asked", how) << concurrent << false << true << true;
        }
    }

    void reachedOverServicesAndSources()
    {
        // No service can be reached; Acme answers 404 or its connection fails, Zed's too, or
        // Zed rests.
        QFETCH(bool, concurrent);
        QFETCH(bool, acmeReached);
        QFETCH(bool, zedResting);
        QFETCH(bool, unreached);
        RowsRig rig(concurrent);
        // The first four names of kToysRows are the services.
        for (int i = 0; i < 4; ++i)
            rig.scripts[kToysRows.at(i)] = [](FakeAdapter *a) {
                emit a->SearchError(QStringLiteral("Unable to connect to internet server"));
            };
        rig.scripts[kAcme] = [acmeReached](FakeAdapter *a) {
            if (acmeReached)
                a->http(outcome(K::HttpError, true, 404));
            else
                emit a->SearchError(QStringLiteral("Host not found"));
        };
        rig.scripts[kZed] = [zedResting](FakeAdapter *a) {
            if (zedResting)
                a->http(outcome(K::Resting, false));
            else
                emit a->SearchError(QStringLiteral("Host not found"));
        };
        rig.search();
        // Rows that failed or rested keep their place in the report.
        QCOMPARE(rig.engine.report().size(), 6);
        QCOMPARE(rig.engine.noServiceReached(), unreached);
        QCOMPARE(rig.engine.status().endsWith(QStringLiteral("no service could be reached (Search > Search Report)")),
                 unreached);
    }

    // A source gets the keywords as typed, so that it can send letters the services' 8-bit
    // query text cannot hold; the services keep their encoded terms.
    void sourcesGetTheTypedKeywords()
    {
        // In turn, so that both scripts can append to one list without a lock, and ShopFind's
        // entry comes before Acme's.
        RowsRig rig(false);
        QStringList seen;
        rig.scripts[kAcme] = [&seen](FakeAdapter *a) {
            seen.append(a->keywordText());
            oneOffer(a);
        };
        rig.scripts[QStringLiteral("ShopFind")] = [&seen](FakeAdapter *a) {
            seen.append(a->keywordText());
            oneOffer(a);
        };
        rig.engine.setCategory(QStringLiteral("Toys"));
        // Set here directly because rig.search() would put in "item" as the keywords.
        rig.engine.setKeywordText(QStringLiteral("  \u0451\u043b\u043a\u0430 caf\u00e9 "));
        rig.engine.FindClicked();
        // The service sees no typed text. The source gets it with the two spaces in front and the
        // one behind removed, and the space between the words kept.
        QCOMPARE(seen, (QStringList{QString(), QString::fromUtf8("\u0451\u043b\u043a\u0430 caf\u00e9")}));
    }

    void onlyAndMaker()
    {
        RowsRig rig(false);
        // Reduces the rows to their names, so that order and membership are checked in one
        // comparison.
        const auto names = [](const SearchRows &rows) {
            QStringList list;
            for (const SearchRow &row : rows)
                list.append(row.name);
            return list;
        };
        const QString toys = QStringLiteral("Toys");
        QVERIFY(rig.engine.asksSources(toys));
        // Services by their names in the report, sources by id or name, any letter case.
        rig.engine.setOnly({QStringLiteral("shopfind"), QStringLiteral("ZED GOODS")});
        QCOMPARE(names(rig.engine.searchRows(toys)), (QStringList{QStringLiteral("ShopFind"), kZed}));
        // Matches the id "acme" in another letter case; the name is "Acme Shop", and a part of a
        // name is not what is tested here.
        rig.engine.setOnly({QStringLiteral("Acme")});
        QCOMPARE(names(rig.engine.searchRows(toys)), QStringList{kAcme});
        // With only a service left, no source would be asked.
        rig.engine.setOnly({QStringLiteral("iMall")});
        QVERIFY(!rig.engine.asksSources(toys));
        // Only one of three names is nothing set.
        QCOMPARE(rig.engine.unknownNames({QStringLiteral("IMALL"), QStringLiteral("zed"), QStringLiteral("Nowhere")}),
                 QStringList{QStringLiteral("Nowhere")});
        // With no maker, the sources are not asked, though a search would ask them.
        rig.engine.setOnly({});
        // An empty list has just lifted the limit, so the missing maker alone accounts for the
        // sources dropping out of the rows.
        rig.engine.setSourceAdapterMaker({});
        QCOMPARE(names(rig.engine.searchRows(toys)), kToysRows.mid(0, 4));
        QVERIFY(rig.engine.asksSources(toys));
        rig.search();
        // The search itself has to agree with what searchRows foretold.
        QCOMPARE(rig.reportNames(), kToysRows.mid(0, 4));
    }
};

// A main with a QCoreApplication and no GUI, which is enough for the event processing the tests
// do. The moc file is included after it because the Q_OBJECT class is defined in this source file,
// not in a header.
QTEST_GUILESS_MAIN(TestSearchRows)
#include "tst_searchrows.moc"
