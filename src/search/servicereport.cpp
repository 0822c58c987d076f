/*
 * Gathers what each row of a search did and turns it into a settled report with one line of text
 * per row. A collector goes through open(), begin(), the calls made as rows start, send offers,
 * fail and return, then finish(). The m_final flag is the gate: while it is set, offers, returns
 * and allowances are ignored. finish() chooses one Result per row from the flags, the offer counts
 * and the adapter's figures. line(), reached() and noServiceReached() rely on that choice, so they
 * mean something only for a settled outcome.
 */
#include "search/servicereport.h"

#include "providers/searchadapter.h"
#include "search/clock.h"
#include "text/printabletext.h"

namespace {

// Enough of an error text to say what went wrong; a 10 kB host setting is not repeated whole.
constexpr int kErrorTextLength = 120;

// "New" counts the offers placed, the noun follows the offers reported: 12 reported and 10 placed
// give "12 offers (10 new)", 1 and 0 give "1 offer (0 new)".
QString offersText(const ServiceOutcome &o)
{
    const QString noun = o.offersReported == 1 ? QStringLiteral("offer") : QStringLiteral("offers");
    return QStringLiteral("%1 %2 (%3 new)").arg(o.offersReported).arg(noun).arg(o.offersPlaced);
}

} // namespace

