// How cartolan-watch's alerts reach the user: a run started as the user's timer starts it
// notifies through a stand-in notification service on a bus of the test's own, marks what
// it sent so that the window does not tell it again, and follows a click on one by handing
// Cartolan the watch; without a bus or a service the alerts wait for the window. The address
// alerts are also posted to: kept for its owner alone, never printed whole, and a failure
// to post written in the run's line.

#include "common/demoshops.h"
#include "common/standinnotifications.h"
#include "search/dialup/fakenetworkmanager.h" // PrivateBus

#include "app/singleinstance.h"
#include "watch/watchnotifier.h"
#include "watch/gui/watchplugin.h"
#include "watch/watchstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString program()
{
    return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan-watch");
}

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A webhook as ntfy is one: it takes a POST and answers with the status line given.
class Webhook : public QObject
{
public:
    explicit Webhook(const QByteArray &statusLine)
        : m_statusLine(statusLine)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Each request whole: its head and its body.
    QList<QByteArray> requests;

private:
    void read(QTcpSocket *socket)
    {
        m_pending += socket->readAll();
        const qsizetype headEnd = m_pending.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray &line : m_pending.left(headEnd).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (m_pending.size() < headEnd + 4 + length)
            return;
        requests.append(std::exchange(m_pending, {}));
        socket->write(m_statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_statusLine;
    QByteArray m_pending;
};

// A port nothing listens on: one a server had a moment ago.
quint16 deadPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The one alert of the truck watch's first run (the price follows the demo's day).
const QString kAlertStart = QStringLiteral("At or below your $7.70: Pocket Wheels Red Pickup Truck at Puddle Jump Toys "
                                           "for $");

// The alerts a run's output lists.
QStringList alertsOf(const QString &out)
{
    QStringList alerts;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("  alert: ")))
            alerts.append(line.mid(9));
    }
    return alerts;
}

} // namespace

class TestCartolanWatchNotify : public QObject
{
    Q_OBJECT

    PrivateBus m_bus;
    QTemporaryDir m_dir;
    DemoShops m_shops;
    int m_databases = 0;

    // The environment of a run as the user's timer starts it: the services at the demo shops,
    // the settings in the test's folder, and the given session bus (none when empty).
    QProcessEnvironment runEnvironment(const QString &bus) const
    {
        QProcessEnvironment env = m_shops.environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        // Not a service of the user's systemd, whatever runs the tests.
        env.remove(QStringLiteral("INVOCATION_ID"));
        if (bus.isEmpty())
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        return env;
    }

    // cartolan-watch, with this thread's events going on meanwhile: the stand-in and the
    // webhook answer on it.
    Run watch(const QStringList &arguments, const QProcessEnvironment &env, QProcess *running = nullptr)
    {
        QProcess own;
        QProcess &p = running ? *running : own;
        p.setProcessEnvironment(env);
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(program(), arguments);
        Run run;
        if (running)
            return run;
        if (!finished.wait(120000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

    // A new database with the truck watch, target $7.70, whose first run at the shops'
    // prices of 2026-03-01 tells one alert.
    QString truckWatch()
    {
        const QString database = m_dir.filePath(QStringLiteral("db%1/watches.sqlite").arg(++m_databases));
        const Run added = watch({QStringLiteral("--database"), database, QStringLiteral("add"),
                                 QStringLiteral("--category=toys"), QStringLiteral("--below=7.70"),
                                 QStringLiteral("red"), QStringLiteral("truck")},
                                runEnvironment(QString()));
        if (added.exitCode != 0)
            qWarning() << added.out << added.err;
        return database;
    }

    QStringList runArguments(const QString &database, int clickWaitMs) const
    {
        return {QStringLiteral("--database"), database, QStringLiteral("run"), QStringLiteral("1"),
                QStringLiteral("--click-wait"), QString::number(clickWaitMs)};
    }

    static int unshown(const QString &database)
    {
        WatchStore store;
        return store.open(database) ? int(store.unshownAlerts().size()) : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(program()));
        if (!m_bus.start())
            QSKIP("dbus-daemon is not available");
        QVERIFY(m_shops.start({QStringLiteral("--catalogue"),
                               QStringLiteral(TEST_DATA_DIR "/../watch/data/trucks.tsv"), QStringLiteral("--date"),
                               QStringLiteral("2026-03-01")}));
        // The window's own runs in the module below reach no service.
        for (const char *v : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST", "CARTOLAN_SHOPFIND_HOST",
                              "CARTOLAN_IMALL_HOST"})
            qputenv(v, "127.0.0.1:1");
    }

    // The timer's run shows its alert itself and marks it shown; the window's next run then
    // has nothing to tell.
    void runNotifiesAndTheWindowDoesNotRepeatIt()
    {
        StandInNotifications standIn;
        QVERIFY(standIn.start(m_bus.address(), QStringLiteral("stand-in")));
        const QString database = truckWatch();
        const Run run = watch(runArguments(database, 0), runEnvironment(m_bus.address()));
        QCOMPARE(run.exitCode, 0);
        const QStringList alerts = alertsOf(run.out);
        QCOMPARE(alerts.size(), 1);
        QVERIFY2(alerts.first().startsWith(kAlertStart), qPrintable(run.out));
        QCOMPARE(standIn.sent.size(), 1);
        QCOMPARE(standIn.sent.first().appName, QStringLiteral("Cartolan"));
        QCOMPARE(standIn.sent.first().summary, QStringLiteral("Cartolan: Toys: red truck"));
        QCOMPARE(standIn.sent.first().body, alerts.first());
        QCOMPARE(unshown(database), 0);

        QWidget window;
        WatchPlugin plugin;
        WatchModule::Host host;
        host.window = &window;
        host.watchProgram = program();
        host.databasePath = database;
        plugin.setUp(host);
        plugin.setNotificationBus(m_bus.address());
        QSignalSpy ended(&plugin, &WatchPlugin::runEnded);
        plugin.startSchedule();
        QVERIFY(ended.wait(60000));
        QTest::qWait(50);
        QCOMPARE(standIn.sent.size(), 1);
    }

    // Without a bus, or with nobody serving notifications on it, the run ends at once and
    // its alerts wait for the window.
    void alertsWaitForTheWindow_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("no session bus") << false;
        QTest::newRow("no notification service") << true;
    }
    void alertsWaitForTheWindow()
    {
        QFETCH(bool, bus);
        const QString database = truckWatch();
        const Run run = watch(runArguments(database, 600000), runEnvironment(bus ? m_bus.address() : QString()));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(alertsOf(run.out).size(), 1);
        QCOMPARE(unshown(database), 1);
    }

