/*
 * Follows each service through a search and turns the result into one line of text per service.
 * begin() lays out one entry per step of the category's row, the event methods update the entry of
 * their step, and finish() derives a single Result from the flags and counts gathered. m_final
 * guards this: it is true until open() is called and again after finish(), and meanwhile counts,
 * errors and returns no longer change an entry. The finished outcomes are plain values, which
 * line(), reportLines() and noServiceReached() read without the collector.
 */
#include "search/servicereport.h"

#include "providers/adapterfactory.h"
#include "providers/searchadapter.h"
#include "search/clock.h"
#include "search/dispatch.h"
#include "text/printabletext.h"

namespace {

// Enough of an error text to say what went wrong; a 10 kB host setting is not repeated whole.
constexpr int kErrorTextLength = 120;

// The noun follows the reported count, not the placed one: 1 reported and 0 placed gives "1 offer
// (0 new)".
QString offersText(const ServiceOutcome &o)
{
    const QString noun = o.offersReported == 1 ? QStringLiteral("offer") : QStringLiteral("offers");
    return QStringLiteral("%1 %2 (%3 new)").arg(o.offersReported).arg(noun).arg(o.offersPlaced);
}

} // namespace

// Dividing as double keeps the fraction: 840 ms becomes "0.8" and 20000 ms "20.0".
QString secondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

namespace {

QString inSeconds(qint64 ms)
{
    return QStringLiteral(" in ") + secondsText(ms) + QStringLiteral(" s");
}

// MiB are whole numbers rounded down, so 16777216 bytes and 17000000 bytes both read "16 MiB". A
// page that ended whole has no text.
QString pageEndText(ServiceOutcome::PageEnd end, qint64 bytes)
{
    switch (end) {
    case ServiceOutcome::PageEnd::Reset:
        return QStringLiteral("connection reset after %1 bytes").arg(bytes);
    case ServiceOutcome::PageEnd::NotUnderstood:
        return QStringLiteral("page not understood (%1 bytes)").arg(bytes);
    case ServiceOutcome::PageEnd::Cut:
        return QStringLiteral("page cut at %1 MiB").arg(bytes / (1024 * 1024));
    case ServiceOutcome::PageEnd::Whole:
        break;
    }
    return QString();
}

} // namespace

// Starts from the result and adds how the page ended where that matters. The elapsed time appears
// only when the service answered and its page was whole or cut. With 3 offers, 2 of them placed,
// and a reset after 5120 bytes, the text after the service name is "3 offers (2 new), then
// connection reset after 5120 bytes".
QString ServiceOutcome::line() const
{
    QString text;
    switch (result) {
    case Result::Offers:
        switch (pageEnd) {
        case PageEnd::Whole:
            text = offersText(*this) + inSeconds(elapsedMs);
            break;
        case PageEnd::Cut: {
            // "12 offers, page cut at 16 MiB (12 new) in 3.2 s"
            const QString noun = offersReported == 1 ? QStringLiteral("offer") : QStringLiteral("offers");
            // The two-string arg fills %2 and %3 in one pass, which leaves %4 for the placed
            // count.
            text = QStringLiteral("%1 %2, %3 (%4 new)")
                       .arg(offersReported)
                       .arg(noun, pageEndText(pageEnd, pageBytes))
                       .arg(offersPlaced)
                + inSeconds(elapsedMs);
            break;
        }
        case PageEnd::Reset:
        case PageEnd::NotUnderstood:
            text = offersText(*this) + QStringLiteral(", then ") + pageEndText(pageEnd, pageBytes);
            break;
        }
        break;
    case Result::NoOffers:
        text = QStringLiteral("no offers");
        if (pageEnd == PageEnd::Cut)
            text += QStringLiteral(", ") + pageEndText(pageEnd, pageBytes);
        text += inSeconds(elapsedMs);
        break;
    case Result::NoConnection:
        text = QStringLiteral("could not connect (") + Text::printable(error, kErrorTextLength) + QLatin1Char(')');
        break;
    case Result::ConnectionReset:
        text = pageEndText(PageEnd::Reset, pageBytes);
        break;
    case Result::NotUnderstood:
        text = pageEndText(PageEnd::NotUnderstood, pageBytes);
        break;
    case Result::MovedOn:
        if (overallAllowance)
            text = QStringLiteral("over the ") + secondsText(allowanceMs) + QStringLiteral(" s allowance");
        else
            text = QStringLiteral("no answer within ") + secondsText(allowanceMs) + QStringLiteral(" s");
        // Offers that came before the service was given up on are still told: "3 offers (2 new),
        // then no answer within 10.0 s".
        if (offersReported > 0)
            text = offersText(*this) + QStringLiteral(", then ") + text;
        break;
    case Result::Stopped:
        text = QStringLiteral("stopped by the user");
        if (offersReported > 0)
            text = offersText(*this) + QStringLiteral(", then ") + text;
        break;
    case Result::NotAsked:
        text = QStringLiteral("not asked for this category");
        break;
    }
    return service + QStringLiteral(": ") + text;
}

