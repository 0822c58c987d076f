// The watch list in the window (offscreen): the S&earch menu's two commands, the list's
// columns from the real database, Show Offers into the result list, Run Now through
// cartolan-watch, Remove asking first, and the price chart loaded on first use.

#include "search/fakeadapter.h"

#include "app/frmmain.h"
#include "gui/moduleloader.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/gui/searchcommands.h"
#include "search/searchengine.h"
#include "watch/gui/watchcommands.h"
#include "watch/gui/watchmodule.h"
#include "watch/pricetext.h"
#include "watch/watchpaths.h"
#include "watch/watchstore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Fixed in UTC, so the stored run times do not shift with the time zone of the machine that runs
// the test.
const QDateTime kDay1(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The cents are read from the price text itself, so the two cannot disagree: "7.59" is stored with
// 759 cents. A text with no number in it, such as "Call", is passed on in the same way.
WatchOffer offer(const QString &link, const QString &item, const QString &price)
{
    return {link, item, QStringLiteral("Toy Caboose"), QStringLiteral("http://toycaboose.example/"), price,
            priceCents(price), QStringLiteral("USD"), QString()};
}

// Looks for the library's name in the kernel's list of files mapped into this process, which shows
// whether a plugin and what it links to have been loaded yet. If the list cannot be opened the
// answer is false.
bool mapped(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// Answers the next message box with the button given, once it is up.
void answerNextBox(QMessageBox::StandardButton button, QString *text = nullptr)
{
    // Must be called before the click that opens the box: that click does not return until the box
    // closes, and the timer keeps ticking inside the box's own event loop. Ticks with no message
    // box up do nothing, and the timer deletes itself after the answer. The string behind text has
    // to live until then.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Copied before the click, because the click closes the box and its owner may then destroy
        // it.
        if (text)
            *text = box->text();
        box->button(button)->click();
        timer->deleteLater();
    });
    timer->start(10);
}

} // namespace

// Qt Test runs the slots in the order they are declared, and these build on each other through one
// window and one database file. The red truck watch from initTestCase is listed, charted, run and
// finally removed; the blue kite watch then has to be the sole one left; the yo-yo watch added
// after it is the one the last test looks for. Moving or dropping a slot changes what the later
// ones find.
class TestWatchList : public QObject
{
    Q_OBJECT

    RecordingPrompts m_prompts;
    NullDialer m_dialer;
    std::unique_ptr<frmMain> m_window;

    QAction *action(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }
    // The module comes by way of the window's WatchCommands object. listShowsTheWatches checks the
    // pointer after the first use of the command, and cleanupTestCase checks it again before using
    // it.
    WatchModule *module() const { return m_window->findChild<WatchCommands *>()->module(); }
    struct frmWatchListView
    {
        // Not owned. The list window may be deleted when it closes, so a view of it should not be
        // kept across a close.
        QWidget *w;
        QTreeWidget *view() const { return w->findChild<QTreeWidget *>(QStringLiteral("lvWatches")); }
        QPushButton *button(const char *name) const { return w->findChild<QPushButton *>(QLatin1String(name)); }
        QString status() const { return w->findChild<QLabel *>(QStringLiteral("lblStatus"))->text(); }
    };
    // Asks the module for its window on each call, so a list that was closed and opened again is
    // reached through the new pointer.
    frmWatchListView list() const { return {module()->listWindow()}; }

private slots:
    // The environment and the database are both prepared before the window exists. Child processes
    // inherit the environment by default, so the closed port set here also reaches the
    // cartolan-watch the window starts.
    void initTestCase()
    {
        // No run of this test may reach a real service, or the demo shops' fixed ports.
        for (const char *v : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST", "CARTOLAN_SHOPFIND_HOST",
                              "CARTOLAN_IMALL_HOST"})
            qputenv(v, "127.0.0.1:1");
        // A database left by an earlier run would add rows and move the ids on, while later tests
        // expect one row and "Watch 1". The result is ignored, since there may be no file to
        // remove.
        QFile::remove(watchDatabasePath());
        WatchStore store;
        QVERIFY(store.open(watchDatabasePath()));
        Watch w;
        w.category = QStringLiteral("Toys");
        w.keywords = QStringLiteral("red truck");
        w.created = kDay1.addDays(-1);
        // recordRun() is given the watch itself, so the new id has to be in it before the runs are
        // stored.
        w.id = store.addWatch(w);
        const QString pickup = QStringLiteral("http://shop.example/pickup");
        const QString dump = QStringLiteral("http://shop.example/dump");
        QVERIFY(store.recordRun(w, kDay1, QStringLiteral("2 offers, 4 of 4 services answered"),
                                {offer(pickup, QStringLiteral("Red Pickup Truck"), QStringLiteral("7.99")),
                                 offer(dump, QStringLiteral("Dump Truck"), QStringLiteral("Call"))}));
        // The offers come in the opposite order to the first run, so showOffersFillsTheResultList
        // can tell which run the result list was filled from. The pickup falls from 799 to 759
        // cents, which gives the list its "down $0.40".
        QVERIFY(store.recordRun(w, kDay1.addDays(1), QStringLiteral("2 offers, 4 of 4 services answered"),
                                {offer(dump, QStringLiteral("Dump Truck"), QStringLiteral("$29.99")),
                                 offer(pickup, QStringLiteral("Red Pickup Truck"), QStringLiteral("7.59"))}));
        // Closed before the window is created and starts using the same database file.
        store.close();

