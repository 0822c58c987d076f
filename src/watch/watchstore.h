#pragma once

#include <QDateTime>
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
    // The services (by their report names) and sources (by id or name) a run asks; empty:
    // all that a search of the category asks.
    QStringList only;
    QDateTime created;

    // "Toys: red truck", as notifications and the chart's title name the watch.
    QString title() const;
};

// One offer as a run found it; the link is its identity within the watch.
struct WatchOffer
{
    QString link;
    QString item;
    QString vendor;
    QString vendorLink;
    QString price; // as received
    std::optional<qint64> cents;

    bool operator==(const WatchOffer &other) const;
};

// Something a run found that the user asked to hear about.
struct WatchAlert
{
    enum class Kind { NewLowest, AtTarget, NewOffers };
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
    std::optional<qint64> lowestCents;
};

// One run's price of one offer.
struct Observation
{
    qint64 runId = 0;
    qint64 offerId = 0;
    QString price;
    std::optional<qint64> cents;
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

// The watch list's row: the watch with its last two runs.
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
    static constexpr int kSchemaVersion = 4;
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
    // or has other keywords, category or target by now, nothing is stored (Code::Changed).
    qint64 recordRun(const Watch &watch, const QDateTime &ranAt, const QString &summary,
                     const QList<WatchOffer> &offers, QList<WatchAlert> *alerts = nullptr);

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

// The alerts a run gives, decided before it is stored:
//   NewLowest  the run's lowest price is below every price the watch recorded before
//   AtTarget   an offer costs the target or less and did not in the run before
//   NewOffers  links the watch never saw, once it has run before
// A watch's first run only alerts for the target: everything would be "new".
struct AlertInputs
{
    bool firstRun = true;
    std::optional<qint64> lowestBefore;       // lowest cents of all earlier runs
    QSet<QString> knownLinks;                 // every link seen before
    QSet<QString> atTargetBefore;             // links at or below the target in the last run
};
QList<WatchAlert> decideAlerts(const Watch &watch, const AlertInputs &before, const QList<WatchOffer> &offers);
