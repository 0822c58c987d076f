#include "watch/watchstore.h"

#include "watch/pricetext.h"
#include "watch/watchpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace {

// Each version's statements, applied in order from the file's version up, with foreign keys
// off so that a table can be rebuilt under the rows that refer to it. Version 1 held the
// watches, their runs, offers and prices; version 2 added the target price, the alerts and
// the offers' places in the list; version 3 never gives a removed watch's id to a new one
// (a run still going would otherwise be stored under it) and reads runs in the order stored;
// version 4 keeps the services and sources a watch is tied to (comma-separated, empty for
// all); version 5 keeps each price's currency and the offer's stock, the watch's currency
// and its further alert rules, each run's lowest price per currency, and runs that reached
// nothing. A file at version 0 is a new, empty one.
const QList<QStringList> &migrations()
{
    static const QList<QStringList> steps = {
        {
            QStringLiteral("CREATE TABLE watches(id INTEGER PRIMARY KEY, category TEXT NOT NULL, "
                           "keywords TEXT NOT NULL, every_seconds INTEGER NOT NULL, created_at INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE runs(id INTEGER PRIMARY KEY, "
                           "watch_id INTEGER NOT NULL REFERENCES watches(id) ON DELETE CASCADE, "
                           "ran_at INTEGER NOT NULL, summary TEXT NOT NULL, offer_count INTEGER NOT NULL, "
                           "lowest_cents INTEGER)"),
            QStringLiteral("CREATE INDEX runs_by_watch ON runs(watch_id, ran_at)"),
            QStringLiteral("CREATE TABLE offers(id INTEGER PRIMARY KEY, "
                           "watch_id INTEGER NOT NULL REFERENCES watches(id) ON DELETE CASCADE, "
                           "link TEXT NOT NULL, item TEXT NOT NULL, vendor TEXT NOT NULL, "
                           "vendor_link TEXT NOT NULL, first_run_id INTEGER NOT NULL, UNIQUE(watch_id, link))"),
            // Most rows of the file are here (50 a run, a run a day, for years): no rowid, and
            // the key is the order in which a history reads them.
            QStringLiteral("CREATE TABLE observations(run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, "
                           "offer_id INTEGER NOT NULL, price_text TEXT NOT NULL, price_cents INTEGER, "
                           "PRIMARY KEY(run_id, offer_id)) WITHOUT ROWID"),
        },
        {
            QStringLiteral("ALTER TABLE watches ADD COLUMN below_cents INTEGER"),
            QStringLiteral("CREATE TABLE alerts(id INTEGER PRIMARY KEY, "
                           "run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, "
                           "kind TEXT NOT NULL, text TEXT NOT NULL, shown INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE INDEX alerts_by_run ON alerts(run_id)"),
            QStringLiteral("CREATE INDEX alerts_unshown ON alerts(shown) WHERE shown = 0"),
            // Where the offer stood in the run's result list, so that Show Offers gives the
            // list as the search ranked it.
            QStringLiteral("ALTER TABLE observations ADD COLUMN position INTEGER NOT NULL DEFAULT 0"),
        },
        {
            QStringLiteral("CREATE TABLE watches_v3(id INTEGER PRIMARY KEY AUTOINCREMENT, category TEXT NOT NULL, "
                           "keywords TEXT NOT NULL, every_seconds INTEGER NOT NULL, created_at INTEGER NOT NULL, "
                           "below_cents INTEGER)"),
            QStringLiteral("INSERT INTO watches_v3(id, category, keywords, every_seconds, created_at, below_cents) "
                           "SELECT id, category, keywords, every_seconds, created_at, below_cents FROM watches"),
            QStringLiteral("DROP TABLE watches"),
            QStringLiteral("ALTER TABLE watches_v3 RENAME TO watches"),
            QStringLiteral("DROP INDEX runs_by_watch"),
            QStringLiteral("CREATE INDEX runs_by_watch ON runs(watch_id)"),
        },
        {
            QStringLiteral("ALTER TABLE watches ADD COLUMN only_rows TEXT NOT NULL DEFAULT ''"),
        },
        {
            QStringLiteral("ALTER TABLE watches ADD COLUMN currency TEXT"),
            QStringLiteral("ALTER TABLE watches ADD COLUMN below_currency TEXT"),
            QStringLiteral("ALTER TABLE watches ADD COLUMN drop_percent INTEGER"),
            QStringLiteral("ALTER TABLE watches ADD COLUMN restock INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("ALTER TABLE watches ADD COLUMN lowest_in_days INTEGER"),
            QStringLiteral("ALTER TABLE observations ADD COLUMN currency TEXT"),
            QStringLiteral("ALTER TABLE observations ADD COLUMN availability TEXT"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN reached INTEGER NOT NULL DEFAULT 1"),
            // Earlier runs kept no such mark; their summary tells it.
            QStringLiteral("UPDATE runs SET reached = 0 WHERE offer_count = 0 AND summary LIKE '%, 0 of % answered'"),
            // Each run's lowest price in each currency: what the alerts compare, a few rows a
            // run instead of every observation.
            QStringLiteral("CREATE TABLE run_lowest(run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE, "
                           "currency TEXT NOT NULL, lowest_cents INTEGER NOT NULL, PRIMARY KEY(run_id, currency)) "
                           "WITHOUT ROWID"),
        },
    };
    return steps;
}

// What a version cannot say in SQL, run after its statements: version 5 reads every stored
// price text again into amount and currency (a source's "11.05 GBP" had no amount before),
// then gives each watch the currency of its first prices and each run its lowest prices.
bool readStoredPrices(QSqlQuery &q)
{
    // An amount read before was read as dollars, as it still would be; only the texts that had
    // none are read again, so that a file of years of runs migrates in moments.
    if (!q.exec(QStringLiteral("UPDATE observations SET currency = 'USD' WHERE price_cents IS NOT NULL"))
        || !q.exec(QStringLiteral("SELECT run_id, offer_id, price_text FROM observations WHERE price_cents IS NULL")))
        return false;
    struct Read
    {
        qint64 run;
        qint64 offer;
        PriceAmount amount;
    };
    QList<Read> reads;
    while (q.next()) {
        if (const std::optional<PriceAmount> amount = readPrice(q.value(2).toString()))
            reads.append({q.value(0).toLongLong(), q.value(1).toLongLong(), *amount});
    }
    q.finish();
    q.prepare(QStringLiteral("UPDATE observations SET price_cents = ?, currency = ? WHERE run_id = ? AND offer_id = ?"));
    for (const Read &r : std::as_const(reads)) {
        q.addBindValue(r.amount.cents);
        q.addBindValue(r.amount.currency);
        q.addBindValue(r.run);
        q.addBindValue(r.offer);
        if (!q.exec())
            return false;
    }
    const QStringList derived = {
        QStringLiteral("INSERT INTO run_lowest(run_id, currency, lowest_cents) SELECT run_id, currency, "
                       "min(price_cents) FROM observations WHERE price_cents IS NOT NULL GROUP BY run_id, currency"),
        QStringLiteral("UPDATE watches SET currency = (SELECT b.currency FROM runs r JOIN observations b "
                       "ON b.run_id = r.id WHERE r.watch_id = watches.id AND b.currency IS NOT NULL "
                       "ORDER BY r.id, b.position LIMIT 1)"),
        QStringLiteral("UPDATE runs SET lowest_cents = (SELECT l.lowest_cents FROM run_lowest l JOIN watches w "
                       "ON w.id = runs.watch_id WHERE l.run_id = runs.id AND l.currency = w.currency)"),
    };
    for (const QString &statement : derived) {
        if (!q.exec(statement))
            return false;
    }
    return true;
}

using MigrationStep = bool (*)(QSqlQuery &);
// By the version a file reaches with it.
const QHash<int, MigrationStep> &migrationSteps()
{
    static const QHash<int, MigrationStep> steps = {{5, &readStoredPrices}};
    return steps;
}

// An alert's "shown": 0 while it waits to be told, then told, or withdrawn untold because its
// watch changed.
constexpr int kAlertShown = 1;
constexpr int kAlertWithdrawn = 2;

// SQLite's primary result codes, as QSQLITE reports them in nativeErrorCode().
enum SqliteCode { Busy = 5, Locked = 6, Corrupt = 11, NotADatabase = 26 };

template <typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant(qint64(*value)) : QVariant(QMetaType(QMetaType::LongLong));
}

std::optional<qint64> optionalFrom(const QVariant &value)
{
    // Tested first because toLongLong() turns NULL into 0, which would pass for a price of
    // nothing.
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

std::optional<int> optionalIntFrom(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toInt();
}

// Empty texts of optional columns are stored as NULL.
QVariant nullable(const QString &value)
{
    return value.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(value);
}

// A null QString binds as SQL NULL; the text columns are NOT NULL and take it as empty.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// The columns a watch's owner chooses, in the order the insert and the update name them.
void bindWatchChoices(QSqlQuery &q, const Watch &watch)
{
    q.addBindValue(text(watch.category));
    q.addBindValue(text(watch.keywords));
    q.addBindValue(watch.everySeconds);
    q.addBindValue(optionalValue(watch.belowCents));
    q.addBindValue(text(watch.only.join(QLatin1Char(','))));
    q.addBindValue(nullable(watch.belowCurrency));
    q.addBindValue(optionalValue(watch.dropPercent));
    q.addBindValue(watch.restock ? 1 : 0);
    q.addBindValue(optionalValue(watch.lowestInDays));
}

QDateTime timeFrom(const QVariant &seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds.toLongLong(), Qt::UTC);
}

const QHash<QString, WatchAlert::Kind> &kindsByName()
{
    static const QHash<QString, WatchAlert::Kind> kinds = {
        {QStringLiteral("new-lowest"), WatchAlert::Kind::NewLowest},
        {QStringLiteral("at-target"), WatchAlert::Kind::AtTarget},
        {QStringLiteral("new-offers"), WatchAlert::Kind::NewOffers},
        {QStringLiteral("drop"), WatchAlert::Kind::Drop},
        {QStringLiteral("restock"), WatchAlert::Kind::Restock},
        {QStringLiteral("lowest-in"), WatchAlert::Kind::LowestIn},
    };
    return kinds;
}

QString offerPhrase(const WatchOffer &offer)
{
    // A shop may send "2.38" bare; the alert says what it costs in the shape people read.
    const QString price = offer.cents ? moneyText(*offer.cents, offer.currency) : offer.price;
    return QStringLiteral("%1 at %2 for %3").arg(offer.item, offer.vendor, price);
}

} // namespace