        m_window = std::make_unique<frmMain>(&m_prompts, &m_dialer);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void menuHasTheWatchCommands()
    {
        QMenu *menu = m_window->findChild<QMenu *>(QStringLiteral("mnuSearch"));
        // Cleared first, so that the disabled command is due to the missing keywords and not to
        // whatever the window started with.
        m_window->engine()->setKeywordText(QString());
        // Emitted by hand because the menu is not opened here; the command's enabled state is
        // expected to be brought up to date on this signal, and again after the keywords change.
        emit menu->aboutToShow();
        QVERIFY(!action("mnuSEWatch")->isEnabled());
        QCOMPARE(action("mnuSEWatch")->text(), QStringLiteral("&Watch This Search..."));
        QCOMPARE(action("mnuSEWatchList")->text(), QStringLiteral("Watch &List..."));
        QVERIFY(action("mnuSEWatchList")->isEnabled());
        m_window->engine()->setKeywordText(QStringLiteral("red truck"));
        emit menu->aboutToShow();
        QVERIFY(action("mnuSEWatch")->isEnabled());
    }

    // The watch list is a module loaded on first use; without it the command says so.
    void aMissingModuleIsReported()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The empty folder holds no module to load. The setting is not tied to a window, so the
        // test uses a window and prompts of its own, and the message does not land in m_prompts.
        setModuleFolderForTesting(folder.path());
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain window(&prompts, &dialer);
        window.findChild<QAction *>(QStringLiteral("mnuSEWatchList"))->trigger();
        // Put back before the checks: a failing QCOMPARE leaves the function at once, and the
        // later tests would still be looking in the empty folder.
        setModuleFolderForTesting(QString());
        QCOMPARE(prompts.messages.size(), 1);
        const RecordingPrompts::Message &shown = prompts.messages.first();
        QCOMPARE(shown.icon, UserPrompts::Icon::Critical);
        QCOMPARE(shown.title, QStringLiteral("Cannot open the watch list"));
        QVERIFY2(shown.text.startsWith(QStringLiteral("The watch list cannot be opened: ")), qPrintable(shown.text));
    }

    void listShowsTheWatches()
    {
        // Has to be checked before the price history is opened, since a library that has been
        // loaded stays mapped. It fails if the watch module alone already pulls in the charts
        // library.
        QVERIFY(!mapped("libQt6Charts"));
        action("mnuSEWatchList")->trigger();
        QVERIFY(module());
        QVERIFY(list().w->isVisible());
        QVERIFY(!list().w->isModal());
        QTreeWidget *view = list().view();
        QCOMPARE(view->topLevelItemCount(), 1);
        QStringList header;
        // The captions are collected before comparing, so an extra, missing or moved column fails
        // as well as a renamed one.
        for (int c = 0; c < view->columnCount(); ++c)
            header << view->headerItem()->text(c);
        QCOMPARE(header, (QStringList{QStringLiteral("Category"), QStringLiteral("Keywords"), QStringLiteral("Last Run"),
                                      QStringLiteral("Result"), QStringLiteral("Offers"), QStringLiteral("Lowest Price"),
                                      QStringLiteral("Next Run"), QStringLiteral("Target"), QStringLiteral("Interval"),
                                      QStringLiteral("Alerts")}));
        const QTreeWidgetItem *row = view->topLevelItem(0);
        QCOMPARE(row->text(0), QStringLiteral("Toys"));
        QCOMPARE(row->text(1), QStringLiteral("red truck"));
        QCOMPARE(row->text(3), QStringLiteral("2 offers, 4 of 4 services answered"));
        QCOMPARE(row->text(4), QStringLiteral("2"));
        // The lowest price of the last run is 759 cents, the dump truck being at 2999. The run
        // before had one readable price, 799, and 799 - 759 = 40 cents down.
        QCOMPARE(row->text(5), QStringLiteral("$7.59 (down $0.40)"));
        // This text depends on when the test runs, so it is checked for being there and not for
        // its wording.
        QVERIFY(!row->text(6).isEmpty());
        // No target was set on the watch, and no interval either, so the next column shows the
        // default of a day.
        QCOMPARE(row->text(7), QStringLiteral("-"));
        QCOMPARE(row->text(8), QStringLiteral("every day"));
    }

    void showOffersFillsTheResultList()
    {
        // The test picks no row first, so the button has to work on the list as it opened.
        list().button("cmdShowOffers")->click();
        const ResultList *results = m_window->engine()->results();
        QCOMPARE(results->count(), 2);
        // In the last run's order, its prices as received.
        QCOMPARE(results->row(0).text, QStringLiteral("Dump Truck"));
        // The dollar sign is kept because it was in the stored text; the pickup was stored as
        // "7.59" without one. The key of a row is the offer's link.
        QCOMPARE(results->row(0).price, QStringLiteral("$29.99"));
        QCOMPARE(results->row(1).key, QStringLiteral("http://shop.example/pickup"));
        QVERIFY2(m_window->statusText().startsWith(QStringLiteral("2 offer(s) from the watch \"Toys: red truck\", run ")),
                 qPrintable(m_window->statusText()));
    }

    void priceHistoryLoadsTheChartOnFirstUse()
    {
        list().button("cmdPriceHistory")->click();
        // Found straight after the click, so the dialog must be open without blocking its caller,
        // unlike the message boxes and the watch dialog.
        auto *history = list().w->findChild<QDialog *>(QStringLiteral("frmPriceHistory"));
        QVERIFY(history);
        // The other half of the check in listShowsTheWatches: the same library is mapped now that
        // a chart has been asked for.
        QVERIFY(mapped("libQt6Charts"));
        QVERIFY(history->findChild<QWidget *>(QStringLiteral("chtPriceHistory")));
        auto *offers = history->findChild<QComboBox *>(QStringLiteral("cmbOffer"));
        // One entry that is not a single offer, then the two offers, so index 2 below is the
        // second offer.
        QCOMPARE(offers->count(), 3);
        offers->setCurrentIndex(2); // an offer's own line; "Call" has no number and is left out
        // Lets pending events be handled, so work put off by the new choice is done before the
        // dialog closes.
        QTest::qWait(0);
        history->close();
    }

    void runNowRunsCartolanWatch()
    {
        list().button("cmdRunNow")->click();
        // Set by the click itself, before the event loop runs again; the run goes on in another
        // process and its result is waited for below.
        QCOMPARE(list().status(), QStringLiteral("Running..."));
        // Every service on a closed port: the run ends quickly with nothing found.
        QTRY_COMPARE_WITH_TIMEOUT(list().view()->topLevelItem(0)->text(3),
                                  QStringLiteral("0 offers, 0 of 4 services answered"), 60000);
        // A run that reached nothing is a gap, not a price.
        QCOMPARE(list().view()->topLevelItem(0)->text(5), QStringLiteral("no answer"));
        // The number is the watch's id, which is 1 because the database file was new.
        QVERIFY2(list().status().startsWith(QStringLiteral("Watch 1 (Toys: red truck)")), qPrintable(list().status()));
    }

    void removeAsksFirst()
    {
        QString question;
        // No comes first, while there is still a row to keep; the unchanged count then shows that
        // the question alone removes nothing.
        answerNextBox(QMessageBox::No, &question);
        list().button("cmdRemove")->click();
        QCOMPARE(question, QStringLiteral("Remove the watch \"Toys: red truck\" and its price history?"));
        QCOMPARE(list().view()->topLevelItemCount(), 1);
        answerNextBox(QMessageBox::Yes);
        list().button("cmdRemove")->click();
        // No waiting is needed, because the click returns after the box was answered and the
        // removal done. With no row left the button has nothing to work on and must be off.
        QCOMPARE(list().view()->topLevelItemCount(), 0);
        QVERIFY(!list().button("cmdRemove")->isEnabled());
    }

    void watchThisSearchAsksHowOftenAndTheTarget()
    {
        m_window->engine()->setCategory(QStringLiteral("Toys"));
        // The spaces around the words test the trimming: both the dialog's label and the stored
        // watch must have "blue kite".
        m_window->engine()->setKeywordText(QStringLiteral("  blue kite "));
        // Each flag starts at the opposite of what is expected, so the test also fails if the
        // dialog never came up.
        bool okWithWords = true;
        bool okWithPrice = false;
        QString search;
        auto *timer = new QTimer;
        // The references stay valid because trigger() below does not return until the dialog has
        // closed, which the click on OK does. The timer's pointer is captured by value.
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("frmWatch"))
                return;
            search = dialog->findChild<QLabel *>(QStringLiteral("lblSearch"))->text();
            auto *every = dialog->findChild<QComboBox *>(QStringLiteral("cmbEvery"));
            QCOMPARE(every->currentText(), QStringLiteral("Every day"));
            every->setCurrentIndex(every->findText(QStringLiteral("Every week")));
            dialog->findChild<QCheckBox *>(QStringLiteral("chkBelow"))->setChecked(true);
            auto *below = dialog->findChild<QLineEdit *>(QStringLiteral("txtBelow"));
            QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            // Text that cannot be read as a price must turn OK off while the box for a target is
            // ticked; "$9.99" turns it on again and is stored as 999 cents.
            below->setText(QStringLiteral("cheap"));
            okWithWords = ok->isEnabled();
            below->setText(QStringLiteral("$9.99"));
            okWithPrice = ok->isEnabled();
            ok->click();
            timer->deleteLater();
        });
        timer->start(10);
        // Blocks while the dialog is open, so the timer has to be running already.
        action("mnuSEWatch")->trigger();
        QCOMPARE(search, QStringLiteral("Toys: blue kite"));
        QVERIFY(!okWithWords);
        QVERIFY(okWithPrice);

        // A connection of the test's own, so what it reads was really written to the database and
        // is not just held by the window.
        WatchStore store;
        QVERIFY(store.open(watchDatabasePath()));
        const QList<Watch> watches = store.watches();
        // Holds because removeAsksFirst took the red truck away.
        QCOMPARE(watches.size(), 1);
        QCOMPARE(watches.first().keywords, QStringLiteral("blue kite"));
        QCOMPARE(watches.first().everySeconds, qint64(7 * 86400));
        QCOMPARE(watches.first().belowCents, std::optional<qint64>(999));
        // A new watch runs at once.
        QTRY_COMPARE_WITH_TIMEOUT(store.history(watches.first().id).runs.size(), 1, 60000);
    }

    // At start, the watches that fell due while the window was closed run, and the list
    // follows when the run ends.
    void startRunsWhatFellDue()
    {
        // Thirty days against the default interval of one day, so the watch is long overdue when
        // load() looks for due watches.
        const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-30);
        qint64 id = 0;
        {
            WatchStore store;
            QVERIFY(store.open(watchDatabasePath()));
            Watch w;
            w.category = QStringLiteral("Toys");
            w.keywords = QStringLiteral("yo-yo");
            w.created = longAgo.addDays(-1);
            w.id = store.addWatch(w);
            // A run with no offers still counts as the watch's last run, and its time decides when
            // the next is due.
            QVERIFY(store.recordRun(w, longAgo, QStringLiteral("old"), {}));
            id = w.id;
        }
        WatchCommands *commands = m_window->findChild<WatchCommands *>();
        // Set before load(), so that the run it starts need not sit out the usual pause after
        // start.
        commands->setStartDelay(0);
        commands->load();
        WatchStore store;
        QVERIFY(store.open(watchDatabasePath()));
        QTRY_COMPARE_WITH_TIMEOUT(store.history(id).runs.size(), 2, 60000);
        // longAgo plus 29 days is one day ago, so the added run must bear the present time and not
        // the old one.
        QVERIFY(store.history(id).runs.last().ranAt > longAgo.addDays(29));
    }

    // "cartolan --show-watch N", as a click on a notification starts the program.
    void commandLineNamesAWatch_data()
    {
        // Zero stands for "no watch named", so an id of 0 gets the same answer as a malformed
        // command line.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("watch");
        QTest::newRow("a watch") << QStringList{QStringLiteral("--show-watch"), QStringLiteral("2")} << qint64(2);
        QTest::newRow("no number") << QStringList{QStringLiteral("--show-watch")} << qint64(0);
        QTest::newRow("not a number") << QStringList{QStringLiteral("--show-watch"), QStringLiteral("two")} << qint64(0);
        QTest::newRow("zero") << QStringList{QStringLiteral("--show-watch"), QStringLiteral("0")} << qint64(0);
        // The id must be the last argument. With a file name after it the line is not taken as a
        // request for a watch, though "2" itself can be read.
        QTest::newRow("more after it")
            << QStringList{QStringLiteral("--show-watch"), QStringLiteral("2"), QStringLiteral("x.cxr")} << qint64(0);
        QTest::newRow("a results file") << QStringList{QStringLiteral("/tmp/2.cxr")} << qint64(0);
    }
    void commandLineNamesAWatch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, watch);
        // The program's name goes in front, as it does in the argument list Qt gives an
        // application.
        QCOMPARE(frmMain::commandLineWatch(QStringList{QStringLiteral("cartolan")} + arguments), watch);
    }

    void showWatchOpensTheListOnIt()
    {
        if (module()->listWindow())
            module()->listWindow()->close();
        // The module's pointer becomes null some time after close(), once the event loop has run.
        // Waiting for that makes showWatch() open a new list and not reuse the old one.
        QTRY_VERIFY(!module()->listWindow());
        // The last watch, the yo-yo that fell due.
        qint64 last = 0;
        {
            WatchStore store;
            QVERIFY(store.open(watchDatabasePath()));
            last = store.watches().constLast().id;
        }
        m_window->showWatch(last);
        QVERIFY(list().w && list().w->isVisible());
        // With one row alone, the current row would prove nothing about the choice.
        QVERIFY(list().view()->topLevelItemCount() > 1);
        QVERIFY(list().view()->currentItem());
        QCOMPARE(list().view()->currentItem()->text(1), QStringLiteral("yo-yo"));
    }

    void cleanupTestCase()
    {
        if (module() && module()->listWindow())
            module()->listWindow()->close();
        // The window goes here, after its list, while the prompts and the dialer it points to are
        // still alive.
        m_window.reset();
    }
};

// The widgets need a QApplication, which this main creates before the test object.
QTEST_MAIN(TestWatchList)
#include "tst_watchlist.moc"
