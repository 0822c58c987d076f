#include "search/sequentialrun.h"

#include "providers/searchadapter.h"
#include "search/clock.h"
#include "search/servicereport.h"

SequentialRun::SequentialRun(const Setup &setup, QObject *parent)
    : SearchRun(setup, parent)
    , m_watchdog(setup.clock->createTimer(false))
    , m_allowance(setup.clock->createTimer(true))
{
    connect(m_watchdog.get(), &ClockTimer::timeout, this, &SequentialRun::watchdogFired);
    connect(m_allowance.get(), &ClockTimer::timeout, this, [this] {
        // Given up on as the watchdog gives up, but reported as over the whole allowance.
        m_setup.report->movedOn(m_current, m_setup.timings->totalMs, true);
        watchdogFired();
    });
    m_asked.fill(nullptr, m_setup.rows.size());
    // The engine's adapters are heard from the start, as they were before a row was a list.
    for (int row = 0; row < m_setup.rows.size(); ++row) {
        if (!m_setup.rows.at(row).source && m_setup.rows.at(row).adapter)
            listenTo(row, m_setup.rows.at(row).adapter);
    }
}

SequentialRun::~SequentialRun() = default;

void SequentialRun::listenTo(int row, SearchAdapter *adapter)
{
    m_asked[row] = adapter;
    connect(adapter, &SearchAdapter::StatusUpdate, this, &SearchRun::statusUpdate);
    connect(adapter, &SearchAdapter::ItemUpdate, this, [this, row](const Offer &offer) {
        if (takeOffer(row, offer))
            m_watchdog->start(m_setup.timings->nextItemMs);
    });
    connect(adapter, &SearchAdapter::SearchError, this,
            [this, row](const QString &description) { m_setup.report->errorArrived(row, description); });
    // Done needs no handling: the run moves on when Search returns.
}

SearchAdapter *SequentialRun::adapterFor(int row)
{
    const SearchRow &r = m_setup.rows.at(row);
    if (!r.source || m_asked.at(row) || !r.make)
        return m_asked.at(row);
    SearchAdapter *made = r.make();
    if (made) {
        m_made.emplace_back(made);
        listenTo(row, made);
    }
    return made;
}

void SequentialRun::run(const QString &terms, const QString &category)
{
    m_setup.report->begin(m_setup.rows);
    for (int row = 0; row < m_setup.rows.size(); ++row) {
        if (row > 0)
            m_watchdog->stop();
        m_watchdog->start(m_setup.timings->firstItemMs);
        m_allowance->start(m_setup.timings->totalMs);
        m_current = row;
        if (!m_finished) {
            if (SearchAdapter *a = adapterFor(row)) {
                m_setup.report->serviceStarted(row, a);
                a->Search(terms, category);
                m_setup.report->serviceReturned(row, ReportCollector::figuresOf(a));
            }
        }
        yield();
    }
    m_allowance->stop();

    // The last row has returned: it is given up on as if its allowance had run out, which
    // stops the search.
    if (!m_finished)
        watchdogFired();
    else
        m_watchdog->stop();
}

void SequentialRun::watchdogFired()
{
    m_setup.report->movedOn(m_current, m_watchdog->interval());
    m_watchdog->stop();
    if (m_current < 0)
        return;
    const bool last = m_current == m_setup.rows.size() - 1;
    // iMall's way holds only while it is the last thing asked; before a source it is given
    // up on as any other row.
    const bool stopsAtOnce = last && m_setup.rows.at(m_current).stopsWhenLastGivenUp;
    if (stopsAtOnce)
        emit stoppingRequested();
    if (SearchAdapter *running = m_asked.at(m_current))
        running->CancelSearch();
    yield();
    if (!stopsAtOnce)
        m_watchdog->restart();
    if (last)
        emit stopRequested();
}

void SequentialRun::cancel()
{
    QList<SearchAdapter *> told = m_setup.engineAdapters;
    for (const auto &made : m_made)
        told.append(made.get());
    for (SearchAdapter *a : qAsConst(told)) {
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
