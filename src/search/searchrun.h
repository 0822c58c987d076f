#pragma once

#include "search/searchrow.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Clock;
class ReportCollector;
class ResultList;
class SearchAdapter;
struct Offer;

// One search's asking of its rows (the category's services, then its sources), behind the
// engine. Two ways exist: in turn (SequentialRun: one row after another, the services on the
// engine's own adapters) and at the same time (ConcurrentRun: an adapter of its own per row,
// each in a thread of its own). Each owns its watchdogs: the first-item and next-item
// allowances and a row's whole allowance, all timers of the injected clock. The engine makes
// one per search; a row is known by its place in the list.
class SearchRun : public QObject
{
    Q_OBJECT

public:
    struct Timings
    {
        int firstItemMs = 20000; // allowance of a freshly started adapter
        int nextItemMs = 10000;  // allowance after every item placed in the list
        int dialPauseMs = 3000;  // pause after a dial-up connection is made
        // A row's whole allowance, however often its items come: a server that sends an
        // item just before each next-item allowance runs out cannot hold a search for hours.
        int totalMs = 120000;
    };

    // What a run works with; everything is the engine's and outlives the run.
    struct Setup
    {
        ResultList *list = nullptr;
        ReportCollector *report = nullptr;
        Clock *clock = nullptr;
        // Read as the search goes, as the engine holds them.
        const Timings *timings = nullptr;
        // What the search asks, in order.
        SearchRows rows;
        // Every adapter of the engine, in the order they were made at load: Stop tells each,
        // in this order, whichever of them runs, and then the adapters the run made.
        QList<SearchAdapter *> engineAdapters;
        // The keywords as typed, split at spaces: offers naming all of them go to the top.
        QStringList searchWords;
    };

    explicit SearchRun(const Setup &setup, QObject *parent = nullptr);

    // Asks the rows; returns once every one asked has returned or the search was ended (by
    // Stop, or by the last row's watchdog).
    virtual void run(const QString &terms, const QString &category) = 0;
    // Stop: tells every adapter still searching to cancel, and returns once they have.
    virtual void cancel() = 0;
    // The search ends: the watchdogs stop, no further row is asked, threads are joined.
    virtual void finish() = 0;
    // Whether a watchdog or a whole allowance is still running.
    virtual bool watchdogsActive() const = 0;

signals:
    // A status text from an adapter, e.g. "Receiving ...".
    void statusUpdate(const QString &status);
    // The last row's allowance ran out: the engine stops the search.
    void stopRequested();
    // iMall was given up on as the last row: status texts are dropped from now on.
    void stoppingRequested();

protected:
    // An offer from the row: counted in the report, then placed by the list; true when it
    // went into the list.
    bool takeOffer(int row, const Offer &offer);
    static void yield();

    Setup m_setup;
};