QString lastDaysText(int days)
{
    return days == 1 ? QStringLiteral("the last day") : QStringLiteral("the last %1 days").arg(days);
}

QString Watch::title() const
{
    return QStringLiteral("%1: %2").arg(category, keywords);
}

bool WatchOffer::operator==(const WatchOffer &other) const
{
    return link == other.link && item == other.item && vendor == other.vendor && vendorLink == other.vendorLink
        && price == other.price && cents == other.cents && currency == other.currency
        && availability == other.availability;
}

QString WatchAlert::kindName(Kind kind)
{
    return kindsByName().key(kind);
}

QString leadingCurrency(const QList<WatchOffer> &offers)
{
    QMap<QString, int> counts;
    for (const WatchOffer &o : offers) {
        if (o.cents)
            ++counts[o.currency];
    }
    QString leading;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (leading.isEmpty() || *it > counts.value(leading))
            leading = it.key();
    }
    return leading;
}

namespace {

// A run's offers as the rules read them.
struct RunPrices
{
    const QList<WatchOffer> &offers;
    QHash<QString, const WatchOffer *> cheapest; // per currency, the first of the cheapest
    QStringList currencies;                      // the watch's first, then by code
};

// Whether o is the offer an alert names rather than best: one with a price, in the watch's
// currency, the cheaper. The services and sources answer in any order, so equals go by link.
bool preferred(const WatchOffer &o, const WatchOffer *best, const QString &currency)
{
    if (!best)
        return true;
    if (o.cents.has_value() != best->cents.has_value())
        return o.cents.has_value();
    if ((o.currency == currency) != (best->currency == currency))
        return o.currency == currency;
    if (o.currency == best->currency && o.cents != best->cents)
        return o.cents < best->cents;
    return o.link < best->link;
}

RunPrices runPrices(const QList<WatchOffer> &offers, const QString &watchCurrency)
{
    RunPrices run{offers, {}, {}};
    for (const WatchOffer &o : offers) {
        if (!o.cents)
            continue;
        const WatchOffer *best = run.cheapest.value(o.currency);
        if (!best)
            run.currencies.append(o.currency);
        if (preferred(o, best, o.currency))
            run.cheapest.insert(o.currency, &o);
    }
    // Told in the same order whatever shop answered first.
    sortCurrencies(&run.currencies, watchCurrency);
    return run;
}

struct AlertRule
{
    WatchAlert::Kind kind;
    // The rule's texts for this run, none when it has nothing to tell.
    QStringList (*decide)(const Watch &watch, const AlertInputs &before, const RunPrices &run);
};

// What a rule tells of each currency of the run, given its cheapest offer there; an empty
// text tells nothing.
template <typename Tell>
QStringList eachCurrency(const RunPrices &run, Tell tell)
{
    QStringList texts;
    for (const QString &currency : run.currencies) {
        const QString text = tell(currency, *run.cheapest.value(currency));
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

QStringList newLowest(const Watch &, const AlertInputs &before, const RunPrices &run)
{
    if (before.firstRun)
        return {};
    return eachCurrency(run, [&](const QString &currency, const WatchOffer &cheapest) {
        const auto lowest = before.lowestBefore.constFind(currency);
        if (lowest == before.lowestBefore.cend() || *cheapest.cents >= *lowest)
            return QString();
        return QStringLiteral("New lowest price: %1 (lowest before: %2)")
            .arg(offerPhrase(cheapest), moneyText(*lowest, currency));
    });
}

// One alert over the run's offers that pass, naming the one the user would pick: one text
// (%1 the offer) when one passes, the other (%1 how many, %2 the offer) when more do.
template <typename Passes>
QStringList offersAlert(const RunPrices &run, const QString &currency, Passes passes, const QString &one,
                        const QString &many)
{
    const WatchOffer *chosen = nullptr;
    int count = 0;
    for (const WatchOffer &o : run.offers) {
        if (!passes(o))
            continue;
        ++count;
        if (preferred(o, chosen, currency))
            chosen = &o;
    }
    if (!chosen)
        return {};
    return {count == 1 ? one.arg(offerPhrase(*chosen)) : many.arg(count).arg(offerPhrase(*chosen))};
}

QStringList atTarget(const Watch &watch, const AlertInputs &before, const RunPrices &run)
{
    if (!watch.belowCents)
        return {};
    // Before its first price the watch's currency is the one this run finds.
    QString currency = watch.targetCurrency();
    if (currency.isEmpty())
        currency = leadingCurrency(run.offers);
    const QString target = moneyText(*watch.belowCents, currency);
    return offersAlert(
        run, currency,
        [&](const WatchOffer &o) {
            return o.cents && o.currency == currency && *o.cents <= *watch.belowCents
                && !before.atTargetBefore.contains(o.link);
        },
        QStringLiteral("At or below your ") + target + QStringLiteral(": %1"),
        QStringLiteral("%1 offers at or below your ") + target + QStringLiteral(", the cheapest %2"));
}

QStringList newOffers(const Watch &watch, const AlertInputs &before, const RunPrices &run)
{
    if (before.firstRun)
        return {};
    return offersAlert(
        run, watch.currency, [&](const WatchOffer &o) { return !before.knownLinks.contains(o.link); },
        QStringLiteral("New offer: %1"), QStringLiteral("%1 new offers, among them %2"));
}

QStringList priceDrop(const Watch &watch, const AlertInputs &before, const RunPrices &run)
{
    if (!watch.dropPercent)
        return {};
    return eachCurrency(run, [&](const QString &currency, const WatchOffer &cheapest) {
        const auto last = before.lowestLastRun.constFind(currency);
        if (last == before.lowestLastRun.cend() || *last <= 0)
            return QString();
        const qint64 fall = *last - *cheapest.cents;
        if (fall <= 0 || fall * 100 < qint64(*watch.dropPercent) * *last)
            return QString();
        return QStringLiteral("Down %1% since the last run: %2 (lowest then: %3)")
            .arg(fall * 100 / *last)
            .arg(offerPhrase(cheapest), moneyText(*last, currency));
    });
}

bool isAvailable(const QString &availability)
{
    return availability == QLatin1String("InStock") || availability == QLatin1String("PreOrder");
}

bool isSoldOut(const QString &availability)
{
    return availability == QLatin1String("OutOfStock") || availability == QLatin1String("SoldOut");
}

QStringList backInStock(const Watch &watch, const AlertInputs &before, const RunPrices &run)
{
    if (!watch.restock)
        return {};
    return offersAlert(
        run, watch.currency,
        [&](const WatchOffer &o) {
            return isAvailable(o.availability) && isSoldOut(before.availabilityBefore.value(o.link));
        },
        QStringLiteral("Back in stock: %1"), QStringLiteral("%1 offers back in stock, among them %2"));
}

QStringList lowestInDays(const Watch &watch, const AlertInputs &before, const RunPrices &run)
{
    if (!watch.lowestInDays)
        return {};
    return eachCurrency(run, [&](const QString &currency, const WatchOffer &cheapest) {
        const auto recent = before.lowestInDays.constFind(currency);
        const auto ever = before.lowestBefore.constFind(currency);
        // The lowest ever is told as such.
        if (recent == before.lowestInDays.cend() || *cheapest.cents >= *recent
            || (ever != before.lowestBefore.cend() && *cheapest.cents < *ever))
            return QString();
        return QStringLiteral("Lowest price of %1: %2 (lowest of those days: %3)")
            .arg(lastDaysText(*watch.lowestInDays), offerPhrase(cheapest), moneyText(*recent, currency));
    });
}

// Every rule, in the order a run's alerts are told.
const AlertRule kAlertRules[] = {
    {WatchAlert::Kind::NewLowest, &newLowest},   {WatchAlert::Kind::AtTarget, &atTarget},
    {WatchAlert::Kind::NewOffers, &newOffers},   {WatchAlert::Kind::Drop, &priceDrop},
    {WatchAlert::Kind::Restock, &backInStock},   {WatchAlert::Kind::LowestIn, &lowestInDays},
};

} // namespace

QList<WatchAlert> decideAlerts(const Watch &watch, const AlertInputs &before, const QList<WatchOffer> &offers)
{
    const RunPrices run = runPrices(offers, watch.currency);
    QList<WatchAlert> alerts;
    for (const AlertRule &rule : kAlertRules) {
        for (const QString &text : rule.decide(watch, before, run)) {
            WatchAlert alert;
            alert.watchId = watch.id;
            alert.kind = rule.kind;
            alert.text = text;
            alerts.append(alert);
        }
    }
    return alerts;
}

WatchStore::WatchStore()
{
    // Qt keeps connections in a table by name, and adding one under a name in use replaces the old
    // one. The counter gives each store in the process its own name; it is atomic so that stores
    // made in different threads cannot draw the same number.
    static std::atomic<int> serial{0};
    m_connection = QStringLiteral("cartolan-watch-store-%1").arg(++serial);
}

WatchStore::~WatchStore()
{
    close();
}

QString WatchStore::defaultPath()
{
    return watchDatabasePath();
}

bool WatchStore::isOpen() const
{
    // contains() goes first, so that database() is not asked for a name Qt does not know.
    return QSqlDatabase::contains(m_connection) && database().isOpen();
}

void WatchStore::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        // The inner block destroys this handle before removeDatabase() is called. Qt warns that a
        // connection is still in use, and its queries stop working, if a handle outlives the
        // removal.
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool WatchStore::fail(StoreError::Code code, const QString &text)
{
    // The result is constantly false, so that callers can record an error and leave in one
    // statement.
    m_error = {code, text};
    return false;
}

bool WatchStore::failQuery(const QSqlQuery &query)
{
    const QSqlError e = query.lastError();
    // SQLite puts the primary code in the low byte of an extended one. An extended busy code such
    // as 517 is 2 * 256 + 5, and the mask brings it back to 5, Busy.
    switch (e.nativeErrorCode().toInt() & 0xff) {
    case Corrupt:
    case NotADatabase:
        return fail(StoreError::Code::Corrupt,
                    QStringLiteral("The watch database %1 is damaged or is not a Cartolan watch database (%2). "
                                   "It has been left as it is; move it elsewhere to start a new one.")
                        .arg(m_path, e.databaseText()));
    case Busy:
    case Locked:
        return fail(StoreError::Code::Locked,
                    QStringLiteral("The watch database %1 stayed locked by another program for longer than %2 s. "
                                   "Try again when that program is done.")
                        .arg(m_path)
                        .arg(m_busyTimeoutMs / 1000.0));
    default:
        return fail(StoreError::Code::Failed,
                    QStringLiteral("The watch database %1 cannot be used: %2").arg(m_path, e.text()));
    }
}

bool WatchStore::abandon(const QSqlQuery &failed)
{
    // The error is taken from the failed statement before the rollback, which runs on a query of
    // its own. The outcome of the rollback is not looked at, so the caller sees the first cause.
    failQuery(failed);
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    return false;
}

QSqlDatabase WatchStore::database() const
{
    // The false keeps Qt from opening a closed connection as a side effect of asking for it.
    return QSqlDatabase::database(m_connection, false);
}

bool WatchStore::open(const QString &path, int busyTimeoutMs)
{
    close();
    m_path = path;
    m_busyTimeoutMs = busyTimeoutMs;
    m_error = {};
    m_checked = false;
    const QFileInfo info(path);
    // SQLite would open a device or a fifo and make its journal beside it (/dev/null-journal).
    if (info.exists() && !info.isFile())
        return fail(StoreError::Code::CannotOpen,
                    QStringLiteral("The watch database %1 is not a regular file. It has been left as it is.").arg(path));
    if (!QDir().mkpath(info.absolutePath()))
        return fail(StoreError::Code::CannotOpen,
                    QStringLiteral("Cannot create the folder %1 for the watch database.").arg(info.absolutePath()));
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        opened = db.open();
        if (!opened)
            fail(StoreError::Code::CannotOpen,
                 QStringLiteral("Cannot open the watch database %1: %2").arg(path, db.lastError().text()));
    }
    if (!opened || !prepareFile()) {
        close();
        return false;
    }
    return true;
}

bool WatchStore::prepareFile()
{
    QSqlQuery q(database());
    // Nothing is written before the file has shown itself to be ours and not newer.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return failQuery(q);
    const int version = q.value(0).toInt();
    if (version > kSchemaVersion) {
        return fail(StoreError::Code::TooNew,
                    QStringLiteral("The watch database %1 was written by a newer version of Cartolan (schema version "
                                   "%2; this version reads up to %3). It has been left as it is; update Cartolan to "
                                   "use it.")
                        .arg(m_path)
                        .arg(version)
                        .arg(kSchemaVersion));
    }
    if (version == 0) {
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next())
            return failQuery(q);
        if (q.value(0).toInt() != 0) {
            return fail(StoreError::Code::Corrupt,
                        QStringLiteral("The file %1 is a database of another program, not Cartolan's watch "
                                       "database. It has been left as it is.")
                            .arg(m_path));
        }
    }
    // WAL: the window reads while a run writes. NORMAL syncing is safe in WAL mode: a crash
    // may lose the last run, never the file.
    for (const QString &pragma : {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL")}) {
        if (!q.exec(pragma))
            return failQuery(q);
    }
    q.finish();
    if (version != kSchemaVersion && !migrate())
        return false;
    // Only outside a transaction, and only after the migrations have rebuilt their tables.
    if (!q.exec(QStringLiteral("PRAGMA foreign_keys=ON")))
        return failQuery(q);
    return true;
}

bool WatchStore::checkBeforeWriting()
{
    m_error = {};
    if (m_checked)
        return true;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next())
        return failQuery(q);
    const QString verdict = q.value(0).toString();
    if (verdict != QLatin1String("ok"))
        return fail(StoreError::Code::Corrupt,
                    QStringLiteral("The watch database %1 is damaged (%2). It has been left as it is; move it "
                                   "elsewhere to start a new one.")
                        .arg(m_path, verdict));
    m_checked = true;
    return true;
}

