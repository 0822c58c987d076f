// cartolan-watch end to end, against the real SQLite and the real demo shops (on free
// ports) selling at simulated dates' prices.

#include "common/demoshops.h"
#include "common/filesizelimit.h"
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

// Read from the environment at each call. With the variable unset the path becomes
// "/cartolan-watch", which initTestCase looks for before any test starts it.
QString program()
{
    return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan-watch");
}

// What one finished process left behind. The -1 stays when the program timed out or crashed, or
// when the shops did not start, so a comparison with the expected 0, 1 or 2 fails instead of
// passing by accident.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A file that cannot be opened gives the same empty array as an empty one, so a comparison with
// bytes that are not empty fails in both cases.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The environment that points every service at host.
QProcessEnvironment servicesAt(const QString &host)
{
    // Starts from the inherited environment so that the program keeps its search paths and locale.
    // Inserting replaces a value already there, so a host set outside the test does not get
    // through for these four.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"CARTOLAN_BOTTOMDOLLAR_HOST", "CARTOLAN_VIRTUALOUTLET_HOST", "CARTOLAN_SHOPFIND_HOST",
                          "CARTOLAN_IMALL_HOST"})
        env.insert(QLatin1String(v), host);
    return env;
}

} // namespace

// Most tests make a database of their own, drive the program on it through watch() or runOn(), and
// compare exit status, output and stored state. Where the output cannot show enough, or a state is
// hard to reach by command, a test opens the same file with WatchStore. Watches are numbered per
// database, so the first one added is watch 1 in each test. The tests share the temporary folder,
// the demo shops and the database counter, but no stored watches.
class TestCartolanWatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Runs only within runOn, which starts it for one date and stops it again, so no test finds
    // prices left over from another.
    DemoShops m_shops;
    int m_databases = 0;

    // The first call gives db1/watches.sqlite, the next db2/watches.sqlite. Each database needs
    // its own folder because the lock files lie beside it and are named by watch number alone: two
    // databases in one folder would share watch-1.lock. The folder is not created here; the
    // program has to do that.
    QString newDatabase() { return m_dir.filePath(QStringLiteral("db%1/watches.sqlite").arg(++m_databases)); }

    // Runs the program to its end and collects what it wrote. Waiting this way does not run this
    // thread's event loop, so a test whose server answers from this thread needs its own QProcess
    // and a wait that handles events, as dropsARunOfAWatchChangedMeanwhile has.
    Run watch(const QString &database, const QStringList &arguments,
              const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), QStringList{QStringLiteral("--database"), database} + arguments);
        Run run;
        // After two minutes the default Run goes back with exit code -1, and the destructor of
        // QProcess kills the program that still runs.
        if (!p.waitForFinished(120000))
            return run;
        // After a crash exitCode() means nothing, so a crash is reported as -1 too.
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
        // The date is given twice on purpose: the shops got it above to fix their prices, and --at
        // makes the program store the run under the same day. With only one of them, prices and
        // run times would drift apart.
        const Run run = watch(database, {QStringLiteral("run"), QStringLiteral("--at"), date, QStringLiteral("1")},
                              m_shops.environment());
        // Stopped before returning, so that the next call can start the shops with another date.
        m_shops.stop();
        return run;
    }

    // Returns the path of a new database holding watch 1. The extra options go between the
    // category and the keywords. A failed add only warns here, because QCOMPARE cannot be used in
    // a function that returns a value; the calling test then fails at its own checks, with the
    // warning above it in the log.
    QString addTruckWatch(const QStringList &extra = {})
    {
        const QString database = newDatabase();
        const Run added = watch(database, QStringList{QStringLiteral("add"), QStringLiteral("--category"),
                                                      QStringLiteral("toys")}
                                              + extra + QStringList{QStringLiteral("red"), QStringLiteral("truck")});
        // The category was typed as "toys" and comes back as "Toys": it is matched without regard
        // to case and shown by its proper name. Without --every a watch runs every day.
        if (added.exitCode != 0 || added.out != QStringLiteral("Added watch 1: Toys: red truck (every day)\n"))
            qWarning() << added.exitCode << added.out << added.err;
        return database;
    }

