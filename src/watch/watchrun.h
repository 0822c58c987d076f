#pragma once

#include "results/resultlist.h"
#include "search/searchengine.h"
#include "watch/watchstore.h"

#include <QLockFile>

#include <memory>

// One run of a watch: the search as the window makes it (the same engine, services,
// watchdog and report, asking the services at the same time), then the offers found,
// stored with the run's alerts.
struct WatchRunResult
{
    // Dropped: the watch was removed or changed while it ran (error says which); nothing
    // was stored and nothing is wrong.
    enum class Outcome { Stored, Busy, StoreFailed, Dropped };
    Outcome outcome = Outcome::StoreFailed;
    qint64 runId = 0;
    QString summary;
    QList<WatchOffer> offers;
    QList<WatchAlert> alerts;
    QString error;
};

// The search's short form for the watch list: "12 offers, 4 of 4 services answered".
QString reportSummary(int offers, const SearchReport &report);

// The offers a search placed, in the list's order, with each price read.
QList<WatchOffer> watchOffers(const QList<ResultRow> &rows);

// Runs of one watch never overlap: a lock file beside the database per watch. A run that
// dies leaves its lock to the next run, which takes it over (QLockFile sees the dead process).
class WatchLock
{
public:
    WatchLock(const QString &storePath, qint64 watchId);
    bool tryLock();

private:
    QLockFile m_lock;
};

class WatchRunner
{
public:
    explicit WatchRunner(WatchStore *store);

    void setTimings(const SearchEngine::Timings &timings) { m_timings = timings; }
    // When the run is recorded as made; by default the time it ends.
    void setRunTime(const QDateTime &at) { m_runTime = at; }

    // Runs the watch as the database holds it when the run starts.
    WatchRunResult run(const Watch &watch);

private:
    WatchStore *m_store;
    SearchEngine::Timings m_timings;
    QDateTime m_runTime;
};
