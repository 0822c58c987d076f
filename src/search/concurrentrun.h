#pragma once

#include "search/searchrun.h"
#include "search/servicereport.h"

#include <QList>

#include <memory>
#include <vector>

class ClockTimer;
class QEventLoop;
class QSemaphore;
class QThread;

// Every row (service or source) asked at once, each by an adapter of its own, made for the
// search, that lives and waits in a thread of its own. The adapters' procedures are the same
// as in turn; their waits are nested only inside their own thread's event loop. Each row has
// its own watchdog and whole allowance, here in the engine's thread.
//
// Between the threads only queued calls and atomics travel: offers, statuses and errors come
// as queued signals; the watchdog and Stop reach an adapter through
// SearchAdapter::requestCancel(), which queues CancelSearch into the adapter's thread (its
// socket's Abort must run there). A lane's adapter is deleted in its own thread when the
// thread ends; the run posts nothing to it once the lane has returned.
//
// A queued call may arrive after its lane is gone (the program quit during a search, and the
// join freed the lanes): the calls carry the row by value and look the lane up, never a
// pointer to it; calls to a run that is gone are dropped by Qt. A lane's thread is ended only
// once its adapter's Search has returned: quitting it earlier would end the adapter's nested
// waits early.
class ConcurrentRun : public SearchRun
{
    Q_OBJECT

public:
    explicit ConcurrentRun(const Setup &setup, QObject *parent = nullptr);
    ~ConcurrentRun() override;

    void run(const QString &terms, const QString &category) override;
    void cancel() override;
    void finish() override;
    bool watchdogsActive() const override;

private:
    struct Lane;
    Lane *laneFor(int row) const;
    void laneReturned(int row, const ReportCollector::AdapterFigures &figures);
    void laneOffer(int row, const Offer &offer);
    void laneWatchdogFired(int row, bool overall);
    bool lanesReturned() const;
    void cancelLanes();
    void waitForLanes();

    std::vector<std::unique_ptr<Lane>> m_lanes;
    QList<QEventLoop *> m_laneWaits;
};
