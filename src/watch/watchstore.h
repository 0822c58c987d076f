#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// A watched search: a category and keywords, run now and then by cartolan-watch.
struct Watch
{
    qint64 id = 0;
    QString category;
    QString keywords;
    qint64 everySeconds = 86400;
    std::optional<qint64> belowCents; // "tell me when an offer costs this or less"
    QString belowCurrency;            // the target's currency; empty: the watch's own
    // The services (by their report names) and sources (by id or name) a run asks; empty:
    // all that a search of the category asks.
    QStringList only;
    QDateTime created;
    // The currency of the watch's first offers, set by its first run that found a price;
    // empty until then.
    QString currency;
    // The further alert rules: a drop of at least this many per cent since the last run
    // with a price in the same currency, an offer back in stock, the lowest price of the
    // last so many days.
    std::optional<int> dropPercent;
    bool restock = false;
    std::optional<int> lowestInDays;

    // "Toys: red truck", as notifications and the chart's title name the watch.
    QString title() const;
    // The currency the target is in: its own, else the watch's (empty before any price).
    QString targetCurrency() const { return belowCurrency.isEmpty() ? currency : belowCurrency; }
};

// "the last day", "the last 7 days": the span of the lowest-in rule.
QString lastDaysText(int days);

// One offer as a run found it; the link is its identity within the watch.
struct WatchOffer
{
    QString link;
    QString item;
    QString vendor;
    QString vendorLink;
    QString price; // as received
    std::optional<qint64> cents; // in the smallest unit of currency
    // Given defaults, so that an offer written with the fields above alone stays whole.
    QString currency = {};     // ISO 4217 code; an amount without one is in dollars
    QString availability = {}; // schema.org's short name ("InStock"), where the shop gives it

    bool operator==(const WatchOffer &other) const;
};

// Something a run found that the user asked to hear about.
struct WatchAlert
{
    enum class Kind { NewLowest, AtTarget, NewOffers, Drop, Restock, LowestIn };
    qint64 id = 0;
    qint64 watchId = 0;
    qint64 runId = 0;
    Kind kind = Kind::NewLowest;
    QString text; // ready for the notification's body
    // Whether the run that gave it is still its watch's last (as unshownAlerts() reads it).
    bool fromLastRun = true;

    static QString kindName(Kind kind);
};

// What one run did, as the watch list shows it.
struct RunSummary
{
    qint64 id = 0;
    qint64 watchId = 0;
    QDateTime ranAt;
    QString summary; // the search report's short form
    int offerCount = 0;
    std::optional<qint64> lowestCents; // in the watch's currency
    // False when the run reached no service or source: a gap in the history, not a price.
    bool reached = true;
};

// One run's price of one offer.
struct Observation
{
    qint64 runId = 0;
    qint64 offerId = 0;
    QString price;
    std::optional<qint64> cents;
    QString currency = {};
    QString availability = {};
};

struct StoredOffer
{
    qint64 id = 0;
    qint64 firstRunId = 0;
    WatchOffer offer;
};

// A watch's whole record: its runs in order, the offers ever seen and every price.
struct WatchHistory
{
    QList<RunSummary> runs;
    QList<StoredOffer> offers;
    QList<Observation> observations; // ordered by run, then offer
};

// The watch list's row: the watch with its last run and the run before it that reached a
// service or source.
struct WatchStatus
{
    Watch watch;
    std::optional<RunSummary> last;
    std::optional<RunSummary> previous;
    QDateTime nextRun;
};

// Why the store cannot be used. The file is then left exactly as it was found.
struct StoreError
{
    // Changed: a run's watch was removed or changed while the run went on.
    enum class Code { None, CannotOpen, Corrupt, Locked, TooNew, NotFound, Failed, Changed };
    Code code = Code::None;
    QString text;

    bool isError() const { return code != Code::None; }
};

// The watches, their runs and every price seen, in one SQLite database (Qt Sql's QSQLITE).
// The window and cartolan-watch share the file: it is in WAL mode, so a reader never waits
// for a run, and writers wait up to the busy timeout for each other. The schema's version
// is PRAGMA user_version; older files are brought up to date on open, in one transaction.
// A file that is not a database, is damaged, stays locked or comes from a newer Cartolan is
// refused and never written to.
class WatchStore
{
public:
    static constexpr int kSchemaVersion = 5;
    static constexpr int kDefaultBusyTimeoutMs = 10000;

