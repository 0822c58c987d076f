// The concurrent search: every service of the row is asked at once, each by an adapter of its
// own that lives and waits in a thread of its own. The adapters' procedures are the same as in
// the sequential search; their waits are nested only inside their own thread's event loop.
//
// Between the threads only queued calls and atomics travel: offers, statuses and errors come
// to the engine as queued signals; the watchdog and Stop reach an adapter through
// SearchAdapter::requestCancel(), which queues CancelSearch into the adapter's thread (its
// socket's Abort must run there). A lane's adapter is deleted in its own thread when the
// thread ends; the engine posts nothing to it once the lane has returned.
//
// A queued call may arrive after its lane is gone (the program quit during a search, and the
// join freed the lanes): the calls carry the search's serial and the step by value and look
// the lane up, never a pointer to it. A lane's thread is ended only once its adapter's Search
// has returned: quitting it earlier would end the adapter's nested waits early.

#include "search/searchengine.h"

#include "providers/offer.h"
#include "providers/searchadapter.h"

#include <QEventLoop>
#include <QSemaphore>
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

SearchEngine::Lane *SearchEngine::laneFor(int step) const
{
    for (const auto &lane : m_lanes) {
        if (lane->step == step)
            return lane.get();
    }
    return nullptr;
}

void SearchEngine::runConcurrent(const QString &terms, const QString &category)
{
    joinLanes();
    beginReport(category);
    // Stop may have come while dialling or in the dial pause.
    if (!m_running)
        return;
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
        l->allowance = new QTimer(this);
        l->allowance->setSingleShot(true);
        l->searchReturned = std::make_shared<QSemaphore>();
        a->moveToThread(l->thread);

        connect(a, &SearchAdapter::StatusUpdate, this, &SearchEngine::onAdapterStatus, Qt::QueuedConnection);
        connect(
            a, &SearchAdapter::ItemUpdate, this,
            [this, serial, step](const Offer &offer) { laneOffer(serial, step, offer); }, Qt::QueuedConnection);
        connect(
            a, &SearchAdapter::SearchError, this,
            [this, serial, step](const QString &description) {
                if (serial == m_searchSerial)
                    errorArrived(step, description);
            },
            Qt::QueuedConnection);

        // Runs in the lane's thread: the whole search, then the figures only the adapter knows.
        const std::shared_ptr<QSemaphore> returned = l->searchReturned;
        connect(l->thread, &QThread::started, a, [this, a, serial, step, terms, category, returned] {
            a->Search(terms, category);
            const AdapterFigures figures = figuresOf(a);
            QMetaObject::invokeMethod(
                this, [this, serial, step, figures] { laneReturned(serial, step, figures); },
                Qt::QueuedConnection);
            returned->release();
        });
        connect(l->thread, &QThread::finished, a, &QObject::deleteLater);
        connect(l->watchdog, &QTimer::timeout, this, [this, step] { laneWatchdogFired(step, false); });
        connect(l->allowance, &QTimer::timeout, this, [this, step] { laneWatchdogFired(step, true); });

        m_lanes.push_back(std::move(lane));
        if (ServiceRun *run = runFor(step))
            run->inLane = true;
        startRun(step);
        l->watchdog->start(m_timings.firstItemMs);
        l->allowance->start(m_timings.totalMs);
        l->thread->start();
    }

    waitForLanes();
    if (m_running)
        EndSearch();
}

void SearchEngine::laneOffer(quint64 serial, int step, const Offer &offer)
{
    if (serial != m_searchSerial)
        return;
    if (!takeOffer(step, offer))
        return;
    Lane *lane = laneFor(step);
    if (!lane || lane->returned)
        return;
    if (ServiceRun *run = runFor(step); run && !run->movedOn)
        lane->watchdog->start(m_timings.nextItemMs);
}

void SearchEngine::laneReturned(quint64 serial, int step, const AdapterFigures &figures)
{
    if (serial != m_searchSerial)
        return;
    Lane *lane = laneFor(step);
    if (lane && !lane->returned) {
        lane->returned = true;
        lane->watchdog->stop();
        lane->allowance->stop();
        lane->thread->quit();
        endRun(step, figures);
    }
    if (lanesReturned()) {
        for (QEventLoop *loop : qAsConst(m_laneWaits))
            loop->quit();
    }
}

void SearchEngine::laneWatchdogFired(int step, bool overall)
{
    Lane *lane = laneFor(step);
    if (!lane || lane->returned)
        return;
    // The watchdog keeps running: should the adapter not return, it is told again.
    markMovedOn(step, overall ? m_timings.totalMs : lane->watchdog->interval(), overall);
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
    // A lane that has not returned yet (the program is quitting, so the wait for the lanes was
    // cut short) is told to cancel; its adapter's waits end at once then, as they do for Stop,
    // and its Search returns. Only then does its thread leave its event loop, deleting the
    // adapter on the way out. What the lane still posts to the engine finds no lane and is
    // dropped.
    cancelLanes();
    for (const auto &lane : m_lanes) {
        lane->searchReturned->acquire();
        lane->thread->quit();
        lane->thread->wait();
        delete lane->thread;
        delete lane->watchdog;
        delete lane->allowance;
    }
    m_lanes.clear();
}
