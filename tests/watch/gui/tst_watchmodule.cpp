// The watch module on its own: alerts on the desktop (notifications sent to a stand-in
// freedesktop notification service on a private session bus, a click on one opening the
// watch list on its watch, nothing failing when no service is there), a database it
// must refuse, with a message and without touching it, and the list following writes by
// other programs, editing a watch's search and closing on Escape.

#include "common/standinnotifications.h"
#include "search/dialup/fakenetworkmanager.h" // PrivateBus

#include "watch/gui/databasewatcher.h"
#include "watch/gui/frmwatch.h"
#include "watch/gui/frmwatchlist.h"
#include "watch/watchnotifier.h"
#include "watch/gui/watchplugin.h"
#include "watch/pricetext.h"
#include "watch/watchstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSaveFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// An alert's text with what shop pages may hold.
const QString kShopText = QStringLiteral("New offer: Trucks & Vans <a href=\"http://x.example/\">"
                                         "<img src=\"http://x.example/p.png\"> at Toy Caboose for 7.50");

// A database of that many watches, the last with one alert waiting ("At or below your $8.00:
// Red Van at Toy Caboose for $7.50") from a run made just now, so that the watch is not due
// and the run stays its last.
bool writeAlertOfTheLastWatch(const QString &database, int watches)
{
    // The store is closed when this returns, so the caller's plugin opens the file afterwards.
    // False means that some step failed or the alert count was not exactly one.
    WatchStore store;
    if (!store.open(database))
        return false;
    Watch w;
    w.category = QStringLiteral("Toys");
    w.keywords = QStringLiteral("red truck");
    w.belowCents = 800;
    // The same watch is added again and again, and w.id ends up as the id of the last one. The
    // earlier ones get no run, so they are due at once, which is what makes the window start a run
    // in runAlertsReachTheDesktop.
    for (int i = 0; i < watches; ++i)
        w.id = store.addWatch(w);
    // The order matters: an id is needed before a run can be stored, and the alert exists after
    // the run alone. 750 cents against a target of 800 raises the one alert expected.
    return w.id
        && store.recordRun(w, QDateTime::currentDateTimeUtc(), QStringLiteral("1 offer"),
                           {{QStringLiteral("http://a.example/1"), QStringLiteral("Red Van"),
                             QStringLiteral("Toy Caboose"), QString(), QStringLiteral("7.50"),
                             priceCents(QStringLiteral("7.50")), QStringLiteral("USD"), QString()}})
        && store.unshownAlerts().size() == 1;
}

// What the window hands the watch module: itself, the built cartolan-watch and the database.
WatchModule::Host hostFor(QWidget *window, const QString &databasePath)
{
    // The window is held as a plain pointer, so the tests declare it before the plugin and it
    // outlives the plugin. The program's path is built from CARTOLAN_BIN_DIR, which must name the
    // folder with the built programs.
    WatchModule::Host host;
    host.window = window;
    host.watchProgram = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan-watch");
    host.databasePath = databasePath;
    // These fill the category chooser of the Edit Watch dialog; editChangesTheSearch moves a watch
    // from Toys to Books.
    host.categories = {QStringLiteral("Books"), QStringLiteral("Toys")};
    return host;
}

WatchOffer priced(const QString &link, const QString &price)
{
    // Item and vendor are the same for all offers made here, so the link is what tells two of them
    // apart. The currency is fixed too, and a caller wanting another one overwrites it with the
    // cents.
    return {link, QStringLiteral("Red Van"), QStringLiteral("Toy Caboose"), QString(), price, priceCents(price),
            QStringLiteral("USD"), QString()};
}

// A database with one watch, run just now (so that the list starts no run of its own).
Watch watchRunNow(const QString &database)
{
    WatchStore store;
    Watch w;
    w.category = QStringLiteral("Toys");
    w.keywords = QStringLiteral("red van");
    w.created = QDateTime::currentDateTimeUtc();
    // The watch goes back without an id when the database cannot be opened, which is why callers
    // can test w.id.
    if (!store.open(database))
        return w;
    // The id is stored in the returned watch, so callers can record further runs for it or look it
    // up again.
    w.id = store.addWatch(w);
    store.recordRun(w, w.created, QStringLiteral("1 offer"), {priced(QStringLiteral("http://a.example/1"), QStringLiteral("7.50"))});
    return w;
}

// Runs handle(dialog) on the next modal dialog of that name, once it is up.
template<typename Handle>
void handleNextDialog(const QString &name, Handle handle)
{
    // Install it before the click that opens the dialog, since that click blocks until the dialog
    // closes. The handler is copied into the timer's lambda, but locals it captured by reference
    // must live until it has run.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, handle] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Another modal window, or a dialog of another name, is left alone and looked at again 10
        // ms later.
        if (!dialog || dialog->objectName() != name)
            return;
        // The deletion waits until control is back in the event loop, so the lambda and the
        // handler it holds stay valid during the call below.
        timer->deleteLater();
        handle(dialog);
    });
    timer->start(10);
}

} // namespace

