// The watch database against the real SQLite: migrations from every earlier schema, files
// it must refuse and leave alone, a run stored whole or not at all, and the alerts a run
// gives.

#include "watch/pricetext.h"
#include "watch/watchstore.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// Drives WatchStore against SQLite files on disk and decideAlerts() on inputs built in memory. A
// typical test opens a store on a fresh path, adds a watch, records runs at fixed times and reads
// back the history, statuses and alerts. OtherProgram changes or locks the same file through a
// second connection, which is how old schemas, removed watches and failing inserts come about.
// Where a file must be refused, its bytes are compared before and after. The metatype declaration
// lets error codes be columns of test data.
Q_DECLARE_METATYPE(StoreError::Code)

namespace {

// Runs are stored at offsets from this fixed UTC time, so neither the clock nor the time zone of
// the machine affects when a watch is due.
const QDateTime kDay1(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// Builds an offer as a source would give it, with amount and currency read from the price text:
// "$4.00" gives 400 and USD, while "Call for price" gives no amount and an empty currency. Tests
// can therefore state a price once, as text.
WatchOffer offer(const QString &link, const QString &price, const QString &item = QStringLiteral("Red Truck"),
                 const QString &availability = QString())
{
    const std::optional<PriceAmount> amount = readPrice(price);
    return {link, item, QStringLiteral("Toy Caboose"), QStringLiteral("http://toycaboose.example/"), price,
            amount ? std::optional<qint64>(amount->cents) : std::nullopt, amount ? amount->currency : QString(),
            availability};
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs SQL on the file through a connection of its own, as another program would.
class OtherProgram
{
public:
    // Qt keeps connections by name and replaces one that is added under a name in use, so every
    // object takes a new number. The result of open() is not kept: a failure shows in the first
    // exec().
    explicit OtherProgram(const QString &path)
        : m_name(QStringLiteral("other-%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~OtherProgram()
    {
        // The connection is fetched as a temporary, so no handle is left when removeDatabase()
        // runs; Qt warns about a connection still in use. The false keeps the lookup from opening
        // it again.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << sql << q.lastError().text();
        return ok;
    }
    // Runs a file of SQL one statement at a time, since the SQLite driver executes a single
    // statement per call. The text is cut at every semicolon, so a script must not have one inside
    // a string or a trigger body. It stops at the first statement that fails.
    bool script(const QString &fileName)
    {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QString text = QString::fromUtf8(f.readAll());
        QStringList lines = text.split(QLatin1Char('\n'));
        // Comment lines go before the split, because a semicolon in a comment would otherwise cut
        // a statement. Only lines that begin with the dashes are dropped.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString &l) { return l.startsWith(QLatin1String("--")); }),
                    lines.end());
        for (const QString &statement : lines.join(QLatin1Char('\n')).split(QLatin1Char(';'))) {
            // The piece after the last semicolon is blank and is passed over.
            if (!statement.trimmed().isEmpty() && !exec(statement))
                return false;
        }
        return true;
    }

private:
    // Shared by all objects of the class, so two that are alive at once have different connection
    // names.
    static inline int s_serial = 0;
    QString m_name;
};

} // namespace

// The tests share the temporary folder and the counter of file names and nothing else: each opens
// stores of its own, so they may run alone or in any order.
class TestWatchStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_files = 0;
    // Gives a path where no file exists yet; whether a store or another program creates it is up
    // to the test.
    QString newPath() { return m_dir.filePath(QStringLiteral("watches-%1.sqlite").arg(++m_files)); }

    // Adds a watch for the same words each time, so calling it twice gives two watches that differ
    // in their id. The target, if given, is in minor units and has no currency of its own.
    Watch addedWatch(WatchStore &store, std::optional<qint64> below = std::nullopt)
    {
        Watch w;
        w.category = QStringLiteral("Toys");
        w.keywords = QStringLiteral("red truck");
        w.belowCents = below;
        // The watch is older than the first run recorded for it.
        w.created = kDay1.addDays(-1);
        w.id = store.addWatch(w);
        return w;
    }

    // A file of many pages: a watch and one run of 200 offers.
    bool storeARunOf200Offers(const QString &path)
    {
        // The store is local and gone when this returns, so the caller can overwrite parts of the
        // file with no connection open on it.
        WatchStore store;
        if (!store.open(path))
            return false;
        const Watch w = addedWatch(store);
        QList<WatchOffer> offers;
        // The links differ because an offer is kept once per link: 200 equal ones would fill a
        // single row.
        for (int i = 0; i < 200; ++i)
            offers.append(offer(QStringLiteral("http://shop.example/item/%1").arg(i), QStringLiteral("9.99")));
        return store.recordRun(w, kDay1, QStringLiteral("200 offers"), offers) != 0;
    }

private slots:
    // The number is how many runs the script stored for watch 1. Zero stands for the new file,
    // where the test adds the watch itself.
    void migratesFromEveryVersion_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("runs");
        QTest::newRow("a new file (version 0)") << QString() << 0;
        QTest::newRow("version 1: no target, no alerts") << QStringLiteral(TEST_DATA_DIR "/data/schema-v1.sql") << 2;
        QTest::newRow("version 2: ids of removed watches reused") << QStringLiteral(TEST_DATA_DIR "/data/schema-v2.sql")
                                                                 << 2;
        QTest::newRow("version 3: no currencies, a run that reached nothing")
            << QStringLiteral(TEST_DATA_DIR "/data/schema-v3.sql") << 3;
        QTest::newRow("version 4: watches tied to chosen services and sources")
            << QStringLiteral(TEST_DATA_DIR "/data/schema-v4.sql") << 3;
    }
    void migratesFromEveryVersion()
    {
        QFETCH(QString, script);
        QFETCH(int, runs);
        const QString path = newPath();
        // The block closes the old program's connection before the store opens the file and
        // migrates it.
        if (!script.isEmpty()) {
            OtherProgram old(path);
            QVERIFY(old.script(script));
        }
        WatchStore store;
        QVERIFY2(store.open(path), qPrintable(store.error().text));
        QCOMPARE(store.schemaVersion(), WatchStore::kSchemaVersion);

        // The scripts bring a watch 1 with the same keywords addedWatch() uses, so the checks that
        // follow hold for both.
        Watch w = runs ? *store.watch(1) : addedWatch(store);
        QCOMPARE(w.keywords, QStringLiteral("red truck"));
        QVERIFY(!w.belowCents);
        const WatchHistory before = store.history(w.id);
        QCOMPARE(before.runs.size(), runs);
        if (runs) {
            // The old prices, the text as received and the amount when there is one.
            QCOMPARE(before.observations.size(), 4);
            QCOMPARE(before.observations.at(1).price, QStringLiteral("Call for price"));
            QVERIFY(!before.observations.at(1).cents);
            QVERIFY(before.observations.at(1).currency.isEmpty());
            QCOMPARE(before.observations.at(2).currency, QStringLiteral("USD"));
            // The lowest of the second run has to be on the run after migration, since the list
            // and the alerts compare runs by it.
            QCOMPARE(before.runs.at(1).lowestCents, std::optional<qint64>(759));
            QCOMPARE(w.currency, QStringLiteral("USD"));
            // Only the fixture's third run reached no service; it is a gap, not a price.
            for (int i = 0; i < runs; ++i)
                QCOMPARE(before.runs.at(i).reached, i < 2);
            // The list compares the last run with the one before it that reached something.
            const WatchStatus status = store.statuses().first();
            QCOMPARE(status.last->id, before.runs.last().id);
            // With three runs the last is the gap and the one before it is index 1; with two runs
            // it is index 0. In both cases previous is a run that reached something.
            QCOMPARE(status.previous->id, before.runs.at(runs == 3 ? 1 : 0).id);
        }
        // A watch of an older file asks everything its category asks.
        QVERIFY(w.only.isEmpty());
        // What the new version added works on the migrated file.
        w.belowCents = 700;
        // One name is a service and the other a source, to show that the list holds both kinds.
        w.only = QStringList{QStringLiteral("ShopFind"), QStringLiteral("lantern-market")};
        QVERIFY(store.updateWatch(w));
        QCOMPARE(store.watch(w.id)->only, w.only);
        QList<WatchAlert> alerts;
        // 6.99 is 699, under the target of 700 and under the 759 that a migrated file already
        // holds, so it can set off either rule.
        QVERIFY(store.recordRun(w, kDay1.addDays(5), QStringLiteral("1 offer"),
                                {offer(QStringLiteral("http://a.example/1"), QStringLiteral("6.99"))}, &alerts));
        QVERIFY(!alerts.isEmpty());
        // Old runs give the price something to beat, and the new lowest is told before the target.
        // On a new file this is the first run, which has no earlier lowest, so the target comes
        // first.
        QCOMPARE(alerts.first().kind, runs ? WatchAlert::Kind::NewLowest : WatchAlert::Kind::AtTarget);
        QCOMPARE(store.history(w.id).runs.size(), runs + 1);
        // A removed watch's id is never given to a new one.
        const qint64 removed = addedWatch(store).id;
        // The watch removed is the newest one. That is the case where plain SQLite row ids would
        // be reused, as the next id is one above the highest still present.
        QVERIFY(store.removeWatch(removed));
        QVERIFY(addedWatch(store).id > removed);
        // Removing another watch leaves this one's runs in place, the one just recorded included.
        QCOMPARE(store.history(w.id).runs.size(), runs + 1);
        store.close();
        // A second open of a current file changes nothing.
        QVERIFY(store.open(path));
        QCOMPARE(store.schemaVersion(), WatchStore::kSchemaVersion);
    }

    // Texts a source wrote before amounts kept their currency are read again: the pound
    // watch gets its currency, its lowest and a target in pounds.
    void readsStoredPriceTextsAgain_data()
    {
        // The second column is what the watch must ask after migration; an empty list means
        // everything in its category.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("only");
        QTest::newRow("version 3") << QStringLiteral(TEST_DATA_DIR "/data/schema-v3.sql") << QStringList();
        QTest::newRow("version 4, the watch tied to the shop")
            << QStringLiteral(TEST_DATA_DIR "/data/schema-v4.sql") << QStringList{QStringLiteral("harbour-and-twine")};
    }
    void readsStoredPriceTextsAgain()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, only);
        const QString path = newPath();
        {
            // The block ends the script's connection before the store migrates the file.
            OtherProgram old(path);
            QVERIFY(old.script(script));
        }
        WatchStore store;
        QVERIFY2(store.open(path), qPrintable(store.error().text));
        const Watch w = *store.watch(3);
        QCOMPARE(w.only, only);
        QCOMPARE(w.currency, QStringLiteral("GBP"));
        // The target was stored without a currency and now counts in pounds, as the alert text
        // further down shows with 10.00 GBP.
        QCOMPARE(w.targetCurrency(), QStringLiteral("GBP"));
        const WatchHistory h = store.history(3);
        // The amount comes out of the stored text: 11.05 pounds is 1105 pence.
        QCOMPARE(h.observations.first().cents, std::optional<qint64>(1105));
        QCOMPARE(h.observations.first().currency, QStringLiteral("GBP"));
        QCOMPARE(h.runs.first().lowestCents, std::optional<qint64>(1105));
        QList<WatchAlert> alerts;
        // 9.50 GBP beats 11.05 GBP and is under the target of 10.00 GBP, so it gives two alerts.
        // $5.00 is the smaller number but in another currency, so it is told as a new offer and
        // takes no part in either comparison.
        QVERIFY(store.recordRun(w, kDay1.addYears(1), QStringLiteral("2 offers"),
                                {offer(QStringLiteral("http://c.example/3"), QStringLiteral("9.50 GBP"), QStringLiteral("Tin Drum")),
                                 offer(QStringLiteral("http://d.example/4"), QStringLiteral("$5.00"), QStringLiteral("Tin Drum"))},
                                &alerts));
        QStringList texts;
        for (const WatchAlert &a : alerts)
            texts.append(a.text);
        QCOMPARE(texts, (QStringList{QStringLiteral("New lowest price: Tin Drum at Toy Caboose for 9.50 GBP (lowest "
                                                    "before: 11.05 GBP)"),
                                     QStringLiteral("At or below your 10.00 GBP: Tin Drum at Toy Caboose for 9.50 GBP"),
                                     QStringLiteral("New offer: Tin Drum at Toy Caboose for $5.00")}));
        // The run's lowest is the 950 pence, not the 500 cents: it is kept in the watch's
        // currency.
        QCOMPARE(store.history(3).runs.last().lowestCents, std::optional<qint64>(950));
    }

    // A rule changed before its alerts were told takes them back; the others' stay.
    void aChangedRuleWithdrawsItsUntoldAlerts_data()
    {
        // The second column lists the alerts that remain untold after the change, in the order
        // they are read back.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("left");
        const QStringList all = {QStringLiteral("new-lowest"), QStringLiteral("at-target"), QStringLiteral("drop")};
        QTest::newRow("the interval") << QStringLiteral("every") << all;
        // The fall from $6.00 to $4.00 is 33%, which meets the new 20% as well. The alert goes all
        // the same, because the rule it was made under is no longer the watch's.
        QTest::newRow("the drop") << QStringLiteral("drop")
                                  << QStringList{QStringLiteral("new-lowest"), QStringLiteral("at-target")};
        QTest::newRow("the target's currency") << QStringLiteral("currency")
                                               << QStringList{QStringLiteral("new-lowest"), QStringLiteral("drop")};
    }
    void aChangedRuleWithdrawsItsUntoldAlerts()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, left);
        WatchStore store;
        QVERIFY(store.open(newPath()));
        // The target of 500 lies between the two prices: $6.00 misses it and $4.00 reaches it.
        Watch w = addedWatch(store, 500);
        w.dropPercent = 10;
        QVERIFY(store.updateWatch(w));
        QVERIFY(store.recordRun(w, kDay1, QStringLiteral("1 offer"), {offer(QStringLiteral("a"), QStringLiteral("$6.00"))}));
        // Whatever the first run told is marked as shown, so that only the second run's alerts are
        // left to withdraw.
        QList<qint64> first;
        for (const WatchAlert &a : store.unshownAlerts())
            first.append(a.id);
        QVERIFY(store.markAlertsShown(first));
        // $4.00 is lower than before, within the target and down by more than 10%, so all three
        // kinds are waiting when the watch is changed.
        QVERIFY(store.recordRun(w, kDay1.addDays(1), QStringLiteral("1 offer"),
                                {offer(QStringLiteral("a"), QStringLiteral("$4.00"))}));
        if (change == QLatin1String("every"))
            w.everySeconds = 3600;
        else if (change == QLatin1String("drop"))
            w.dropPercent = 20;
        else
            w.belowCurrency = QStringLiteral("GBP");
        // The withdrawal happens as part of the update; the test makes no other call for it.
        QVERIFY(store.updateWatch(w));
        QStringList kinds;
        for (const WatchAlert &a : store.unshownAlerts())
            kinds.append(WatchAlert::kindName(a.kind));
        QCOMPARE(kinds, left);
    }

    // A first run that reached nothing leaves the next one the first: its offers are not all
    // "new".
    void aRunThatReachedNothingIsNotTheFirst()
    {
        WatchStore store;
        QVERIFY(store.open(newPath()));
        const Watch w = addedWatch(store);
        // The last argument says that the run reached nothing. The null before it is for a caller
        // who does not want the alerts.
        QVERIFY(store.recordRun(w, kDay1, QStringLiteral("0 offers, 0 of 4 services answered"), {}, nullptr, false));
        QList<WatchAlert> alerts;
        // Were the empty run counted as the first, link "a" would be unknown to it and come out as
        // a new offer.
        QVERIFY(store.recordRun(w, kDay1.addDays(1), QStringLiteral("1 offer"),
                                {offer(QStringLiteral("a"), QStringLiteral("$4.00"))}, &alerts));
        QVERIFY(alerts.isEmpty());
        QVERIFY(!store.history(w.id).runs.first().reached);
    }

    // A row gives either SQL, run through another connection, or bytes written as the whole file;
    // the test goes by whether the SQL is empty.
    void refusesFilesNotItsOwn_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<StoreError::Code>("code");
        QTest::addColumn<QString>("phrase");
        // The filler has the size of a small database but not the header that SQLite looks for.
        QTest::newRow("not a database") << QString() << QByteArray(8192, '\x5a') << StoreError::Code::Corrupt
                                        << QStringLiteral("damaged or is not a Cartolan watch database");
        // SQLite keeps user_version for the application's own use, and the store reads its schema
        // version there.
        QTest::newRow("a newer Cartolan's") << QStringLiteral("PRAGMA user_version = 99") << QByteArray()
                                            << StoreError::Code::TooNew << QStringLiteral("newer version of Cartolan");
        // This file has user_version 0, as a new one has, so the version cannot tell them apart:
        // the table it does not know has to.
        QTest::newRow("another program's database")
            << QStringLiteral("CREATE TABLE recipes(name TEXT)") << QByteArray() << StoreError::Code::Corrupt
            << QStringLiteral("database of another program");
    }
    void refusesFilesNotItsOwn()
    {
        QFETCH(QString, sql);
        QFETCH(QByteArray, bytes);
        QFETCH(StoreError::Code, code);
        QFETCH(QString, phrase);
        const QString path = newPath();
        if (sql.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        } else {
            OtherProgram other(path);
            QVERIFY(other.exec(sql));
        }
        // Read after the block above has closed the file, so these are its final bytes.
        const QByteArray before = fileBytes(path);
        WatchStore store;
        QVERIFY(!store.open(path));
        QCOMPARE(store.error().code, code);
        QVERIFY2(store.error().text.contains(phrase), qPrintable(store.error().text));
        // A user may have several files, so the message has to name the one refused.
        QVERIFY(store.error().text.contains(path));
        QVERIFY(!store.isOpen());
        // The check on the version and the tables must come before anything that writes, such as a
        // change of journal mode, which alters the file's header.
        QCOMPARE(fileBytes(path), before);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    // Damage inside the file shows when the damaged pages are read; nothing is written.
    void refusesDamagedPages()
    {
        const QString path = newPath();
        QVERIFY(storeARunOf200Offers(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // SQLite's default page size, which the file has as it was made without another.
        const qint64 pageSize = 4096;
        QVERIFY(f.size() > 4 * pageSize);
        // The first page stays as it was. It holds the header and the start of the schema, so the
        // file still passes for a watch database; everything after it is overwritten.
        f.seek(pageSize);
        f.write(QByteArray(f.size() - pageSize, '\xff'));
        f.close();
        const QByteArray before = fileBytes(path);

        WatchStore store;
        const bool opened = store.open(path);
        // Either outcome is accepted: opening may already meet a damaged page, and if it does not,
        // reading the history must.
        if (opened) {
            store.history(1);
            QVERIFY(store.error().isError());
        }
        QCOMPARE(store.error().code, StoreError::Code::Corrupt);
        // Compared while the store is still open, so this covers the attempt to read and not the
        // closing.
        QCOMPARE(fileBytes(path), before);
    }

    // Damage in pages that opening never reads: the first write of the session finds it, and
    // nothing is written.
    void findsDamageBeforeTheFirstWrite_data()
    {
        // Each row is one of the calls that can be the first to write after opening.
        QTest::addColumn<QString>("call");
        QTest::newRow("adding a watch") << QStringLiteral("add");
        QTest::newRow("changing a watch") << QStringLiteral("update");
        QTest::newRow("storing a run") << QStringLiteral("run");
    }
    void findsDamageBeforeTheFirstWrite()
    {
        QFETCH(QString, call);
        const QString path = newPath();
        QVERIFY(storeARunOf200Offers(path));
        int page = 0;
        {
            // The inner block destroys the query and the handle before removeDatabase() is called
            // on their connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("page-reader"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // sqlite_master gives the number of the page where a table's tree begins. Damaging
            // that page makes the observations unreadable while the watches stay readable.
            QVERIFY(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'observations'")) && q.next());
            page = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("page-reader"));
        // Page 1 has the header and the schema, so damage there would stop open() itself and the
        // test would not reach a write.
        QVERIFY(page > 2);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // SQLite counts pages from 1, so page 5 would begin at byte 4 * 4096 = 16384. Exactly
            // one page is overwritten.
            QVERIFY(f.seek(qint64(page - 1) * 4096));
            f.write(QByteArray(4096, '\xff'));
        }
        const QByteArray before = fileBytes(path);

        WatchStore store;
        // Opening and reading the watch must both succeed, or the case would be the one that
        // refusesDamagedPages() covers.
        QVERIFY2(store.open(path), qPrintable(store.error().text));
        Watch w = *store.watch(1);
        bool written = true;
        if (call == QLatin1String("add")) {
            // Adding and updating a watch have no need of the observations table, yet they must be
            // refused too: the damage is looked for before the write, not met by chance.
            // addWatch() and recordRun() answer 0 on failure, updateWatch() false.
            written = store.addWatch(w) != 0;
        } else if (call == QLatin1String("update")) {
            w.everySeconds = 3600;
            written = store.updateWatch(w);
        } else {
            written = store.recordRun(w, kDay1.addDays(1), QStringLiteral("1 offer"),
                                      {offer(QStringLiteral("http://a.example/1"), QStringLiteral("1.00"))})
                != 0;
        }
        QVERIFY(!written);
        QCOMPARE(store.error().code, StoreError::Code::Corrupt);
        QVERIFY2(store.error().text.contains(QStringLiteral("is damaged")), qPrintable(store.error().text));
        // The store is closed before the comparison because closing the last connection moves what
        // is in a write-ahead log into the database file.
        store.close();
        QCOMPARE(fileBytes(path), before);
    }

    // An empty path stands for the folder, which the test creates itself.
    void refusesAPathThatIsNotAFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a device") << QStringLiteral("/dev/null");
        QTest::newRow("a folder") << QString();
    }
    void refusesAPathThatIsNotAFile()
    {
        QFETCH(QString, path);
        if (path.isEmpty()) {
            path = m_dir.filePath(QStringLiteral("a-folder"));
            QVERIFY(QDir().mkpath(path));
        }
        // A journal beside the path may exist for other reasons, above all next to a device, so
        // the test asks for no change and not for its absence.
        const bool journalBefore = QFile::exists(path + QStringLiteral("-journal"));
        WatchStore store;
        QVERIFY(!store.open(path));
        QCOMPARE(store.error().code, StoreError::Code::CannotOpen);
        QVERIFY2(store.error().text.contains(QStringLiteral("is not a regular file")), qPrintable(store.error().text));
        QCOMPARE(QFile::exists(path + QStringLiteral("-journal")), journalBefore);
    }

    // The two journal modes fail at different moments: without WAL the lock keeps readers out as
    // well, with WAL a reader gets in and the write has to wait.
    void refusesALockedFile_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::newRow("held by a program that does not use WAL") << false;
        QTest::newRow("a run of another program writing") << true;
    }
    void refusesALockedFile()
    {
        QFETCH(bool, wal);
        const QString path = newPath();
        // The store creates this file and is gone at the end of the block, which leaves a database
        // in WAL mode with one watch and no run.
        if (wal) {
            WatchStore store;
            QVERIFY(store.open(path));
            addedWatch(store);
        } else {
            OtherProgram old(path);
            QVERIFY(old.script(QStringLiteral(TEST_DATA_DIR "/data/schema-v1.sql")));
        }
        OtherProgram other(path);
        // The transaction stays open on this connection until the ROLLBACK below, so everything in
        // between meets the lock.
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // A short timeout: the test waits it out once.
        WatchStore store;
        // 50 is the wait in milliseconds. Opening may succeed in the WAL row alone, and there the
        // write has to give the error; in the other row the error is already there from open().
        if (store.open(path, 50)) {
            QVERIFY(wal);
            const Watch w = *store.watch(1);
            QCOMPARE(store.recordRun(w, kDay1, QStringLiteral("1 offer"),
                                     {offer(QStringLiteral("http://a.example/9"), QStringLiteral("1.00"))}),
                     qint64(0));
        }
        QCOMPARE(store.error().code, StoreError::Code::Locked);
        QVERIFY2(store.error().text.contains(QStringLiteral("stayed locked")), qPrintable(store.error().text));
        QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
        // Once the other program is done, the file is whole and usable.
        WatchStore again;
        QVERIFY2(again.open(path), qPrintable(again.error().text));
        QCOMPARE(again.watches().size(), 1);
        // The run refused under the lock was not stored later: the WAL file has no runs, the older
        // file the two from its script.
        QCOMPARE(again.history(1).runs.size(), wal ? 0 : 2);
    }

    // A failure halfway through a run's rows leaves nothing of that run behind.
    void storesARunWholeOrNotAtAll()
    {
        const QString path = newPath();
        WatchStore store;
        QVERIFY(store.open(path));
        const Watch w = addedWatch(store);
        QVERIFY(store.recordRun(w, kDay1, QStringLiteral("1 offer"),
                                {offer(QStringLiteral("http://a.example/1"), QStringLiteral("5.00"))}));
        {
            // The trigger makes SQLite itself refuse one insert, which no check on the offers
            // beforehand could foresee. It stays in the file after this connection closes and acts
            // on the store's own inserts.
            OtherProgram other(path);
            QVERIFY(other.exec(QStringLiteral("CREATE TRIGGER fail_late BEFORE INSERT ON observations "
                                              "WHEN NEW.price_text = 'fail here' BEGIN SELECT RAISE(ABORT, 'disk gone'); END")));
        }
        // The first two offers are accepted and the third fails, so by then the run has rows in
        // more than one table that must be taken back.
        const QList<WatchOffer> offers = {offer(QStringLiteral("http://a.example/1"), QStringLiteral("4.00")),
                                          offer(QStringLiteral("http://a.example/2"), QStringLiteral("3.00")),
                                          offer(QStringLiteral("http://a.example/3"), QStringLiteral("fail here"))};
        QCOMPARE(store.recordRun(w, kDay1.addDays(1), QStringLiteral("3 offers"), offers), qint64(0));
        QCOMPARE(store.error().code, StoreError::Code::Failed);
        const WatchHistory h = store.history(w.id);
        QCOMPARE(h.runs.size(), 1);
        // The second link was new in the failed run, so its offer row must be gone as well as its
        // price.
        QCOMPARE(h.offers.size(), 1);
        QCOMPARE(h.observations.size(), 1);
        QCOMPARE(h.observations.first().price, QStringLiteral("5.00"));
        // 4.00 is lower than the stored 5.00 and would have been a new lowest; an alert left
        // behind would tell of a run that does not exist.
        QVERIFY(store.unshownAlerts().isEmpty());
    }

    void keepsAnOfferOncePerWatch()
    {
        WatchStore store;
        QVERIFY(store.open(newPath()));
        const Watch a = addedWatch(store);
        const Watch b = addedWatch(store);
        const QString link = QStringLiteral("http://a.example/1");
        // The days give 5.00, 5.01 and 5.02 for the same link: one offer with three observations.
        // The last is 502 and not 999, so the second listing within a run is dropped.
        for (int day = 0; day < 3; ++day)
            QVERIFY(store.recordRun(a, kDay1.addDays(day), QStringLiteral("2 offers"),
                                    {offer(link, QStringLiteral("5.0%1").arg(day)),
                                     offer(link, QStringLiteral("9.99"))})); // listed twice: the first price holds
        // The same link under another watch is an offer of its own, with a price text that has no
        // amount.
        QVERIFY(store.recordRun(b, kDay1, QStringLiteral("1 offer"), {offer(link, QStringLiteral("Ask us"))}));
        const WatchHistory h = store.history(a.id);
        QCOMPARE(h.offers.size(), 1);
        QCOMPARE(h.observations.size(), 3);
        QCOMPARE(h.observations.last().cents, std::optional<qint64>(502));
        QCOMPARE(store.history(b.id).offers.size(), 1);
        QCOMPARE(store.lastRunOffers(b.id).first().price, QStringLiteral("Ask us"));
        QVERIFY(!store.lastRunOffers(b.id).first().cents);

        // The removal takes the watch's offers and prices with it but leaves the other watch's,
        // although both have the same link. A second removal finds nothing and reports NotFound.
        QVERIFY(store.removeWatch(a.id));
        QVERIFY(store.history(a.id).observations.isEmpty());
        QCOMPARE(store.history(b.id).observations.size(), 1);
        QVERIFY(!store.removeWatch(a.id));
        QCOMPARE(store.error().code, StoreError::Code::NotFound);
    }

    void knowsWhenWatchesAreDue()
    {
        WatchStore store;
        QVERIFY(store.open(newPath()));
        Watch daily = addedWatch(store);
        Watch weekly = addedWatch(store);
        // Seven days in seconds. The other watch keeps the default interval, which the checks
        // below show to be one day.
        weekly.everySeconds = 7 * 86400;
        QVERIFY(store.updateWatch(weekly));
        // A watch that has not run yet is due at once.
        QCOMPARE(store.dueWatches(kDay1).size(), 2);
        // A run without offers still counts as a run and starts the interval again.
        QVERIFY(store.recordRun(daily, kDay1, QString(), {}));
        QVERIFY(store.recordRun(weekly, kDay1, QString(), {}));
        // One second short of a day, so the daily watch is not due yet; at exactly 86400 seconds
        // it is.
        QVERIFY(store.dueWatches(kDay1.addSecs(86399)).isEmpty());
        QCOMPARE(store.dueWatches(kDay1.addDays(1)).size(), 1);
        QCOMPARE(store.dueWatches(kDay1.addDays(1)).first().id, daily.id);
        QCOMPARE(store.dueWatches(kDay1.addDays(7)).size(), 2);
    }

    // One failed call says so in error() and nothing more: the reads after it answer.
    void clearsItsErrorOnTheNextCall_data()
    {
        // The rows are the calls that take a watch or its id, made for one that another program
        // has deleted.
        QTest::addColumn<QString>("call");
        QTest::newRow("reading a watch removed elsewhere") << QStringLiteral("watch");
        QTest::newRow("changing a watch removed elsewhere") << QStringLiteral("update");
        QTest::newRow("removing a watch removed elsewhere") << QStringLiteral("remove");
        QTest::newRow("storing a run of a watch removed elsewhere") << QStringLiteral("run");
    }
    void clearsItsErrorOnTheNextCall()
    {
        QFETCH(QString, call);
        const QString path = newPath();
        WatchStore store;
        QVERIFY(store.open(path));
        const Watch kept = addedWatch(store);
        QVERIFY(store.recordRun(kept, kDay1, QStringLiteral("1 offer"),
                                {offer(QStringLiteral("http://a.example/1"), QStringLiteral("5.00"))}));
        // The copy of the watch in memory outlives its row, as it does when a user removes a watch
        // in a second terminal while this one still has it.
        const Watch gone = addedWatch(store);
        {
            OtherProgram terminal(path);
            QVERIFY(terminal.exec(QStringLiteral("DELETE FROM watches WHERE id = %1").arg(gone.id)));
        }
        if (call == QLatin1String("watch"))
            QVERIFY(!store.watch(gone.id));
        else if (call == QLatin1String("update"))
            QVERIFY(!store.updateWatch(gone));
        else if (call == QLatin1String("remove"))
            QVERIFY(!store.removeWatch(gone.id));
        else
            QCOMPARE(store.recordRun(gone, kDay1, QString(), {}), qint64(0));
        QVERIFY(store.error().isError());

        // The first successful call has to clear the error. A caller who checks error() after a
        // read would otherwise take the old failure for a new one.
        QCOMPARE(store.statuses().size(), 1);
        QVERIFY2(!store.error().isError(), qPrintable(store.error().text));
        QCOMPARE(store.watches().size(), 1);
        QCOMPARE(store.history(kept.id).runs.size(), 1);
        QCOMPARE(store.lastRunOffers(kept.id).size(), 1);
        QCOMPARE(store.dueWatches(kDay1.addDays(1)).size(), 1);
        // The reads in between succeeded as well, so none of them may have set an error.
        QVERIFY(!store.error().isError());
    }

    // A run is stored against the watch it searched for, or not at all.
    void dropsARunOfAWatchChangedMeanwhile_data()
    {
        // The changes are plain SQL on watch 1, made between reading the watch and storing its
        // run. The flag says whether the run may still be stored.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("removed") << QStringLiteral("DELETE FROM watches WHERE id = 1") << false;
        QTest::newRow("other keywords")
            << QStringLiteral("UPDATE watches SET keywords = 'blue kite' WHERE id = 1") << false;
        QTest::newRow("another category")
            << QStringLiteral("UPDATE watches SET category = 'Books' WHERE id = 1") << false;
        // The watch had no target, so this sets one. The alerts of the run would be decided by a
        // rule that is no longer the stored one.
        QTest::newRow("another target")
            << QStringLiteral("UPDATE watches SET below_cents = 100 WHERE id = 1") << false;
        QTest::newRow("other services and sources")
            << QStringLiteral("UPDATE watches SET only_rows = 'toy-caboose' WHERE id = 1") << false;
        // How often a watch runs has no bearing on what was searched for or which alerts follow,
        // so this run is kept.
        QTest::newRow("only how often")
            << QStringLiteral("UPDATE watches SET every_seconds = 3600 WHERE id = 1") << true;
    }
    void dropsARunOfAWatchChangedMeanwhile()
    {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        const QString path = newPath();
        WatchStore store;
        QVERIFY(store.open(path));
        const Watch w = addedWatch(store);
        const Watch other = addedWatch(store);
        // The SQL in the rows names id 1, so the first watch of a new file must have it.
        QCOMPARE(w.id, qint64(1));
        {
            OtherProgram terminal(path);
            QVERIFY(terminal.exec(change));
        }
        const QList<WatchOffer> offers = {offer(QStringLiteral("http://a.example/1"), QStringLiteral("5.00"))};
        // The copy in w is still the watch as it was searched for; the store has to compare it
        // with the row as it is now.
        const qint64 run = store.recordRun(w, kDay1, QStringLiteral("1 offer"), offers);
        QCOMPARE(run != 0, kept);
        if (!kept) {
            QCOMPARE(store.error().code, StoreError::Code::Changed);
            // The message uses the words of the copy, "red truck", even where the row now has
            // other keywords or is gone.
            QVERIFY2(store.error().text.contains(QStringLiteral("Watch 1 (Toys: red truck) was")),
                     qPrintable(store.error().text));
        }
        QCOMPARE(store.history(w.id).runs.size(), kept ? 1 : 0);
        // The offers are checked apart from the runs, as an offer row could be left without its
        // run.
        QVERIFY(store.history(w.id).offers.size() == (kept ? 1 : 0));
        // The transaction is over: the next watch's run is stored.
        QVERIFY2(store.recordRun(other, kDay1, QStringLiteral("1 offer"), offers), qPrintable(store.error().text));
    }

    // A bare target set before the first run ("--below 20") is in the currency that run
    // finds, with that currency's decimals: 20 yen, not 2000.
    void aBareTargetTakesTheDecimalsOfTheWatchsCurrency_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("told");
        // Were the target left at the 2000 that suits dollars, 150 yen would count as below it and
        // be told.
        QTest::newRow("yen above it") << QStringLiteral("150 JPY") << qint64(20) << false;
        QTest::newRow("yen at it") << QStringLiteral("20 JPY") << qint64(20) << true;
        // The dinar has three decimals: 20 becomes 20000 and 19.500 is 19500, which is below it.
        // An unchanged 2000 would miss this one.
        QTest::newRow("dinars below it") << QStringLiteral("19.500 KWD") << qint64(20000) << true;
        // Pounds have two decimals like dollars, so the target stays 2000, and 2001 is one penny
        // above it.
        QTest::newRow("pounds above it") << QStringLiteral("20.01 GBP") << qint64(2000) << false;
    }
    void aBareTargetTakesTheDecimalsOfTheWatchsCurrency()
    {
        QFETCH(QString, price);
        QFETCH(qint64, target);
        QFETCH(bool, told);
        WatchStore store;
        QVERIFY(store.open(newPath()));
        // Starts as true, so the check below proves that readTargetPrice() cleared it for a text
        // without a currency.
        bool named = true;
        const std::optional<PriceAmount> bare = readTargetPrice(QStringLiteral("20"), &named);
        QVERIFY(bare && !named);
        const Watch w = addedWatch(store, bare->cents);
        QList<WatchAlert> alerts;
        QVERIFY2(store.recordRun(w, kDay1, QStringLiteral("1 offer"), {offer(QStringLiteral("http://a.example/1"), price)},
                                 &alerts),
                 qPrintable(store.error().text));
        // Read again from the store, because the conversion is made on the stored watch and w
        // still has the amount it was added with.
        QCOMPARE(store.watch(w.id)->belowCents, std::optional<qint64>(target));
        // Looks for the one kind and ignores others, so the test depends on the target rule alone.
        const bool atTarget = std::any_of(alerts.cbegin(), alerts.cend(),
                                          [](const WatchAlert &a) { return a.kind == WatchAlert::Kind::AtTarget; });
        QCOMPARE(atTarget, told);
    }

    // A run stored while the clock was ahead is not the last run for ever.
    void ordersRunsAsStored()
    {
        WatchStore store;
        QVERIFY(store.open(newPath()));
        const Watch w = addedWatch(store);
        const qint64 ahead = store.recordRun(w, kDay1.addYears(1), QStringLiteral("ahead"),
                                             {offer(QStringLiteral("http://a.example/1"), QStringLiteral("5.00"))});
        QVERIFY(ahead);
        // A last run dated a year ahead does not put the watch off until then: it is due now.
        QCOMPARE(store.dueWatches(kDay1).size(), 1);
        const qint64 after = store.recordRun(w, kDay1, QStringLiteral("after"),
                                             {offer(QStringLiteral("http://a.example/1"), QStringLiteral("4.00"))});
        QVERIFY(after);
        const WatchStatus s = store.statuses().first();
        // The run stored later is the last, although its date is a year earlier. Order by date
        // would give the other one and keep its price on show for a year.
        QCOMPARE(s.last->id, after);
        QCOMPARE(s.previous->id, ahead);
        // The next run is counted from the run stored last, one day on.
        QCOMPARE(s.nextRun, kDay1.addDays(1));
        QCOMPARE(store.lastRunOffers(w.id).first().price, QStringLiteral("4.00"));
        // The history is in the order of storing too, so the run with the later date comes first.
        QCOMPARE(store.history(w.id).runs.first().id, ahead);
        QVERIFY(store.dueWatches(kDay1).isEmpty());
    }

    void decidesAlerts_data()
    {
        // Each row is what is known before a run, followed by the alerts expected from the same
        // two offers: "a" at 400 cents and "b" without an amount.
        QTest::addColumn<bool>("firstRun");
        QTest::addColumn<qint64>("lowestBefore"); // -1: none
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("atTargetBefore");
        QTest::addColumn<qint64>("target"); // -1: none
        QTest::addColumn<QStringList>("alerts");
        const QStringList both = {QStringLiteral("a"), QStringLiteral("b")};
        // The first run has no earlier prices and no known links, so everything would be news;
        // none of it is told.
        QTest::newRow("first run: nothing is news") << true << qint64(-1) << QStringList() << QStringList()
                                                    << qint64(-1) << QStringList();
        // The target is the exception: it does not depend on earlier runs, so the first one can
        // reach it.
        QTest::newRow("first run at target") << true << qint64(-1) << QStringList() << QStringList() << qint64(500)
                                             << QStringList{QStringLiteral("at-target")};
        QTest::newRow("nothing changed") << false << qint64(400) << both << QStringList() << qint64(-1)
                                         << QStringList();
        // 400 is one cent under 401, the smallest fall there is; at 400 against 400 nothing is
        // told.
        QTest::newRow("cheaper than ever") << false << qint64(401) << both << QStringList() << qint64(-1)
                                           << QStringList{QStringLiteral("new-lowest")};
        QTest::newRow("equal to the lowest is not new") << false << qint64(400) << both << QStringList() << qint64(-1)
                                                        << QStringList();
        // Only "b" is unknown here. It has no price and still counts as a new offer.
        QTest::newRow("a new link") << false << qint64(400) << QStringList{QStringLiteral("a")} << QStringList()
                                    << qint64(-1) << QStringList{QStringLiteral("new-offers")};
        // Offer "a" was within the target in the run before, so being there still is not told
        // again.
        QTest::newRow("at target again: told once") << false << qint64(400) << both << QStringList{QStringLiteral("a")}
                                                    << qint64(400) << QStringList();
        // The target itself counts as reached: 400 against 400.
        QTest::newRow("target reached exactly") << false << qint64(400) << both << QStringList() << qint64(400)
                                                << QStringList{QStringLiteral("at-target")};
    }
    void decidesAlerts()
    {
        QFETCH(bool, firstRun);
        QFETCH(qint64, lowestBefore);
        QFETCH(QStringList, known);
        QFETCH(QStringList, atTargetBefore);
        QFETCH(qint64, target);
        QFETCH(QStringList, alerts);
        Watch w;
        w.category = QStringLiteral("Toys");
        w.keywords = QStringLiteral("truck");
        if (target >= 0)
            w.belowCents = target;
        // The inputs are filled by hand, so the decision is tested without a database or earlier
        // runs.
        AlertInputs before;
        before.firstRun = firstRun;
        // Lowest prices are kept per currency; a missing entry, not a zero, says that there was
        // none.
        if (lowestBefore >= 0)
            before.lowestBefore.insert(QStringLiteral("USD"), lowestBefore);
        before.knownLinks = QSet<QString>(known.begin(), known.end());
        before.atTargetBefore = QSet<QString>(atTargetBefore.begin(), atTargetBefore.end());
        // "a" costs $4.00, "b" a text with no amount: it never breaks the decision.
        const QList<WatchOffer> offers = {offer(QStringLiteral("a"), QStringLiteral("$4.00"), QStringLiteral("Red Van")),
                                          offer(QStringLiteral("b"), QStringLiteral("Sold out"))};
        QStringList kinds;
        for (const WatchAlert &a : decideAlerts(w, before, offers)) {
            kinds.append(WatchAlert::kindName(a.kind));
            // An alert about a price must name the offer that has one. The alert for new offers is
            // left out of the check because it is about "b".
            QVERIFY2(a.text.contains(QStringLiteral("Red Van")) || a.kind == WatchAlert::Kind::NewOffers,
                     qPrintable(a.text));
        }
        QCOMPARE(kinds, alerts);
    }

    // A price is told with its sign whether the shop sent one or not.
    void alertTextsShowTheCurrencySign_data()
    {
        // The three texts are 2.38 bare, 2.38 with its sign, and a whole number that must gain its
        // two decimals.
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("text");
        QTest::newRow("bare amount") << QStringLiteral("2.38")
                                     << QStringLiteral("At or below your $3.00: Red Truck at Toy Caboose for $2.38");
        QTest::newRow("with its sign") << QStringLiteral("$2.38")
                                       << QStringLiteral("At or below your $3.00: Red Truck at Toy Caboose for $2.38");
        QTest::newRow("whole dollars") << QStringLiteral("2")
                                       << QStringLiteral("At or below your $3.00: Red Truck at Toy Caboose for $2.00");
    }
    void alertTextsShowTheCurrencySign()
    {
        QFETCH(QString, price);
        QFETCH(QString, text);
        Watch w;
        w.belowCents = 300;
        AlertInputs before;
        // On a first run the target is the only rule that can speak here, so exactly one alert is
        // expected.
        before.firstRun = true;
        const QList<WatchAlert> alerts = decideAlerts(w, before, {offer(QStringLiteral("a"), price)});
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first().text, text);
    }

    // The rules each watch may add, against one earlier run: "a" costs $4.00 and is in stock,
    // "b" costs 3.00 GBP and is on pre-order.
    void decidesTheFurtherRules_data()
    {
        // Both offers stay the same in every row. What varies is the settings of the rules and
        // what the earlier run held.
        QTest::addColumn<int>("drop");     // 0: none
        QTest::addColumn<int>("lowestIn"); // 0: none
        QTest::addColumn<qint64>("lastUsd"); // the last run's lowest in dollars, -1: none
        QTest::addColumn<qint64>("recentUsd"); // the lowest of the days asked, -1: none
        QTest::addColumn<QString>("wasA");   // a's stock in the last run
        QTest::addColumn<QStringList>("alerts");
        // From 500 to 400 is 100 of 500, exactly 20%, and meeting the percentage is enough. At 21%
        // the same fall is too small.
        QTest::newRow("a drop of exactly the percentage") << 20 << 0 << qint64(500) << qint64(-1) << QString()
                                                          << QStringList{QStringLiteral("drop")};
        QTest::newRow("a drop just short of it") << 21 << 0 << qint64(500) << qint64(-1) << QString() << QStringList();
        // The earlier run had a price in pounds but none in dollars, so there is nothing to
        // measure the dollar price against, however low the percentage.
        QTest::newRow("no dollar price before: pounds are not compared") << 1 << 0 << qint64(-1) << qint64(-1)
                                                                          << QString() << QStringList();
        // Both SoldOut and OutOfStock count as not available before; each has its row.
        QTest::newRow("sold out, now in stock") << 0 << 0 << qint64(-1) << qint64(-1) << QStringLiteral("SoldOut")
                                                << QStringList{QStringLiteral("restock")};
        QTest::newRow("out of stock, now in stock") << 0 << 0 << qint64(-1) << qint64(-1)
                                                    << QStringLiteral("OutOfStock") << QStringList{QStringLiteral("restock")};
        QTest::newRow("in stock before too") << 0 << 0 << qint64(-1) << qint64(-1) << QStringLiteral("InStock")
                                             << QStringList();
        // A stock that was not known is not the same as sold out, so no return to stock is told.
        QTest::newRow("stock not given before") << 0 << 0 << qint64(-1) << qint64(-1) << QString() << QStringList();
        // 400 is under 401. The rule asks for a price lower than that of the days before, so the
        // equal one below tells nothing.
        QTest::newRow("lowest of the days asked") << 0 << 7 << qint64(-1) << qint64(401) << QString()
                                                  << QStringList{QStringLiteral("lowest-in")};
        QTest::newRow("equal to the days' lowest") << 0 << 7 << qint64(-1) << qint64(400) << QString() << QStringList();
    }
    void decidesTheFurtherRules()
    {
        QFETCH(int, drop);
        QFETCH(int, lowestIn);
        QFETCH(qint64, lastUsd);
        QFETCH(qint64, recentUsd);
        QFETCH(QString, wasA);
        QFETCH(QStringList, alerts);
        Watch w;
        w.currency = QStringLiteral("USD");
        if (drop)
            w.dropPercent = drop;
        if (lowestIn)
            w.lowestInDays = lowestIn;
        // The restock rule is on in every row, so the rows about drops and days also show that it
        // stays quiet without a change of stock.
        w.restock = true;
        AlertInputs before;
        before.firstRun = false;
        // Both links are known, which keeps the alert for new offers out of all the rows. The
        // lowest price before is left empty, so no new lowest is expected either.
        before.knownLinks = {QStringLiteral("a"), QStringLiteral("b")};
        // The pounds were dearer before: no rule may compare them with dollars.
        before.lowestLastRun.insert(QStringLiteral("GBP"), 300);
        before.lowestInDays.insert(QStringLiteral("GBP"), 300);
        if (lastUsd >= 0)
            before.lowestLastRun.insert(QStringLiteral("USD"), lastUsd);
        if (recentUsd >= 0)
            before.lowestInDays.insert(QStringLiteral("USD"), recentUsd);
        if (!wasA.isEmpty())
            before.availabilityBefore.insert(QStringLiteral("a"), wasA);
        // On pre-order before and now: no change, so "b" gives no return to stock.
        before.availabilityBefore.insert(QStringLiteral("b"), QStringLiteral("PreOrder"));
        const QList<WatchOffer> offers = {
            offer(QStringLiteral("a"), QStringLiteral("$4.00"), QStringLiteral("Red Van"), QStringLiteral("InStock")),
            offer(QStringLiteral("b"), QStringLiteral("3.00 GBP"), QStringLiteral("Red Bus"), QStringLiteral("PreOrder"))};
        QStringList kinds;
        for (const WatchAlert &a : decideAlerts(w, before, offers)) {
            kinds.append(WatchAlert::kindName(a.kind));
            // The pounds are the smaller number, 300 against 400, so a rule that mixed currencies
            // would name the Red Bus. Every alert must be about the van and its dollar price.
            QVERIFY2(a.text.contains(QStringLiteral("Red Van at Toy Caboose for $4.00")), qPrintable(a.text));
        }
        QCOMPARE(kinds, alerts);
    }
};

QTEST_GUILESS_MAIN(TestWatchStore)
#include "tst_watchstore.moc"