// These names are fixed output for other programs and are kept apart from the wording in line(),
// which can change without affecting them.
QString ServiceOutcome::resultName(Result result)
{
    switch (result) {
    case Result::Offers:
        return QStringLiteral("offers");
    case Result::NoOffers:
        return QStringLiteral("no offers");
    case Result::NoConnection:
        return QStringLiteral("could not connect");
    case Result::MovedOn:
        return QStringLiteral("moved on");
    case Result::Stopped:
        return QStringLiteral("stopped");
    case Result::NotAsked:
        return QStringLiteral("not asked");
    case Result::ConnectionReset:
        return QStringLiteral("connection reset");
    case Result::NotUnderstood:
        return QStringLiteral("page not understood");
    }
    return QString();
}

// Compares every field, times and byte counts included, so two searches with the same offers
// usually differ. A field added to the struct takes part only when it is added here as well.
bool ServiceOutcome::operator==(const ServiceOutcome &other) const
{
    return service == other.service && result == other.result && error == other.error
        && offersReported == other.offersReported && offersPlaced == other.offersPlaced
        && elapsedMs == other.elapsedMs && bytesReceived == other.bytesReceived
        && allowanceMs == other.allowanceMs && overallAllowance == other.overallAllowance
        && pageEnd == other.pageEnd && pageBytes == other.pageBytes;
}

QStringList reportLines(const SearchReport &report)
{
    QStringList lines;
    for (const ServiceOutcome &outcome : report)
        lines.append(outcome.line());
    return lines;
}

// One service with any result other than these three settles it as false, even one that was given
// up on or stopped. An empty report, or one with only NotAsked entries, also gives false, because
// unreachable is never set.
bool noServiceReached(const SearchReport &report)
{
    using Result = ServiceOutcome::Result;
    bool unreachable = false;
    for (const ServiceOutcome &o : report) {
        if (o.result == Result::NoConnection || o.result == Result::ConnectionReset)
            unreachable = true;
        else if (o.result != Result::NotAsked)
            return false;
    }
    return unreachable;
}

// Needs a non-null adapter. The page end travels as an int because the header only
// forward-declares SearchAdapter and cannot name its nested enum; outcomePageEnd() turns it back.
ReportCollector::AdapterFigures ReportCollector::figuresOf(const SearchAdapter *adapter)
{
    AdapterFigures figures;
    figures.bytes = adapter->bytesReceived();
    figures.requestMade = adapter->requestMade();
    figures.pageEnd = int(adapter->pageEnd());
    figures.pageEndBytes = adapter->pageEndBytes();
    return figures;
}

