// The concurrent search: every service of the row is asked at once, each by an adapter of its
// own that lives and waits in a thread of its own. The adapters' procedures are the same as in
// the sequential search; their waits are nested only inside their own thread's event loop.
//
// Between the threads only queued calls and atomics travel: offers, statuses and errors come
// to the engine as queued signals; the watchdog and Stop reach an adapter through
// SearchAdapter::requestCancel(), which queues CancelSearch into the adapter's thread (its
// socket's Abort must run there). A lane's adapter is deleted in its own thread when the
// thread ends; the engine posts nothing to it once the lane has returned.

#include "search/searchengine.h"

#include "providers/offer.h"
#include "providers/searchadapter.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

SearchAdapter *SearchEngine::newLaneAdapter(int step)
{
    if (m_adapterMaker)
        return m_adapterMaker(step);
    const SearchAdapter *model = adapter(step);
    if (!model)
        return nullptr;
    SearchAdapter *fresh = createServiceAdapter(step);
    if (fresh)
        fresh->setHost(model->host());
    return fresh;
}

void SearchEngine::runConcurrent(const QString &terms, const QString &category)
{
    joinLanes();
    beginReport(category);
    const quint64 serial = m_searchSerial;

    for (int step : dispatchRow(category)) {
        SearchAdapter *a = newLaneAdapter(step);
        if (!a)
            continue;
        auto lane = std::make_unique<Lane>();
        Lane *l = lane.get();
        l->step = step;
        l->adapter = a;
        l->thread = new QThread;
        l->watchdog = new QTimer(this);
        a->moveToThread(l->thread);

        connect(a, &SearchAdapter::StatusUpdate, this, &SearchEngine::onAdapterStatus, Qt::QueuedConnection);
        connect(
            a, &SearchAdapter::ItemUpdate, this,
            [this, serial, l](const Offer &offer) {
                if (serial != m_searchSerial)
                    return;
                if (takeOffer(l->step, offer) && !l->returned) {
                    if (ServiceRun *run = runFor(l->step); run && !run->movedOn)
                        l->watchdog->start(m_timings.nextItemMs);
                }
            },
            Qt::QueuedConnection);
        connect(
            a, &SearchAdapter::SearchError, this,
            [this, serial, step](const QString &description) {
                if (serial == m_searchSerial)
                    errorArrived(step, description);
            },
            Qt::QueuedConnection);

        // Runs in the lane's thread: the whole search, then the figures only the adapter knows.
        connect(l->thread, &QThread::started, a, [this, a, serial, step, terms, category] {
            a->Search(terms, category);
            const qint64 bytes = a->bytesReceived();
            const bool asked = a->requestMade();
            QMetaObject::invokeMethod(
                this, [this, serial, step, bytes, asked] { laneReturned(serial, step, bytes, asked); },
                Qt::QueuedConnection);
        });
        connect(l->thread, &QThread::finished, a, &QObject::deleteLater);
        connect(l->watchdog, &QTimer::timeout, this, [this, l] { laneWatchdogFired(l); });

        m_lanes.push_back(std::move(lane));
        if (ServiceRun *run = runFor(step))
            run->inLane = true;
        startRun(step);
        l->watchdog->start(m_timings.firstItemMs);
        l->thread->start();
    }

    waitForLanes();
    if (m_running)
        EndSearch();
}

void SearchEngine::laneReturned(quint64 serial, int step, qint64 bytes, bool requestMade)
{
    if (serial != m_searchSerial)
        return;
    for (const auto &lane : m_lanes) {
        if (lane->step != step || lane->returned)
            continue;
        lane->returned = true;
        lane->watchdog->stop();
        lane->thread->quit();
        endRun(step, bytes, requestMade);
    }
    if (lanesReturned()) {
        for (QEventLoop *loop : qAsConst(m_laneWaits))
            loop->quit();
    }
}

void SearchEngine::laneWatchdogFired(Lane *lane)
{
    if (lane->returned)
        return;
    // The watchdog keeps running: should the adapter not return, it is told again.
    markMovedOn(lane->step, lane->watchdog->interval());
    lane->adapter->requestCancel();
}

bool SearchEngine::lanesReturned() const
{
    for (const auto &lane : m_lanes) {
        if (!lane->returned)
            return false;
    }
    return true;
}

void SearchEngine::cancelLanes()
{
    for (const auto &lane : m_lanes) {
        if (!lane->returned)
            lane->adapter->requestCancel();
    }
}

void SearchEngine::waitForLanes()
{
    if (lanesReturned())
        return;
    // Woken by the last lane's return; the window stays live meanwhile.
    QEventLoop loop;
    m_laneWaits.append(&loop);
    loop.exec();
    m_laneWaits.removeOne(&loop);
}

void SearchEngine::joinLanes()
{
    // A lane that has not returned yet (the program is quitting, so no wait ran) is told to
    // cancel; its adapter's waits end at once then. A returned lane's thread only has to leave
    // its event loop, deleting the adapter on the way out.
    cancelLanes();
    for (const auto &lane : m_lanes) {
        lane->thread->quit();
        lane->thread->wait();
        delete lane->thread;
        delete lane->watchdog;
    }
    m_lanes.clear();
}
