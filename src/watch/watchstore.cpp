#include "watch/watchstore.h"

#include "watch/pricetext.h"
#include "watch/watchpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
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
// all). A file at version 0 is a new, empty one.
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
    };
    return steps;
}

// An alert's "shown": 0 while it waits to be told, then told, or withdrawn untold because its
// watch changed.
constexpr int kAlertShown = 1;
constexpr int kAlertWithdrawn = 2;

// SQLite's primary result codes, as QSQLITE reports them in nativeErrorCode().
enum SqliteCode { Busy = 5, Locked = 6, Corrupt = 11, NotADatabase = 26 };

QVariant optionalValue(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

std::optional<qint64> optionalFrom(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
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
    };
    return kinds;
}

QString offerPhrase(const WatchOffer &offer)
{
    // A shop may send "2.38" bare; the alert says what it costs in the shape people read.
    const QString price = offer.cents ? dollarText(*offer.cents) : offer.price;
    return QStringLiteral("%1 at %2 for %3").arg(offer.item, offer.vendor, price);
}

} // namespace

QString Watch::title() const
{
    return QStringLiteral("%1: %2").arg(category, keywords);
}

bool WatchOffer::operator==(const WatchOffer &other) const
{
    return link == other.link && item == other.item && vendor == other.vendor && vendorLink == other.vendorLink
        && price == other.price && cents == other.cents;
}

QString WatchAlert::kindName(Kind kind)
{
    return kindsByName().key(kind);
}

namespace {

// What a run found, read once for all the rules below.
struct RunFindings
{
    const WatchOffer *cheapest = nullptr;
    const WatchOffer *cheapestAtTarget = nullptr; // among those newly at or below the target
    int newlyAtTarget = 0;
    const WatchOffer *cheapestNew = nullptr; // among the links never seen before
    int newCount = 0;
};

RunFindings findingsOf(const Watch &watch, const AlertInputs &before, const QList<WatchOffer> &offers)
{
    RunFindings found;
    const auto cheaper = [](const WatchOffer *best, const WatchOffer &o) {
        return o.cents && (!best || !best->cents || *o.cents < *best->cents);
    };
    for (const WatchOffer &o : offers) {
        if (cheaper(found.cheapest, o))
            found.cheapest = &o;
        if (watch.belowCents && o.cents && *o.cents <= *watch.belowCents && !before.atTargetBefore.contains(o.link)) {
            ++found.newlyAtTarget;
            if (cheaper(found.cheapestAtTarget, o))
                found.cheapestAtTarget = &o;
        }
        if (!before.firstRun && !before.knownLinks.contains(o.link)) {
            ++found.newCount;
            if (!found.cheapestNew || cheaper(found.cheapestNew, o))
                found.cheapestNew = &o;
        }
    }
    return found;
}

QString newLowestText(const Watch &, const AlertInputs &before, const RunFindings &found)
{
    if (before.firstRun || !found.cheapest || !before.lowestBefore || *found.cheapest->cents >= *before.lowestBefore)
        return QString();
    return QStringLiteral("New lowest price: %1 (lowest before: $%2)")
        .arg(offerPhrase(*found.cheapest), centsText(*before.lowestBefore));
}

QString atTargetText(const Watch &watch, const AlertInputs &, const RunFindings &found)
{
    if (!found.cheapestAtTarget)
        return QString();
    if (found.newlyAtTarget == 1)
        return QStringLiteral("At or below your $%1: %2")
            .arg(centsText(*watch.belowCents), offerPhrase(*found.cheapestAtTarget));
    return QStringLiteral("%1 offers at or below your $%2, the cheapest %3")
        .arg(found.newlyAtTarget)
        .arg(centsText(*watch.belowCents), offerPhrase(*found.cheapestAtTarget));
}

QString newOffersText(const Watch &, const AlertInputs &, const RunFindings &found)
{
    if (!found.cheapestNew)
        return QString();
    if (found.newCount == 1)
        return QStringLiteral("New offer: %1").arg(offerPhrase(*found.cheapestNew));
    return QStringLiteral("%1 new offers, among them %2").arg(found.newCount).arg(offerPhrase(*found.cheapestNew));
}

// The rules, in the order their alerts are told; each gives its alert's text, or none.
struct AlertRule
{
    WatchAlert::Kind kind;
    QString (*text)(const Watch &watch, const AlertInputs &before, const RunFindings &found);
};
const AlertRule kAlertRules[] = {
    {WatchAlert::Kind::NewLowest, newLowestText},
    {WatchAlert::Kind::AtTarget, atTargetText},
    {WatchAlert::Kind::NewOffers, newOffersText},
};

} // namespace

