// The engine's side of the search report: what each service of the row did, gathered while
// the search runs and settled when it ends.

#include "search/searchengine.h"

#include "providers/adapterfactory.h"
#include "providers/searchadapter.h"

QString SearchEngine::serviceName(int step)
{
    const AdapterFactory::Row *row = AdapterFactory::rowFor(step);
    return row ? QLatin1String(row->name) : QString();
}

SearchAdapter *SearchEngine::createServiceAdapter(int step)
{
    const AdapterFactory::Row *row = AdapterFactory::rowFor(step);
    return row ? row->create() : nullptr;
}

SearchEngine::ServiceRun *SearchEngine::runFor(int step)
{
    for (ServiceRun &run : m_runs) {
        if (run.step == step)
            return &run;
    }
    return nullptr;
}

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

void SearchEngine::startRun(int step)
{
    if (ServiceRun *run = runFor(step)) {
        run->started = true;
        run->clock.start();
    }
}

void SearchEngine::endRun(int step, qint64 bytes, bool requestMade)
{
    ServiceRun *run = runFor(step);
    // A search that was stopped has settled its report already.
    if (!run || m_reportFinal || run->ended)
        return;
    run->ended = true;
    run->outcome.elapsedMs = run->clock.elapsed();
    run->outcome.bytesReceived = bytes;
    run->requestMade = requestMade;
    emit serviceEnded(step);
}

void SearchEngine::offerArrived(int step)
{
    ServiceRun *run = runFor(step);
    if (run && m_running && !m_reportFinal)
        ++run->outcome.offersReported;
}

void SearchEngine::errorArrived(int step, const QString &description)
{
    ServiceRun *run = runFor(step);
    if (run && !m_reportFinal && run->outcome.error.isEmpty())
        run->outcome.error = description;
    emit serviceError(serviceName(step), description);
}

void SearchEngine::markMovedOn(int step, int allowanceMs)
{
    ServiceRun *run = runFor(step);
    if (!run || m_reportFinal || !run->started || run->ended || run->movedOn || run->stopped)
        return;
    run->movedOn = true;
    run->outcome.allowanceMs = allowanceMs;
}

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
        if (run.started && !run.ended) {
            o.elapsedMs = run.clock.elapsed();
            if (SearchAdapter *a = run.inLane ? nullptr : adapter(run.step)) {
                o.bytesReceived = a->bytesReceived();
                run.requestMade = a->requestMade();
            }
        }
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
        else
            o.result = Result::NoOffers;
        m_report.append(o);
    }
}
