#include "search/concurrentrun.h"

#include "providers/offer.h"
#include "providers/searchadapter.h"
#include "search/clock.h"

#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

struct ConcurrentRun::Lane
{
    int row = 0;
    QThread *thread = nullptr;
    SearchAdapter *adapter = nullptr; // lives in thread; deleted there when it ends
    std::unique_ptr<ClockTimer> watchdog;
    std::unique_ptr<ClockTimer> allowance; // the row's whole allowance
    bool returned = false;
    // Released by the lane's thread once the adapter's Search has returned, so that a join
    // can wait for that before it ends the thread.
    std::shared_ptr<QSemaphore> searchReturned;
};

ConcurrentRun::ConcurrentRun(const Setup &setup, QObject *parent)
    : SearchRun(setup, parent)
{
}

ConcurrentRun::~ConcurrentRun()
{
    // No adapter thread may outlive the run it reports to.
    finish();
}

ConcurrentRun::Lane *ConcurrentRun::laneFor(int row) const
{
    for (const auto &lane : m_lanes) {
        if (lane->row == row)
            return lane.get();
    }
    return nullptr;
}

void ConcurrentRun::run(const QString &terms, const QString &category)
{
    m_setup.report->begin(m_setup.rows);
    const SearchRun::Timings &timings = *m_setup.timings;

    for (int row = 0; row < m_setup.rows.size(); ++row) {
        const std::function<SearchAdapter *()> &make = m_setup.rows.at(row).make;
        SearchAdapter *a = make ? make() : nullptr;
        if (!a)
            continue;
        auto lane = std::make_unique<Lane>();
        Lane *l = lane.get();
        l->row = row;
        l->adapter = a;
        l->thread = new QThread;
        l->watchdog = m_setup.clock->createTimer(false);
        l->allowance = m_setup.clock->createTimer(true);
        l->searchReturned = std::make_shared<QSemaphore>();
        a->moveToThread(l->thread);

        connect(a, &SearchAdapter::StatusUpdate, this, &SearchRun::statusUpdate, Qt::QueuedConnection);
        connect(
            a, &SearchAdapter::ItemUpdate, this, [this, row](const Offer &offer) { laneOffer(row, offer); },
            Qt::QueuedConnection);
        connect(
            a, &SearchAdapter::SearchError, this,
            [this, row](const QString &description) { m_setup.report->errorArrived(row, description); },
            Qt::QueuedConnection);

        // Runs in the lane's thread: the whole search, then the figures only the adapter knows.
        const std::shared_ptr<QSemaphore> returned = l->searchReturned;
        connect(l->thread, &QThread::started, a, [this, a, row, terms, category, returned] {
            a->Search(terms, category);
            const ReportCollector::AdapterFigures figures = ReportCollector::figuresOf(a);
            QMetaObject::invokeMethod(
                this, [this, row, figures] { laneReturned(row, figures); }, Qt::QueuedConnection);
            returned->release();
        });
        connect(l->thread, &QThread::finished, a, &QObject::deleteLater);
        connect(l->watchdog.get(), &ClockTimer::timeout, this, [this, row] { laneWatchdogFired(row, false); });
        connect(l->allowance.get(), &ClockTimer::timeout, this, [this, row] { laneWatchdogFired(row, true); });

        m_lanes.push_back(std::move(lane));
        m_setup.report->serviceStarted(row, nullptr);
        l->watchdog->start(timings.firstItemMs);
        l->allowance->start(timings.totalMs);
        l->thread->start();
    }

    waitForLanes();
}

void ConcurrentRun::laneOffer(int row, const Offer &offer)
{
    if (!takeOffer(row, offer))
        return;
    Lane *lane = laneFor(row);
    if (!lane || lane->returned)
        return;
    if (!m_setup.report->hasMovedOn(row))
        lane->watchdog->start(m_setup.timings->nextItemMs);
}

void ConcurrentRun::laneReturned(int row, const ReportCollector::AdapterFigures &figures)
{
    Lane *lane = laneFor(row);
    if (lane && !lane->returned) {
        lane->returned = true;
        lane->watchdog->stop();
        lane->allowance->stop();
        lane->thread->quit();
        m_setup.report->serviceReturned(row, figures);
    }
    if (lanesReturned()) {
        for (QEventLoop *loop : qAsConst(m_laneWaits))
            loop->quit();
    }
}

void ConcurrentRun::laneWatchdogFired(int row, bool overall)
{
    Lane *lane = laneFor(row);
    if (!lane || lane->returned)
        return;
    // The watchdog keeps running: should the adapter not return, it is told again.
    m_setup.report->movedOn(row, overall ? m_setup.timings->totalMs : lane->watchdog->interval(), overall);
    lane->adapter->requestCancel();
}

bool ConcurrentRun::lanesReturned() const
{
    for (const auto &lane : m_lanes) {
        if (!lane->returned)
            return false;
    }
    return true;
}

void ConcurrentRun::cancelLanes()
{
    for (const auto &lane : m_lanes) {
        if (!lane->returned)
            lane->adapter->requestCancel();
    }
}

void ConcurrentRun::waitForLanes()
{
    if (lanesReturned())
        return;
    // Woken by the last lane's return; the window stays live meanwhile.
    QEventLoop loop;
    m_laneWaits.append(&loop);
    loop.exec();
    m_laneWaits.removeOne(&loop);
}

void ConcurrentRun::cancel()
{
    // The adapters are told in their threads; the end of the search waits for them.
    cancelLanes();
    waitForLanes();
}

void ConcurrentRun::finish()
{
    // A lane that has not returned yet (the program is quitting, so the wait for the lanes was
    // cut short) is told to cancel; its adapter's waits end at once then, as they do for Stop,
    // and its Search returns. Only then does its thread leave its event loop, deleting the
    // adapter on the way out. What the lane still posts to the run finds no lane and is
    // dropped.
    cancelLanes();
    for (const auto &lane : m_lanes) {
        lane->searchReturned->acquire();
        lane->thread->quit();
        lane->thread->wait();
        delete lane->thread;
    }
    m_lanes.clear();
}

bool ConcurrentRun::watchdogsActive() const
{
    for (const auto &lane : m_lanes) {
        if (lane->watchdog->isActive() || lane->allowance->isActive())
            return true;
    }
    return false;
}