private slots:
    // When this function fails, Qt Test runs none of the tests, so a missing program is reported
    // once and not as a failure of each test.
    void initTestCase()
    {
        QVERIFY(QFile::exists(program()));
        QVERIFY(QFile::exists(DemoShops::program()));
    }

    // Each row holds the arguments that follow --database and a part of the message they must
    // bring. The parts are short so that the rest of the wording can change without breaking a
    // row.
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
        // A number followed by a word is not enough: the word must be a currency the program
        // knows. "20 gbp" is accepted in keepsTargetsAndRules.
        QTest::newRow("target in no currency") << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys"),
                                                              QStringLiteral("--below=20 POUNDS"), QStringLiteral("kite")}
                                               << QStringLiteral("--below takes");
        // Zero is refused although it is a number; the way to switch the rule off is --drop=none.
        QTest::newRow("a drop of nothing") << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys"),
                                                          QStringLiteral("--drop=0"), QStringLiteral("kite")}
                                           << QStringLiteral("--drop takes a percentage");
        QTest::newRow("days that are no number") << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys"),
                                                                QStringLiteral("--lowest-in=week"), QStringLiteral("kite")}
                                                 << QStringLiteral("--lowest-in takes");
        // The new database has no watch 1, yet the message is about the options. They must
        // therefore be checked before the watch is looked up, or "There is no watch 1." would come
        // instead.
        QTest::newRow("restock both ways") << QStringList{QStringLiteral("edit"), QStringLiteral("1"),
                                                          QStringLiteral("--restock"), QStringLiteral("--no-restock")}
                                           << QStringLiteral("cannot go together");
        // The option exists, but for edit: a new watch has no rule to clear.
        QTest::newRow("no-restock on add") << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys"),
                                                          QStringLiteral("--no-restock"), QStringLiteral("kite")}
                                           << QStringLiteral("add does not take --no-restock");
        QTest::newRow("no keywords") << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys")}
                                     << QStringLiteral("You must enter search keywords");
        // "or" among the keywords is refused when the watch is added, so that the user hears of it
        // at once and not from a later run.
        QTest::newRow("keywords the services refuse")
            << QStringList{QStringLiteral("add"), QStringLiteral("--category=Toys"), QStringLiteral("kite"),
                           QStringLiteral("or"), QStringLiteral("truck")}
            << QStringLiteral("Do not include");
        // --due is valid for run, so this shows that options are checked against the command and
        // not only against the list of known ones.
        QTest::newRow("option of another command") << QStringList{QStringLiteral("list"), QStringLiteral("--due")}
                                                   << QStringLiteral("list does not take --due");
        QTest::newRow("history without a watch") << QStringList{QStringLiteral("history")}
                                                 << QStringLiteral("needs the number of a watch");
        QTest::newRow("unknown format") << QStringList{QStringLiteral("history"), QStringLiteral("1"),
                                                       QStringLiteral("--format=xml")}
                                        << QStringLiteral("--format takes");
        // The values of --format depend on the command too: csv is taken by history and refused by
        // list.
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
        // These arguments are well formed and fail only at the lookup in the database. The status
        // is still 2, as for a usage error, whereas a database that cannot be used gives 1.
        QTest::newRow("no such watch") << QStringList{QStringLiteral("remove"), QStringLiteral("42")}
                                       << QStringLiteral("There is no watch 42.");
    }
    // The error must go to standard error alone. Standard output stays empty, so a script that
    // reads it never takes a message for data.
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = watch(newDatabase(), arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    // 8192 bytes of one value cannot begin with the header text of an SQLite file, so the first
    // row is no database at all. The second row is a sound database that differs only in its
    // version number.
    void refusesAnUnusableDatabase_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("corrupt") << QByteArray(8192, '\x17') << QStringLiteral("is damaged");
        // Empty: the test's own file, its user_version (offset 60) raised to 9.
        QTest::newRow("newer") << QByteArray() << QStringLiteral("newer version of Cartolan");
    }
    // Both rows begin with a real database, which also creates the folder, and then replace the
    // file's contents. A command that reads, one that runs watches and one that adds a watch must
    // each refuse it and leave it byte for byte as it was.
    void refusesAnUnusableDatabase()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString database = addTruckWatch();
        if (bytes.isEmpty()) {
            // Shows that the program accepts the file before its version is raised, so that the
            // refusal below can only come from the version.
            QVERIFY(watch(database, {QStringLiteral("list")}).exitCode == 0);
            // A newer Cartolan's file: this one's with a higher version.
            QByteArray file = fileBytes(database);
            QFile::remove(database + QStringLiteral("-wal"));
            QFile::remove(database + QStringLiteral("-shm"));
            // SQLite stores this number in four bytes, the highest first, so 0, 0, 0, 9 reads as
            // 9.
            file[60] = 0;
            file[61] = 0;
            file[62] = 0;
            file[63] = 9;
            bytes = file;
        }
        // SQLite takes pages from a write-ahead log left beside the file in preference to those in
        // the file, so a leftover log could hide the bytes written below.
        QFile::remove(database + QStringLiteral("-wal"));
        QFile::remove(database + QStringLiteral("-shm"));
        {
            // The block closes the file, and so flushes it, before the program opens it.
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
            // Compared after each command, not once at the end, so the command that changed the
            // file is the one that fails. The program may neither repair nor convert a file it
            // refuses.
            QCOMPARE(fileBytes(database), bytes);
        }
    }

    // /dev/null can be opened and reads as empty, and SQLite takes an empty file for a new
    // database. The program therefore has to check the kind of file itself before opening it.
    void refusesAPathThatIsNotAFile()
    {
        const Run run = watch(QStringLiteral("/dev/null"), {QStringLiteral("list")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("/dev/null is not a regular file")), qPrintable(run.err));
    }

    // Three simulated days of the trucks (tests/watch/data/trucks.tsv) at a target of $7.70:
    //   03-01  4 offers (the dump truck is off sale), the pickup at $7.67: at target
    //   03-02  the dump truck is back: a new offer; the pickup at $7.99
    //   03-03  the pickup at $7.59: a new lowest price, and at target again
    void followsPricesAcrossDays()
    {
        const QString database = addTruckWatch({QStringLiteral("--below"), QStringLiteral("$7.70")});
        const QString heading = QStringLiteral("Watch 1 (Toys: red truck): ");

        // A first run has nothing to compare with, so its four offers are not announced as new.
        // Only the target speaks: 767 cents is at or below 770.
        Run run = runOn(database, QStringLiteral("2026-03-01"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, heading + QStringLiteral("4 offers, 4 of 4 services answered\n"
                                                   "  alert: At or below your $7.70: Pocket Wheels Red Pickup Truck "
                                                   "at Puddle Jump Toys for $7.67\n"));
        // The pickup has risen to 799 cents, above the target of 770, so it brings no alert. That
        // rise is also what lets the target alert come again on the third day.
        run = runOn(database, QStringLiteral("2026-03-02"));
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, heading + QStringLiteral("5 offers, 4 of 4 services answered\n"
                                                   "  alert: New offer: Sandbox Red Dump Truck at Kite and Kazoo "
                                                   "for $28.49\n"));
        // The lowest price before is taken over all earlier runs: the smaller of 767 and 799 is
        // 767, not the 799 of the day before. One offer can bring two alerts in a run, here for
        // the new low and for the target.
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
        // The last run was on 2026-03-03, and a bare date counts as noon UTC. One day later is
        // noon on 2026-03-04.
        QCOMPARE(w.value(QStringLiteral("nextRun")).toString(), QStringLiteral("2026-03-04T12:00:00Z"));
        run = watch(database, {QStringLiteral("list")});
        // The change is measured from the previous run, unlike the alert's lowest price: 799 - 759
        // = 40 cents down.
        QVERIFY2(run.out.contains(QStringLiteral("lowest $7.59 (down $0.40)")), qPrintable(run.out));

        // The history: every run, each offer once, every price.
        run = watch(database, {QStringLiteral("history"), QStringLiteral("1"), QStringLiteral("--format=json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject history = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const QJsonArray runs = history.value(QStringLiteral("runs")).toArray();
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs.at(0).toObject().value(QStringLiteral("ranAt")).toString(), QStringLiteral("2026-03-01T12:00:00Z"));
        QCOMPARE(runs.at(1).toObject().value(QStringLiteral("prices")).toArray().size(), 5);
        // Offers are listed apart from prices: the three runs hold 4 + 5 + 5 = 14 prices, but of
        // only five different offers.
        QCOMPARE(history.value(QStringLiteral("offers")).toArray().size(), 5);

        run = watch(database, {QStringLiteral("history"), QStringLiteral("1"), QStringLiteral("--format=csv")});
        QCOMPARE(run.exitCode, 0);
        // CSV lines end in CR LF. The last line has that ending too, so splitting leaves an empty
        // piece that must not be counted.
        const QStringList lines = run.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One header line and one line for each price: 1 + 14 = 15.
        QCOMPARE(lines.size(), 1 + 4 + 5 + 5);
        QCOMPARE(lines.first(), QStringLiteral("run,ran_at,link,item,vendor,price,cents,currency,availability"));
        // Only the third run saw the pickup at this price, so the line must occur exactly once.
        // The price is written both as 7.59 and as 759 cents.
        QVERIFY2(lines.filter(QStringLiteral("Pocket Wheels Red Pickup Truck,Puddle Jump Toys,7.59,759,USD,")).size() == 1,
                 qPrintable(run.out));

        // The same day again: the same prices, so no alert.
        run = runOn(database, QStringLiteral("2026-03-03"));
        // 759 cents is no longer below the lowest price before, and the pickup was already at
        // target in the previous run, so neither rule speaks again.
        QCOMPARE(run.out, heading + QStringLiteral("5 offers, 4 of 4 services answered\n"));
    }

    // A full disk: the command fails rather than passing for delivered output.
    void outputThatCannotBeWritten_data()
    {
        // These commands need no services, and their output is short enough to stay in a buffer
        // until the end. The program therefore has to notice a failure when flushing as well as
        // when writing.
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
        // Each write to /dev/full fails as if the disk were full. Only standard output goes there;
        // standard error is still captured, so the message can be read.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(program(), QStringList{QStringLiteral("--database"), database} + arguments);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("cannot write the output")));
    }

    void editsAndRemoves()
    {
        const QString database = addTruckWatch();
        // No category is given, so the watch keeps Toys, while the interval, target and keywords
        // are replaced.
        Run run = watch(database, {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--every=1w"),
                                   QStringLiteral("--below=12"), QStringLiteral("blue"), QStringLiteral("kite")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("Changed watch 1: Toys: blue kite (every week)\n"));
        // An edit without keywords keeps those the watch has, and the interval set above must
        // survive as well: the list below still shows 7 * 86400 = 604800 seconds.
        run = watch(database, {QStringLiteral("edit"), QStringLiteral("1"), QStringLiteral("--below=none")});
        QCOMPARE(run.exitCode, 0);
        run = watch(database, {QStringLiteral("list"), QStringLiteral("--format=json")});
        const QJsonObject w = QJsonDocument::fromJson(run.out.toUtf8()).array().first().toObject();
        QCOMPARE(w.value(QStringLiteral("everySeconds")).toInt(), 7 * 86400);
        // A missing key would be undefined, which isNull() does not accept, so the list must write
        // the key with a null.
        QVERIFY(w.value(QStringLiteral("belowCents")).isNull());
        QCOMPARE(watch(database, {QStringLiteral("remove"), QStringLiteral("1")}).exitCode, 0);
        QCOMPARE(watch(database, {QStringLiteral("list")}).out, QString());
    }

    // The target's currency and the further rules, as add and edit keep them.
    void keepsTargetsAndRules_data()
    {
        // Each row's options are given to edit on a watch that already has a 5% drop rule, the
        // restock rule and a lowest-in of 7 days. What a row does not mention must therefore keep
        // those values, hence "drop 5%" in the rows about targets.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("listed");      // in the list's line
        QTest::addColumn<QJsonObject>("fields"); // in the JSON list
        const QJsonValue null(QJsonValue::Null);
        // 20 becomes 2000 cents with a null currency, and the list prints the bare amount because
        // there is no symbol or code to put with it yet.
        QTest::newRow("a bare target: the watch's currency, unknown before its first run")
            << QStringList{QStringLiteral("--below=20")} << QStringLiteral("\ttarget 20.00\talerts: drop 5%")
            << QJsonObject{{QStringLiteral("belowCents"), 2000}, {QStringLiteral("belowCurrency"), null}};
        // The code may be typed in small letters and is stored in capitals.
        QTest::newRow("a target in pounds") << QStringList{QStringLiteral("--below=20 gbp")}
                                            << QStringLiteral("\ttarget 20.00 GBP\talerts: drop 5%")
                                            << QJsonObject{{QStringLiteral("belowCents"), 2000},
                                                           {QStringLiteral("belowCurrency"), QStringLiteral("GBP")}};
        QTest::newRow("a target in dollars") << QStringList{QStringLiteral("--below=$7.70")}
                                             << QStringLiteral("\ttarget $7.70\talerts: drop 5%")
                                             << QJsonObject{{QStringLiteral("belowCurrency"), QStringLiteral("USD")}};
        QTest::newRow("every rule")
            << QStringList{QStringLiteral("--drop=15"), QStringLiteral("--restock"), QStringLiteral("--lowest-in=30")}
            << QStringLiteral("no target\talerts: drop 15%, back in stock, lowest of the last 30 days\tnot run yet")
            << QJsonObject{{QStringLiteral("dropPercent"), 15}, {QStringLiteral("restock"), true},
                           {QStringLiteral("lowestInDays"), 30}};
        // With the last rule gone the "alerts:" column disappears altogether, so "no target" is
        // followed directly by "not run yet". Cleared numbers become null, while restock becomes
        // false.
        QTest::newRow("rules cleared")
            << QStringList{QStringLiteral("--drop=none"), QStringLiteral("--no-restock"), QStringLiteral("--lowest-in=none")}
            << QStringLiteral("no target\tnot run yet")
            << QJsonObject{{QStringLiteral("dropPercent"), null}, {QStringLiteral("restock"), false},
                           {QStringLiteral("lowestInDays"), null}};
    }
    void keepsTargetsAndRules()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, listed);
        QFETCH(QJsonObject, fields);
        const QString database = addTruckWatch({QStringLiteral("--drop=5"), QStringLiteral("--restock"),
                                                QStringLiteral("--lowest-in=7")});
        const Run edit = watch(database, QStringList{QStringLiteral("edit"), QStringLiteral("1")} + options);
        QCOMPARE(edit.exitCode, 0);
        const QString line = watch(database, {QStringLiteral("list")}).out;
        QVERIFY2(line.contains(listed), qPrintable(line));
        const QJsonObject w = QJsonDocument::fromJson(watch(database, {QStringLiteral("list"), QStringLiteral("--format=json")})
                                                          .out.toUtf8())
                                  .array()
                                  .first()
                                  .toObject();
        // Only the fields a row names are compared. A key missing from the list is undefined,
        // which does not equal null, so an expected null also proves that the key is there.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            QCOMPARE(w.value(it.key()), it.value());
    }

    // A watch removed or changed while its run goes on: that run is not stored, with a line
    // saying so, and the next watch still runs.
    void dropsARunOfAWatchChangedMeanwhile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        QTest::newRow("removed") << QStringLiteral("remove") << QStringLiteral("was removed while it ran");
        QTest::newRow("other keywords") << QStringLiteral("edit") << QStringLiteral("was changed while it ran");
    }
    // The responder changes watch 1 from this process while the program waits for its answer,
    // which puts the change in the middle of the run every time. It also means that the run may
    // not keep the database locked while it fetches.
    void dropsARunOfAWatchChangedMeanwhile()
    {
        QFETCH(QString, change);
        QFETCH(QString, line);
        const QString database = addTruckWatch();
        // This becomes watch 2, which shows that the program goes on after dropping the run of
        // watch 1.
        QCOMPARE(watch(database, {QStringLiteral("add"), QStringLiteral("--category=Toys"), QStringLiteral("kite")})
                     .exitCode,
                 0);
        // The services' first request, made by watch 1's run, is when the user changes it.
        TestServer services;
        bool changed = false;
        services.setResponder([&](const QByteArray &) {
            // Later requests, of either watch, must not repeat the change: after a removal there
            // is no watch 1 left to read.
            if (!changed) {
                changed = true;
                WatchStore store;
                if (store.open(database)) {
                    Watch w = *store.watch(1);
                    w.keywords = QStringLiteral("blue kite");
                    change == QLatin1String("remove") ? store.removeWatch(1) : store.updateWatch(w);
                }
            }
            // Each service answers, but with an error and no offers, so the run of watch 2 ends
            // quickly and reports 0 offers.
            return QByteArray("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        });
        const QProcessEnvironment env = servicesAt(services.host());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), {QStringLiteral("--database"), database, QStringLiteral("run"), QStringLiteral("--due")});
        // Keeps handling this thread's events while it waits, so that the responder can be called.
        // A plain waitForFinished would not.
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 60000);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(changed);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("Watch 1 (Toys: red truck) ") + line), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Watch 2 (Toys: kite): 0 offers")), qPrintable(out));
        WatchStore store;
        QVERIFY(store.open(database));
        // The dropped run leaves nothing in the history, while the next watch's run is stored as
        // usual.
        QCOMPARE(store.history(1).runs.size(), 0);
        QCOMPARE(store.history(2).runs.size(), 1);
    }

    // A lock that a killed run left empty is taken over once it is a few seconds old; one that
    // cannot be made at all (a full disk) is an error, and run --due says so in its status.
    void locksLeftEmptyOrThatCannotBeMade_data()
    {
        // An empty lock names no owner, so only its age tells a dead run from one that has just
        // created the file and not yet written to it: ten seconds old is taken over, one second
        // old is respected. Under --due a watch that is busy is skipped with status 0, but a lock
        // that cannot be made gives 1.
        QTest::addColumn<int>("emptyLockAge"); // -1: none; the disk is full instead
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty, left by a killed run") << 10 << 0 << QString();
        QTest::newRow("empty, just made by another run") << 1 << 0 << QStringLiteral("is being run by another program");
        QTest::newRow("the disk is full") << -1 << 1 << QStringLiteral("lock file");
    }
    void locksLeftEmptyOrThatCannotBeMade()
    {
        QFETCH(int, emptyLockAge);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString database = addTruckWatch();
        const QString lockName = QFileInfo(database).absolutePath() + QStringLiteral("/watch-1.lock");
        // Kept open so that the database's shared-memory file is there already and the small
        // file size limit below falls on the lock alone.
        WatchStore open;
        QVERIFY(open.open(database));
        QProcess p;
        if (emptyLockAge >= 0) {
            QFile f(lockName);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The age is set while the file is open and nothing is written afterwards, since a
            // write would make it new again.
            QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-emptyLockAge),
                                  QFileDevice::FileModificationTime));
        } else {
            // This runs in the child process before the program starts, so the limit holds for the
            // program and not for the test itself.
            p.setChildProcessModifier([] { FileSizeLimit::applyInChild(8); });
        }
        // With nothing listening there, connections are refused at once. The run needs no shops
        // and is still stored, with no offers.
        const QProcessEnvironment env = servicesAt(QStringLiteral("127.0.0.1:1"));
        p.setProcessEnvironment(env);
        p.start(program(), {QStringLiteral("--database"), database, QStringLiteral("run"), QStringLiteral("--due")});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitCode(), exitCode);
        // A row without a message expects the run to happen: nothing on standard error and one run
        // stored. In the others the watch must not have run at all.
        if (message.isEmpty()) {
            QVERIFY2(err.isEmpty(), qPrintable(err));
            QCOMPARE(open.history(1).runs.size(), 1);
        } else {
            QVERIFY2(err.contains(message), qPrintable(err));
            QCOMPARE(open.history(1).runs.size(), 0);
        }
    }

    // --at takes an ISO 8601 time as --help says, not only its date.
    void recordsTheTimeGiven_data()
    {
        // Times are stored in UTC: a date alone means noon, and 18:30 at an offset of +02:00
        // becomes 16:30Z.
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("ranAt");
        QTest::newRow("a date: noon") << QStringLiteral("2026-03-01") << QStringLiteral("2026-03-01T12:00:00Z");
        QTest::newRow("a time in UTC") << QStringLiteral("2026-03-01T18:30:00Z") << QStringLiteral("2026-03-01T18:30:00Z");
        QTest::newRow("a time with an offset") << QStringLiteral("2026-03-01T18:30:00+02:00")
                                               << QStringLiteral("2026-03-01T16:30:00Z");
    }
    void recordsTheTimeGiven()
    {
        QFETCH(QString, at);
        QFETCH(QString, ranAt);
        const QString database = addTruckWatch();
        const QProcessEnvironment env = servicesAt(QStringLiteral("127.0.0.1:1"));
        // The services cannot be reached, yet the status is 0 and the run is stored; only its time
        // matters here.
        QCOMPARE(watch(database, {QStringLiteral("run"), QStringLiteral("--at"), at, QStringLiteral("1")}, env).exitCode,
                 0);
        const Run run = watch(database, {QStringLiteral("list"), QStringLiteral("--format=json")});
        const QJsonObject w = QJsonDocument::fromJson(run.out.toUtf8()).array().first().toObject();
        QCOMPARE(w.value(QStringLiteral("lastRun")).toObject().value(QStringLiteral("ranAt")).toString(), ranAt);
    }

    // Keywords with a line break or a tab: the list keeps one line per watch.
    void listsOneLinePerWatch()
    {
        // The keywords are passed as one argument holding a real line break, a real tab and a
        // single backslash.
        const QString database = newDatabase();
        QCOMPARE(watch(database, {QStringLiteral("add"), QStringLiteral("--category=Toys"),
                                  QStringLiteral("red\ntruck\tC:\\toys")})
                     .exitCode,
                 0);
        const Run run = watch(database, {QStringLiteral("list")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count(QLatin1Char('\n')), 1);
        // Tabs separate the list's columns and a line break ends a watch, so both are written as
        // escapes within the keywords. The backslash is doubled so that a typed backslash followed
        // by n cannot be mistaken for an escaped line break.
        QVERIFY2(run.out.startsWith(QStringLiteral("1\tToys\tred\\ntruck\\tC:\\\\toys\tevery day\t")),
                 qPrintable(run.out));
    }

    // A run stored while the clock was ahead: the list says its time lies in the future.
    void listsARunInTheFuture()
    {
        const QString database = addTruckWatch();
        {
            // The run is stored directly, dated a year ahead, and the block closes the store
            // before the program reads the file.
            WatchStore store;
            QVERIFY(store.open(database));
            QVERIFY(store.recordRun(*store.watch(1), QDateTime::currentDateTimeUtc().addYears(1), QStringLiteral("1 offer"),
                                    {}));
        }
        const Run run = watch(database, {QStringLiteral("list")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral(" (in the future): 1 offer")), qPrintable(run.out));
    }

    // A second run of a watch that is running does not start; a run killed halfway leaves
    // the earlier runs whole and its lock to the next run.
    void runsNeverOverlapAndSurviveAKill()
    {
        // Leaves one complete run with four prices, against which the state after the kill is
        // checked.
        const QString database = addTruckWatch();
        QCOMPARE(runOn(database, QStringLiteral("2026-03-01")).exitCode, 0);
        {
            // The test plays the other program by holding the lock file itself. The block's end
            // releases it, so that the run started further down can take it.
            QLockFile held(QFileInfo(database).absolutePath() + QStringLiteral("/watch-1.lock"));
            QVERIFY(held.tryLock(0));
            Run run = watch(database, {QStringLiteral("run"), QStringLiteral("1")});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains(QStringLiteral("is being run by another program")), qPrintable(run.err));
            // The date is eight days after the stored run, so the daily watch is due. The message
            // is the same as above but the status is 0: for a run of what is due, a busy watch is
            // merely skipped, while naming it outright makes that an error.
            run = watch(database, {QStringLiteral("run"), QStringLiteral("--due"), QStringLiteral("--at=2026-03-09")});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.err.contains(QStringLiteral("is being run by another program")), qPrintable(run.err));
        }

        // Services that take the request and never answer keep the run waiting.
        TestServer silent;
        silent.setMode(TestServer::Mode::Silent);
        const QProcessEnvironment env = servicesAt(silent.host());
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(program(), {QStringLiteral("--database"), database, QStringLiteral("run"), QStringLiteral("1")});
        QVERIFY(run.waitForStarted());
        // Waits for a request to arrive, so the kill is certain to fall in the middle of the run
        // and not before it has begun.
        QTRY_VERIFY_WITH_TIMEOUT(silent.requests().size() > 0, 30000);
        // The program cannot catch this signal, so it has no chance to remove its lock or finish
        // its writing.
        run.kill();
        QVERIFY(run.waitForFinished());

        WatchStore store;
        QVERIFY(store.open(database));
        // Still the one run and its four prices: the killed run has left neither an empty run nor
        // part of one.
        QCOMPARE(store.history(1).runs.size(), 1);
        QCOMPARE(store.history(1).observations.size(), 4);
        store.close();
        // The dead run's lock is taken over.
        const Run next = runOn(database, QStringLiteral("2026-03-02"));
        // Status 0 shows that a lock whose process is gone does not stop a named run, whereas the
        // one held above by a live process did.
        QCOMPARE(next.exitCode, 0);
        QVERIFY(store.open(database));
        QCOMPARE(store.history(1).runs.size(), 2);
    }
};

// The test needs an event loop for its servers and waits but no window, so it uses the variant
// without a GUI and runs without a display.
QTEST_GUILESS_MAIN(TestCartolanWatch)
#include "tst_cartolanwatch.moc"
