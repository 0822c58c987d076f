// The engine's side of the search report: what each service of the row did, gathered while
// the search runs and settled when it ends.

#include "search/searchengine.h"

#include "providers/adapterfactory.h"
#include "providers/searchadapter.h"

// A step the factory has no row for gives an empty name, so callers need no check of their own.
QString SearchEngine::serviceName(int step)
{
    const AdapterFactory::Row *row = AdapterFactory::rowFor(step);
    return row ? QLatin1String(row->name) : QString();
}

// Returns nullptr when the factory has no row for the step, so the result must be checked before
// use.
SearchAdapter *SearchEngine::createServiceAdapter(int step)
{
    const AdapterFactory::Row *row = AdapterFactory::rowFor(step);
    return row ? row->create() : nullptr;
}

// The pointer leads into m_runs itself and is good only until beginReport() clears and refills
// that list. A step outside the current category's row gives nullptr, which callers take as
// nothing to record.
SearchEngine::ServiceRun *SearchEngine::runFor(int step)
{
    for (ServiceRun &run : m_runs) {
        if (run.step == step)
            return &run;
    }
    return nullptr;
}

// Makes one entry per step of the category's row, in the row's order, which finishReport() carries
// over into the report. It does not touch m_reportFinal, which has to be false for the methods
// below to record anything.
void SearchEngine::beginReport(const QString &category)
{
    m_runs.clear();
    for (int step : dispatchRow(category)) {
        ServiceRun run;
        run.step = step;
        run.outcome.service = serviceName(step);
        m_runs.append(run);
    }
}

// Copies the numbers out of the adapter, so that endRun() can work from them without touching the
// adapter.
SearchEngine::AdapterFigures SearchEngine::figuresOf(const SearchAdapter *adapter)
{
    AdapterFigures figures;
    figures.bytes = adapter->bytesReceived();
    figures.requestMade = adapter->requestMade();
    figures.pageEnd = int(adapter->pageEnd());
    figures.pageEndBytes = adapter->pageEndBytes();
    return figures;
}

namespace {

ServiceOutcome::PageEnd outcomePageEnd(int adapterEnd)
{
    using A = SearchAdapter::PageEnd;
    using O = ServiceOutcome::PageEnd;
    // There is no default case: Whole, and a number that matches no enumerator, both fall through
    // to Whole below.
    switch (A(adapterEnd)) {
    case A::Reset:
        return O::Reset;
    case A::NotUnderstood:
        return O::NotUnderstood;
    case A::Cut:
        return O::Cut;
    case A::Whole:
        break;
    }
    return O::Whole;
}

} // namespace

void SearchEngine::startRun(int step)
{
    if (ServiceRun *run = runFor(step)) {
        run->started = true;
        run->clock.start();
    }
}

// Only the first end of a run counts. A run already marked as moved on still gets its time and
// figures here, but finishReport() keeps its result as MovedOn.
void SearchEngine::endRun(int step, const AdapterFigures &figures)
{
    ServiceRun *run = runFor(step);
    // A search that was stopped has settled its report already.
    if (!run || m_reportFinal || run->ended)
        return;
    run->ended = true;
    run->outcome.elapsedMs = run->clock.elapsed();
    run->outcome.bytesReceived = figures.bytes;
    run->outcome.pageEnd = outcomePageEnd(figures.pageEnd);
    run->outcome.pageBytes = figures.pageEndBytes;
    run->requestMade = figures.requestMade;
    emit serviceEnded(step);
}

void SearchEngine::offerArrived(int step)
{
    ServiceRun *run = runFor(step);
    if (run && m_running && !m_reportFinal)
        ++run->outcome.offersReported;
}

// The first non-empty error stays in the report, and later ones do not replace it. The signal goes
// out each time, even when nothing is recorded.
void SearchEngine::errorArrived(int step, const QString &description)
{
    ServiceRun *run = runFor(step);
    if (run && !m_reportFinal && run->outcome.error.isEmpty())
        run->outcome.error = description;
    emit serviceError(serviceName(step), description);
}

// Only a service that was started and is still open can be moved on from, and the first mark wins:
// a second call cannot change the allowance noted here.
void SearchEngine::markMovedOn(int step, int allowanceMs, bool overall)
{
    ServiceRun *run = runFor(step);
    if (!run || m_reportFinal || !run->started || run->ended || run->movedOn || run->stopped)
        return;
    run->movedOn = true;
    run->outcome.allowanceMs = allowanceMs;
    run->outcome.overallAllowance = overall;
}

// Also marks services that were never started, which finishReport() then shows as Stopped rather
// than NotAsked. It must run before finishReport(), since a settled report takes no more marks.
void SearchEngine::markStopped()
{
    if (m_reportFinal)
        return;
    for (ServiceRun &run : m_runs) {
        if (!run.ended && !run.movedOn)
            run.stopped = true;
    }
}

void SearchEngine::finishReport()
{
    // Settled once per search; a search that asked no service leaves an empty report.
    if (m_reportFinal)
        return;
    m_reportFinal = true;
    m_report.clear();
    using Result = ServiceOutcome::Result;
    for (ServiceRun &run : m_runs) {
        ServiceOutcome &o = run.outcome;
        // A service still open at this point never passed through endRun(), so its time and
        // figures are taken now.
        if (run.started && !run.ended) {
            o.elapsedMs = run.clock.elapsed();
            // For a run in a lane the engine's own adapter is not consulted, and the figures stay
            // as they were.
            if (SearchAdapter *a = run.inLane ? nullptr : adapter(run.step)) {
                const AdapterFigures figures = figuresOf(a);
                o.bytesReceived = figures.bytes;
                o.pageEnd = outcomePageEnd(figures.pageEnd);
                o.pageBytes = figures.pageEndBytes;
                run.requestMade = figures.requestMade;
            }
        }
        // The order of the tests decides the result. A service stopped after 3 offers is Stopped,
        // not Offers; one with 3 offers and an error is Offers; with 0 offers and an error it is
        // NoConnection, whatever its page end says.
        if (!run.started)
            o.result = run.stopped ? Result::Stopped : Result::NotAsked;
        else if (run.movedOn)
            o.result = Result::MovedOn;
        else if (run.stopped)
            o.result = Result::Stopped;
        else if (o.offersReported > 0)
            o.result = Result::Offers;
        else if (!o.error.isEmpty())
            o.result = Result::NoConnection;
        else if (!run.requestMade)
            o.result = Result::NotAsked;
        else if (o.pageEnd == ServiceOutcome::PageEnd::Reset)
            o.result = Result::ConnectionReset;
        else if (o.pageEnd == ServiceOutcome::PageEnd::NotUnderstood)
            o.result = Result::NotUnderstood;
        else
            o.result = Result::NoOffers;
        m_report.append(o);
    }
}
