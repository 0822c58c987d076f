/*
 * Drives one search as a single blocking loop in run(), while timers and adapter signals are
 * handled nested inside it. Those handlers never start the next service: they cancel the running
 * one, so that its Search call returns and the loop moves on by itself. The loop and the handlers
 * share m_searchStep, which says whom a timeout concerns, and m_finished, which keeps a settled
 * search from asking further services. What happens to each service is passed to the report as it
 * occurs.
 */
#include "search/sequentialrun.h"

#include "providers/adapterfactory.h"
#include "providers/searchadapter.h"
#include "search/clock.h"
#include "search/dispatch.h"
#include "search/servicereport.h"

using F = AdapterFactory::Step;

SequentialRun::SequentialRun(const Setup &setup, QObject *parent)
    : SearchRun(setup, parent)
    , m_watchdog(setup.clock->createTimer(false))
    , m_allowance(setup.clock->createTimer(true))
{
    connect(m_watchdog.get(), &ClockTimer::timeout, this, &SequentialRun::watchdogFired);
    // The order matters: the report keeps only the first movedOn for a step, so the one sent by
    // watchdogFired() right after this is ignored.
    connect(m_allowance.get(), &ClockTimer::timeout, this, [this] {
        // Given up on as the watchdog gives up, but reported as over the whole allowance.
        m_setup.report->movedOn(m_searchStep, m_setup.timings->totalMs, true);
        watchdogFired();
    });
    // The steps serve as indexes into the adapter table, and an empty slot is skipped.
    for (int step = F::BottomDollarStep; step <= F::IMallStep; ++step) {
        SearchAdapter *adapter = m_setup.adapters[step];
        if (!adapter)
            continue;
        connect(adapter, &SearchAdapter::StatusUpdate, this, &SearchRun::statusUpdate);
        // An offer that takeOffer refuses leaves the current countdown running, so refused offers
        // alone do not keep a service going.
        connect(adapter, &SearchAdapter::ItemUpdate, this, [this, step](const Offer &offer) {
            if (takeOffer(step, offer))
                m_watchdog->start(m_setup.timings->nextItemMs);
        });
        connect(adapter, &SearchAdapter::SearchError, this,
                [this, step](const QString &description) { m_setup.report->errorArrived(step, description); });
        // Done needs no handling: the run moves on when Search returns.
    }
}

SequentialRun::~SequentialRun() = default;

void SequentialRun::run(const QString &terms, const QString &category)
{
    m_category = category;
    m_setup.report->begin(category);
    bool firstAdapter = true;
    for (int step : Dispatch::row(category)) {
        if (!firstAdapter)
            m_watchdog->stop();
        firstAdapter = false;
        // Both timers start before Search, because Search returns only when the service is done
        // and they have to fire while it runs.
        m_watchdog->start(m_setup.timings->firstItemMs);
        m_allowance->start(m_setup.timings->totalMs);
        m_searchStep = step;
        // finish() may have been called during an earlier Search or yield; the remaining steps are
        // then passed through without asking anyone.
        if (!m_finished) {
            if (SearchAdapter *a = m_setup.adapters[step]) {
                m_setup.report->serviceStarted(step, a);
                a->Search(terms, category);
                m_setup.report->serviceReturned(step, ReportCollector::figuresOf(a));
            }
        }
        yield();
    }
    m_allowance->stop();

    // The last service has returned: it is given up on as if its allowance had run out,
    // which stops the search.
    if (!m_finished)
        watchdogFired();
    else
        m_watchdog->stop();
}

void SequentialRun::watchdogFired()
{
    // The interval is the first-item or the next-item allowance, whichever was started last. For a
    // service that has already returned, as at the end of run(), the report ignores this call.
    m_setup.report->movedOn(m_searchStep, m_watchdog->interval());
    m_watchdog->stop();
    SearchAdapter *running = m_searchStep > 0 ? m_setup.adapters[m_searchStep] : nullptr;
    switch (m_searchStep) {
    case F::BottomDollarStep:
    case F::VirtualOutletStep:
    case F::ShopFindStep:
        if (running)
            running->CancelSearch();
        yield();
        m_watchdog->restart();
        break;
    case F::IMallStep:
        emit stoppingRequested();
        if (running)
            running->CancelSearch();
        yield();
        break;
    default:
        break;
    }
    // Only the last step of the category's row ends the search; after an earlier one, run() goes
    // on to the next service.
    if (m_searchStep != F::NoStep && m_searchStep == Dispatch::finalStep(m_category))
        emit stopRequested();
}

// Cancels each adapter present, not just the running one, and handles events after each so that
// the effects can arrive.
void SequentialRun::cancel()
{
    for (int step : {F::BottomDollarStep, F::ShopFindStep, F::IMallStep, F::VirtualOutletStep}) {
        if (SearchAdapter *a = m_setup.adapters[step])
            a->CancelSearch();
        yield();
    }
}

void SequentialRun::finish()
{
    // Set for the loop in run(), which may still be on the stack below this call.
    m_finished = true;
    m_watchdog->stop();
    m_allowance->stop();
}

bool SequentialRun::watchdogsActive() const
{
    return m_watchdog->isActive() || m_allowance->isActive();
}
