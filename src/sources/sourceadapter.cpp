/*
 * Runs one search against one source, from deciding whether it may be asked at all to reporting
 * the offers of its last page. RunSearch() ends early on a category the source does not serve, on
 * Stop or on a stored rest, then calls askPage() page after page until one brings no offers.
 * askPage() waits twice in waitUntil(), for the fetch and for the reading on a worker thread, and
 * wake() makes that wait look at its condition again. Both share httpOutcome(), which is copied,
 * changed and set back so that findings from earlier pages survive.
 */
#include "sources/sourceadapter.h"

#include "sources/restingstate.h"
#include "text/ansicodec.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent>

namespace {

const QString kSearchingStatus = QStringLiteral("Searching Internet...");
const QString kReceivingStatus = QStringLiteral("Receiving items...");
const QString kTimedOut = QStringLiteral("Connection timed out");

bool asksToRest(int status)
{
    return status == 429 || status == 503;
}

QString restText(int status, const QDateTime &until)
{
    const QString what = status == 429 ? QStringLiteral("too many requests") : QStringLiteral("service unavailable");
    // Status 429 with a rest ending at 14:30 local time gives "too many requests (HTTP 429),
    // resting until 14:30".
    return QStringLiteral("%1 (HTTP %2), resting until %3")
        .arg(what)
        .arg(status)
        .arg(until.toLocalTime().toString(QStringLiteral("HH:mm")));
}

} // namespace

SourceAdapter::SourceAdapter(const SourceDefinition &definition, QObject *parent)
    : SearchAdapter(parent)
    , m_definition(definition)
{
}

SourceAdapter::~SourceAdapter() = default;

QUrl SourceAdapter::pageAddress(const SourceDefinition &definition, const QString &keywords, int page)
{
    return QUrl::fromEncoded(definition.searchAddress(keywords, page).toUtf8(), QUrl::TolerantMode);
}

QString SourceAdapter::keywords() const
{
    if (!keywordText().isEmpty())
        return keywordText().trimmed();
    // Without the typed keywords, the terms as the search encodes them for the services, in
    // their 8-bit text.
    QByteArray terms = m_searchTerms.toLatin1();
    // The plus signs must go before the percent-decoding, or an encoded plus would be lost as
    // well: "a%2Bb+c" becomes "a%2Bb c" here and then "a+b c".
    terms.replace('+', ' ');
    return Ansi::toUnicode(QByteArray::fromPercentEncoding(terms)).trimmed();
}

QDateTime SourceAdapter::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

int SourceAdapter::timeoutMs() const
{
    if (m_timeoutOverrideMs > 0)
        return m_timeoutOverrideMs;
    return m_definition.timeoutMs > 0 ? m_definition.timeoutMs : kDefaultTimeoutMs;
}

void SourceAdapter::cancelWaits()
{
    wake();
}

void SourceAdapter::wake()
{
    // Between waits m_wait is null and a wake does nothing. No answer is lost by that, because
    // waitUntil() tests its condition before it first sleeps.
    if (m_wait)
        m_wait->quit();
}

