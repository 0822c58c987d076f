// cartolan-watch end to end, against the real SQLite and the real demo shops (on free
// ports) selling at simulated dates' prices.

#include "common/demoshops.h"
#include "common/testserver.h"
#include "watch/watchrun.h"
#include "watch/watchstore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestCartolanWatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DemoShops m_shops;
    int m_databases = 0;

    QString newDatabase() { return m_dir.filePath(QStringLiteral("db%1/watches.sqlite").arg(++m_databases)); }

    Run watch(const QString &database, const QStringList &arguments,
              const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), QStringList{QStringLiteral("--database"), database} + arguments);
        Run run;
        if (!p.waitForFinished(120000))
            return run;
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.out = QString::fromUtf8(p.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

    // Runs watch 1 at the date's prices.
    Run runOn(const QString &database, const QString &date)
    {
        if (!m_shops.start({QStringLiteral("--catalogue"), QStringLiteral(TEST_DATA_DIR "/../watch/data/trucks.tsv"),
                            QStringLiteral("--date"), date}))
            return {};
        const Run run = watch(database, {QStringLiteral("run"), QStringLiteral("--at"), date, QStringLiteral("1")},
                              m_shops.environment());
        m_shops.stop();
        return run;
    }

    QString addTruckWatch(const QStringList &extra = {})
    {
        const QString database = newDatabase();
        const Run added = watch(database, QStringList{QStringLiteral("add"), QStringLiteral("--category"),
                                                      QStringLiteral("toys")}
                                              + extra + QStringList{QStringLiteral("red"), QStringLiteral("truck")});
        if (added.exitCode != 0 || added.out != QStringLiteral("Added watch 1: Toys: red truck (every day)\n"))
            qWarning() << added.exitCode << added.out << added.err;
        return database;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(program()));
        QVERIFY(QFile::exists(DemoShops::program()));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList() << QStringLiteral("a command is needed");
        QTest::newRow("unknown command") << QStringList{QStringLiteral("watch")} << QStringLiteral("unknown command");
        QTest::newRow("add without a category")
            << QStringList{QStringLiteral("add"), QStringLiteral("kite")} << QStringLiteral("add needs --category");
        QTest::newRow("unknown category") << QStringList{QStringLiteral("add"), QStringLiteral("--category"),
                                                         QStringLiteral("Boats"), QStringLiteral("kite")}
                                          << QStringLiteral("unknown category");
        QTest::newRow("unknown interval") << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys"),
                                                         QStringLiteral("--every=2d"), QStringLiteral("kite")}
                                          << QStringLiteral("--every takes");
        QTest::newRow("target not a price") << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys"),
                                                           QStringLiteral("--below=cheap"), QStringLiteral("kite")}
                                            << QStringLiteral("--below takes");
        QTest::newRow("no keywords") << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys")}
                                     << QStringLiteral("You must enter search keywords");
        QTest::newRow("keywords the services refuse")
            << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys"), QStringLiteral("kite"),
                           QStringLiteral("or"), QStringLiteral("truck")}
            << QStringLiteral("Do not include");
        QTest::newRow("option of another command") << QStringList{QStringLiteral("list"), QStringLiteral("--due")}
                                                   << QStringLiteral("list does not take --due");
        QTest::newRow("history without a watch") << QStringList{QStringLiteral("history")}
                                                 << QStringLiteral("needs the number of a watch");
        QTest::newRow("unknown format") << QStringList{QStringLiteral("history"), QStringLiteral("1"),
                                                       QStringLiteral("--format=xml")}
                                        << QStringLiteral("--format takes");
        QTest::newRow("csv is for history") << QStringList{QStringLiteral("list"), QStringLiteral("--format=csv")}
                                            << QStringLiteral("--format takes");
        QTest::newRow("run: due and named") << QStringList{QStringLiteral("run"), QStringLiteral("--due"),
                                                           QStringLiteral("1")}
                                            << QStringLiteral("run takes --due or");
        QTest::newRow("run: not a number") << QStringList{QStringLiteral("run"), QStringLiteral("one")}
                                           << QStringLiteral("is not the number of a watch");
        QTest::newRow("run: watchdog with four values")
            << QStringList{QStringLiteral("run"), QStringLiteral("--due"), QStringLiteral("--watchdog=5,5,5,5")}
            << QStringLiteral("--watchdog takes two or three");
        QTest::newRow("run: bad time") << QStringList{QStringLiteral("run"), QStringLiteral("--due"),
                                                      QStringLiteral("--at=tomorrow")}
                                       << QStringLiteral("--at takes");
        QTest::newRow("no such watch") << QStringList{QStringLiteral("remove"), QStringLiteral("42")}
                                       << QStringLiteral("There is no watch 42.");
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = watch(newDatabase(), arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    void refusesAnUnusableDatabase_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("corrupt") << QByteArray(8192, '\x17') << QStringLiteral("is damaged");
        // Empty: the test's own file, its user_version (offset 60) raised to 9.
        QTest::newRow("newer") << QByteArray() << QStringLiteral("newer version of Cartolan");
    }
    void refusesAnUnusableDatabase()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString database = addTruckWatch();
        if (bytes.isEmpty()) {
            QVERIFY(watch(database, {QStringLiteral("list")}).exitCode == 0);
            // A newer Cartolan's file: this one's with a higher version.
            QByteArray file = fileBytes(database);
            QFile::remove(database + QStringLiteral("-wal"));
            QFile::remove(database + QStringLiteral("-shm"));
            file[60] = 0;
            file[61] = 0;
            file[62] = 0;
            file[63] = 9;
            bytes = file;
        }
        QFile::remove(database + QStringLiteral("-wal"));
        QFile::remove(database + QStringLiteral("-shm"));
        {
            QFile f(database);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("list")}, QStringList{QStringLiteral("run"), QStringLiteral("--due")},
              QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys"), QStringLiteral("kite")}}) {
            const Run run = watch(database, arguments);
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(message) && run.err.contains(database), qPrintable(run.err));
            QCOMPARE(fileBytes(database), bytes);
        }
    }

    // Three simulated days of the trucks (tests/watch/data/trucks.tsv) at a target of $7.70:
    //   03-01  4 offers (the dump truck is off sale), the pickup at $7.67: at target
    //   03-02  the dump truck is back: a new offer; the pickup at $7.99
    //   03-03  the pickup at $7.59: a new lowest price, and at target again
    void followsPricesAcrossDays()
    {
        const QString database = addTruckWatch({QStringLiteral("--below"), QStringLiteral("$7.70")});
        const QString heading = QStringLiteral("Watch 1 (Toys: red truck): ");

        Run run = runOn(database, QStringLiteral("2026-03-01"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, heading + QStringLiteral("4 offers, 4 of 4 services answered\n"
                                                   "  alert: At or below your $7.70: Pocket Wheels Red Pickup Truck "
                                                   "at Puddle Jump Toys for $7.67\n"));
        run = runOn(database, QStringLiteral("2026-03-02"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, heading + QStringLiteral("5 offers, 4 of 4 services answered\n"
                                                   "  alert: New offer: Sandbox Red Dump Truck at Kite and Kazoo "
                                                   "for $28.49\n"));
        run = runOn(database, QStringLiteral("2026-03-03"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, heading + QStringLiteral("5 offers, 4 of 4 services answered\n"
                                                   "  alert: New lowest price: Pocket Wheels Red Pickup Truck at "
                                                   "Puddle Jump Toys for $7.59 (lowest before: $7.67)\n"
                                                   "  alert: At or below your $7.70: Pocket Wheels Red Pickup Truck "
                                                   "at Puddle Jump Toys for $7.59\n"));

        // The list: the last run, the lowest price and its change, the next run.
        run = watch(database, {QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonArray list = QJsonDocument::fromJson(run.out.toUtf8()).array();
        QCOMPARE(list.size(), 1);
        const QJsonObject w = list.first().toObject();
        QCOMPARE(w.value(QStringLiteral("belowCents")).toInt(), 770);
        QCOMPARE(w.value(QStringLiteral("lastRun")).toObject().value(QStringLiteral("lowestCents")).toInt(), 759);
        QCOMPARE(w.value(QStringLiteral("previousRun")).toObject().value(QStringLiteral("lowestCents")).toInt(), 799);
        QCOMPARE(w.value(QStringLiteral("nextRun")).toString(), QStringLiteral("2026-03-04T12:00:00Z"));
        run = watch(database, {QStringLiteral("list")});
        QVERIFY2(run.out.contains(QStringLiteral("lowest $7.59 (down $0.40)")), qPrintable(run.out));

        // The history: every run, each offer once, every price.
        run = watch(database, {QStringLiteral("history"), QStringLiteral("1"), QStringLiteral("--format=json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject history = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const QJsonArray runs = history.value(QStringLiteral("runs")).toArray();
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.at(0).toObject().value(QStringLiteral("ranAt")).toString(), QStringLiteral("2026-03-01T12:00:00Z"));
        QCOMPARE(runs.at(1).toObject().value(QStringLiteral("prices")).toArray().size(), 5);
        QCOMPARE(history.value(QStringLiteral("offers")).toArray().size(), 5);

        run = watch(database, {QStringLiteral("history"), QStringLiteral("1"), QStringLiteral("--format=csv")});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + 4 + 5 + 5);
        QCOMPARE(lines.first(), QStringLiteral("run,ran_at,link,item,vendor,price,cents"));
        QVERIFY2(lines.filter(QStringLiteral("Pocket Wheels Red Pickup Truck,Puddle Jump Toys,7.59,759")).size() == 1,
                 qPrintable(run.out));

        // The same day again: the same prices, so no alert.
        run = runOn(database, QStringLiteral("2026-03-03"));
        QCOMPARE(run.out, heading + QStringLiteral("5 offers, 4 of 4 services answered\n"));
    }

    // A full disk: the command fails rather than passing for delivered output.
    void outputThatCannotBeWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("list") << QStringList{QStringLiteral("list")};
        QTest::newRow("list as JSON") << QStringList{QStringLiteral("list"), QStringLiteral("--format=json")};
        QTest::newRow("history as CSV") << QStringList{QStringLiteral("history"), QStringLiteral("1"),
                                                       QStringLiteral("--format=csv")};
        QTest::newRow("history as JSON") << QStringList{QStringLiteral("history"), QStringLiteral("1"),
                                                        QStringLiteral("--format=json")};
    }
    void outputThatCannotBeWritten()
    {
        QFETCH(QStringList, arguments);
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        const QString database = addTruckWatch();
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(program(), QStringList{QStringLiteral("--database"), database} + arguments);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("cannot write the output")));
    }

    void editsAndRemoves()
    {
        const QString database = addTruckWatch();
        Run run = watch(database, {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--every=1w"),
                                   QStringLiteral("--below=12"), QStringLiteral("blue"), QStringLiteral("kite")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Changed watch 1: Toys: blue kite (every week)\n"));
        run = watch(database, {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--below=none")});
        QCOMPARE(run.exitCode, 0);
        run = watch(database, {QStringLiteral("list"), QStringLiteral("--format=json")});
        const QJsonObject w = QJsonDocument::fromJson(run.out.toUtf8()).array().first().toObject();
        QCOMPARE(w.value(QStringLiteral("everySeconds")).toInt(), 7 * 86400);
        QVERIFY(w.value(QStringLiteral("belowCents")).isNull());
        QCOMPARE(watch(database, {QStringLiteral("remove"), QStringLiteral("1")}).exitCode, 0);
        QCOMPARE(watch(database, {QStringLiteral("list")}).out, QString());
    }

    // A second run of a watch that is running does not start; a run killed halfway leaves
    // the earlier runs whole and its lock to the next run.
    void runsNeverOverlapAndSurviveAKill()
    {
        const QString database = addTruckWatch();
        QCOMPARE(runOn(database, QStringLiteral("2026-03-01")).exitCode, 0);
        {
            QLockFile held(QFileInfo(database).absolutePath() + QStringLiteral("/watch-1.lock"));
            QVERIFY(held.tryLock(0));
            Run run = watch(database, {QStringLiteral("run"), QStringLiteral("1")});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(QStringLiteral("is being run by another program")), qPrintable(run.err));
            run = watch(database, {QStringLiteral("run"), QStringLiteral("--due"), QStringLiteral("--at=2026-03-09")});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.err.contains(QStringLiteral("is being run by another program")), qPrintable(run.err));
        }

        // Services that take the request and never answer keep the run waiting.
        TestServer silent;
        silent.setMode(TestServer::Mode::Silent);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *v : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST", "CARTOLAN_SHOPFIND_HOST",
                              "CARTOLAN_IMALL_HOST"})
            env.insert(QLatin1String(v), silent.host());
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(program(), {QStringLiteral("--database"), database, QStringLiteral("run"), QStringLiteral("1")});
        QVERIFY(run.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(silent.requests().size() > 0, 30000);
        run.kill();
        QVERIFY(run.waitForFinished());

        WatchStore store;
        QVERIFY(store.open(database));
        QCOMPARE(store.history(1).runs.size(), 1);
        QCOMPARE(store.history(1).observations.size(), 4);
        store.close();
        // The dead run's lock is taken over.
        const Run next = runOn(database, QStringLiteral("2026-03-02"));
        QCOMPARE(next.exitCode, 0);
        QVERIFY(store.open(database));
        QCOMPARE(store.history(1).runs.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCartolanWatch)
#include "tst_cartolanwatch.moc"
