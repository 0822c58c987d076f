#pragma once

#include "results/resultlist.h"
#include "search/searchengine.h"
#include "watch/watchstore.h"

#include <QDateTime>
#include <QLockFile>

#include <memory>

// One run of a watch: the search as the window makes it (the same engine, services,
// watchdog and report, asking the services at the same time), then the offers found,
// stored with the run's alerts.
struct WatchRunResult
{
    // Dropped: the watch was removed or changed while it ran (error says which); nothing
    // was stored and nothing is wrong.
    // CannotLock: the watch's lock file could not be made (error gives the reason).
    enum class Outcome { Stored, Busy, StoreFailed, Dropped, CannotLock };
    Outcome outcome = Outcome::StoreFailed;
    qint64 runId = 0;
    QString summary;
    QList<WatchOffer> offers;
    QList<WatchAlert> alerts;
    QString error;
};

// The search's short form for the watch list: "12 offers, 4 of 4 services answered".
QString reportSummary(int offers, const SearchReport &report);

// Whether any service or source answered; a run that reached none is a gap in the history.
bool reachedAny(const SearchReport &report);

// The offers a search placed, in the list's order, with each price read and each offer's stock.
QList<WatchOffer> watchOffers(const ResultList &list);

// Runs of one watch never overlap: a lock file per watch beside the database (its resolved
// path, so that two paths to one file share the locks). A run that dies leaves its lock to
// the next run, which takes it over: QLockFile sees the dead owner, and a lock that names
// no owner at all (a run killed between making the file and writing its pid) is stale once
// it is older than kUnownedStaleSeconds, so that a run that has just made it is not raced.
class WatchLock
{
public:
    static constexpr int kUnownedStaleSeconds = 5;
    enum class Result { Locked, Busy, Failed };

    WatchLock(const QString &storePath, qint64 watchId);
    Result tryLock(const QDateTime &now = QDateTime::currentDateTimeUtc());
    QString fileName() const { return m_fileName; }
    // Why the lock could not be made, after Failed.
    QString errorText() const { return m_errorText; }

private:
    QString m_fileName;
    QLockFile m_lock;
    QString m_errorText;
};

class WatchRunner
{
public:
    explicit WatchRunner(WatchStore *store);

    void setTimings(const SearchEngine::Timings &timings) { m_timings = timings; }
    // The sources a run asks beside the services, and how their adapters are made; a watch
    // tied to some services and sources (Watch::only) asks only those.
    void setSources(const QList<SourceDefinition> &sources, SearchEngine::SourceAdapterMaker maker)
    {
        m_sources = sources;
        m_sourceMaker = std::move(maker);
    }
    // When the run is recorded as made; by default the time it ends.
    void setRunTime(const QDateTime &at) { m_runTime = at; }

    // Runs the watch as the database holds it when the run starts.
    WatchRunResult run(const Watch &watch);

private:
    WatchStore *m_store;
    SearchEngine::Timings m_timings;
    QList<SourceDefinition> m_sources;
    SearchEngine::SourceAdapterMaker m_sourceMaker;
    QDateTime m_runTime;
};