bool SourceAdapter::waitUntil(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    m_wait = &loop;
    QTimer allowance;
    bool timedOut = false;
    if (ms > 0) {
        allowance.setSingleShot(true);
        connect(&allowance, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        allowance.start(ms);
    }
    // Quitting the loop only means "look again": a wake that finds neither the condition met, nor
    // Stop, nor the allowance spent goes back to sleep.
    while (!done() && !m_cancelled && !timedOut)
        loop.exec();
    m_wait = nullptr;
    // Stop also returns true, so callers must test m_cancelled themselves; askPage() relies on
    // this to report a timeout only for a real one.
    return !timedOut;
}

void SourceAdapter::RunSearch()
{
    // Cleared before any early return, so firstReading() cannot show the previous search's matches
    // for a search that never asked a page.
    m_firstReading = SourceReaders::Reading();
    const QStringList &served = m_definition.categories;
    // A source without categories serves every search, and a search without a category goes to
    // every source; otherwise the names must match, whatever their case.
    const bool serves = served.isEmpty() || m_category.isEmpty()
        || served.contains(m_category, Qt::CaseInsensitive);
    if (!serves || m_cancelled) {
        finishSearch();
        return;
    }

    const RestingState rests(m_restingFile.isEmpty() ? RestingState::defaultFile() : m_restingFile);
    // Read from the file at each search, so a rest that failFetch() stored in an earlier one is
    // honoured without a request being sent.
    const QDateTime restingUntil = rests.restingUntil(m_definition.id, now());
    if (restingUntil.isValid()) {
        HttpOutcome outcome;
        outcome.kind = HttpOutcome::Kind::Resting;
        outcome.restingUntil = restingUntil;
        setHttpOutcome(outcome);
        finishSearch();
        return;
    }

    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    if (!m_ssl)
        m_ssl = HttpFetch::sslConfiguration();
    const QString words = keywords();
    const int pages = std::max(1, m_definition.pages);
    for (int i = 0; i < pages && !m_cancelled; ++i) {
        // The count starts at the shop's own first number: three pages from firstPage 0 are 0, 1
        // and 2, from firstPage 1 they are 1, 2 and 3.
        const QUrl url = pageAddress(m_definition, words, m_definition.firstPage + i);
        if (askPage(url, i == 0) != PageResult::Offers)
            break;
    }
    finishSearch();
}

SourceAdapter::PageResult SourceAdapter::askPage(const QUrl &url, bool first)
{
    emit StatusUpdate(kSearchingStatus);
    m_requestMade = true;
    HttpFetch fetch(m_manager);
    fetch.setSslConfiguration(*m_ssl);
    connect(&fetch, &HttpFetch::finished, this, &SourceAdapter::wake);
    fetch.get(url, m_definition.headers);
    const bool inTime = waitUntil([&fetch] { return fetch.isFinished(); }, timeoutMs());
    addBytesReceived(fetch.result().body.size());
    // The fetch's state decides, not the clock: a page that finished just as the allowance ran out
    // is still used. Otherwise the request is aborted before the local fetch goes out of scope.
    if (!fetch.isFinished()) {
        HttpOutcome outcome = httpOutcome();
        outcome.reached = outcome.reached || fetch.result().reached;
        setHttpOutcome(outcome);
        fetch.abort();
        if (!inTime && !m_cancelled)
            emit SearchError(kTimedOut);
        return PageResult::Failed;
    }
    const HttpFetch::Result &result = fetch.result();
    if (result.kind != HttpFetch::Result::Kind::Page) {
        failFetch(result);
        return PageResult::Failed;
    }
    HttpOutcome reached = httpOutcome();
    reached.reached = true;
    setHttpOutcome(reached);
    emit StatusUpdate(kReceivingStatus);

    // libxml2 takes tens of milliseconds on a large page: long enough to stall the window.
    QFutureWatcher<SourceReaders::Reading> watcher;
    connect(&watcher, &QFutureWatcher<SourceReaders::Reading>::finished, this, &SourceAdapter::wake);
    // QtConcurrent copies its arguments, so the worker can finish its reading after Stop has made
    // askPage() return and destroyed the fetch.
    watcher.setFuture(QtConcurrent::run(SourceReaders::read, m_definition, result.body,
                                        result.contentType, result.url));
    // Reading has no allowance of its own; only its end or Stop finishes this wait.
    waitUntil([&watcher] { return watcher.isFinished(); }, 0);
    if (m_cancelled || !watcher.isFinished())
        return PageResult::Failed;

    const SourceReaders::Reading reading = watcher.result();
    if (first)
        m_firstReading = reading;
    if (!reading.error.isEmpty()) {
        HttpOutcome outcome = httpOutcome();
        outcome.kind = HttpOutcome::Kind::RuleError;
        outcome.detail = reading.error;
        setHttpOutcome(outcome);
        emit SearchError(reading.error);
        return PageResult::Failed;
    }
    // Only a first page without matches is worth noting. On a later page it just means the list
    // has ended, and the Empty result stops the loop in RunSearch().
    if (reading.matched == 0 && first) {
        HttpOutcome outcome = httpOutcome();
        outcome.kind = HttpOutcome::Kind::NothingMatched;
        setHttpOutcome(outcome);
    }
    for (const Offer &offer : reading.offers) {
        if (m_cancelled)
            return PageResult::Failed;
        reportOffer(offer);
    }
    return reading.offers.isEmpty() ? PageResult::Empty : PageResult::Offers;
}

void SourceAdapter::failFetch(const HttpFetch::Result &result)
{
    using Kind = HttpFetch::Result::Kind;
    HttpOutcome outcome;
    // An earlier page of the search may have reached the shop already.
    outcome.reached = result.reached || httpOutcome().reached;
    outcome.httpStatus = result.status;
    QString error = HttpFetch::failureText(result);
    switch (result.kind) {
    case Kind::Page:
    case Kind::Aborted:
        // Leaves the stored outcome as it was and reports no error.
        return;
    case Kind::NetworkError:
        // The outcome keeps its default kind; only the reached flag, the status and the error text
        // tell of the failure.
        break;
    case Kind::HttpError:
        if (asksToRest(result.status)) {
            outcome.kind = HttpOutcome::Kind::Resting;
            outcome.restingUntil = RestingState::restUntil(result.retryAfter, now());
            // Stored under the source's id in the same file RunSearch() consults, so the rest
            // outlives this adapter.
            RestingState(m_restingFile.isEmpty() ? RestingState::defaultFile() : m_restingFile)
                .rest(m_definition.id, outcome.restingUntil, now());
            error = restText(result.status, outcome.restingUntil);
        } else {
            outcome.kind = HttpOutcome::Kind::HttpError;
        }
        break;
    case Kind::CertificateError:
        outcome.kind = HttpOutcome::Kind::CertificateError;
        outcome.detail = result.errorText;
        break;
    case Kind::TooManyRedirects:
        outcome.kind = HttpOutcome::Kind::TooManyRedirects;
        outcome.detail = result.errorText;
        break;
    case Kind::PageTooLarge:
        outcome.kind = HttpOutcome::Kind::PageTooLarge;
        outcome.reached = true;
        break;
    }
    setHttpOutcome(outcome);
    emit SearchError(error);
}