QList<WatchAlert> decideAlerts(const Watch &watch, const AlertInputs &before, const QList<WatchOffer> &offers)
{
    const RunFindings found = findingsOf(watch, before, offers);
    QList<WatchAlert> alerts;
    for (const AlertRule &rule : kAlertRules) {
        const QString text = rule.text(watch, before, found);
        if (text.isEmpty())
            continue;
        WatchAlert alert;
        alert.watchId = watch.id;
        alert.kind = rule.kind;
        alert.text = text;
        alerts.append(alert);
    }
    return alerts;
}

WatchStore::WatchStore()
{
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
    return QSqlDatabase::contains(m_connection) && database().isOpen();
}

void WatchStore::close()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool WatchStore::fail(StoreError::Code code, const QString &text)
{
    m_error = {code, text};
    return false;
}

bool WatchStore::failQuery(const QSqlQuery &query)
{
    const QSqlError e = query.lastError();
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
    failQuery(failed);
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    return false;
}

QSqlDatabase WatchStore::database() const
{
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
    return w;
}

const QString kWatchColumns = QStringLiteral("id, category, keywords, every_seconds, below_cents, created_at, only_rows");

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
                             "created_at) VALUES(?, ?, ?, ?, ?, ?)"));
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
                             "OR (alerts.kind = ? AND w.below_cents IS NOT ?)))")
                  .arg(kAlertWithdrawn));
    q.addBindValue(watch.id);
    q.addBindValue(watch.id);
    q.addBindValue(text(watch.category));
    q.addBindValue(text(watch.keywords));
    q.addBindValue(text(watch.only.join(QLatin1Char(','))));
    q.addBindValue(WatchAlert::kindName(WatchAlert::Kind::AtTarget));
    q.addBindValue(optionalValue(watch.belowCents));
    if (!q.exec())
        return abandon(q);
    q.prepare(QStringLiteral("UPDATE watches SET category = ?, keywords = ?, every_seconds = ?, below_cents = ?, "
                             "only_rows = ? WHERE id = ?"));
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

