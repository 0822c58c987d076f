#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Clock;
class SearchAdapter;

// What one shopping service did in the last search, and the one-line text the window's
// tooltip, its report dialog and cartolan-search show for it.
struct ServiceOutcome
{
    enum class Result {
        Offers,     // it answered with offers
        NoOffers,   // it answered, but with no offers
        NoConnection, // it could not be reached; error holds why
        MovedOn,    // the watchdog gave up waiting for it
        Stopped,    // the user stopped the search before it was done
        NotAsked,   // it does not serve the category, so no request went out
        ConnectionReset, // the connection was reset before any offer came
        NotUnderstood,   // its page ended, but no offer could be read from it
    };

    // How its page ended, when not as a whole page (see SearchAdapter::PageEnd).
    enum class PageEnd { Whole, Reset, NotUnderstood, Cut };

    QString service;
    Result result = Result::NotAsked;
    // The first error text the service's adapter reported, if any.
    QString error;
    int offersReported = 0;
    // Offers that went into the list; the others were duplicates of offers already there.
    int offersPlaced = 0;
    // From the service's start to its end.
    qint64 elapsedMs = 0;
    qint64 bytesReceived = 0;
    // The allowance that ran out, for MovedOn; overall when it was the service's whole
    // allowance rather than the one for its next item.
    int allowanceMs = 0;
    bool overallAllowance = false;
    PageEnd pageEnd = PageEnd::Whole;
    // The size of the page that did not end whole.
    qint64 pageBytes = 0;

    // e.g. "ShopFind: 12 offers (10 new) in 0.8 s". Texts from outside (the error, which may
    // hold a host setting) have their control characters escaped and are kept short.
    QString line() const;
    // A short fixed name of the result for machine-readable output, e.g. "moved on".
    static QString resultName(Result result);

    bool operator==(const ServiceOutcome &other) const;
};

using SearchReport = QList<ServiceOutcome>;

// The lines of every service, in the report's order.
QStringList reportLines(const SearchReport &report);

// Seconds with one decimal, whole ones too, so every line reads alike: "0.8", "20.0".
QString secondsText(qint64 ms);

// Gathers the report while a search runs: one entry per service of the category's row, told
// by the run when a service starts, sends an offer, fails, is given up on and returns, and by
// the engine when the user stops; settled once when the search ends.
class ReportCollector : public QObject
{
    Q_OBJECT

public:
    // What only the adapter knows of its search, read when it returns (in its own thread for
    // the concurrent run) and handed to the report.
    struct AdapterFigures
    {
        qint64 bytes = 0;
        bool requestMade = false;
        int pageEnd = 0; // SearchAdapter::PageEnd
        qint64 pageEndBytes = 0;
    };
    static AdapterFigures figuresOf(const SearchAdapter *adapter);

    explicit ReportCollector(Clock *clock, QObject *parent = nullptr);
    void setClock(Clock *clock) { m_clock = clock; }

    // A search starts: nothing is gathered until begin() names its row.
    void open();
    void begin(const QString &category);
    // True from open() until the report is settled: offers are taken meanwhile.
    bool isGathering() const { return !m_final; }

    // adapter: the one asked, when it lives in this thread, so that a search stopped before
    // it returned still reports what it read; nullptr for an adapter in a thread of its own.
    void serviceStarted(int step, const SearchAdapter *adapter);
    void serviceReturned(int step, const AdapterFigures &figures);
    void offerArrived(int step);
    void offerPlaced(int step);
    void errorArrived(int step, const QString &description);
    void movedOn(int step, int allowanceMs, bool overall = false);
    // Whether the service was given up on by an allowance.
    bool hasMovedOn(int step) const;
    void stopped();
    void finish();

    const SearchReport &report() const { return m_report; }

signals:
    void serviceEnded(int step);
    void serviceError(const QString &service, const QString &description);

private:
    struct ServiceRun
    {
        int step = 0;
        bool started = false;
        bool ended = false;
        bool stopped = false;
        bool movedOn = false;
        bool requestMade = false;
        qint64 startedAt = 0;
        const SearchAdapter *adapter = nullptr;
        ServiceOutcome outcome;
    };
    ServiceRun *runFor(int step);

    Clock *m_clock;
    QList<ServiceRun> m_runs;
    bool m_final = true;
    SearchReport m_report;
};

// The last search asked at least one service and reached none: each one asked could not
// connect or had its connection reset before any offer came.
bool noServiceReached(const SearchReport &report);