    WatchStore();
    ~WatchStore();
    WatchStore(const WatchStore &) = delete;
    WatchStore &operator=(const WatchStore &) = delete;

    // $XDG_DATA_HOME/Cartolan/watches.sqlite
    static QString defaultPath();

    bool open(const QString &path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    void close();
    bool isOpen() const;
    // What went wrong in the last call; every call starts with no error.
    const StoreError &error() const { return m_error; }
    QString path() const { return m_path; }

    QList<Watch> watches();
    std::optional<Watch> watch(qint64 id);
    // The new watch's id, 0 on failure.
    qint64 addWatch(const Watch &watch);
    bool updateWatch(const Watch &watch);
    bool removeWatch(qint64 id);

    // A run and all its observations and alerts, in one transaction: it is stored whole or
    // not at all. Returns the run's id (0 on failure); the alerts decided for it go to alerts.
    // watch is the watch as the run searched for it: when the file's watch has been removed
    // or asks other keywords, category, target, services or sources by now, nothing is
    // stored (Code::Changed).
    // reached: false when the run reached no service or source; it is kept as a gap.
    qint64 recordRun(const Watch &watch, const QDateTime &ranAt, const QString &summary,
                     const QList<WatchOffer> &offers, QList<WatchAlert> *alerts = nullptr, bool reached = true);

    QList<WatchStatus> statuses();
    // Watches whose next run is at or before now, or whose last run lies after now, first
    // those waiting longest. Runs are ordered as they were stored: the clock may go back.
    QList<Watch> dueWatches(const QDateTime &now);
    WatchHistory history(qint64 watchId);
    // The offers of the watch's last run, with that run's prices, in the order of its list.
    QList<WatchOffer> lastRunOffers(qint64 watchId);

    // Alerts not yet shown on the desktop; markAlertsShown() takes them off that list.
    QList<WatchAlert> unshownAlerts();
    bool markAlertsShown(const QList<qint64> &ids);

    // Damage that opening never reads is found before the first write of a session
    // (PRAGMA quick_check, once): every write asks, and a run asks before its search.
    bool checkBeforeWriting();

    // For tests and the bench: the version of the open file.
    int schemaVersion();

private:
    bool fail(StoreError::Code code, const QString &text);
    bool failQuery(const class QSqlQuery &query);
    // The failed query's error kept, and the open transaction rolled back.
    bool abandon(const class QSqlQuery &failed);
    class QSqlDatabase database() const;
    bool prepareFile();
    bool migrate();

    QString m_connection;
    QString m_path;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    bool m_checked = false; // quick_check found the file whole in this session
    StoreError m_error;
};

// The alerts a run gives, decided before it is stored. Prices are compared only within one
// currency; "the last run" is the last one that reached a service or source.
//   NewLowest  the run's lowest price is below every price the watch recorded before
//   AtTarget   an offer costs the target or less and did not in the last run
//   NewOffers  links the watch never saw, once it has run before
//   Drop       the lowest price fell by at least dropPercent since the last run with a price
//   Restock    an offer that was OutOfStock or SoldOut in the last run is InStock or PreOrder
//   LowestIn   the lowest price is below every price of the last lowestInDays days (told as
//              NewLowest instead when it is the lowest ever)
// A watch's first run only alerts for the target: everything would be "new".
struct AlertInputs
{
    bool firstRun = true;
    QHash<QString, qint64> lowestBefore;      // per currency, the lowest of all earlier runs
    QHash<QString, qint64> lowestLastRun;     // per currency, of the last run with a price in it
    QHash<QString, qint64> lowestInDays;      // per currency, of the runs in the last lowestInDays days
    QSet<QString> knownLinks;                 // every link seen before
    QSet<QString> atTargetBefore;             // links at or below the target in the last run
    QHash<QString, QString> availabilityBefore; // link to its availability in the last run
};
QList<WatchAlert> decideAlerts(const Watch &watch, const AlertInputs &before, const QList<WatchOffer> &offers);

// The currency a run's offers are mostly priced in (the first by code among equals); empty
// when none has a price.
QString leadingCurrency(const QList<WatchOffer> &offers);
