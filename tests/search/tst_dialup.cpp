/*
 * Checks the dial-up part of a search: the dial before the first adapter, the disconnect steps at
 * the end, the enabled state of the three controls and the question on exit. A test builds a Rig,
 * whose constructor loads the scripted entries, then where needed ticks the box and sets the
 * dialer's outcome before search(), because the dial happens inside that call. search() returns
 * once the search has ended, and the test then reads the dialer's calls, the recorded statuses,
 * the adapter log and the prompts.
 */
#include "search/fakeadapter.h"
#include "search/fakedialer.h"

#include "results/resultlist.h"
#include "search/searchengine.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// A copy of the three enabled flags at one moment, so that the state at load, during a search and
// after it can be compared once the engine has moved on.
struct Controls
{
    bool connectUsing;
    bool connections;
    bool disconnect;
};

Controls controlsOf(const SearchEngine &engine)
{
    return {engine.dialUp()->connectUsingEnabled(), engine.dialUp()->connectionsEnabled(), engine.dialUp()->disconnectEnabled()};
}

} // namespace

Q_DECLARE_METATYPE(FakeDialer::Outcome)
Q_DECLARE_METATYPE(UserPrompts::Answer)

class TestDialUp : public QObject
{
    Q_OBJECT

private:
    // An engine with a scripted dialer whose entries are read as the window's load does.
    struct Rig : EngineRig<FakeDialer>
    {
        // Status texts since construction, in emission order. Some tests compare the whole list or
        // its first entry, so they also prove that loading and ticking emit no status.
        QStringList statuses;

        explicit Rig(const QStringList &entries, bool foreignOnline = false)
        {
            QObject::connect(&engine, &SearchEngine::statusChanged,
                             [this](const QString &status) { statuses.append(status); });
            dialer.entries = entries;
            dialer.foreignOnline = foreignOnline;
            // Must come last: the load reads the entries and whether a line is up, and sets the
            // controls from both.
            engine.dialUp()->loadEntries();
        }
        // Without this click a search does not dial, as disconnectStepsWithNothingDialled() shows.
        void tickConnectUsing() { engine.dialUp()->connectUsingClicked(true); }
        // One adapter only: the dial-up around it is what these tests look at.
        void search(const QString &keywords = QStringLiteral("red truck"))
        {
            // Greeting Cards asks VirtualOutlet alone, which is step 2, hence the scripts on
            // adapters[2]. The qualified name is needed because this search() hides the base's and
            // takes only one argument.
            EngineRig::search(keywords, QStringLiteral("Greeting Cards"));
        }
    };