QString secondsText(qint64 ms)
{
    // The division is done in double, since whole numbers would lose the tenths: 840 ms would
    // become 0 instead of "0.8".
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

namespace {

QString inSeconds(qint64 ms)
{
    return QStringLiteral(" in ") + secondsText(ms) + QStringLiteral(" s");
}

// Each kind of end gives bytes its own use. Whole yields an empty text, and line() does not ask
// for it.
QString pageEndText(ServiceOutcome::PageEnd end, qint64 bytes)
{
    // Without a default label, a compiler that warns about unhandled enumerators points here when
    // a new page end is added.
    switch (end) {
    case ServiceOutcome::PageEnd::Reset:
        return QStringLiteral("connection reset after %1 bytes").arg(bytes);
    case ServiceOutcome::PageEnd::NotUnderstood:
        return QStringLiteral("page not understood (%1 bytes)").arg(bytes);
    case ServiceOutcome::PageEnd::Cut:
        // Whole-number division rounds down, so 16777216 bytes and a little over both read as "16
        // MiB".
        return QStringLiteral("page cut at %1 MiB").arg(bytes / (1024 * 1024));
    case ServiceOutcome::PageEnd::Whole:
        break;
    }
    return QString();
}

using Kind = HttpOutcome::Kind;

// A rest never lasts a day, so the time alone names its end.
QString restText(const HttpOutcome &http)
{
    // An invalid time means that no end of the rest is known, so none is printed.
    if (!http.restingUntil.isValid())
        return QStringLiteral("resting");
    // The time is converted to the user's zone before the hour and minute are taken from it.
    return QStringLiteral("resting until ") + http.restingUntil.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// A rest that began in this search: the shop answered 429 or 503 just now.
bool restBeganNow(const HttpOutcome &http)
{
    // The kind alone does not tell a new rest from an old one: reached is what separates a shop
    // that answered in this search from one left alone because of an earlier answer.
    return http.kind == Kind::Resting && http.reached;
}

// A status a shop answered with, in words where the status has some worth saying.
QString statusText(int status)
{
    switch (status) {
    case 403:
        return QStringLiteral("access denied (HTTP 403)");
    case 429:
        return QStringLiteral("too many requests (HTTP 429)");
    case 503:
        return QStringLiteral("service unavailable (HTTP 503)");
    default:
        return QStringLiteral("HTTP %1").arg(status);
    }
}

// What a source's fetch ended with, in the services' words where they have them; empty when
// HTTP has nothing to add.
QString httpText(const HttpOutcome &http)
{
    switch (http.kind) {
    case Kind::HttpError:
        // An error status can carry a rest as well, which gives for example "service unavailable
        // (HTTP 503), resting until 14:30".
        return statusText(http.httpStatus)
            + (http.restingUntil.isValid() ? QStringLiteral(", ") + restText(http) : QString());
    case Kind::Resting:
        // A rest that began now but holds no status (0) is worded as a 429.
        if (restBeganNow(http))
            return statusText(http.httpStatus ? http.httpStatus : 429) + QStringLiteral(", ") + restText(http);
        // Nothing was sent to the shop, so no status is named, only the rest that is still
        // running.
        return QStringLiteral("not asked: ") + restText(http);
    case Kind::CertificateError:
        // The detail comes from outside this program's own texts, so it is escaped and cut to
        // kErrorTextLength like the error in line().
        return QStringLiteral("certificate not trusted (") + Text::printable(http.detail, kErrorTextLength)
            + QLatin1Char(')');
    case Kind::TooManyRedirects:
        return QStringLiteral("too many redirects");
    case Kind::PageTooLarge:
        return QStringLiteral("page over 16 MiB once decompressed");
    case Kind::NothingMatched:
        return QStringLiteral("no offers: results matched nothing");
    case Kind::RuleError:
        return QStringLiteral("rule failed (") + Text::printable(http.detail, kErrorTextLength) + QLatin1Char(')');
    case Kind::None:
        break;
    }
    return QString();
}

// The fetch ended short of a whole answer, whatever came before.
bool httpFailed(const HttpOutcome &http)
{
    // NothingMatched is a complete answer and an older rest means no fetch took place, so neither
    // is a failure. A page too large and a failed rule do count, although the shop answered.
    return http.kind != Kind::None && http.kind != Kind::NothingMatched
        && (http.kind != Kind::Resting || restBeganNow(http));
}

} // namespace

// The result picks the sentence, while http, pageEnd and the counts refine it. A new outcome has
// the result NotAsked, so before finish() has run the line says that the row was not asked.
QString ServiceOutcome::line() const
{
    QString text;
    switch (result) {
    case Result::Offers:
        // A failed fetch is looked at before the page's end, so offers that came before it are not
        // presented as a full answer: "3 offers (3 new), then HTTP 500".
        if (httpFailed(http)) {
            text = offersText(*this) + QStringLiteral(", then ") + httpText(http);
            break;
        }
        switch (pageEnd) {
        case PageEnd::Whole:
            text = offersText(*this) + inSeconds(elapsedMs);
            break;
        case PageEnd::Cut: {
            // "12 offers, page cut at 16 MiB (12 new) in 3.2 s"
            const QString noun = offersReported == 1 ? QStringLiteral("offer") : QStringLiteral("offers");
            // The call with two strings fills %2 and %3 in one pass, which leaves %4 for the
            // number of offers placed.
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
        // The breaks above leave only the inner switch; this one leaves the outer switch.
        break;
    case Result::NoOffers:
        // When the rules matched nothing the text is a full sentence already, so neither a page
        // end nor the time is added.
        if (http.kind == Kind::NothingMatched) {
            text = httpText(http);
            break;
        }
        text = QStringLiteral("no offers");
        // A page can be cut before any offer is read: "no offers, page cut at 16 MiB in 3.2 s".
        if (pageEnd == PageEnd::Cut)
            text += QStringLiteral(", ") + pageEndText(pageEnd, pageBytes);
        text += inSeconds(elapsedMs);
        break;
    case Result::NoConnection:
        text = QStringLiteral("could not connect (") + Text::printable(error, kErrorTextLength) + QLatin1Char(')');
        break;
    case Result::ConnectionReset:
        // The end is given as a constant because the result already says that the connection was
        // reset; only the size is taken from the outcome.
        text = pageEndText(PageEnd::Reset, pageBytes);
        break;
    case Result::NotUnderstood:
        // finish() reaches this result by two ways: a source's page too large or failed rule,
        // worded by httpText(), or an adapter's page that could not be read, worded with its size.
        text = httpFailed(http) ? httpText(http) : pageEndText(PageEnd::NotUnderstood, pageBytes);
        break;
    // These four take their whole text from http. Resting here means that the shop was not
    // contacted, so it reads "not asked: resting until 14:30".
    case Result::HttpError:
    case Result::Resting:
    case Result::CertificateError:
    case Result::TooManyRedirects:
        text = httpText(http);
        break;
    case Result::MovedOn:
        // The two allowances need different words: with the overall one, offers may have kept
        // coming until the time was up, so "no answer" would be wrong.
        if (overallAllowance)
            text = QStringLiteral("over the ") + secondsText(allowanceMs) + QStringLiteral(" s allowance");
        else
            text = QStringLiteral("no answer within ") + secondsText(allowanceMs) + QStringLiteral(" s");
        // Offers that came before the row was given up on stay in the line: "12 offers (10 new),
        // then no answer within 20.0 s".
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

// Coarser than line(): a rest that a 429 or 503 began in this search is named "http error" here,
// as finish() files it under HttpError.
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
    case Result::HttpError:
        return QStringLiteral("http error");
    case Result::Resting:
        return QStringLiteral("resting");
    case Result::CertificateError:
        return QStringLiteral("certificate error");
    case Result::TooManyRedirects:
        return QStringLiteral("too many redirects");
    }
    return QString();
}

// HttpOutcome is compared field by field, so a field added to either struct must be added here
// too, or outcomes that differ in it count as equal.
bool ServiceOutcome::operator==(const ServiceOutcome &other) const
{
    return service == other.service && result == other.result && error == other.error
        && offersReported == other.offersReported && offersPlaced == other.offersPlaced
        && elapsedMs == other.elapsedMs && bytesReceived == other.bytesReceived
        && allowanceMs == other.allowanceMs && overallAllowance == other.overallAllowance
        && pageEnd == other.pageEnd && pageBytes == other.pageBytes && source == other.source
        && http.kind == other.http.kind && http.httpStatus == other.http.httpStatus
        && http.restingUntil == other.http.restingUntil && http.detail == other.http.detail
        && http.reached == other.http.reached;
}

bool ServiceOutcome::reached() const
{
    // An offer is proof enough that a source was reached, even when the adapter did not record a
    // status line.
    if (source)
        return http.reached || offersReported > 0;
    // A service that was given up on or stopped by the user counts as reached, since neither shows
    // that the network failed.
    return result != Result::NoConnection && result != Result::ConnectionReset && result != Result::NotAsked;
}

QStringList reportLines(const SearchReport &report)
{
    QStringList lines;
    for (const ServiceOutcome &outcome : report)
        lines.append(outcome.line());
    return lines;
}

// One reached row settles the answer as false. A service that could not connect beside one not
// asked gives true; add a third that sent offers and it gives false.
bool noServiceReached(const SearchReport &report)
{
    using Result = ServiceOutcome::Result;
    // Stays false until an asked row proves unreachable, so an empty report, or one in which no
    // row was asked, gives false.
    bool unreachable = false;
    for (const ServiceOutcome &o : report) {
        if (o.reached())
            return false;
        // A source stopped by the user before its status line says nothing of the network.
        const bool asked = o.result != Result::NotAsked && o.result != Result::Resting
            && !(o.source && o.result == Result::Stopped);
        if (asked)
            unreachable = true;
    }
    return unreachable;
}

// Copies the figures out by value, so the report does not need the adapter afterwards. The page
// end travels as an int because the header only forward-declares SearchAdapter and cannot name its
// enum.
ReportCollector::AdapterFigures ReportCollector::figuresOf(const SearchAdapter *adapter)
{
    AdapterFigures figures;
    figures.bytes = adapter->bytesReceived();
    figures.requestMade = adapter->requestMade();
    figures.pageEnd = int(adapter->pageEnd());
    figures.pageEndBytes = adapter->pageEndBytes();
    figures.http = adapter->httpOutcome();
    return figures;
}

namespace {

// Undoes the cast to int made in figuresOf(). The two enums are matched by name, so their order
// may differ; a number that matches none of the names becomes Whole.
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

} // namespace

// The clock is borrowed: it must be set before a row starts and outlive the gathering. Since
// m_final starts out true, a new collector ignores offers until open().
ReportCollector::ReportCollector(Clock *clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

// Gives nullptr for a place outside the list, such as -1 before the first row, and callers must
// check for it. The pointer leads into m_runs, so it must not be kept past begin() or open().
ReportCollector::ServiceRun *ReportCollector::runFor(int row)
{
    return row >= 0 && row < m_runs.size() ? &m_runs[row] : nullptr;
}

// The previous report is left in place: report() still returns it until finish() settles the new
// search.
void ReportCollector::open()
{
    m_runs.clear();
    m_final = false;
}

// The order of rows fixes the numbers that the other calls use. m_final is not touched here, so
// without open() first the offers of these rows would be dropped.
void ReportCollector::begin(const SearchRows &rows)
{
    m_runs.clear();
    for (const SearchRow &row : rows) {
        ServiceRun run;
        run.outcome.service = row.name;
        run.outcome.source = row.source;
        m_runs.append(run);
    }
}

// The adapter is kept as a plain pointer and read in finish() if the row has not returned by then,
// so it must live until one of the two has happened.
void ReportCollector::serviceStarted(int row, const SearchAdapter *adapter)
{
    if (ServiceRun *run = runFor(row)) {
        run->started = true;
        run->startedAt = m_clock->msecsSinceStart();
        run->adapter = adapter;
    }
}

void ReportCollector::serviceReturned(int row, const AdapterFigures &figures)
{
    ServiceRun *run = runFor(row);
    // A search that was stopped has settled its report already.
    if (!run || m_final || run->ended)
        return;
    // Only the first return counts: a second one would overwrite the time and the figures.
    run->ended = true;
    run->outcome.elapsedMs = m_clock->msecsSinceStart() - run->startedAt;
    run->outcome.bytesReceived = figures.bytes;
    run->outcome.pageEnd = outcomePageEnd(figures.pageEnd);
    run->outcome.pageBytes = figures.pageEndBytes;
    run->outcome.http = figures.http;
    run->requestMade = figures.requestMade;
    // Sent last, so that a slot finds the figures stored. The result is not chosen until finish().
    emit serviceEnded(row);
}

// Counts every offer, duplicates included. One that also enters the list must be told through
// offerPlaced() as well: 12 calls here and 10 there give "12 offers (10 new)".
void ReportCollector::offerArrived(int row)
{
    ServiceRun *run = runFor(row);
    if (run && !m_final)
        ++run->outcome.offersReported;
}

void ReportCollector::offerPlaced(int row)
{
    if (ServiceRun *run = runFor(row); run && !m_final)
        ++run->outcome.offersPlaced;
}

void ReportCollector::errorArrived(int row, const QString &description)
{
    ServiceRun *run = runFor(row);
    if (!run)
        return;
    // Later errors are often consequences, and only one fits in the line, so the first non-empty
    // text is kept.
    if (!m_final && run->outcome.error.isEmpty())
        run->outcome.error = description;
    // Listeners hear of each error for a known row, also the later ones and those that come after
    // the report is settled.
    emit serviceError(run->outcome.service, description);
}

// Takes effect only on a row that is running and has neither been given up on nor stopped, so
// whichever ending came first is the one reported.
void ReportCollector::movedOn(int row, int allowanceMs, bool overall)
{
    ServiceRun *run = runFor(row);
    if (!run || m_final || !run->started || run->ended || run->movedOn || run->stopped)
        return;
    run->movedOn = true;
    run->outcome.allowanceMs = allowanceMs;
    run->outcome.overallAllowance = overall;
}

// Does not look at m_final, so the answer still holds after finish(), until open() or begin()
// clears the rows.
bool ReportCollector::hasMovedOn(int row) const
{
    return row >= 0 && row < m_runs.size() && m_runs.at(row).movedOn;
}

void ReportCollector::stopped()
{
    if (m_final)
        return;
    // Rows that have not started are marked too, which makes finish() report them as stopped
    // instead of not asked. Rows that returned or were given up on keep their own ending.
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
    // Set before the rows are gone through, so that anything told to the collector from here on no
    // longer changes the figures.
    m_final = true;
    m_report.clear();
    using Result = ServiceOutcome::Result;
    for (ServiceRun &run : m_runs) {
        ServiceOutcome &o = run.outcome;
        // A row cut short never passed through serviceReturned(), so its figures are read now.
        // With no adapter to read, as for one in its own thread, only the time is filled in and
        // the rest keeps its defaults.
        if (run.started && !run.ended) {
            o.elapsedMs = m_clock->msecsSinceStart() - run.startedAt;
            if (run.adapter) {
                const AdapterFigures figures = figuresOf(run.adapter);
                o.bytesReceived = figures.bytes;
                o.pageEnd = outcomePageEnd(figures.pageEnd);
                o.pageBytes = figures.pageEndBytes;
                o.http = figures.http;
                run.requestMade = figures.requestMade;
            }
        }
        // The first match wins, so the order matters. Being given up on or stopped outranks
        // whatever arrived. Offers outrank fetch errors, so 3 offers followed by a 500 are Offers
        // and line() adds the error. An error text is looked at before requestMade, so a failure
        // without a request is not taken for a category the service does not serve.
        if (!run.started)
            o.result = run.stopped ? Result::Stopped : Result::NotAsked;
        else if (run.movedOn)
            o.result = Result::MovedOn;
        else if (run.stopped)
            o.result = Result::Stopped;
        else if (o.http.kind == HttpOutcome::Kind::Resting && !o.http.reached)
            o.result = Result::Resting;
        else if (o.offersReported > 0)
            o.result = Result::Offers;
        else if (o.http.kind == HttpOutcome::Kind::HttpError || o.http.kind == HttpOutcome::Kind::Resting)
            // A rest that a 429 or 503 began in this search.
            o.result = Result::HttpError;
        else if (o.http.kind == HttpOutcome::Kind::CertificateError)
            o.result = Result::CertificateError;
        else if (o.http.kind == HttpOutcome::Kind::TooManyRedirects)
            o.result = Result::TooManyRedirects;
        else if (o.http.kind == HttpOutcome::Kind::PageTooLarge || o.http.kind == HttpOutcome::Kind::RuleError)
            o.result = Result::NotUnderstood;
        else if (o.http.kind == HttpOutcome::Kind::NothingMatched)
            o.result = Result::NoOffers;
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
        // Appended in the order of begin(), so a row's number is also its place in the report.
        m_report.append(o);
    }
}