qint64 WatchStore::recordRun(const Watch &watch, const QDateTime &ranAt, const QString &summary,
                             const QList<WatchOffer> &offers, QList<WatchAlert> *alertsOut)
{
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
    q.prepare(QStringLiteral("SELECT category, keywords, below_cents FROM watches WHERE id = ?"));
    q.addBindValue(watch.id);
    if (!q.exec())
        return abandonRun(q);
    const bool removed = !q.next();
    if (removed || q.value(0).toString() != text(watch.category) || q.value(1).toString() != text(watch.keywords)
        || optionalFrom(q.value(2)) != watch.belowCents) {
        q.finish();
        q.exec(QStringLiteral("ROLLBACK"));
        fail(StoreError::Code::Changed, QStringLiteral("Watch %1 (%2) was %3 while it ran; this run is not kept.")
                                            .arg(watch.id)
                                            .arg(watch.title(), removed ? QStringLiteral("removed")
                                                                        : QStringLiteral("changed")));
        return 0;
    }

    AlertInputs before;
    q.prepare(QStringLiteral("SELECT count(*), min(lowest_cents) FROM runs WHERE watch_id = ?"));
    q.addBindValue(watch.id);
    if (!q.exec() || !q.next())
        return abandonRun(q);
    before.firstRun = q.value(0).toInt() == 0;
    before.lowestBefore = optionalFrom(q.value(1));

    QHash<QString, qint64> offerIds;
    q.prepare(QStringLiteral("SELECT link, id FROM offers WHERE watch_id = ?"));
    q.addBindValue(watch.id);
    if (!q.exec())
        return abandonRun(q);
    while (q.next()) {
        offerIds.insert(q.value(0).toString(), q.value(1).toLongLong());
        before.knownLinks.insert(q.value(0).toString());
    }
    if (watch.belowCents) {
        q.prepare(QStringLiteral("SELECT o.link FROM observations b JOIN offers o ON o.id = b.offer_id "
                                 "WHERE b.run_id = (SELECT id FROM runs WHERE watch_id = ? ORDER BY id DESC "
                                 "LIMIT 1) AND b.price_cents <= ?"));
        q.addBindValue(watch.id);
        q.addBindValue(*watch.belowCents);
        if (!q.exec())
            return abandonRun(q);
        while (q.next())
            before.atTargetBefore.insert(q.value(0).toString());
    }
    QList<WatchAlert> alerts = decideAlerts(watch, before, offers);

    std::optional<qint64> lowest;
    for (const WatchOffer &o : offers) {
        if (o.cents && (!lowest || *o.cents < *lowest))
            lowest = o.cents;
    }
    q.prepare(QStringLiteral("INSERT INTO runs(watch_id, ran_at, summary, offer_count, lowest_cents) VALUES(?, ?, ?, ?, ?)"));
    q.addBindValue(watch.id);
    q.addBindValue(ranAt.toSecsSinceEpoch());
    q.addBindValue(text(summary));
    q.addBindValue(int(offers.size()));
    q.addBindValue(optionalValue(lowest));
    if (!q.exec())
        return abandonRun(q);
    const qint64 runId = q.lastInsertId().toLongLong();

    QSqlQuery addOffer(db);
    addOffer.prepare(QStringLiteral("INSERT INTO offers(watch_id, link, item, vendor, vendor_link, first_run_id) "
                                    "VALUES(?, ?, ?, ?, ?, ?)"));
    QSqlQuery observe(db);
    // A service may list one link twice; the run keeps its first price, as the result list does.
    observe.prepare(QStringLiteral("INSERT OR IGNORE INTO observations(run_id, offer_id, price_text, price_cents, "
                                   "position) VALUES(?, ?, ?, ?, ?)"));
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

const QString kRunColumns = QStringLiteral("id, watch_id, ran_at, summary, offer_count, lowest_cents");

RunSummary runFrom(const QSqlQuery &q)
{
    RunSummary r;
    r.id = q.value(0).toLongLong();
    r.watchId = q.value(1).toLongLong();
    r.ranAt = timeFrom(q.value(2));
    r.summary = q.value(3).toString();
    r.offerCount = q.value(4).toInt();
    r.lowestCents = optionalFrom(q.value(5));
    return r;
}

} // namespace

QList<WatchStatus> WatchStore::statuses()
{
    QList<WatchStatus> list;
    const QList<Watch> all = watches();
    if (m_error.isError())
        return list;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT %1 FROM runs WHERE watch_id = ? ORDER BY id DESC LIMIT 2").arg(kRunColumns));
    for (const Watch &w : all) {
        WatchStatus s;
        s.watch = w;
        q.addBindValue(w.id);
        if (!q.exec()) {
            failQuery(q);
            return {};
        }
        if (q.next())
            s.last = runFrom(q);
        if (q.next())
            s.previous = runFrom(q);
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
    q.prepare(QStringLiteral("SELECT b.run_id, b.offer_id, b.price_text, b.price_cents FROM runs r "
                             "JOIN observations b ON b.run_id = r.id WHERE r.watch_id = ? "
                             "ORDER BY r.id, b.offer_id"));
    q.addBindValue(watchId);
    if (!q.exec()) {
        failQuery(q);
        return {};
    }
    while (q.next())
        h.observations.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                               optionalFrom(q.value(3))});
    return h;
}

QList<WatchOffer> WatchStore::lastRunOffers(qint64 watchId)
{
    m_error = {};
    QList<WatchOffer> list;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT o.link, o.item, o.vendor, o.vendor_link, b.price_text, b.price_cents "
                             "FROM observations b JOIN offers o ON o.id = b.offer_id "
                             "WHERE b.run_id = (SELECT id FROM runs WHERE watch_id = ? ORDER BY id DESC "
                             "LIMIT 1) ORDER BY b.position"));
    q.addBindValue(watchId);
    if (!q.exec()) {
        failQuery(q);
        return list;
    }
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString(), optionalFrom(q.value(5))});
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