bool WatchStore::migrate()
{
    if (!checkBeforeWriting())
        return false;
    QSqlQuery q(database());
    // Off, so that a version may rebuild a table that others refer to; it cannot change
    // inside the transaction.
    if (!q.exec(QStringLiteral("PRAGMA foreign_keys=OFF")) || !q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failQuery(q);
    // Another program may have brought the file up to date while this one waited.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return abandon(q);
    int version = q.value(0).toInt();
    q.finish();
    const QList<QStringList> &steps = migrations();
    for (; version < kSchemaVersion; ++version) {
        for (const QString &statement : steps.at(version)) {
            if (!q.exec(statement))
                return abandon(q);
        }
        const MigrationStep step = migrationSteps().value(version + 1);
        if (step && !step(q))
            return abandon(q);
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)) || !q.exec(QStringLiteral("COMMIT")))
        return abandon(q);
    return true;
}

int WatchStore::schemaVersion()
{
    m_error = {};
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        failQuery(q);
        return -1;
    }
    return q.value(0).toInt();
}

namespace {

Watch watchFrom(const QSqlQuery &q)
{
    Watch w;
    w.id = q.value(0).toLongLong();
    w.category = q.value(1).toString();
    w.keywords = q.value(2).toString();
    w.everySeconds = q.value(3).toLongLong();
    w.belowCents = optionalFrom(q.value(4));
    w.created = timeFrom(q.value(5));
    w.only = q.value(6).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    w.currency = q.value(7).toString();
    w.belowCurrency = q.value(8).toString();
    w.dropPercent = optionalIntFrom(q.value(9));
    w.restock = q.value(10).toInt() != 0;
    w.lowestInDays = optionalIntFrom(q.value(11));
    return w;
}

const QString kWatchColumns = QStringLiteral("id, category, keywords, every_seconds, below_cents, created_at, only_rows, "
                                             "currency, below_currency, drop_percent, restock, lowest_in_days");

} // namespace

