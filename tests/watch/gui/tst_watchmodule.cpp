// The watch module on its own: alerts on the desktop (notifications sent to a stand-in
// freedesktop notification service on a private session bus, a click on one opening the
// watch list on its watch, nothing failing when no service is there), and a database it
// must refuse, with a message and without touching it.

#include "search/dialup/fakenetworkmanager.h" // PrivateBus

#include "watch/watchnotifier.h"
#include "watch/gui/watchplugin.h"
#include "watch/pricetext.h"
#include "watch/watchstore.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// org.freedesktop.Notifications as far as Cartolan uses it.
class StandInNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Sent
    {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Sent> sent;

public slots:
    uint Notify(const QString &appName, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        sent.append({appName, summary, body, actions});
        return uint(sent.size());
    }

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// What the window hands the watch module: itself, the built cartolan-watch and the database.
WatchModule::Host hostFor(QWidget *window, const QString &databasePath)
{
    WatchModule::Host host;
    host.window = window;
    host.watchProgram = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan-watch");
    host.databasePath = databasePath;
    return host;
}

} // namespace

class TestWatchModule : public QObject
{
    Q_OBJECT

    PrivateBus m_bus;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (!m_bus.start())
            QSKIP("dbus-daemon is not available");
        for (const char *v : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST", "CARTOLAN_SHOPFIND_HOST",
                              "CARTOLAN_IMALL_HOST"})
            qputenv(v, "127.0.0.1:1");
    }

    void sendsAndFollowsAClick()
    {
        QDBusConnection service = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("stand-in"));
        StandInNotifications standIn;
        QVERIFY(service.registerObject(kPath, &standIn, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(service.registerService(kService));

        WatchNotifier notifier(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client")));
        QSignalSpy answered(&notifier, &WatchNotifier::answered);
        QSignalSpy activated(&notifier, &WatchNotifier::activated);
        notifier.notify({7, QStringLiteral("Cartolan: Toys: red truck"), QStringLiteral("New offer: Red Van"), {}});
        QVERIFY(answered.wait());
        QCOMPARE(notifier.delivered(), 1);
        QCOMPARE(standIn.sent.size(), 1);
        QCOMPARE(standIn.sent.first().appName, QStringLiteral("Cartolan"));
        QCOMPARE(standIn.sent.first().summary, QStringLiteral("Cartolan: Toys: red truck"));
        QCOMPARE(standIn.sent.first().body, QStringLiteral("New offer: Red Van"));
        QVERIFY(standIn.sent.first().actions.contains(QStringLiteral("default")));

        // Another program's notification, or another action, is not ours to follow.
        emit standIn.ActionInvoked(99, QStringLiteral("default"));
        emit standIn.ActionInvoked(1, QStringLiteral("other"));
        emit standIn.ActionInvoked(1, QStringLiteral("default"));
        QVERIFY(activated.wait());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toLongLong(), qint64(7));

        service.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
    }

    void nothingFailsWithoutAService()
    {
        WatchNotifier notifier(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("lonely")));
        QSignalSpy answered(&notifier, &WatchNotifier::answered);
        notifier.notify({1, QStringLiteral("Cartolan"), QStringLiteral("New offer"), {}});
        QVERIFY(answered.wait());
        QCOMPARE(notifier.delivered(), 0);

        WatchNotifier unconnected(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                               QStringLiteral("nowhere")));
        QSignalSpy none(&unconnected, &WatchNotifier::answered);
        unconnected.notify({1, QStringLiteral("Cartolan"), QStringLiteral("New offer"), {}});
        QCOMPARE(none.size(), 1);
    }

    // The alerts a run stored reach the desktop once, after the window's next run ends; a
    // click opens the watch list on that watch.
    void runAlertsReachTheDesktop()
    {
        const QString database = m_dir.filePath(QStringLiteral("watches.sqlite"));
        {
            WatchStore store;
            QVERIFY(store.open(database));
            Watch w;
            w.category = QStringLiteral("Toys");
            w.keywords = QStringLiteral("red truck");
            w.belowCents = 800;
            // A first watch, so that the click's choice of the second shows.
            QVERIFY(store.addWatch(w));
            w.id = store.addWatch(w);
            // Made just now, so that it is not due and stays the watch's last run.
            QVERIFY(store.recordRun(w, QDateTime::currentDateTimeUtc(), QStringLiteral("1 offer"),
                                    {{QStringLiteral("http://a.example/1"), QStringLiteral("Red Van"),
                                      QStringLiteral("Toy Caboose"), QString(), QStringLiteral("7.50"),
                                      priceCents(QStringLiteral("7.50"))}}));
            QCOMPARE(store.unshownAlerts().size(), 1);
        }
        QDBusConnection service = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("stand-in-2"));
        StandInNotifications standIn;
        QVERIFY(service.registerObject(kPath, &standIn, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(service.registerService(kService));

        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        plugin.setNotificationBus(m_bus.address());
        QSignalSpy ended(&plugin, &WatchPlugin::runEnded);
        QSignalSpy answered(plugin.notifier(), &WatchNotifier::answered);
        plugin.startSchedule();
        QVERIFY(ended.wait(60000));
        QVERIFY(answered.size() > 0 || answered.wait());
        QCOMPARE(standIn.sent.size(), 1);
        QCOMPARE(standIn.sent.first().summary, QStringLiteral("Cartolan: Toys: red truck"));
        QCOMPARE(standIn.sent.first().body,
                 QStringLiteral("At or below your $8.00: Red Van at Toy Caboose for 7.50"));
        {
            WatchStore store;
            QVERIFY(store.open(database));
            QVERIFY(store.unshownAlerts().isEmpty());
        }

        emit standIn.ActionInvoked(1, QStringLiteral("default"));
        QTRY_VERIFY(plugin.listWindow() && plugin.listWindow()->isVisible());
        const auto *view = plugin.listWindow()->findChild<QTreeWidget *>(QStringLiteral("lvWatches"));
        QCOMPARE(view->topLevelItemCount(), 2);
        QCOMPARE(view->currentItem(), view->topLevelItem(1));
        plugin.listWindow()->close();
        service.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-2"));
    }

    void refusesAnUnusableDatabase_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("damaged") << QByteArray(8192, '\x33') << QStringLiteral("is damaged");
    }
    void refusesAnUnusableDatabase()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString database = m_dir.filePath(QStringLiteral("damaged.sqlite"));
        {
            QFile f(database);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QWidget window;
        WatchPlugin plugin;
        plugin.setUp(hostFor(&window, database));
        QString shown;
        auto *timer = new QTimer;
        connect(timer, &QTimer::timeout, timer, [timer, &shown] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                box->button(QMessageBox::Ok)->click();
                timer->deleteLater();
            }
        });
        timer->start(10);
        plugin.showList();
        QVERIFY2(shown.contains(message) && shown.contains(database), qPrintable(shown));
        QVERIFY(!plugin.isRunning());
        QCOMPARE(plugin.listWindow()->findChild<QTreeWidget *>()->topLevelItemCount(), 0);
        // Told once: the schedule looking again does not ask again.
        plugin.startSchedule();
        QVERIFY(!plugin.isRunning());
        QFile f(database);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        plugin.listWindow()->close();
    }
};

QTEST_MAIN(TestWatchModule)
#include "tst_watchmodule.moc"