    // A click reaches the run that sent the notification, which hands the watch to the
    // running Cartolan and ends; a click on another program's notification does nothing.
    void clickHandsTheWatchToCartolan()
    {
        const QString cartolan = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan");
        QVERIFY(QFile::exists(cartolan));
        const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        SingleInstance running(runtime, ::getuid());
        QVERIFY(running.listen());
        QSignalSpy shown(&running, &SingleInstance::showWatchRequested);

        StandInNotifications standIn;
        QVERIFY(standIn.start(m_bus.address(), QStringLiteral("stand-in-click")));
        const QString database = truckWatch();
        QProcessEnvironment env = runEnvironment(m_bus.address());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Should Cartolan start a window after all, it ends once that has painted.
        env.insert(QStringLiteral("CARTOLAN_REPORT_STARTUP"), QStringLiteral("1"));
        QProcess run;
        QSignalSpy finished(&run, &QProcess::finished);
        watch(runArguments(database, 600000), env, &run);
        QTRY_COMPARE_WITH_TIMEOUT(standIn.sent.size(), 1, 60000);
        standIn.click(99);
        standIn.click(1, QStringLiteral("other"));
        QTest::qWait(50);
        QCOMPARE(run.state(), QProcess::Running);
        standIn.click(1);
        QVERIFY(finished.wait(30000));
        QCOMPARE(run.exitCode(), 0);
        // Cartolan may have handed it over before the run's end was seen.
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 30000);
        QCOMPARE(shown.first().first().toLongLong(), qint64(1));
    }

    // Once every notification it sent is gone, no click can come: the run ends.
    void closedNotificationsEndTheWait()
    {
        StandInNotifications standIn;
        QVERIFY(standIn.start(m_bus.address(), QStringLiteral("stand-in-close")));
        const QString database = truckWatch();
        QProcess run;
        QSignalSpy finished(&run, &QProcess::finished);
        watch(runArguments(database, 600000), runEnvironment(m_bus.address()), &run);
        QTRY_COMPARE_WITH_TIMEOUT(standIn.sent.size(), 1, 60000);
        standIn.close(1);
        QVERIFY(finished.wait(30000));
        QCOMPARE(run.exitCode(), 0);
    }

    void notifyAddress()
    {
        const QProcessEnvironment env = runEnvironment(QString());
        const QString secret = QStringLiteral("cartolan-a81f0c");
        const QString address = QStringLiteral("https://ntfy.example:8443/%1?auth=tk_77").arg(secret);
        Run r = watch({QStringLiteral("notify")}, env);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Alerts are posted nowhere; cartolan-watch notify --url URL sets an address.\n"));

        r = watch({QStringLiteral("notify"), QStringLiteral("--url"), address}, env);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Alerts are posted to https://ntfy.example:8443/... from now on.\n"));
        const QString file = m_dir.filePath(QStringLiteral("config/Cartolan/alert-address"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        r = watch({QStringLiteral("notify")}, env);
        QCOMPARE(r.out, QStringLiteral("Alerts are posted to https://ntfy.example:8443/...\n"));
        QVERIFY(!r.out.contains(secret) && !r.err.contains(secret));

        r = watch({QStringLiteral("notify"), QStringLiteral("--off")}, env);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QStringLiteral("Alerts are posted nowhere now.\n"));
        QVERIFY(!QFile::exists(file));
    }

    void notifyUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a web address") << QStringList{QStringLiteral("--url"), QStringLiteral("ftp://h.example/t")}
                                           << QStringLiteral("https:// or http://");
        QTest::newRow("no host") << QStringList{QStringLiteral("--url"), QStringLiteral("topic")}
                                 << QStringLiteral("whole web address");
        QTest::newRow("both at once") << QStringList{QStringLiteral("--url=https://h.example/t"), QStringLiteral("--off")}
                                      << QStringLiteral("--url or --off");
        QTest::newRow("an argument") << QStringList{QStringLiteral("https://h.example/t")}
                                     << QStringLiteral("takes no arguments");
    }
    void notifyUsageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run r = watch(QStringList{QStringLiteral("notify")} + arguments, runEnvironment(QString()));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("config/Cartolan/alert-address"))));
    }

    // The run posts its alerts to the address; what went wrong is said in its line, and the
    // run still succeeds.
    void postsTheAlerts_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: nothing listens
        QTest::addColumn<QString>("failure");
        QTest::newRow("taken") << QByteArray("HTTP/1.1 200 OK") << QString();
        QTest::newRow("refused by the server") << QByteArray("HTTP/1.1 403 Forbidden")
                                               << QStringLiteral("the server answered 403 Forbidden");
        QTest::newRow("nothing listens") << QByteArray() << QStringLiteral("Connection refused");
    }
    void postsTheAlerts()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        Webhook hook(answer);
        const quint16 port = answer.isEmpty() ? deadPort() : hook.port();
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
        const QProcessEnvironment env = runEnvironment(QString());
        QCOMPARE(watch({QStringLiteral("notify"), QStringLiteral("--url"), origin + QStringLiteral("/cartolan-a81f0c")},
                       env)
                     .exitCode,
                 0);
        const QString database = truckWatch();
        const Run run = watch(runArguments(database, 0), env);
        QCOMPARE(run.exitCode, 0);
        const QString line = run.out.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(line.startsWith(QStringLiteral("Watch 1 (Toys: red truck): 4 offers, 4 of 4 services answered")),
                 qPrintable(line));
        if (failure.isEmpty())
            QVERIFY2(!line.contains(QStringLiteral("not posted")), qPrintable(line));
        else
            QVERIFY2(line.endsWith(QStringLiteral("; the alerts were not posted to %1/...: %2").arg(origin, failure)),
                     qPrintable(line));
        QVERIFY(!run.out.contains(QStringLiteral("a81f0c")) && !run.err.contains(QStringLiteral("a81f0c")));
        if (!answer.isEmpty()) {
            QCOMPARE(hook.requests.size(), 1);
            const QByteArray request = hook.requests.first();
            QVERIFY2(request.startsWith("POST /cartolan-a81f0c HTTP/1.1\r\n"), request.constData());
            QVERIFY(request.contains("Content-Type: text/plain; charset=utf-8\r\n"));
            const QStringList alerts = alertsOf(run.out);
            QCOMPARE(alerts.size(), 1);
            QVERIFY(request.endsWith(QStringLiteral("\r\n\r\nCartolan: Toys: red truck\n%1").arg(alerts.first()).toUtf8()));
        }
        watch({QStringLiteral("notify"), QStringLiteral("--off")}, env);
    }

    // A server that cannot be reached is tried once a run, not once a watch: each watch's
    // line says why, and the run does not wait out the time limit again for the next.
    void anUnreachableAddressIsTriedOnce()
    {
        QTcpServer hangUp;
        QVERIFY(hangUp.listen(QHostAddress::LocalHost, 0));
        int connections = 0;
        connect(&hangUp, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *socket = hangUp.nextPendingConnection()) {
                ++connections;
                socket->abort();
                socket->deleteLater();
            }
        });
        const QProcessEnvironment env = runEnvironment(QString());
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(hangUp.serverPort());
        QCOMPARE(watch({QStringLiteral("notify"), QStringLiteral("--url"), origin + QStringLiteral("/t")}, env).exitCode,
                 0);
        // The connections one post makes (the network may try a closed one again), then those
        // of a run of two watches.
        QCOMPARE(watch(runArguments(truckWatch(), 0), env).exitCode, 0);
        const int onePost = connections;
        QVERIFY(onePost > 0);
        connections = 0;
        const QString database = truckWatch();
        QCOMPARE(watch({QStringLiteral("--database"), database, QStringLiteral("add"), QStringLiteral("--category=toys"),
                        QStringLiteral("--below=7.70"), QStringLiteral("truck")},
                       env)
                     .exitCode,
                 0);
        const Run run = watch({QStringLiteral("--database"), database, QStringLiteral("run"), QStringLiteral("1"),
                               QStringLiteral("2")},
                              env);
        QCOMPARE(run.exitCode, 0);
        QStringList said;
        for (const QString &line : run.out.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Watch ")))
                said.append(line.section(QStringLiteral("; the alerts were not posted to "), 1));
        }
        QCOMPARE(said.size(), 2);
        QVERIFY2(said.at(0).startsWith(origin + QStringLiteral("/...: ")), qPrintable(run.out));
        QCOMPARE(said.at(1), said.at(0));
        QCOMPARE(connections, onePost);
        watch({QStringLiteral("notify"), QStringLiteral("--off")}, env);
    }
};

QTEST_MAIN(TestCartolanWatchNotify)
#include "tst_cartolanwatch_notify.moc"