QList<Watch> WatchStore::watches()
{
    m_error = {};
    QList<Watch> list;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT %1 FROM watches ORDER BY id").arg(kWatchColumns))) {
        failQuery(q);
        return list;
    }
    while (q.next())
        list.append(watchFrom(q));
    return list;
}

std::optional<Watch> WatchStore::watch(qint64 id)
{
    m_error = {};
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT %1 FROM watches WHERE id = ?").arg(kWatchColumns));
    q.addBindValue(id);
    if (!q.exec()) {
        failQuery(q);
        return std::nullopt;
    }
    if (!q.next()) {
        fail(StoreError::Code::NotFound, QStringLiteral("There is no watch %1.").arg(id));
        return std::nullopt;
    }
    return watchFrom(q);
}

qint64 WatchStore::addWatch(const Watch &watch)
{
    m_error = {};
    if (!checkBeforeWriting())
        return 0;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("INSERT INTO watches(category, keywords, every_seconds, below_cents, only_rows, "
                             "below_currency, drop_percent, restock, lowest_in_days, created_at) "
                             "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    bindWatchChoices(q, watch);
    q.addBindValue((watch.created.isValid() ? watch.created : QDateTime::currentDateTimeUtc()).toSecsSinceEpoch());
    if (!q.exec()) {
        failQuery(q);
        return 0;
    }
    return q.lastInsertId().toLongLong();
}

bool WatchStore::updateWatch(const Watch &watch)
{
    m_error = {};
    if (!checkBeforeWriting())
        return false;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failQuery(q);
    // Alerts not yet shown were decided for the watch as it was: after a change of its search
    // none of them is about what it asks now, and after a change of its target the old
    // target's alerts are not ("At or below your $3.00" when the target is $2.40). They are
    // withdrawn rather than told late.
    q.prepare(QStringLiteral("UPDATE alerts SET shown = %1 WHERE shown = 0 "
                             "AND run_id IN (SELECT id FROM runs WHERE watch_id = ?) "
                             "AND EXISTS (SELECT 1 FROM watches w WHERE w.id = ? AND (w.category IS NOT ? "
                             "OR w.keywords IS NOT ? OR w.only_rows IS NOT ? "
                             "OR (alerts.kind = ? AND (w.below_cents IS NOT ? OR w.below_currency IS NOT ?)) "
                             "OR (alerts.kind = ? AND w.drop_percent IS NOT ?) "
                             "OR (alerts.kind = ? AND w.restock IS NOT ?) "
                             "OR (alerts.kind = ? AND w.lowest_in_days IS NOT ?)))")
                  .arg(kAlertWithdrawn));
    q.addBindValue(watch.id);
    q.addBindValue(watch.id);
    q.addBindValue(text(watch.category));
    q.addBindValue(text(watch.keywords));
    q.addBindValue(text(watch.only.join(QLatin1Char(','))));
    // The rules' own alerts go with a change of their rule.
    q.addBindValue(WatchAlert::kindName(WatchAlert::Kind::AtTarget));
    q.addBindValue(optionalValue(watch.belowCents));
    q.addBindValue(nullable(watch.belowCurrency));
    q.addBindValue(WatchAlert::kindName(WatchAlert::Kind::Drop));
    q.addBindValue(optionalValue(watch.dropPercent));
    q.addBindValue(WatchAlert::kindName(WatchAlert::Kind::Restock));
    q.addBindValue(watch.restock ? 1 : 0);
    q.addBindValue(WatchAlert::kindName(WatchAlert::Kind::LowestIn));
    q.addBindValue(optionalValue(watch.lowestInDays));
    if (!q.exec())
        return abandon(q);
    q.prepare(QStringLiteral("UPDATE watches SET category = ?, keywords = ?, every_seconds = ?, below_cents = ?, "
                             "only_rows = ?, below_currency = ?, drop_percent = ?, restock = ?, lowest_in_days = ? "
                             "WHERE id = ?"));
    bindWatchChoices(q, watch);
    q.addBindValue(watch.id);
    if (!q.exec())
        return abandon(q);
    if (q.numRowsAffected() == 0) {
        q.exec(QStringLiteral("ROLLBACK"));
        return fail(StoreError::Code::NotFound, QStringLiteral("There is no watch %1.").arg(watch.id));
    }
    if (!q.exec(QStringLiteral("COMMIT")))
        return abandon(q);
    return true;
}

bool WatchStore::removeWatch(qint64 id)
{
    m_error = {};
    if (!checkBeforeWriting())
        return false;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("DELETE FROM watches WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return failQuery(q);
    if (q.numRowsAffected() == 0)
        return fail(StoreError::Code::NotFound, QStringLiteral("There is no watch %1.").arg(id));
    return true;
}

qint64 WatchStore::recordRun(const Watch &asked, const QDateTime &ranAt, const QString &summary,
                             const QList<WatchOffer> &found, QList<WatchAlert> *alertsOut, bool reached)
{
    // An amount that names no currency is the services' dollars, as priceCents() reads them.
    QList<WatchOffer> offers = found;
    for (WatchOffer &o : offers) {
        if (o.cents && o.currency.isEmpty())
            o.currency = QStringLiteral("USD");
    }
    m_error = {};
    if (!checkBeforeWriting())
        return 0;
    QSqlDatabase db = database();
    QSqlQuery q(db);
    // IMMEDIATE takes the write lock now, under the busy timeout, rather than failing later
    // when a read turns into a write.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        failQuery(q);
        return 0;
    }
    // Any failure from here returns 0 with the transaction rolled back.
    const auto abandonRun = [this](const QSqlQuery &failed) -> qint64 {
        abandon(failed);
        return 0;
    };

    // The run searched for the watch as it was when it started; a watch removed or changed
    // since then would get offers it did not ask for. The write lock keeps it as it is now.
    q.prepare(QStringLiteral("SELECT %1 FROM watches WHERE id = ?").arg(kWatchColumns));
    q.addBindValue(asked.id);
    if (!q.exec())
        return abandonRun(q);
    const bool removed = !q.next();
    Watch watch = removed ? asked : watchFrom(q);
    if (removed || watch.category != text(asked.category) || watch.keywords != text(asked.keywords)
        || watch.belowCents != asked.belowCents || watch.belowCurrency != asked.belowCurrency
        || watch.only.join(QLatin1Char(',')) != asked.only.join(QLatin1Char(','))) {
        q.finish();
        q.exec(QStringLiteral("ROLLBACK"));
        fail(StoreError::Code::Changed, QStringLiteral("Watch %1 (%2) was %3 while it ran; this run is not kept.")
                                            .arg(asked.id)
                                            .arg(asked.title(), removed ? QStringLiteral("removed")
                                                                        : QStringLiteral("changed")));
        return 0;
    }
    // The watch takes the currency of its first prices for good, and a bare target set
    // before then takes that currency's decimals.
    const bool currencyFound = watch.currency.isEmpty() && !leadingCurrency(offers).isEmpty();
    if (currencyFound) {
        watch.currency = leadingCurrency(offers);
        if (watch.belowCents && watch.belowCurrency.isEmpty())
            watch.belowCents = bareTargetIn(*watch.belowCents, watch.currency);
    }

    AlertInputs before;
    // A run that reached nothing does not count: the first run after it is still the first.
    q.prepare(QStringLiteral("SELECT max(id) FROM runs WHERE watch_id = ? AND reached"));
    q.addBindValue(watch.id);
    if (!q.exec() || !q.next())
        return abandonRun(q);
    const qint64 lastReached = q.value(0).toLongLong();
    before.firstRun = lastReached == 0;

    // Each earlier run's lowest in each currency, in the order stored.
    q.prepare(QStringLiteral("SELECT r.ran_at, l.currency, l.lowest_cents FROM runs r "
                             "JOIN run_lowest l ON l.run_id = r.id WHERE r.watch_id = ? ORDER BY r.id"));
    q.addBindValue(watch.id);
    if (!q.exec())
        return abandonRun(q);
    const qint64 windowStart = watch.lowestInDays ? ranAt.toSecsSinceEpoch() - qint64(*watch.lowestInDays) * 86400 : 0;
    const auto keepLowest = [](QHash<QString, qint64> &lowest, const QString &currency, qint64 cents) {
        const auto it = lowest.find(currency);
        if (it == lowest.end())
            lowest.insert(currency, cents);
        else if (cents < *it)
            *it = cents;
    };
    while (q.next()) {
        const QString currency = q.value(1).toString();
        const qint64 cents = q.value(2).toLongLong();
        keepLowest(before.lowestBefore, currency, cents);
        before.lowestLastRun.insert(currency, cents);
        if (watch.lowestInDays && q.value(0).toLongLong() >= windowStart)
            keepLowest(before.lowestInDays, currency, cents);
    }

    QHash<QString, qint64> offerIds;
    q.prepare(QStringLiteral("SELECT link, id FROM offers WHERE watch_id = ?"));
    q.addBindValue(watch.id);
    if (!q.exec())
        return abandonRun(q);
    while (q.next()) {
        offerIds.insert(q.value(0).toString(), q.value(1).toLongLong());
        before.knownLinks.insert(q.value(0).toString());
    }
    // The last run that reached a service or source: what the target and the stock are
    // compared with. A run that reached nothing says nothing about either.
    if (lastReached != 0) {
        const QString targetCurrency = watch.targetCurrency();
        q.prepare(QStringLiteral("SELECT o.link, b.price_cents, b.currency, b.availability FROM observations b "
                                 "JOIN offers o ON o.id = b.offer_id WHERE b.run_id = ?"));
        q.addBindValue(lastReached);
        if (!q.exec())
            return abandonRun(q);
        while (q.next()) {
            const QString link = q.value(0).toString();
            if (watch.belowCents && !q.value(1).isNull() && q.value(2).toString() == targetCurrency
                && q.value(1).toLongLong() <= *watch.belowCents)
                before.atTargetBefore.insert(link);
            if (!q.value(3).isNull())
                before.availabilityBefore.insert(link, q.value(3).toString());
        }
    }
    QList<WatchAlert> alerts = decideAlerts(watch, before, offers);

    if (currencyFound) {
        q.prepare(QStringLiteral("UPDATE watches SET currency = ?, below_cents = ? WHERE id = ?"));
        q.addBindValue(watch.currency);
        q.addBindValue(optionalValue(watch.belowCents));
        q.addBindValue(watch.id);
        if (!q.exec())
            return abandonRun(q);
    }
    const RunPrices prices = runPrices(offers, watch.currency);
    const WatchOffer *lowest = prices.cheapest.value(watch.currency);
    q.prepare(QStringLiteral("INSERT INTO runs(watch_id, ran_at, summary, offer_count, lowest_cents, reached) "
                             "VALUES(?, ?, ?, ?, ?, ?)"));
    q.addBindValue(watch.id);
    q.addBindValue(ranAt.toSecsSinceEpoch());
    q.addBindValue(text(summary));
    q.addBindValue(int(offers.size()));
    q.addBindValue(optionalValue(lowest ? lowest->cents : std::nullopt));
    q.addBindValue(reached ? 1 : 0);
    if (!q.exec())
        return abandonRun(q);
    const qint64 runId = q.lastInsertId().toLongLong();

    q.prepare(QStringLiteral("INSERT INTO run_lowest(run_id, currency, lowest_cents) VALUES(?, ?, ?)"));
    for (const QString &currency : prices.currencies) {
        q.addBindValue(runId);
        q.addBindValue(currency);
        q.addBindValue(*prices.cheapest.value(currency)->cents);
        if (!q.exec())
            return abandonRun(q);
    }

    QSqlQuery addOffer(db);
    addOffer.prepare(QStringLiteral("INSERT INTO offers(watch_id, link, item, vendor, vendor_link, first_run_id) "
                                    "VALUES(?, ?, ?, ?, ?, ?)"));
    QSqlQuery observe(db);
    // A service may list one link twice; the run keeps its first price, as the result list does.
    observe.prepare(QStringLiteral("INSERT OR IGNORE INTO observations(run_id, offer_id, price_text, price_cents, "
                                   "position, currency, availability) VALUES(?, ?, ?, ?, ?, ?, ?)"));
    int position = 0;
    for (const WatchOffer &o : offers) {
        qint64 offerId = offerIds.value(o.link);
        if (offerId == 0) {
            addOffer.addBindValue(watch.id);
            addOffer.addBindValue(text(o.link));
            addOffer.addBindValue(text(o.item));
            addOffer.addBindValue(text(o.vendor));
            addOffer.addBindValue(text(o.vendorLink));
            addOffer.addBindValue(runId);
            if (!addOffer.exec())
                return abandonRun(addOffer);
            offerId = addOffer.lastInsertId().toLongLong();
            offerIds.insert(o.link, offerId);
        }
        observe.addBindValue(runId);
        observe.addBindValue(offerId);
        observe.addBindValue(text(o.price));
        observe.addBindValue(optionalValue(o.cents));
        observe.addBindValue(position++);
        observe.addBindValue(nullable(o.cents ? o.currency : QString()));
        observe.addBindValue(nullable(o.availability));
        if (!observe.exec())
            return abandonRun(observe);
    }

    QSqlQuery addAlert(db);
    addAlert.prepare(QStringLiteral("INSERT INTO alerts(run_id, kind, text) VALUES(?, ?, ?)"));
    for (WatchAlert &alert : alerts) {
        addAlert.addBindValue(runId);
        addAlert.addBindValue(WatchAlert::kindName(alert.kind));
        addAlert.addBindValue(alert.text);
        if (!addAlert.exec())
            return abandonRun(addAlert);
        alert.id = addAlert.lastInsertId().toLongLong();
        alert.runId = runId;
    }
    if (!q.exec(QStringLiteral("COMMIT")))
        return abandonRun(q);
    if (alertsOut)
        *alertsOut = alerts;
    return runId;
}

namespace {

const QString kRunColumns = QStringLiteral("id, watch_id, ran_at, summary, offer_count, lowest_cents, reached");

RunSummary runFrom(const QSqlQuery &q)
{
    RunSummary r;
    r.id = q.value(0).toLongLong();
    r.watchId = q.value(1).toLongLong();
    r.ranAt = timeFrom(q.value(2));
    r.summary = q.value(3).toString();
    r.offerCount = q.value(4).toInt();
    r.lowestCents = optionalFrom(q.value(5));
    r.reached = q.value(6).toInt() != 0;
    return r;
}

} // namespace

QList<WatchStatus> WatchStore::statuses()
{
    QList<WatchStatus> list;
    const QList<Watch> all = watches();
    if (m_error.isError())
        return list;
    QSqlQuery last(database());
    last.prepare(QStringLiteral("SELECT %1 FROM runs WHERE watch_id = ? ORDER BY id DESC LIMIT 1").arg(kRunColumns));
    // The run before it that reached something: a run in between that reached nothing is a
    // gap, not a change of price.
    QSqlQuery previous(database());
    previous.prepare(QStringLiteral("SELECT %1 FROM runs WHERE watch_id = ? AND id < ? AND reached "
                                    "ORDER BY id DESC LIMIT 1")
                         .arg(kRunColumns));
    for (const Watch &w : all) {
        WatchStatus s;
        s.watch = w;
        last.addBindValue(w.id);
        if (!last.exec()) {
            failQuery(last);
            return {};
        }
        if (last.next()) {
            s.last = runFrom(last);
            previous.addBindValue(w.id);
            previous.addBindValue(s.last->id);
            if (!previous.exec()) {
                failQuery(previous);
                return {};
            }
            if (previous.next())
                s.previous = runFrom(previous);
        }
        s.nextRun = s.last ? s.last->ranAt.addSecs(w.everySeconds) : w.created;
        list.append(s);
    }
    return list;
}

QList<Watch> WatchStore::dueWatches(const QDateTime &now)
{
    QList<WatchStatus> all = statuses();
    std::stable_sort(all.begin(), all.end(),
                     [](const WatchStatus &a, const WatchStatus &b) { return a.nextRun < b.nextRun; });
    QList<Watch> due;
    for (const WatchStatus &s : all) {
        // A run recorded while the clock was ahead does not put the watch off until then.
        if (s.nextRun <= now || (s.last && s.last->ranAt > now))
            due.append(s.watch);
    }
    return due;
}

WatchHistory WatchStore::history(qint64 watchId)
{
    m_error = {};
    WatchHistory h;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM runs WHERE watch_id = ? ORDER BY id").arg(kRunColumns));
    q.addBindValue(watchId);
    if (!q.exec()) {
        failQuery(q);
        return {};
    }
    while (q.next())
        h.runs.append(runFrom(q));
    q.prepare(QStringLiteral("SELECT id, first_run_id, link, item, vendor, vendor_link FROM offers WHERE watch_id = ? "
                             "ORDER BY id"));
    q.addBindValue(watchId);
    if (!q.exec()) {
        failQuery(q);
        return {};
    }
    while (q.next()) {
        StoredOffer o;
        o.id = q.value(0).toLongLong();
        o.firstRunId = q.value(1).toLongLong();
        o.offer.link = q.value(2).toString();
        o.offer.item = q.value(3).toString();
        o.offer.vendor = q.value(4).toString();
        o.offer.vendorLink = q.value(5).toString();
        h.offers.append(o);
    }
    q.prepare(QStringLiteral("SELECT b.run_id, b.offer_id, b.price_text, b.price_cents, b.currency, b.availability "
                             "FROM runs r "
                             "JOIN observations b ON b.run_id = r.id WHERE r.watch_id = ? "
                             "ORDER BY r.id, b.offer_id"));
    q.addBindValue(watchId);
    if (!q.exec()) {
        failQuery(q);
        return {};
    }
    while (q.next())
        h.observations.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                               optionalFrom(q.value(3)), q.value(4).toString(), q.value(5).toString()});
    return h;
}