// The slots share the private bus and a temporary folder, but those that need a database use a
// file name of their own, so unlike the window's tests they do not build on each other. The usual
// path is to write a database through a WatchStore, set up a WatchPlugin on it, act through the
// plugin or its list window, and read the result back from the list or through another store.
class TestWatchModule : public QObject
{
    Q_OBJECT

    PrivateBus m_bus;
    // The folder is removed with everything in it when the test object goes.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Skipping in initTestCase skips all the tests of the class, including those that send no
        // notification.
        if (!m_bus.start())
            QSKIP("dbus-daemon is not available");
        // Set in this process so that a cartolan-watch started by the plugin inherits it. The
        // services cannot be reached and a run ends quickly.
        for (const char *v : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST", "CARTOLAN_SHOPFIND_HOST",
                              "CARTOLAN_IMALL_HOST"})
            qputenv(v, "127.0.0.1:1");
    }

    void sendsAndFollowsAClick()
    {
        StandInNotifications standIn;
        QVERIFY(standIn.start(m_bus.address(), QStringLiteral("stand-in")));

        WatchNotifier notifier(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client")));
        // Both spies are made before notify(), so no signal can pass unseen.
        QSignalSpy answered(&notifier, &WatchNotifier::answered);
        QSignalSpy activated(&notifier, &WatchNotifier::activated);
        // The leading 7 is the watch's id. It must come back in activated(), though the service
        // knows the notification by a number of its own.
        notifier.notify({7, QStringLiteral("Cartolan: Toys: red truck"), QStringLiteral("New offer: Red Van"), {}});
        QVERIFY(answered.wait());
        QCOMPARE(notifier.delivered(), 1);
        QCOMPARE(standIn.sent.size(), 1);
        QCOMPARE(standIn.sent.first().appName, QStringLiteral("Cartolan"));
        QCOMPARE(standIn.sent.first().summary, QStringLiteral("Cartolan: Toys: red truck"));
        QCOMPARE(standIn.sent.first().body, QStringLiteral("New offer: Red Van"));
        // "default" is the action a notification service reports when the notification itself is
        // clicked; without it a click would bring nothing back.
        QVERIFY(standIn.sent.first().actions.contains(QStringLiteral("default")));

        // Another program's notification, or another action, is not ours to follow.
        standIn.click(99);
        // The right notification, but with an action that was not offered.
        standIn.click(1, QStringLiteral("other"));
        // The clicks arrive in the order they were sent, so once this one has been followed the
        // two before it have been dealt with. The count of one then shows that they were passed
        // over.
        standIn.click(1);
        QVERIFY(activated.wait());
        QCOMPARE(activated.size(), 1);
        // The watch's id, 7, and not the notification's number, 1.
        QCOMPARE(activated.first().first().toLongLong(), qint64(7));

    }

    // A shop's text in the body shows as written, whether the service reads markup there or not.
    void escapesTheBodyForAServiceThatReadsMarkup_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        // The ampersand, the angle brackets and the quotation marks are replaced by entities, so a
        // service that reads markup shows them as characters and makes no link or picture of them.
        QTest::newRow("reads markup") << true
                                      << QStringLiteral("New offer: Trucks &amp; Vans &lt;a href=&quot;http://x.example/"
                                                        "&quot;&gt;&lt;img src=&quot;http://x.example/p.png&quot;&gt;"
                                                        " at Toy Caboose for 7.50");
        // A service without markup would show the entities themselves, so here the text must
        // arrive unchanged.
        QTest::newRow("plain text only") << false << kShopText;
    }
    void escapesTheBodyForAServiceThatReadsMarkup()
    {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        StandInNotifications standIn;
        // Added before the service starts, so it is in the list whenever the notifier asks what
        // the service can do.
        if (markup)
            standIn.capabilities.append(QStringLiteral("body-markup"));
        QVERIFY(standIn.start(m_bus.address(), QStringLiteral("stand-in-markup")));
        {
            WatchNotifier notifier(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client-markup")));
            QSignalSpy answered(&notifier, &WatchNotifier::answered);
            notifier.notify({1, QStringLiteral("Cartolan: Toys: red truck"), kShopText, {}});
            // The second goes out before the event loop has run, so no reply to the first can have
            // been handled yet. Both bodies must still have the right form.
            notifier.notify({1, QStringLiteral("Cartolan: Toys: red truck"), kShopText, {}});
            QTRY_COMPARE(answered.size(), 2);
            QCOMPARE(standIn.sent.size(), 2);
            QCOMPARE(standIn.sent.at(0).body, body);
            QCOMPARE(standIn.sent.at(1).body, body);
            QCOMPARE(standIn.sent.at(0).summary, QStringLiteral("Cartolan: Toys: red truck"));
        }
        // Frees the name for the next data row, which would otherwise get this row's connection
        // back, tied to a service that has gone. The inner block has destroyed the notifier by
        // now.
        QDBusConnection::disconnectFromBus(QStringLiteral("client-markup"));
    }

    void nothingFailsWithoutAService()
    {
        // The bus is there but nobody on it serves notifications. The notifier must still report
        // an answer, or a caller waiting for one would wait in vain, and must count nothing as
        // delivered.
        WatchNotifier notifier(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("lonely")));
        QSignalSpy answered(&notifier, &WatchNotifier::answered);
        notifier.notify({1, QStringLiteral("Cartolan"), QStringLiteral("New offer"), {}});
        QVERIFY(answered.wait());
        QCOMPARE(notifier.delivered(), 0);

        // The address leads nowhere, so this connection was never made.
        WatchNotifier unconnected(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                               QStringLiteral("nowhere")));
        QSignalSpy none(&unconnected, &WatchNotifier::answered);
        unconnected.notify({1, QStringLiteral("Cartolan"), QStringLiteral("New offer"), {}});
        // Checked without running the event loop, so with no connection answered() has to be
        // emitted inside notify() itself.
        QCOMPARE(none.size(), 1);
    }

    // The alerts a run stored reach the desktop once, after the window's next run ends, and a
    // click opens the watch list on that watch; with nobody serving notifications they stay
    // unshown, for the next time there is someone to tell.
    void runAlertsReachTheDesktop_data()
    {
        QTest::addColumn<bool>("served");
        QTest::newRow("a notification service") << true;
        QTest::newRow("no notification service") << false;
    }
    void runAlertsReachTheDesktop()
    {
        QFETCH(bool, served);
        // The bool becomes 1 or 0 in the file name, so the two rows do not share a database and
        // its alerts.
        const QString database = m_dir.filePath(QStringLiteral("watches-%1.sqlite").arg(served));
        // A first watch, so that the click's choice of the second shows.
        QVERIFY(writeAlertOfTheLastWatch(database, 2));
        StandInNotifications standIn;
        // Up before the plugin sends anything; in the other row the object exists but is not on
        // the bus.
        if (served)
            QVERIFY(standIn.start(m_bus.address(), QStringLiteral("stand-in-2")));

        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        // Set before notifier() is used, so that the alerts go to the private bus and not to the
        // desktop of whoever runs the test.
        plugin.setNotificationBus(m_bus.address());
        QSignalSpy ended(&plugin, &WatchPlugin::runEnded);
        // Both spies are in place before the schedule starts, since the run and the answer may
        // follow closely on each other.
        QSignalSpy answered(plugin.notifier(), &WatchNotifier::answered);
        // The first watch has no run yet and is due, so this starts one. Its end makes the plugin
        // send the alert that already waits for the second watch.
        plugin.startSchedule();
        QVERIFY(ended.wait(60000));
        // The answer may have come during the wait above. wait() looks for a new signal and would
        // then time out, so the count is asked first.
        QVERIFY(answered.size() > 0 || answered.wait());
        {
            WatchStore store;
            QVERIFY(store.open(database));
            // An alert counts as shown once a service has taken it. Without one it stays in the
            // database for a later attempt.
            QCOMPARE(store.unshownAlerts().size(), served ? 0 : 1);
        }
        // The rest needs a notification to click, and this row has none.
        if (!served) {
            QCOMPARE(plugin.notifier()->delivered(), 0);
            return;
        }
        QCOMPARE(standIn.sent.size(), 1);
        QCOMPARE(standIn.sent.first().summary, QStringLiteral("Cartolan: Toys: red truck"));
        QCOMPARE(standIn.sent.first().body,
                 QStringLiteral("At or below your $8.00: Red Van at Toy Caboose for $7.50"));

        standIn.click(1);
        // The click travels over the bus, so the list opens some time after click() returns.
        QTRY_VERIFY(plugin.listWindow() && plugin.listWindow()->isVisible());
        const auto *view = plugin.listWindow()->findChild<QTreeWidget *>(QStringLiteral("lvWatches"));
        QCOMPARE(view->topLevelItemCount(), 2);
        // The alert belonged to the last of the two watches, which is the second row; a list that
        // just picked its first row would fail here.
        QCOMPARE(view->currentItem(), view->topLevelItem(1));
        plugin.listWindow()->close();
    }

    // A click on a notification while the list is minimised brings the list back, on the
    // watch the notification told of.
    void clickRestoresAMinimisedList()
    {
        const QString database = m_dir.filePath(QStringLiteral("minimised.sqlite"));
        {
            WatchStore store;
            QVERIFY(store.open(database));
            Watch w;
            w.category = QStringLiteral("Toys");
            w.keywords = QStringLiteral("red truck");
            // Created a day ahead of the clock, so that neither watch is due and no run gets in
            // the way of the window's state.
            w.created = QDateTime::currentDateTimeUtc().addDays(1);
            QVERIFY(store.addWatch(w));
            // The same values again make a second watch with an id of its own: in the new database
            // the two are 1 and 2.
            QVERIFY(store.addWatch(w));
        }
        StandInNotifications standIn;
        QVERIFY(standIn.start(m_bus.address(), QStringLiteral("stand-in-minimised")));
        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        plugin.setNotificationBus(m_bus.address());
        // Opens the list on the first watch, so the second being current at the end is due to the
        // click.
        plugin.showList(1);
        plugin.listWindow()->showMinimized();
        QVERIFY(plugin.listWindow()->isMinimized());

        QSignalSpy answered(plugin.notifier(), &WatchNotifier::answered);
        // Sent straight through the plugin's notifier, with no stored alert or run behind it; the
        // 2 is the watch to open.
        plugin.notifier()->notify({2, QStringLiteral("Cartolan: Toys: red truck"), QStringLiteral("New offer"), {}});
        QVERIFY(answered.wait());
        // Here the 1 is the notification's number at the service, not a watch.
        standIn.click(1);
        QTRY_VERIFY(!plugin.listWindow()->isMinimized());
        QVERIFY(plugin.listWindow()->isVisible());
        const auto *view = plugin.listWindow()->findChild<QTreeWidget *>(QStringLiteral("lvWatches"));
        QCOMPARE(view->currentItem(), view->topLevelItem(1));
        plugin.listWindow()->close();
    }

    // A run stored while the clock was ahead: the list says its time lies in the future.
    void listSaysARunLiesInTheFuture_data()
    {
        QTest::addColumn<int>("daysAhead");
        QTest::addColumn<bool>("said");
        QTest::newRow("a run a year ahead") << 365 << true;
        QTest::newRow("a run of yesterday") << -1 << false;
    }
    void listSaysARunLiesInTheFuture()
    {
        QFETCH(int, daysAhead);
        QFETCH(bool, said);
        // The status is built by hand and given to the list directly, so this needs neither a
        // database nor a plugin.
        WatchStatus status;
        status.watch.id = 1;
        status.watch.category = QStringLiteral("Toys");
        status.watch.keywords = QStringLiteral("red truck");
        RunSummary run;
        run.id = 1;
        run.ranAt = QDateTime::currentDateTimeUtc().addDays(daysAhead);
        status.last = run;
        // Follows from the run's time, as if the watch ran once a day, so for the row a year ahead
        // it lies in the future too.
        status.nextRun = run.ranAt.addDays(1);
        frmWatchList list(nullptr);
        list.setStatuses({status});
        const QString shown = list.findChild<QTreeWidget *>()->topLevelItem(0)->text(2);
        // The time in front changes with the day of the test, so the ending alone is compared. The
        // second row makes sure that a past run does not get it.
        QCOMPARE(shown.endsWith(QStringLiteral(" (in the future)")), said);
    }

    void backOffDoubles_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("seconds");
        // The wait is 60 seconds, doubled for each further failure: the sixth gives 60 * 32 =
        // 1920.
        QTest::newRow("the first") << 1 << qint64(60);
        QTest::newRow("the second") << 2 << qint64(120);
        QTest::newRow("the third") << 3 << qint64(240);
        QTest::newRow("the sixth") << 6 << qint64(1920);
        // 60 * 64 would be 3840, so from here on the limit of 3600 holds.
        QTest::newRow("the seventh: an hour at most") << 7 << qint64(3600);
        // Doubling 499 times would overflow a 64-bit number long before the limit could be applied
        // to the result, so the limit has to take effect earlier.
        QTest::newRow("many") << 500 << qint64(3600);
    }
    void backOffDoubles()
    {
        QFETCH(int, failures);
        QFETCH(qint64, seconds);
        QCOMPARE(WatchPlugin::backOffSeconds(failures), seconds);
    }

    // A due watch whose runs store nothing is tried again later and later, not every second,
    // with the reason in the watch list; a run that stores ends the waiting.
    void backsOffRunsThatStoreNothing()
    {
        const QString database = m_dir.filePath(QStringLiteral("backoff.sqlite"));
        {
            WatchStore store;
            QVERIFY(store.open(database));
            Watch w;
            w.category = QStringLiteral("Toys");
            w.keywords = QStringLiteral("red truck");
            // Created a day ago and without a run, so the watch is due as soon as the schedule
            // starts. It stays due for as long as its runs store nothing.
            w.created = QDateTime::currentDateTimeUtc().addDays(-1);
            QVERIFY(store.addWatch(w));
        }
        // cartolan-watch on a full disk, until the file "works" is there.
        const QString calls = m_dir.filePath(QStringLiteral("calls"));
        // Not created yet. The script looks for it at each call, so creating it later turns the
        // failing program into a working one without changing the plugin.
        const QString works = m_dir.filePath(QStringLiteral("works"));
        const QString script = m_dir.filePath(QStringLiteral("full-disk-watch"));
        {
            // The block closes the file before the plugin starts it; Linux refuses to run a
            // program that is still open for writing.
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each call first adds a line to the calls file, so the runs can be counted. Then it
            // either becomes the real cartolan-watch with the same arguments, or prints the error
            // and exits with 1. The error goes to standard error, and that text must turn up in
            // the list's status.
            f.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\nif [ -e '%2' ]; then exec '%3' \"$@\"; fi\n"
                                   "echo 'cartolan-watch: No space left on device' >&2\nexit 1\n")
                        .arg(calls, works, hostFor(nullptr, QString()).watchProgram)
                        .toUtf8());
            // A new file is not executable, and the plugin starts it as a program.
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QWidget window;
        WatchModule::Host host = hostFor(&window, database);
        host.watchProgram = script;
        WatchPlugin plugin;
        plugin.setUp(host);
        QDateTime now = QDateTime::currentDateTimeUtc();
        // The plugin reads the variable through this reference, so assigning to now moves its
        // clock. Between assignments the clock stands still, which lets retryAt() be compared
        // exactly.
        plugin.setClock([&now] { return now; });
        QSignalSpy ended(&plugin, &WatchPlugin::runEnded);

        plugin.startSchedule();
        QVERIFY(ended.wait(60000));
        QCOMPARE(plugin.retryAt(), now.addSecs(60));
        // This is the real timer's remaining time, so a little of the 60000 ms has already gone;
        // the bound leaves ten seconds for a slow machine.
        QVERIFY2(plugin.scheduledWaitMs() > 50000, qPrintable(QString::number(plugin.scheduledWaitMs())));
        // The list is opened after the failure, so the reason has to be kept by the plugin and not
        // just passed to a window that is open at the time.
        plugin.showList();
        const auto *status = plugin.listWindow()->findChild<QLabel *>(QStringLiteral("lblStatus"));
        QVERIFY2(status->text().contains(QStringLiteral("No space left on device"))
                     && status->text().contains(QStringLiteral("Trying again at")),
                 qPrintable(status->text()));

        // One second past the first retry time.
        now = now.addSecs(61);
        plugin.startSchedule();
        QVERIFY(ended.wait(60000));
        // A second failure in a row doubles the wait, counted from the new time.
        QCOMPARE(plugin.retryAt(), now.addSecs(120));
        QVERIFY(plugin.scheduledWaitMs() > 110000);

        QFile flag(works);
        // Opening for writing creates the file; the script asks whether it exists, so it may stay
        // empty.
        QVERIFY(flag.open(QIODevice::WriteOnly));
        flag.close();
        // The clock has not moved, and retryAt() is still 120 seconds ahead. The wait below is for
        // 60 seconds, so this call must run the watch without sitting out the delay.
        plugin.startSchedule();
        QVERIFY(ended.wait(60000));
        // A stored run clears the retry time, and the status line, read again through the same
        // label, drops its notice.
        QVERIFY(!plugin.retryAt().isValid());
        QVERIFY2(!status->text().contains(QStringLiteral("Trying again")), qPrintable(status->text()));
        QFile f(calls);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Two failures and one success. A fourth line would mean that the plugin had started a run
        // on its own between the calls.
        QCOMPARE(f.readAll().count('\n'), 3);
        plugin.listWindow()->close();
    }

    void refusesAnUnusableDatabase_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The bytes lack the header an SQLite file begins with, so there is no database to be read
        // from them.
        QTest::newRow("damaged") << QByteArray(8192, '\x33') << QStringLiteral("is damaged");
    }
    void refusesAnUnusableDatabase()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString database = m_dir.filePath(QStringLiteral("damaged.sqlite"));
        {
            // Closed at the end of the block, so all the bytes are on disk before the plugin opens
            // the file.
            QFile f(database);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        QString shown;
        QString title;
        auto *timer = new QTimer;
        connect(timer, &QTimer::timeout, timer, [timer, &shown, &title] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // Text and title are taken before the click, which closes the box.
                shown = box->text();
                title = box->windowTitle();
                box->button(QMessageBox::Ok)->click();
                timer->deleteLater();
            }
        });
        timer->start(10);
        // Blocks in the message box until the timer above answers it, so the timer must be started
        // first.
        plugin.showList();
        // The message has to give the file's path as well as the reason, so that the user knows
        // which file is meant.
        QVERIFY2(shown.contains(message) && shown.contains(database), qPrintable(shown));
        QCOMPARE(title, QStringLiteral("Cannot open the watch list"));
        QVERIFY(!plugin.isRunning());
        // The list opens after the message all the same, but empty.
        QCOMPARE(plugin.listWindow()->findChild<QTreeWidget *>()->topLevelItemCount(), 0);
        // Told once: the schedule looking again does not ask again.
        plugin.startSchedule();
        // The timer that answers boxes is gone by now, so a second message would hold up
        // startSchedule() and the test with it.
        QVERIFY(!plugin.isRunning());
        QFile f(database);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Byte for byte what was written: refusing the file must not repair, replace or extend it.
        QCOMPARE(f.readAll(), bytes);
        plugin.listWindow()->close();
    }

    // A run from a terminal or the user's timer writes through a connection of its own; the
    // open list reads the database again when it has.
    void listFollowsWritesFromOtherPrograms()
    {
        const QString database = m_dir.filePath(QStringLiteral("followed.sqlite"));
        const Watch w = watchRunNow(database);
        QVERIFY(w.id);
        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        plugin.showList();
        // Cast to the list's own class for its column numbers, its view and its databaseChanged
        // signal.
        auto *list = qobject_cast<frmWatchList *>(plugin.listWindow());
        QVERIFY(list);
        QCOMPARE(list->view()->topLevelItem(0)->text(frmWatchList::ResultColumn), QStringLiteral("1 offer"));
        // Made before the other store writes, so the change cannot be missed.
        QSignalSpy changed(list, &frmWatchList::databaseChanged);
        {
            WatchStore other;
            QVERIFY(other.open(database));
            // A minute after the first run, so this becomes the watch's last run and the first is
            // what it is compared with.
            QVERIFY(other.recordRun(w, w.created.addSecs(60), QStringLiteral("2 offers"),
                                    {priced(QStringLiteral("http://a.example/1"), QStringLiteral("7.25")),
                                     priced(QStringLiteral("http://a.example/2"), QStringLiteral("9.00"))}));
        }
        QVERIFY(changed.wait());
        // Fetched again after the signal, since reading the database anew may have replaced the
        // row's item.
        const QTreeWidgetItem *row = list->view()->topLevelItem(0);
        QCOMPARE(row->text(frmWatchList::ResultColumn), QStringLiteral("2 offers"));
        // The lowest of 725 and 900 is 725, and the run before had 750, so the price is 25 cents
        // down.
        QCOMPARE(row->text(frmWatchList::LowestColumn), QStringLiteral("$7.25 (down $0.25)"));
        list->close();
    }

    // A file renamed over the watched one (an atomic replace) is watched in its turn, also
    // while the old one is still held open, as the window's own connection holds it.
    void watcherFollowsAReplacedFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("replaced.sqlite"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        // While this handle is open the old file's data lives on after the rename, though the path
        // already leads to the new file. The watcher must not depend on the old one disappearing.
        QFile held(path);
        QVERIFY(held.open(QIODevice::ReadOnly));
        DatabaseWatcher watcher(path, nullptr);
        // Changes are reported without first waiting for the writes to settle, which keeps the
        // test short.
        watcher.setQuietSpell(0);
        QSignalSpy changed(&watcher, &DatabaseWatcher::changed);
        // QSaveFile writes to a temporary file beside the path, and commit() renames it over the
        // old one.
        QSaveFile replacement(path);
        QVERIFY(replacement.open(QIODevice::WriteOnly));
        replacement.write("new");
        QVERIFY(replacement.commit());
        QVERIFY(changed.wait());
        // Forgets the signal of the replacement, so what follows is about the second write alone.
        changed.clear();
        {
            // The path now names the new file, so this write is noticed just when the watcher has
            // moved over to it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write(" and more");
        }
        QVERIFY(changed.wait());
        // The path is listed once, with nothing left over from the file it replaced.
        QCOMPARE(watcher.watchedFiles(), QStringList{path});
    }

    void listShowsTargetAndInterval()
    {
        const QString database = m_dir.filePath(QStringLiteral("columns.sqlite"));
        Watch w = watchRunNow(database);
        {
            WatchStore store;
            QVERIFY(store.open(database));
            w.belowCents = 300;
            // 6 * 3600 is 21600 seconds, shown as "every 6 hours"; the target of 300 cents is
            // shown as "$3.00".
            w.everySeconds = 6 * 3600;
            // Saved before the plugin is set up, so the list has these values from its first
            // reading and need not follow a change.
            QVERIFY(store.updateWatch(w));
        }
        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        plugin.showList();
        auto *list = qobject_cast<frmWatchList *>(plugin.listWindow());
        QTreeWidget *view = list->view();
        QCOMPARE(view->headerItem()->text(frmWatchList::TargetColumn), QStringLiteral("Target"));
        QCOMPARE(view->headerItem()->text(frmWatchList::IntervalColumn), QStringLiteral("Interval"));
        QCOMPARE(view->topLevelItem(0)->text(frmWatchList::TargetColumn), QStringLiteral("$3.00"));
        QCOMPARE(view->topLevelItem(0)->text(frmWatchList::IntervalColumn), QStringLiteral("every 6 hours"));
        list->close();
    }

    void editChangesTheSearch()
    {
        const QString database = m_dir.filePath(QStringLiteral("edited.sqlite"));
        const Watch w = watchRunNow(database);
        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        plugin.showList();
        auto *list = qobject_cast<frmWatchList *>(plugin.listWindow());
        // Starts as true so that a dialog which never opened fails the check for false.
        bool okWithoutWords = true;
        QString categoryShown;
        handleNextDialog(QStringLiteral("frmWatch"), [&](QDialog *dialog) {
            auto *category = dialog->findChild<QComboBox *>(QStringLiteral("cmbCategory"));
            auto *keywords = dialog->findChild<QLineEdit *>(QStringLiteral("txtKeywords"));
            QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            categoryShown = category->currentText();
            // Spaces alone count as no keywords and must turn OK off.
            keywords->setText(QStringLiteral("  "));
            okWithoutWords = ok->isEnabled();
            category->setCurrentIndex(category->findText(QStringLiteral("Books")));
            // The outer spaces are to be trimmed on saving, while those between the words stay.
            keywords->setText(QStringLiteral(" red van manual "));
            ok->click();
        });
        // Returns once the handler has clicked OK and the dialog has closed, so the results can be
        // checked right away.
        list->findChild<QPushButton *>(QStringLiteral("cmdEdit"))->click();
        QCOMPARE(categoryShown, QStringLiteral("Toys"));
        QVERIFY(!okWithoutWords);
        WatchStore store;
        QVERIFY(store.open(database));
        // Looked up by the old id: editing must change the watch in place and not store a new one.
        const std::optional<Watch> edited = store.watch(w.id);
        QVERIFY(edited);
        QCOMPARE(edited->category, QStringLiteral("Books"));
        QCOMPARE(edited->keywords, QStringLiteral("red van manual"));
        // The open list has to show the edit without being closed and opened again.
        QCOMPARE(list->view()->topLevelItem(0)->text(frmWatchList::CategoryColumn), QStringLiteral("Books"));
        list->close();
    }

    // Edit Watch keeps a target in another currency and the further rules, and the list
    // shows them.
    void editSetsTheTargetsCurrencyAndTheRules()
    {
        const QString database = m_dir.filePath(QStringLiteral("rules.sqlite"));
        const Watch w = watchRunNow(database);
        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        plugin.showList();
        auto *list = qobject_cast<frmWatchList *>(plugin.listWindow());
        bool okWithBadTarget = true;
        handleNextDialog(QStringLiteral("frmWatch"), [&](QDialog *dialog) {
            // Ticked first, because a target's text matters for OK when the watch is to have a
            // target.
            dialog->findChild<QCheckBox *>(QStringLiteral("chkBelow"))->setChecked(true);
            auto *below = dialog->findChild<QLineEdit *>(QStringLiteral("txtBelow"));
            QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
            // A number followed by a word that is not a currency code, so OK must be off. "20 GBP"
            // is read as 2000 hundredths with the currency kept beside them.
            below->setText(QStringLiteral("20 pounds"));
            okWithBadTarget = ok->isEnabled();
            below->setText(QStringLiteral("20 GBP"));
            dialog->findChild<QCheckBox *>(QStringLiteral("chkDrop"))->setChecked(true);
            dialog->findChild<QSpinBox *>(QStringLiteral("spnDrop"))->setValue(15);
            dialog->findChild<QCheckBox *>(QStringLiteral("chkRestock"))->setChecked(true);
            dialog->findChild<QCheckBox *>(QStringLiteral("chkLowestIn"))->setChecked(true);
            dialog->findChild<QSpinBox *>(QStringLiteral("spnLowestIn"))->setValue(30);
            ok->click();
        });
        list->findChild<QPushButton *>(QStringLiteral("cmdEdit"))->click();
        QVERIFY(!okWithBadTarget);
        // Opened after the first edit and used again after the second; watch() then has to return
        // the newer values.
        WatchStore store;
        QVERIFY(store.open(database));
        const std::optional<Watch> edited = store.watch(w.id);
        QVERIFY(edited);
        QCOMPARE(edited->belowCents, std::optional<qint64>(2000));
        QCOMPARE(edited->belowCurrency, QStringLiteral("GBP"));
        QCOMPARE(edited->dropPercent, std::optional<int>(15));
        QVERIFY(edited->restock);
        QCOMPARE(edited->lowestInDays, std::optional<int>(30));
        const QTreeWidgetItem *row = list->view()->topLevelItem(0);
        // The amount comes back from the stored 2000 and GBP, so it has two decimals and the code
        // after it, though "20 GBP" was typed.
        QCOMPARE(row->text(frmWatchList::TargetColumn), QStringLiteral("20.00 GBP"));
        QCOMPARE(row->text(frmWatchList::AlertsColumn),
                 QStringLiteral("drop 15%, back in stock, lowest of the last 30 days"));

        // Opened again, the dialog shows what the watch has; turned off, the rules go.
        QString targetShown;
        handleNextDialog(QStringLiteral("frmWatch"), [&](QDialog *dialog) {
            // Read before the boxes are cleared, so it is what the dialog opened with and not what
            // unticking may have done to it.
            targetShown = dialog->findChild<QLineEdit *>(QStringLiteral("txtBelow"))->text();
            for (const char *name : {"chkBelow", "chkDrop", "chkRestock", "chkLowestIn"})
                dialog->findChild<QCheckBox *>(QLatin1String(name))->setChecked(false);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        list->findChild<QPushButton *>(QStringLiteral("cmdEdit"))->click();
        QCOMPARE(targetShown, QStringLiteral("20.00 GBP"));
        QCOMPARE(list->view()->topLevelItem(0)->text(frmWatchList::AlertsColumn), QStringLiteral("-"));
        const Watch cleared = *store.watch(w.id);
        // Unticking must remove the stored values, not just stop them from being used; an empty
        // optional means that the rule is not set.
        QVERIFY(!cleared.belowCents && !cleared.dropPercent && !cleared.restock && !cleared.lowestInDays);
        list->close();
    }

    // A bare target is shown and read again in the watch's own currency: 20 yen stays 20.
    void theDialogKeepsABareTargetInTheWatchsCurrency()
    {
        Watch w;
        w.category = QStringLiteral("Toys");
        w.keywords = QStringLiteral("red truck");
        // The yen has no smaller unit, so belowCents holds whole yen here: 20 must be shown as
        // "20" and not as "0.20".
        w.currency = QStringLiteral("JPY");
        w.belowCents = 20;
        // The dialog is never shown; its fields are filled by the constructor and read by
        // applyTo().
        frmWatch dialog(w, nullptr);
        auto *below = dialog.findChild<QLineEdit *>(QStringLiteral("txtBelow"));
        QCOMPARE(below->text(), QStringLiteral("20"));
        Watch applied = w;
        // Applied without touching the field, so showing the value and reading it back must not
        // change it.
        dialog.applyTo(&applied);
        QCOMPARE(applied.belowCents, std::optional<qint64>(20));
        // The text names no currency, so the target keeps none of its own and goes on following
        // the watch's.
        QVERIFY(applied.belowCurrency.isEmpty());
        // A newly typed number is read by the same rule: 25 yen, not 2500.
        below->setText(QStringLiteral("25"));
        dialog.applyTo(&applied);
        QCOMPARE(applied.belowCents, std::optional<qint64>(25));
    }

    // A history in dollars and pounds: the chart shows the dollars (most prices), and a
    // chooser switches to the pounds, whose offers are the only ones to choose then.
    void priceHistoryChartsOneCurrencyAtATime()
    {
        const QString database = m_dir.filePath(QStringLiteral("currencies.sqlite"));
        const Watch w = watchRunNow(database);
        {
            WatchStore store;
            QVERIFY(store.open(database));
            WatchOffer pounds = priced(QStringLiteral("http://b.example/2"), QStringLiteral("11.05 GBP"));
            // priced() fills in dollars, so the amount and the currency are set by hand to match
            // the text "11.05 GBP".
            pounds.cents = 1105;
            pounds.currency = QStringLiteral("GBP");
            pounds.item = QStringLiteral("Red Bus");
            // The history now has two dollar prices, 7.50 and 7.25, and one in pounds, so dollars
            // are the currency to start with.
            QVERIFY(store.recordRun(w, w.created.addSecs(60), QStringLiteral("2 offers"),
                                    {priced(QStringLiteral("http://a.example/1"), QStringLiteral("7.25")), pounds}));
        }
        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        plugin.showList();
        auto *list = qobject_cast<frmWatchList *>(plugin.listWindow());
        list->findChild<QPushButton *>(QStringLiteral("cmdPriceHistory"))->click();
        auto *history = list->findChild<QDialog *>(QStringLiteral("frmPriceHistory"));
        QVERIFY(history);
        auto *currencies = history->findChild<QComboBox *>(QStringLiteral("cmbCurrency"));
        auto *offers = history->findChild<QComboBox *>(QStringLiteral("cmbOffer"));
        QVERIFY(currencies && offers);
        // isHidden() tells whether the chooser itself was hidden, whatever the state of its parent
        // windows.
        QVERIFY(!currencies->isHidden());
        QCOMPARE(currencies->currentText(), QStringLiteral("USD"));
        QCOMPARE(currencies->count(), 2);
        // One general entry and the one offer priced in dollars; the bus in pounds is left out.
        // Its name has the latest price, 7.25, and not the earlier 7.50.
        QCOMPARE(offers->count(), 2);
        QCOMPARE(offers->itemText(1), QStringLiteral("Red Van (Toy Caboose) $7.25"));
        currencies->setCurrentIndex(1);
        // Still two, but the second entry is now the bus: the offers are replaced and not added
        // to.
        QCOMPARE(offers->count(), 2);
        QCOMPARE(offers->itemText(1), QStringLiteral("Red Bus (Toy Caboose) 11.05 GBP"));
        // Switching the currency must not leave the former chart behind in the dialog.
        QCOMPARE(history->findChildren<QWidget *>(QStringLiteral("chtPriceHistory")).size(), 1);
        offers->setCurrentIndex(1);
        history->close();
        list->close();
    }

    void escapeClosesTheList()
    {
        const QString database = m_dir.filePath(QStringLiteral("escaped.sqlite"));
        QVERIFY(watchRunNow(database).id);
        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        plugin.showList();
        // Becomes null if the window is deleted on closing, where a plain pointer would be left
        // dangling.
        QPointer<QWidget> list = plugin.listWindow();
        // The key is sent once the window is active, as it would be for a user pressing Escape.
        QVERIFY(QTest::qWaitForWindowActive(list));
        QTest::keyClick(list, Qt::Key_Escape);
        // Deleted or merely hidden both count as closed; the null check comes first so that a
        // deleted window is not asked.
        QVERIFY(!list || !list->isVisible());
    }
};

// Creates the QApplication that the widgets, the modal dialogs and the timers of these tests run
// on.
QTEST_MAIN(TestWatchModule)
#include "tst_watchmodule.moc"
