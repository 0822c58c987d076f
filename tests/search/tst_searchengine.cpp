/*
 * Drives the search engine with four scripted adapters and checks which services are asked and in
 * what order, how the watchdog and Stop() end a turn, and what reaches the list, the status, the
 * history and the report. A test sets scripts by step number, calls the rig's search, which
 * returns when the search is over, and then reads the results. Adapters are asked one after
 * another, and a script runs during its adapter's turn, so it can act on the engine in mid-search.
 * Time is the rig's own clock, which a test moves forward itself to bring out anything still
 * pending.
 */
#include "search/fakeadapter.h"
#include "common/testoffer.h"

#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/searchengine.h"

#include <QSignalSpy>
#include <QTest>

class TestSearchEngine : public QObject
{
    Q_OBJECT

private:
    using Rig = EngineRig<NullDialer>;

private slots:
    void dispatchOrder_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("expected");
        const QString bd = QStringLiteral("BottomDollar"), vo = QStringLiteral("VirtualOutlet"),
                      sf = QStringLiteral("ShopFind"), im = QStringLiteral("iMall");
        // This is also step order, 1 to 4, by which the tests below index the adapters. A category
        // can change the order as well as leave services out: Books asks VirtualOutlet before
        // BottomDollar.
        const QStringList all = {bd, vo, sf, im};
        QTest::newRow("Books") << "Books" << QStringList{vo, bd, sf};
        QTest::newRow("Computer Hardware") << "Computer Hardware" << all;
        QTest::newRow("Computer Software") << "Computer Software" << QStringList{vo, bd, sf, im};
        QTest::newRow("Electronics") << "Electronics" << all;
        QTest::newRow("Fragrances") << "Fragrances" << QStringList{vo, sf};
        QTest::newRow("Greeting Cards") << "Greeting Cards" << QStringList{vo};
        QTest::newRow("Health") << "Health" << all;
        QTest::newRow("Magazines") << "Magazines" << all;
        QTest::newRow("Movies") << "Movies" << all;
        QTest::newRow("Music") << "Music" << all;
        QTest::newRow("Outdoors") << "Outdoors" << QStringList{vo, bd};
        QTest::newRow("Sporting Goods") << "Sporting Goods" << all;
        QTest::newRow("Toys") << "Toys" << all;
        // The category is matched without regard to case, so this gives the same single service as
        // "Greeting Cards".
        QTest::newRow("category ignoring case") << "greeting cards" << QStringList{vo};
    }

    void dispatchOrder()
    {
        QFETCH(QString, category);
        QFETCH(QStringList, expected);
        Rig rig;
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.search(QStringLiteral("red truck"), category);
        QCOMPARE(rig.log, expected);
        QCOMPARE(ended.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(!watchdogsActive(rig.engine));
        // The step is not reset at the end: it still names the last service in the category's row.
        QCOMPARE(inTurn(rig.engine)->SearchStep(), Dispatch::row(category).constLast());
        QCOMPARE(rig.engine.status(), QStringLiteral("0 item(s) found"));
        QCOMPARE(rig.list.count(), 1);
        QCOMPARE(rig.list.row(0).text, QStringLiteral("No items found"));
        // The "No items found" line is a real row in the list, so a count of 1 does not prove an
        // offer. Its empty key tells it apart.
        QVERIFY(rig.list.row(0).key.isEmpty());
    }

    void termsReachAdaptersEncodedAndLowerCased()
    {
        Rig rig;
        rig.search(QStringLiteral("Red Truck & Co"), QStringLiteral("Computer Software"));
        // The adapter gets text ready for a query: lower case, spaces as "+", and "&" as "%26" so
        // that it cannot split the query. The category is passed on unchanged.
        QCOMPARE(rig.adapters[1]->lastTerms, QStringLiteral("red+truck+%26+co"));
        QCOMPARE(rig.adapters[1]->lastCategory, QStringLiteral("Computer Software"));
    }

    void eachAdapterStartsWithFreshAllowance()
    {
        Rig rig;
        QList<int> intervals;
        for (int step = 1; step <= 4; ++step) {
            rig.adapters[step]->script = [&](FakeAdapter *) {
                intervals.append(inTurn(rig.engine)->watchdog().interval());
                // A failing check inside a script leaves only the lambda; the search goes on,
                // though the test still counts as failed.
                QVERIFY(inTurn(rig.engine)->watchdog().isActive());
            };
        }
        rig.search(QStringLiteral("truck"));
        // Read before any offer arrives, so each value is the rig's first-item allowance of 200
        // ms. A turn that took over the shorter next-item allowance would show 100.
        QCOMPARE(intervals, (QList<int>{200, 200, 200, 200}));
    }

    void stopDuringFirstAdapterSkipsTheRest()
    {
        Rig rig;
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.adapters[1]->script = [&](FakeAdapter *a) {
            // 5 ms is far inside the 200 ms allowance, so it is the stop and not the watchdog that
            // ends the wait.
            rig.clock.singleShot(5, [&] { rig.engine.Stop(); });
            a->waitUntilCancelled();
        };
        rig.search(QStringLiteral("truck"));
        QCOMPARE(rig.log, QStringList{QStringLiteral("BottomDollar")});
        QCOMPARE(ended.count(), 1);
        QVERIFY(!watchdogsActive(rig.engine));
        QCOMPARE(rig.engine.status(), QStringLiteral("0 item(s) found"));
        QCOMPARE(rig.list.row(0).text, QStringLiteral("No items found"));
        // Moves past the 200 ms allowance, so a watchdog left running would fire now and could end
        // the search a second time.
        rig.clock.advance(300);
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 1);
    }

    void watchdogCancelsSilentAdapterAndMovesOn()
    {
        Rig rig;
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        // Nothing calls Stop() here, so only the watchdog can release this script. Unlike a stop,
        // it gives up on one service and the next three are still asked.
        rig.adapters[1]->script = [](FakeAdapter *a) { a->waitUntilCancelled(); };
        rig.search(QStringLiteral("truck"));
        QCOMPARE(rig.log, (QStringList{QStringLiteral("BottomDollar"), QStringLiteral("VirtualOutlet"),
                                       QStringLiteral("ShopFind"), QStringLiteral("iMall")}));
        QVERIFY(rig.adapters[1]->cancelled());
        QCOMPARE(ended.count(), 1);
    }

    void watchdogDuringLastAdapterEndsOnce_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("lastStep");
        // Each step must be the last in its category's row, or the test would cover the move to
        // the next service instead: Outdoors asks VirtualOutlet and then BottomDollar, so its last
        // step is 1.
        QTest::newRow("only adapter") << "Greeting Cards" << 2;
        QTest::newRow("iMall last") << "Toys" << 4;
        QTest::newRow("BottomDollar last") << "Outdoors" << 1;
    }

    void watchdogDuringLastAdapterEndsOnce()
    {
        QFETCH(QString, category);
        QFETCH(int, lastStep);
        Rig rig;
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.adapters[lastStep]->script = [&](FakeAdapter *a) {
            // The offer comes before the silence, so the final count of 1 also shows that a
            // service cut off by the watchdog keeps what it delivered.
            a->item(QStringLiteral("Red Truck"), QStringLiteral("http://toys.example/1"));
            a->waitUntilCancelled();
        };
        rig.search(QStringLiteral("truck"), category);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(rig.engine.status(), QStringLiteral("1 item(s) found"));
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(!rig.engine.isStopping());
        QVERIFY(!watchdogsActive(rig.engine));
        rig.clock.advance(300);
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 1);
    }

    void itemsKeepTheAdapterAlive()
    {
        // Every accepted item gives the next-item allowance again: items coming faster are
        // never cut off, a longer pause after an item is.
        Rig rig;
        // 1000 ms for the first item and 300 ms after each accepted one. The pauses below are
        // chosen around these two numbers.
        rig.engine.setTimings({1000, 300, 0});
        int delivered = 0;
        bool firstCutOff = true;
        bool secondCutOff = false;
        rig.adapters[1]->script = [&](FakeAdapter *a) {
            // Each pause of 50 ms is well under 300, but the six together come to 300, the whole
            // allowance of one item. The adapter lasts because every item starts the allowance
            // anew.
            for (int i = 0; i < 6 && !a->cancelled(); ++i) {
                a->item(QStringLiteral("Truck %1").arg(i), QStringLiteral("http://toys.example/%1").arg(i));
                ++delivered;
                a->wait(50);
            }
            firstCutOff = a->cancelled();
        };
        rig.adapters[2]->script = [&](FakeAdapter *a) {
            a->item(QStringLiteral("Truck late"), QStringLiteral("http://toys.example/late"));
            // 800 ms is longer than the next-item allowance of 300 but shorter than the first-item
            // one of 1000, so being cut off here proves that the item switched the watchdog to the
            // shorter time.
            a->wait(800);
            secondCutOff = a->cancelled();
            if (!secondCutOff)
                a->item(QStringLiteral("Truck never"), QStringLiteral("http://toys.example/never"));
        };
        rig.search(QStringLiteral("truck"));
        QCOMPARE(delivered, 6);
        QVERIFY(!firstCutOff);
        QVERIFY(secondCutOff);
        // Six offers from the first adapter and one from the second; the one after the long pause
        // is not sent.
        QCOMPARE(rig.list.count(), 7);
    }

    void refusedItemDoesNotRearmWatchdog()
    {
        Rig rig;
        int intervalAfterDuplicate = -1;
        rig.adapters[1]->script = [&](FakeAdapter *a) {
            a->item(QStringLiteral("Truck"), QStringLiteral("http://toys.example/1"));
            QCOMPARE(inTurn(rig.engine)->watchdog().interval(), 100);
            // Changing the allowance in mid-turn makes a restart visible: an accepted item would
            // now set 77, while an untouched watchdog still reads 100.
            rig.engine.setTimings({300, 77, 0});
            // The text differs but the URL is the same, and that is enough to make it a duplicate.
            a->item(QStringLiteral("Truck again"), QStringLiteral("http://toys.example/1"));
            intervalAfterDuplicate = inTurn(rig.engine)->watchdog().interval();
        };
        rig.search(QStringLiteral("truck"), QStringLiteral("Outdoors"));
        QCOMPARE(intervalAfterDuplicate, 100);
        QCOMPARE(rig.list.count(), 1);
    }

    void statusTextsDroppedAfterStop()
    {
        Rig rig;
        QStringList shown;
        connect(&rig.engine, &SearchEngine::statusChanged, this, [&](const QString &s) { shown.append(s); });
        rig.adapters[1]->script = [&](FakeAdapter *a) {
            a->status(QStringLiteral("Receiving Toy..."));
            // Stop() puts up its own "Canceling search..." text. After that the adapter's texts
            // are ignored, but the engine's closing count still gets through.
            rig.engine.Stop();
            a->status(QStringLiteral("Receiving late..."));
        };
        rig.search(QStringLiteral("truck"));
        QVERIFY(shown.contains(QStringLiteral("Receiving Toy...")));
        QVERIFY(shown.contains(QStringLiteral("Canceling search...")));
        QVERIFY(!shown.contains(QStringLiteral("Receiving late...")));
        QCOMPARE(shown.constLast(), QStringLiteral("0 item(s) found"));
    }

    void searchErrorShowsNothing()
    {
        Rig rig;
        QStringList shown;
        connect(&rig.engine, &SearchEngine::statusChanged, this, [&](const QString &s) { shown.append(s); });
        rig.adapters[1]->script = [](FakeAdapter *a) { emit a->SearchError(QStringLiteral("Unable to transmit data")); };
        rig.search(QStringLiteral("truck"));
        QVERIFY(!shown.contains(QStringLiteral("Unable to transmit data")));
        QVERIFY(rig.prompts.messages.isEmpty());
        // An adapter's error does not end the search: the other three services are still asked.
        QCOMPARE(rig.log.size(), 4);
    }

    void newSearchDuringSearch()
    {
        Rig rig;
        QSignalSpy keywordCleared(&rig.engine, &SearchEngine::keywordTextChanged);
        rig.adapters[1]->script = [&](FakeAdapter *a) {
            a->item(QStringLiteral("Truck 1"), QStringLiteral("http://toys.example/1"));
            // Clears the list, the keywords and the status but does not stop the run. The
            // adapter's next offer is therefore accepted into the emptied list, and BottomDollar
            // is still asked afterwards.
            rig.engine.NewSearch();
            QCOMPARE(rig.list.count(), 0);
            QCOMPARE(rig.engine.status(), QStringLiteral("Ready"));
            a->item(QStringLiteral("Truck 2"), QStringLiteral("http://toys.example/2"));
        };
        rig.search(QStringLiteral("truck"), QStringLiteral("Outdoors"));
        QCOMPARE(keywordCleared.count(), 1);
        QCOMPARE(rig.engine.keywordText(), QString());
        QCOMPARE(rig.list.count(), 1);
        QCOMPARE(rig.list.row(0).text, QStringLiteral("Truck 2"));
        QCOMPARE(rig.log, (QStringList{QStringLiteral("VirtualOutlet"), QStringLiteral("BottomDollar")}));
    }

    void keywordCheck_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<bool>("refused");
        QTest::newRow("quotation mark") << "\"red truck\"" << true;
        QTest::newRow("or between spaces") << "cats or dogs" << true;
        QTest::newRow("AND in capitals") << "salt AND pepper" << true;
        QTest::newRow("Or mixed case") << "tea Or coffee" << true;
        QTest::newRow("or inside a word") << "orange doors" << false;
        // The words are refused only with a space on both sides. Here "and" has none before it,
        // and in "orange doors" the letters sit inside longer words.
        QTest::newRow("and at the start") << "and more" << false;
        QTest::newRow("single word") << "nashville" << false;
    }

    void keywordCheck()
    {
        QFETCH(QString, keywords);
        QFETCH(bool, refused);
        Rig rig;
        // A row from before the search shows whether a refusal leaves the list alone.
        rig.list.append(TestOffer().item("Kept row").url("http://kept.example/").row());
        rig.engine.setKeywordText(QStringLiteral("status before"));
        rig.search(keywords);
        if (refused) {
            QCOMPARE(rig.prompts.messages.size(), 1);
            QCOMPARE(rig.prompts.messages.at(0).title, QStringLiteral("Cartolan"));
            QCOMPARE(rig.prompts.messages.at(0).text,
                     QStringLiteral("Do not include the search keywords AND, OR, and double quotes"));
            QCOMPARE(rig.prompts.messages.at(0).icon, UserPrompts::Icon::Warning);
            QCOMPARE(rig.prompts.keywordSelections, 1);
            QCOMPARE(rig.list.count(), 1);
            QCOMPARE(rig.list.row(0).text, QStringLiteral("Kept row"));
            QCOMPARE(rig.engine.status(), QStringLiteral("Ready"));
            QVERIFY(rig.log.isEmpty());
            // Refused keywords are not remembered, so they cannot come back through the history.
            QVERIFY(rig.engine.history().isEmpty());
        } else {
            QVERIFY(rig.prompts.messages.isEmpty());
            QCOMPARE(rig.log.size(), 4);
        }
    }

    void emptyKeywords_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces only") << QStringLiteral("   ");
    }

    // Refused before the search starts: the list (a results file opened, say) and the status
    // stay as they were.
    void emptyKeywords()
    {
        QFETCH(QString, keywords);
        Rig rig;
        // With one entry already there, both a lost history and a wrongly added entry would show.
        rig.engine.setHistory({QStringLiteral("old")});
        rig.list.append(TestOffer().item("Kept row").url("http://kept.example/").row());
        QSignalSpy started(&rig.engine, &SearchEngine::searchStarted);
        QSignalSpy ended(&rig.engine, &SearchEngine::searchEnded);
        rig.search(keywords);
        QCOMPARE(rig.prompts.messages.size(), 1);
        QCOMPARE(rig.prompts.messages.at(0).title, QStringLiteral("Error"));
        QCOMPARE(rig.prompts.messages.at(0).text, QStringLiteral("You must enter search keywords"));
        QCOMPARE(rig.prompts.messages.at(0).icon, UserPrompts::Icon::Warning);
        QCOMPARE(rig.prompts.keywordSelections, 1);
        // Neither signal is sent, so code that reacts to the start of a search is not left waiting
        // for its end.
        QCOMPARE(started.count(), 0);
        QCOMPARE(ended.count(), 0);
        QVERIFY(!rig.engine.isRunning());
        QCOMPARE(rig.engine.status(), QStringLiteral("Ready"));
        QCOMPARE(rig.list.count(), 1);
        QCOMPARE(rig.list.row(0).text, QStringLiteral("Kept row"));
        QCOMPARE(rig.engine.history(), QStringList{QStringLiteral("old")});
        QVERIFY(rig.log.isEmpty());
    }

    void history()
    {
        Rig rig;
        // Only the newest entry is compared, ignoring case: A, B, A stands as three entries,
        // and the same keywords searched twice add one.
        for (const char *k : {"A", "B", "A", "a"})
            rig.search(QLatin1String(k));
        // Newest first: A gives [A], B gives [B, A], and A gives [A, B, A]. The final "a" equals
        // the newest entry when case is ignored, so nothing is added and the older spelling stays.
        QCOMPARE(rig.engine.history(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}));

        Rig eleven;
        for (int i = 1; i <= 11; ++i)
            eleven.search(QStringLiteral("kw%1").arg(i));
        // The list is capped at ten, so the eleventh search pushes out the oldest entry, kw1, and
        // leaves kw11 down to kw2.
        QCOMPARE(eleven.engine.history().size(), 10);
        QCOMPARE(eleven.engine.history().constFirst(), QStringLiteral("kw11"));
        QCOMPARE(eleven.engine.history().constLast(), QStringLiteral("kw2"));
    }

    void splitSearchWords_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("one word") << "nashville" << QStringList{QStringLiteral("nashville")};
        QTest::newRow("case kept, trimmed") << "  Red Shoes " << QStringList{QStringLiteral("Red"), QStringLiteral("Shoes")};
        // Outer spaces are trimmed first, then the text is split at each space, so two in a row
        // leave an empty word between them. Code that uses the words has to cope with that.
        QTest::newRow("double space gives empty word") << "red  shoes"
                                                       << QStringList{QStringLiteral("red"), QString(), QStringLiteral("shoes")};
        QTest::newRow("not encoded") << "a&b" << QStringList{QStringLiteral("a&b")};
    }

    void splitSearchWords()
    {
        QFETCH(QString, keywords);
        QFETCH(QStringList, words);
        Rig rig;
        rig.search(keywords, QStringLiteral("Greeting Cards"));
        // These words keep their case and are not encoded, unlike the terms handed to the
        // adapters.
        QCOMPARE(rig.engine.SearchWords(), words);
    }

    void ranking()
    {
        Rig rig;
        QSignalSpy placed(&rig.list, &ResultList::rowPlaced);
        // An offer holding both words goes to the top, whatever their order or case; others go to
        // the end. The hat comes first, the leather shoes go above it, the empty text goes last,
        // and "Shoes, red" then takes the top. The later of two full matches therefore stands
        // first.
        rig.adapters[2]->script = [](FakeAdapter *a) {
            a->item(QStringLiteral("Red Hat"), QStringLiteral("http://shoes.example/hat"));
            a->item(QStringLiteral("Red Leather Shoes"), QStringLiteral("http://shoes.example/a"));
            a->item(QStringLiteral(""), QStringLiteral("http://shoes.example/empty"));
            a->item(QStringLiteral("Shoes, red"), QStringLiteral("http://shoes.example/b"));
        };
        rig.search(QStringLiteral("red shoes"), QStringLiteral("Greeting Cards"));
        QStringList order;
        for (const ResultRow &r : rig.list.rows())
            order.append(r.text);
        QCOMPARE(order, (QStringList{QStringLiteral("Shoes, red"), QStringLiteral("Red Leather Shoes"),
                                     QStringLiteral("Red Hat"), QString()}));
        // Only matching rows are selected, each as it arrives at the top.
        QCOMPARE(placed.count(), 2);
        QCOMPARE(placed.at(1).at(0).toInt(), 0);
    }

    void searchStartedInsideAStoppedOne()
    {
        // The user stops and searches again before the first search's steps have unwound:
        // the second search's offers reach its own report once, not also the first's run.
        Rig rig;
        // The inner search runs to its end inside this script, while the stopped outer one is
        // still on the call stack. When control returns, the outer search must neither ask its
        // remaining services nor change the inner one's results.
        rig.adapters[1]->script = [&](FakeAdapter *) {
            rig.engine.Stop();
            rig.search(QStringLiteral("card"), QStringLiteral("Greeting Cards"));
        };
        rig.adapters[2]->script = [](FakeAdapter *a) {
            a->item(QStringLiteral("Card"), QStringLiteral("http://cards.example/1"));
        };
        rig.search(QStringLiteral("truck"));
        QCOMPARE(rig.log, (QStringList{QStringLiteral("BottomDollar"), QStringLiteral("VirtualOutlet")}));
        // The line belongs to the inner search alone. The time is 0.0 s because nothing moves the
        // rig's clock during it.
        QCOMPARE(rig.engine.reportLines(), QStringList{QStringLiteral("VirtualOutlet: 1 offer (1 new) in 0.0 s")});
        QCOMPARE(rig.list.count(), 1);
        QVERIFY(!rig.engine.isRunning());
        QVERIFY(!watchdogsActive(rig.engine));
    }

    void itemAfterStopIsDropped()
    {
        Rig rig;
        rig.adapters[2]->script = [&](FakeAdapter *a) {
            rig.engine.Stop();
            // The adapter is not interrupted by Stop() and can still send; it is the engine that
            // drops the offer. The one row counted below is the "No items found" line.
            a->item(QStringLiteral("Late card"), QStringLiteral("http://cards.example/late"));
        };
        rig.search(QStringLiteral("card"), QStringLiteral("Greeting Cards"));
        QCOMPARE(rig.list.count(), 1);
        QCOMPARE(rig.list.row(0).text, QStringLiteral("No items found"));
    }

};

// The engine is tested without widgets, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestSearchEngine)
#include "tst_searchengine.moc"