namespace {

// Maps by name rather than by number, so the two enums may order their values differently. A value
// not listed counts as Whole.
ServiceOutcome::PageEnd outcomePageEnd(int adapterEnd)
{
    using A = SearchAdapter::PageEnd;
    using O = ServiceOutcome::PageEnd;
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

// A step without a row in the factory gets an empty name.
QString serviceName(int step)
{
    const AdapterFactory::Row *row = AdapterFactory::rowFor(step);
    return row ? QLatin1String(row->name) : QString();
}

} // namespace

ReportCollector::ReportCollector(Clock *clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

// Returns nullptr for a step outside the current row, and the callers then drop the event. The
// pointer leads into m_runs, so it must not be kept across open() or begin(), which clear the
// list.
ReportCollector::ServiceRun *ReportCollector::runFor(int step)
{
    for (ServiceRun &run : m_runs) {
        if (run.step == step)
            return &run;
    }
    return nullptr;
}

// Leaves m_report alone, so the previous search's report stays readable until finish() replaces
// it.
void ReportCollector::open()
{
    m_runs.clear();
    m_final = false;
}

// Does not reset m_final, so open() has to come first for the entries to be counted and settled.
void ReportCollector::begin(const QString &category)
{
    m_runs.clear();
    for (int step : Dispatch::row(category)) {
        ServiceRun run;
        run.step = step;
        run.outcome.service = serviceName(step);
        m_runs.append(run);
    }
}

// The start time is the base for elapsedMs, both on return and when finish() settles a service
// that is still running.
void ReportCollector::serviceStarted(int step, const SearchAdapter *adapter)
{
    if (ServiceRun *run = runFor(step)) {
        run->started = true;
        run->startedAt = m_clock->msecsSinceStart();
        run->adapter = adapter;
    }
}

// Only the first return counts, and only that one emits serviceEnded. A service given up on still
// delivers its figures here but keeps its movedOn mark, so its result stays MovedOn.
void ReportCollector::serviceReturned(int step, const AdapterFigures &figures)
{
    ServiceRun *run = runFor(step);
    // A search that was stopped has settled its report already.
    if (!run || m_final || run->ended)
        return;
    run->ended = true;
    run->outcome.elapsedMs = m_clock->msecsSinceStart() - run->startedAt;
    run->outcome.bytesReceived = figures.bytes;
    run->outcome.pageEnd = outcomePageEnd(figures.pageEnd);
    run->outcome.pageBytes = figures.pageEndBytes;
    run->requestMade = figures.requestMade;
    emit serviceEnded(step);
}

// Counts every offer sent, while offerPlaced() counts those that entered the list; the difference
// shows up in the "(n new)" text.
void ReportCollector::offerArrived(int step)
{
    ServiceRun *run = runFor(step);
    if (run && !m_final)
        ++run->outcome.offersReported;
}

void ReportCollector::offerPlaced(int step)
{
    if (ServiceRun *run = runFor(step); run && !m_final)
        ++run->outcome.offersPlaced;
}

// The entry keeps the first error only, but the signal goes out for each one, even after the
// report is settled.
void ReportCollector::errorArrived(int step, const QString &description)
{
    ServiceRun *run = runFor(step);
    if (run && !m_final && run->outcome.error.isEmpty())
        run->outcome.error = description;
    emit serviceError(serviceName(step), description);
}

// The first allowance to run out decides the text. When the whole allowance ends, the second call
// with the watchdog's interval finds movedOn set and changes nothing. A service that never
// started, has returned or was stopped by the user cannot be given up on.
void ReportCollector::movedOn(int step, int allowanceMs, bool overall)
{
    ServiceRun *run = runFor(step);
    if (!run || m_final || !run->started || run->ended || run->movedOn || run->stopped)
        return;
    run->movedOn = true;
    run->outcome.allowanceMs = allowanceMs;
    run->outcome.overallAllowance = overall;
}

// Searches the list itself because runFor() is not const.
bool ReportCollector::hasMovedOn(int step) const
{
    for (const ServiceRun &run : m_runs) {
        if (run.step == step)
            return run.movedOn;
    }
    return false;
}

// Marks services not yet started too, so that finish() reports them as Stopped rather than
// NotAsked. Those that returned or were given up on keep their own result.
void ReportCollector::stopped()
{
    if (m_final)
        return;
    for (ServiceRun &run : m_runs) {
        if (!run.ended && !run.movedOn)
            run.stopped = true;
    }
}

void ReportCollector::finish()
{
    // Settled once per search; a search that asked no service leaves an empty report.
    if (m_final)
        return;
    m_final = true;
    m_report.clear();
    using Result = ServiceOutcome::Result;
    for (ServiceRun &run : m_runs) {
        ServiceOutcome &o = run.outcome;
        // A service still running has not handed over its figures, so they are read from the
        // adapter now. Without an adapter pointer the page figures keep their defaults.
        if (run.started && !run.ended) {
            o.elapsedMs = m_clock->msecsSinceStart() - run.startedAt;
            if (run.adapter) {
                const AdapterFigures figures = figuresOf(run.adapter);
                o.bytesReceived = figures.bytes;
                o.pageEnd = outcomePageEnd(figures.pageEnd);
                o.pageBytes = figures.pageEndBytes;
                run.requestMade = figures.requestMade;
            }
        }
        // The order of these tests is the rule of precedence. Being given up on or stopped
        // outranks offers, and line() then puts the offers in front. Offers outrank errors and bad
        // page ends: 3 offers followed by a reset stay Offers, with pageEnd telling the rest. An
        // error without offers means NoConnection, and the page end is consulted only if a request
        // was made.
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
