#pragma once

#include "providers/httpoutcome.h"
#include "search/searchrow.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class Clock;
class SearchAdapter;

// What one shopping service or source did in the last search, and the one-line text the
// window's tooltip, its report dialog and cartolan-search show for it.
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
        // What only a source's HTTP fetch can say (http holds the details).
        HttpError,        // a status of 400 or more, before any offer came
        Resting,          // not asked: the shop asked us to rest until http.restingUntil
        CertificateError, // the shop's certificate was not trusted
        TooManyRedirects, // more than 5 redirects, or one from https to http
    };

    // How its page ended, when not as a whole page (see SearchAdapter::PageEnd).
    enum class PageEnd { Whole, Reset, NotUnderstood, Cut };

    // The service's name, or the source's.
    QString service;
    bool source = false;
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
    // What a source's fetch ended with; None for a service.
    HttpOutcome http;

    // Whether it was reached: for a source, an HTTP status line arrived (or an offer did).
    bool reached() const;

    // e.g. "ShopFind: 12 offers (10 new) in 0.8 s". Texts from outside (the error, which may
    // hold a host setting) have their control characters escaped and are kept short.
    QString line() const;
    // A short fixed name of the result for machine-readable output, e.g. "moved on".
    static QString resultName(Result result);

    bool operator==(const ServiceOutcome &other) const;
};

using SearchReport = QList<ServiceOutcome>;

// The lines of every service and source, in the report's order.
QStringList reportLines(const SearchReport &report);

// Seconds with one decimal, whole ones too, so every line reads alike: "0.8", "20.0".
QString secondsText(qint64 ms);

// Gathers the report while a search runs: one entry per row the search asks (services, then
// sources), told by the run, by the row's place in the list, when it starts, sends an offer,
// fails, is given up on and returns, and by the engine when the user stops; settled once when
// the search ends.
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
        HttpOutcome http;
    };
    static AdapterFigures figuresOf(const SearchAdapter *adapter);

    explicit ReportCollector(Clock *clock, QObject *parent = nullptr);
    void setClock(Clock *clock) { m_clock = clock; }

    // A search starts: nothing is gathered until begin() names what it asks.
    void open();
    void begin(const SearchRows &rows);
    // True from open() until the report is settled: offers are taken meanwhile.
    bool isGathering() const { return !m_final; }

    // adapter: the one asked, when it lives in this thread, so that a search stopped before
    // it returned still reports what it read; nullptr for an adapter in a thread of its own.
    // row: the place in the list begin() was given.
    void serviceStarted(int row, const SearchAdapter *adapter);
    void serviceReturned(int row, const AdapterFigures &figures);
    void offerArrived(int row);
    void offerPlaced(int row);
    void errorArrived(int row, const QString &description);
    void movedOn(int row, int allowanceMs, bool overall = false);
    // Whether the row was given up on by an allowance.
    bool hasMovedOn(int row) const;
    void stopped();
    void finish();

    const SearchReport &report() const { return m_report; }

signals:
    void serviceEnded(int row);
    void serviceError(const QString &service, const QString &description);

private:
    struct ServiceRun
    {
        bool started = false;
        bool ended = false;
        bool stopped = false;
        bool movedOn = false;
        bool requestMade = false;
        qint64 startedAt = 0;
        const SearchAdapter *adapter = nullptr;
        ServiceOutcome outcome;
    };
    ServiceRun *runFor(int row);

    Clock *m_clock;
    QList<ServiceRun> m_runs;
    bool m_final = true;
    SearchReport m_report;
};

// The last search asked at least one service or source and reached none: each service asked
// could not connect or had its connection reset before any offer came, and no source asked
// (a resting one is not) had an HTTP status line arrive.
bool noServiceReached(const SearchReport &report);