QList<WatchOffer> WatchStore::lastRunOffers(qint64 watchId)
{
    m_error = {};
    QList<WatchOffer> list;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT o.link, o.item, o.vendor, o.vendor_link, b.price_text, b.price_cents, "
                             "b.currency, b.availability FROM observations b JOIN offers o ON o.id = b.offer_id "
                             "WHERE b.run_id = (SELECT id FROM runs WHERE watch_id = ? ORDER BY id DESC "
                             "LIMIT 1) ORDER BY b.position"));
    q.addBindValue(watchId);
    if (!q.exec()) {
        failQuery(q);
        return list;
    }
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString(), optionalFrom(q.value(5)), q.value(6).toString(), q.value(7).toString()});
    return list;
}

QList<WatchAlert> WatchStore::unshownAlerts()
{
    m_error = {};
    QList<WatchAlert> list;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("SELECT a.id, r.watch_id, a.run_id, a.kind, a.text, "
                               "a.run_id = (SELECT max(id) FROM runs WHERE watch_id = r.watch_id) FROM alerts a "
                               "JOIN runs r ON r.id = a.run_id WHERE a.shown = 0 ORDER BY a.id"))) {
        failQuery(q);
        return list;
    }
    while (q.next()) {
        WatchAlert a;
        a.id = q.value(0).toLongLong();
        a.watchId = q.value(1).toLongLong();
        a.runId = q.value(2).toLongLong();
        a.kind = kindsByName().value(q.value(3).toString(), WatchAlert::Kind::NewOffers);
        a.text = q.value(4).toString();
        a.fromLastRun = q.value(5).toBool();
        list.append(a);
    }
    return list;
}

bool WatchStore::markAlertsShown(const QList<qint64> &ids)
{
    m_error = {};
    if (!checkBeforeWriting())
        return false;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failQuery(q);
    q.prepare(QStringLiteral("UPDATE alerts SET shown = %1 WHERE id = ?").arg(kAlertShown));
    for (qint64 id : ids) {
        q.addBindValue(id);
        if (!q.exec())
            return abandon(q);
    }
    if (!q.exec(QStringLiteral("COMMIT")))
        return abandon(q);
    return true;
}