    static QStringList callsOf(std::initializer_list<const char *> names)
    {
        QStringList list;
        for (const char *name : names)
            list.append(QLatin1String(name));
        return list;
    }

private slots:
    // Without entries all three controls are off and the index is -1, whether or not a line is up.
    // With entries, a line already up turns off only the connect box; the connection list is off
    // in both rows because the box has not been clicked.
    void loadSetsControls_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("connectUsing");
        QTest::addColumn<bool>("connections");
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<int>("index");
        const QStringList two = {QStringLiteral("Office"), QStringLiteral("Home")};
        QTest::newRow("no entries") << QStringList() << false << false << false << false << -1;
        QTest::newRow("no entries, a connection up") << QStringList() << true << false << false << false << -1;
        QTest::newRow("entries, offline") << two << false << true << false << true << 0;
        QTest::newRow("entries, a connection already up") << two << true << false << false << true << 0;
    }

    void loadSetsControls()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, online);
        QFETCH(bool, connectUsing);
        QFETCH(bool, connections);
        QFETCH(bool, disconnect);
        QFETCH(int, index);
        Rig rig(entries, online);
        QCOMPARE(rig.engine.dialUp()->connectionEntries(), entries);
        QCOMPARE(rig.engine.dialUp()->connectUsingEnabled(), connectUsing);
        QCOMPARE(rig.engine.dialUp()->connectionsEnabled(), connections);
        QCOMPARE(rig.engine.dialUp()->disconnectEnabled(), disconnect);
        QCOMPARE(rig.engine.dialUp()->connectionIndex(), index);
        // Loading only reads: it shows no message and makes no recorded dialer call, even with a
        // line up.
        QVERIFY(rig.prompts.messages.isEmpty());
        QVERIFY(rig.dialer.calls.isEmpty());
    }

    void connectUsingClickEnablesConnections()
    {
        Rig rig({QStringLiteral("Office")});
        rig.engine.dialUp()->connectUsingClicked(true);
        QVERIFY(rig.engine.dialUp()->connectionsEnabled());
        rig.engine.dialUp()->connectUsingClicked(false);
        QVERIFY(!rig.engine.dialUp()->connectionsEnabled());
    }

    // A failed dial must still go through the whole end of a search: one searchEnded, inputs
    // enabled, watchdogs stopped, and the same status and placeholder row as a search that found
    // nothing.
    void failedDialEndsSearchBeforeAnyAdapter()
    {
        Rig rig({QStringLiteral("Office"), QStringLiteral("Home")});
        // Loading selects index 0, so picking 1 makes the texts and calls below prove that the
        // selected entry is dialled, not the first.
        rig.engine.dialUp()->setConnectionIndex(1);
        rig.tickConnectUsing();
        rig.dialer.outcome = FakeDialer::Outcome::Fails;
        rig.dialer.ticksToOutcome = 3;
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.search();

        QCOMPARE(rig.prompts.messages.size(), 1);
        QCOMPARE(rig.prompts.messages.at(0).icon, UserPrompts::Icon::Critical);
        QCOMPARE(rig.prompts.messages.at(0).title, QStringLiteral("Error"));
        QCOMPARE(rig.prompts.messages.at(0).text, QStringLiteral("Unable to connect to Home"));
        // The failure's own two calls, then the disconnect steps of the end of the search.
        QCOMPARE(rig.dialer.calls, callsOf({"Dial Home", "CancelDial", "HangUp", "CancelDial", "HangUp"}));
        QVERIFY(rig.log.isEmpty());
        QCOMPARE(ended.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(rig.engine.inputsEnabled());
        QVERIFY(!watchdogsActive(rig.engine));
        QCOMPARE(rig.engine.status(), QStringLiteral("0 item(s) found"));
        QCOMPARE(rig.list.row(0).text, QStringLiteral("No items found"));
        // A search that fails at the dial leaves its keywords out of the history, while the
        // successful dial in the next test adds them.
        QVERIFY(rig.engine.history().isEmpty());
        QCOMPARE(rig.statuses.constFirst(), QStringLiteral("Connecting to Home..."));
    }

    // Both rows dial and find one item; they differ in the disconnect box. When it is ticked,
    // CancelDial and HangUp follow the dial and two more texts come before the final count.
    void successfulDialThenAdapterStatuses_data()
    {
        QTest::addColumn<bool>("disconnectTicked");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("endStatuses");
        QTest::newRow("connection kept") << false << callsOf({"Dial Office"})
                                         << QStringList{QStringLiteral("1 item(s) found")};
        QTest::newRow("disconnect after search")
            << true << callsOf({"Dial Office", "CancelDial", "HangUp"})
            << QStringList{QStringLiteral("Disconnecting from Office..."), QStringLiteral("Disconnected"),
                           QStringLiteral("1 item(s) found")};
    }

    void successfulDialThenAdapterStatuses()
    {
        QFETCH(bool, disconnectTicked);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, endStatuses);
        Rig rig({QStringLiteral("Office")});
        rig.tickConnectUsing();
        rig.engine.dialUp()->setDisconnectChecked(disconnectTicked);
        rig.dialer.ticksToOutcome = 3;
        rig.adapters[2]->script = [](FakeAdapter *a) {
            a->status(QStringLiteral("Receiving Red Truck"));
            a->item(QStringLiteral("Red Truck"), QStringLiteral("http://shop.example/truck"));
        };
        rig.search();

        // The whole sequence is compared, so an extra or misplaced text fails too. "Canceling
        // search..." belongs to the ordinary end as well: nothing stops this search.
        const QStringList expected = QStringList{QStringLiteral("Connecting to Office..."),
                                                 QStringLiteral("Connected successfully"),
                                                 QStringLiteral("Receiving Red Truck"),
                                                 QStringLiteral("Canceling search...")}
            + endStatuses;
        QCOMPARE(rig.statuses, expected);
        QCOMPARE(rig.dialer.calls, calls);
        QCOMPARE(rig.dialer.ownOnline(), !disconnectTicked);
        QCOMPARE(rig.log, QStringList{QStringLiteral("VirtualOutlet")});
        QVERIFY(rig.prompts.messages.isEmpty());
        QCOMPARE(rig.engine.history(), QStringList{QStringLiteral("red truck")});
    }

    // Measures two moments from the dial text: when the success text came, and when a zero timer
    // queued at the dial text ran. The first must lie at least 30 ms later, and the second not
    // before the first, since the pause must not let events in.
    void pauseAfterConnectingIsHonouredAndBlocks()
    {
        Rig rig({QStringLiteral("Office")});
        SearchEngine::Timings t = rig.engine.timings();
        t.dialPauseMs = 30;
        rig.engine.setTimings(t);
        rig.tickConnectUsing();

        // On the engine's simulated clock: the pause is slept there, to the millisecond.
        qint64 dialledAt = -1;
        // -1 means that the moment never came. It then fails the checks below, since connectedAt
        // must reach 30 and eventRanAt must reach connectedAt.
        qint64 connectedAt = -1;
        qint64 eventRanAt = -1;
        QObject::connect(&rig.engine, &SearchEngine::statusChanged, [&](const QString &status) {
            if (status.startsWith(QLatin1String("Connecting to "))) {
                dialledAt = rig.clock.msecsSinceStart();
                // Handled at the first point that lets events run after the dial.
                QTimer::singleShot(0, &rig.engine, [&] { eventRanAt = rig.clock.msecsSinceStart() - dialledAt; });
            } else if (status == QLatin1String("Connected successfully")) {
                connectedAt = rig.clock.msecsSinceStart() - dialledAt;
            }
        });
        rig.search();

        QVERIFY2(connectedAt >= 30, qPrintable(QString::number(connectedAt)));
        QVERIFY(connectedAt < 2000);
        QVERIFY2(eventRanAt >= connectedAt, "the pause let window events run");
    }

    // The dialer never answers, so Stop has to end the wait. The stopped attempt then runs as a
    // failed dial: its message is shown and the search ends once.
    void stopDuringDialWaitEndsSearch()
    {
        Rig rig({QStringLiteral("Office")});
        rig.tickConnectUsing();
        rig.dialer.outcome = FakeDialer::Outcome::NeverAnswers;
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        // The user stops at the first point that lets events run once the dial went out.
        QObject::connect(&rig.engine, &SearchEngine::statusChanged, &rig.engine, [&rig](const QString &status) {
            // Queued rather than called: a direct call would run Stop inside the emission of the
            // text instead of during the wait for the line.
            if (status.startsWith(QLatin1String("Connecting to ")))
                QTimer::singleShot(0, &rig.engine, &SearchEngine::Stop);
        });
        QElapsedTimer clock;
        clock.start();
        rig.search();

        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(rig.log.isEmpty());
        QCOMPARE(rig.engine.status(), QStringLiteral("0 item(s) found"));
        // Stop's disconnect steps cancel the attempt, which ends the wait as a failed dial.
        QCOMPARE(rig.dialer.calls, callsOf({"Dial Office", "CancelDial", "HangUp", "CancelDial", "HangUp"}));
        QCOMPARE(rig.prompts.messages.size(), 1);
        QCOMPARE(rig.prompts.messages.at(0).text, QStringLiteral("Unable to connect to Office"));
        QVERIFY(!rig.dialer.IsOnline());
        // Gives leftovers a chance to run, both on the simulated clock and in Qt's event queue, so
        // that a second end would be counted.
        rig.clock.advance(100);
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 1);
    }

    void stopAfterDiallingAsksNoService_data()
    {
        QTest::addColumn<bool>("concurrent");
        QTest::newRow("in turn") << false;
        QTest::newRow("at once") << true;
    }

    // Stop is called straight from the status handler, so the engine returns from announcing the
    // connection to a search that is already over. It must notice that before it asks services, in
    // turn or at once.
    void stopAfterDiallingAsksNoService()
    {
        // Stop comes as the line is reported up: the search has ended, so no service is asked.
        QFETCH(bool, concurrent);
        Rig rig({QStringLiteral("Office")});
        rig.tickConnectUsing();
        rig.engine.setConcurrent(concurrent);
        int lanesMade = 0;
        // Counts the adapters the engine asks for, so a lane that is made but never started would
        // show too, which an empty log could not tell.
        rig.engine.setAdapterFactory([&lanesMade](int step) {
            ++lanesMade;
            return new FakeAdapter(serviceName(step), nullptr);
        });
        QObject::connect(&rig.engine, &SearchEngine::statusChanged, &rig.engine, [&rig](const QString &status) {
            if (status == QLatin1String("Connected successfully"))
                rig.engine.Stop();
        });
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.search();

        QCOMPARE(ended.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(rig.log.isEmpty());
        QCOMPARE(lanesMade, 0);
    }

    // The question is raised for a line the engine dialled, unless the session is ending. Yes
    // hangs up, No leaves the line up, and both close; Cancel keeps both window and line.
    void exitQuestion_data()
    {
        QTest::addColumn<bool>("dialled");
        QTest::addColumn<bool>("sessionEnding");
        QTest::addColumn<UserPrompts::Answer>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("hangUps");
        QTest::addColumn<bool>("stillOnline");
        using A = UserPrompts::Answer;
        QTest::newRow("Yes hangs up and closes") << true << false << A::Yes << 1 << true << 1 << false;
        QTest::newRow("No closes with the connection up") << true << false << A::No << 1 << true << 0 << true;
        QTest::newRow("Cancel keeps the window") << true << false << A::Cancel << 1 << false << 0 << true;
        // Cancel is the telling answer in this row and the next: if the question were asked, the
        // window would stay open and closes would not hold.
        QTest::newRow("session ending asks nothing") << true << true << A::Cancel << 0 << true << 0 << true;
        QTest::newRow("offline asks nothing") << false << false << A::Cancel << 0 << true << 0 << false;
    }

    void exitQuestion()
    {
        QFETCH(bool, dialled);
        QFETCH(bool, sessionEnding);
        QFETCH(UserPrompts::Answer, answer);
        QFETCH(int, questions);
        QFETCH(bool, closes);
        QFETCH(int, hangUps);
        QFETCH(bool, stillOnline);
        Rig rig({QStringLiteral("Office")});
        if (dialled) {
            rig.tickConnectUsing();
            rig.search();
            QVERIFY(rig.dialer.IsOnline());
        }
        // Drops the calls of the search above, so that the HangUp count below belongs to
        // closeRequested() alone.
        rig.dialer.calls.clear();
        rig.prompts.answer = answer;

        QCOMPARE(rig.engine.closeRequested(sessionEnding), closes);
        QCOMPARE(rig.prompts.questions, questions);
        if (questions) {
            QCOMPARE(rig.prompts.lastQuestionTitle, QStringLiteral("Exit"));
            QCOMPARE(rig.prompts.lastQuestion, QStringLiteral("Disconnect from Office?"));
        }
        QCOMPARE(rig.dialer.callCount(QStringLiteral("HangUp")), hangUps);
        QCOMPARE(rig.dialer.IsOnline(), stillOnline);
    }

    void disconnectStepsWithNothingDialled_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("foreignOnline");
        QTest::addColumn<QString>("disconnecting");
        QTest::newRow("no entries") << QStringList() << false << QStringLiteral("Disconnecting from ...");
        QTest::newRow("a connection made elsewhere")
            << QStringList{QStringLiteral("Office")} << true << QStringLiteral("Disconnecting from Office...");
        QTest::newRow("offline, box unticked")
            << QStringList{QStringLiteral("Office")} << false << QStringLiteral("Disconnecting from Office...");
    }

    // The disconnect box is unticked here, yet the disconnect steps run; in the "connection kept"
    // row above the same box state skips them, because there the engine had dialled.
    void disconnectStepsWithNothingDialled()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, foreignOnline);
        QFETCH(QString, disconnecting);
        Rig rig(entries, foreignOnline);
        rig.search();

        // No dial, so nothing here may take over or end the user's own connection: the
        // two calls are the ones the dialer promises to ignore.
        QCOMPARE(rig.dialer.calls, callsOf({"CancelDial", "HangUp"}));
        QCOMPARE(rig.dialer.IsOnline(), foreignOnline);
        QCOMPARE(rig.dialer.foreignHangUpRequests, foreignOnline ? 1 : 0);
        // indexOf gives -1 for a text that never came. The check must precede the value() call,
        // where -1 + 1 would read the first status; value() gives an empty string past the end, so
        // a missing successor fails the comparison.
        const qsizetype at = rig.statuses.indexOf(disconnecting);
        QVERIFY(at >= 0);
        QCOMPARE(rig.statuses.value(at + 1), QStringLiteral("Disconnected"));
        QCOMPARE(rig.engine.status(), QStringLiteral("0 item(s) found"));
        QVERIFY(rig.prompts.messages.isEmpty());
    }

    void enableInputsFollowsFirstSearch_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("foreignOnline");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("usable");
        const QStringList office = {QStringLiteral("Office")};
        QTest::newRow("usable, box unticked") << office << false << false << true;
        QTest::newRow("usable, box ticked") << office << false << true << true;
        QTest::newRow("connection up at first search") << office << true << false << false;
        QTest::newRow("no entries") << QStringList() << false << false << false;
    }

    void enableInputsFollowsFirstSearch()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, foreignOnline);
        QFETCH(bool, tick);
        QFETCH(bool, usable);
        Rig rig(entries, foreignOnline);
        if (tick)
            rig.tickConnectUsing();
        const Controls atLoad = controlsOf(rig.engine);
        // Starts as all true, so the check that all are off also fails when the script never ran.
        Controls during{true, true, true};
        rig.adapters[2]->script = [&](FakeAdapter *) { during = controlsOf(rig.engine); };
        rig.search();

        const Controls after = controlsOf(rig.engine);
        if (usable) {
            QVERIFY(!during.connectUsing && !during.connections && !during.disconnect);
            // Enabled whether or not the box is ticked, until it is clicked again.
            QVERIFY(after.connectUsing && after.connections && after.disconnect);
        } else {
            // An unusable dial-up ends up as it was loaded, for example off, off, on with a line
            // already up.
            QCOMPARE(after.connectUsing, atLoad.connectUsing);
            QCOMPARE(after.connections, atLoad.connections);
            QCOMPARE(after.disconnect, atLoad.disconnect);
            QVERIFY(!after.connections);
        }
    }

    // A dialer that learns its entries only after the load (the window asks once it has
    // painted): the controls open when the entries come, or at the end of a search that
    // runs when they come.
    void lateEntriesOpenTheControls_data()
    {
        // A load outside a search leaves the connection list off until the box is clicked, while
        // the end of a search opens all three controls. That is why only the second row expects it
        // on.
        QTest::addColumn<bool>("duringSearch");
        QTest::addColumn<bool>("connectionsAfter");
        QTest::newRow("entries after the load") << false << false;
        QTest::newRow("entries during a search") << true << true;
    }

    void lateEntriesOpenTheControls()
    {
        QFETCH(bool, duringSearch);
        QFETCH(bool, connectionsAfter);
        Rig rig({});
        const Controls atLoad = controlsOf(rig.engine);
        QVERIFY(!atLoad.connectUsing && !atLoad.connections && !atLoad.disconnect);
        const QStringList two = {QStringLiteral("Office"), QStringLiteral("Home")};
        Controls during{true, true, true};
        if (duringSearch) {
            rig.adapters[2]->script = [&](FakeAdapter *) {
                rig.dialer.entries = two;
                rig.engine.dialUp()->loadEntries();
                during = controlsOf(rig.engine);
            };
            rig.search();
            QVERIFY(!during.connectUsing && !during.connections && !during.disconnect);
        } else {
            rig.dialer.entries = two;
            rig.engine.dialUp()->loadEntries();
        }
        QCOMPARE(rig.engine.dialUp()->connectionEntries(), two);
        QCOMPARE(rig.engine.dialUp()->connectionIndex(), 0);
        const Controls after = controlsOf(rig.engine);
        QVERIFY(after.connectUsing);
        QCOMPARE(after.connections, connectionsAfter);
        QVERIFY(after.disconnect);
    }

    // The engine judges the dial-up at its first search and keeps that verdict. A line was up
    // then, so although it is gone before the second search, the controls stay off, off, on
    // instead of all opening.
    void enableInputsKeepsTheFirstRecord()
    {
        Rig rig({QStringLiteral("Office")}, true);
        rig.search();
        rig.dialer.foreignOnline = false;
        rig.search();
        QVERIFY(!rig.engine.dialUp()->connectUsingEnabled());
        QVERIFY(!rig.engine.dialUp()->connectionsEnabled());
        QVERIFY(rig.engine.dialUp()->disconnectEnabled());
    }
};

// Runs on QCoreApplication: the tests need an event loop for timers but no window. The moc include
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDialUp)
#include "tst_dialup.moc"
