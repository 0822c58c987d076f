/*
 * Runs one search over a socket and feeds the page to a parser while it is still arriving.
 * Search() clears the per-search state and calls the subclass's RunSearch(), which can use
 * FetchPage() to send the request and then alternate reads with parsePage() on the growing buffer.
 * Parsed offers come back through m_sink to reportOffer() and leave as signals. Each yield() may
 * run CancelSearch(), so the loops test m_cancelled again before going on; m_fetchAborted is the
 * matching stop flag set from a parse step.
 */
#include "providers/searchadapter.h"

#include "net/socketcontrol.h"
#include "providers/adapterfactory.h"
#include "providers/pagetext.h"
#include "text/ansicodec.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

const QString kSearchingStatus = QStringLiteral("Searching Internet...");
const QString kReceivingStatus = QStringLiteral("Receiving items...");
const QString kConnectError = QStringLiteral("Unable to connect to internet server");
const QString kTransmitError = QStringLiteral("Unable to transmit data");

constexpr int kReadSize = 256;
constexpr int kReadsPerParse = 10;

} // namespace

SearchAdapter::SearchAdapter(QObject *parent)
    : QObject(parent)
    , Inet(new SocketControl(this))
{
    Inet->setTimeout(AdapterFactory::kDefaultSocketTimeoutMs);
    Inet->setRemotePort(80);
    // The page parsers are free functions, so these callbacks are their way back into the adapter.
    // They capture this and must not outlive it.
    m_sink.report = [this](const Offer &offer, bool listed) { reportOffer(offer, listed); };
    m_sink.yield = [this] { yield(); };
    m_sink.pageComplete = [this] { return pageComplete(); };
}

SearchAdapter::SearchAdapter(const char *serviceName, QObject *parent)
    : SearchAdapter(parent)
{
    const AdapterFactory::Row *row = AdapterFactory::rowNamed(serviceName);
    Q_ASSERT(row);
    if (!row)
        return;
    Inet->setTimeout(row->socketTimeoutMs);
    m_listRule = row->listRule;
}

SearchAdapter::~SearchAdapter()
{
    Inet->Release();
}

void SearchAdapter::setSocketTimeout(int ms)
{
    Inet->setTimeout(ms);
}

void SearchAdapter::Search(const QString &searchTerms, const QString &category)
{
    m_searchTerms = searchTerms;
    m_category = category;
    m_done = false;
    m_cancelled = false;
    m_parse.reset();
    m_fetchAborted = false;
    m_requestMade = false;
    m_pageCut = false;
    m_pageEnd = PageEnd::Whole;
    m_pageEndBytes = 0;
    m_httpOutcome = HttpOutcome();
    // The socket's totals run over its whole life, so each search remembers where they stood. With
    // 1000 bytes at the start, 1600 now and 50 in m_bytesOwn, bytesReceived() gives 650.
    m_bytesAtStart = Inet->bytesRead();
    m_bytesOwn = 0;
    m_connectsAtStart = Inet->connectAttempts();
    Inet->Abort();
    // Read after m_cancelled was cleared above; the other way round, a cancel requested before the
    // search began would be lost.
    if (m_cancelRequested.load())
        m_cancelled = true;
    RunSearch();
}

void SearchAdapter::requestCancel()
{
    m_cancelRequested.store(true);
    QMetaObject::invokeMethod(this, [this] { CancelSearch(); }, Qt::QueuedConnection);
}

qint64 SearchAdapter::bytesReceived() const
{
    return Inet->bytesRead() - m_bytesAtStart + m_bytesOwn;
}

bool SearchAdapter::requestMade() const
{
    return m_requestMade || Inet->connectAttempts() > m_connectsAtStart;
}

void SearchAdapter::CancelSearch()
{
    // A blocked socket call waits in a nested event loop and resumes only after this handler
    // returns, so its caller already finds m_cancelled set.
    Inet->Abort();
    m_cancelled = true;
    cancelWaits();
}

void SearchAdapter::notePageEnd(PageEnd end, qint64 bytes)
{
    // A page that was cut and then reset stays Cut, with the byte count of the cut.
    if (m_pageEnd != PageEnd::Whole || end == PageEnd::Whole)
        return;
    m_pageEnd = end;
    m_pageEndBytes = bytes;
}

QByteArray SearchAdapter::takeTrimmedTerms()
{
    const QByteArray terms = PageText::trimSpaces(Ansi::fromUnicode(m_searchTerms));
    m_searchTerms = Ansi::toUnicode(terms);
    return terms;
}

void SearchAdapter::yield()
{
    // The timer is invalid before the first yield, which therefore runs events at once. It
    // restarts after the events, so time spent in handlers does not count towards the next slice.
    if (m_sinceEvents.isValid() && m_sinceEvents.nsecsElapsed() < kYieldSliceNs)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_sinceEvents.start();
}

void SearchAdapter::finishSearch(bool release)
{
    // Set before the signal so that a slot connected directly to Done() sees isDone() return true.
    m_done = true;
    emit Done();
    if (release)
        Inet->Release();
}

bool SearchAdapter::pageComplete() const
{
    return Inet->endOfData() && !m_pageCut;
}

void SearchAdapter::reportOffer(const Offer &offer, bool listed)
{
    emit StatusUpdate(QStringLiteral("Receiving ") + offer.item.left(40) + QStringLiteral("..."));
    if (listed && PageParse::isListed(m_listRule, offer))
        emit ItemUpdate(offer);
}

void SearchAdapter::abortFetch(const QString &error)
{
    // Setting the flag stops nothing by itself: parseArrivedItems() and FetchPage() test it after
    // their parser calls and return.
    emit SearchError(error);
    m_fetchAborted = true;
}

void SearchAdapter::parseArrivedItems(QByteArray &pageText, int &parsePos)
{
    // Progress is measured by parsePos alone. If calls move it from 1 to 500 to 900 and the next
    // leaves it at 900, the rest is not parseable yet and the loop ends.
    while (!m_cancelled && !m_parse.parseFinished) {
        const int before = parsePos;
        parsePage(pageText, parsePos);
        if (m_fetchAborted)
            return;
        yield();
        if (parsePos == before)
            return;
    }
}

bool SearchAdapter::sendRequest(const QString &host, const QByteArray &request,
                                bool checkBeforeYield)
{
    // A cancel that came while the adapter yielded: a new connection would clear the
    // socket's abort and wait for its whole timeout.
    if (m_cancelled)
        return false;
    Inet->setRemoteHost(host);
    if (!Inet->Connect()) {
        emit SearchError(QString::number(Inet->errorCode()) + QStringLiteral(": ")
                         + Inet->errorText());
        return false;
    }
    if (!checkBeforeYield)
        yield();
    // Connect() also returns true for a refused or timed-out connection, so its result alone does
    // not show that the request can be sent.
    if (!Inet->isConnected()) {
        emit SearchError(kConnectError);
        return false;
    }
    if (checkBeforeYield)
        yield();
    if (Inet->Write(request) == -1) {
        emit SearchError(kTransmitError);
        Inet->Disconnect();
        return false;
    }
    return true;
}

bool SearchAdapter::readPiece(QByteArray &page)
{
    QByteArray buffer;
    // A count of 0 is not the end of the page, since a timeout gives it too; the callers' loops
    // ask endOfData() instead.
    if (Inet->Read(buffer, kReadSize) > 0)
        page.append(buffer);
    yield();
    // A page of exactly kMaxPageBytes counts as cut. The last read can overshoot the limit by up
    // to 255 bytes, which truncate() removes.
    if (page.size() < kMaxPageBytes)
        return true;
    page.truncate(kMaxPageBytes);
    m_pageCut = true;
    notePageEnd(PageEnd::Cut, page.size());
    return false;
}

void SearchAdapter::receiveWhole(QByteArray &page)
{
    m_pageCut = false;
    while (!Inet->endOfData() && !m_cancelled) {
        if (!readPiece(page))
            break;
    }
    if (Inet->connectionWasReset() && !m_cancelled)
        notePageEnd(PageEnd::Reset, page.size());
    Inet->Disconnect();
}

void SearchAdapter::FetchPage(const QString &host, QByteArray path, QByteArray &pageText,
                              int &parsePos)
{
    emit StatusUpdate(kSearchingStatus);
    m_parse.reset();
    m_pageCut = false;
    PageText::EncodeQuery(path);
    // The line carries no HTTP version or headers, and the receive loop takes the server's close,
    // not a length, as the end of the page.
    if (!sendRequest(host, QByteArrayLiteral("GET ") + path + QByteArrayLiteral("\r\n"), false))
        return;
    emit StatusUpdate(kReceivingStatus);

    // -1 matches no size, so even an empty page gets one try before the first wait.
    qsizetype parsedUpTo = -1;
    for (int n = 0; !Inet->endOfData() && !m_cancelled; ++n) {
        // Nothing more has come yet and the next read will wait, perhaps for a server that
        // never closes: every complete item already here is reported first. Text that was
        // already tried without progress is not tried again.
        if (Inet->readWouldWait() && pageText.size() != parsedUpTo) {
            parsedUpTo = pageText.size();
            parseArrivedItems(pageText, parsePos);
            if (m_fetchAborted)
                return;
            if (m_cancelled)
                break;
        }
        if (!readPiece(pageText))
            break;
        // A cancel that came in the read's yield: no item is reported after Stop.
        if (m_cancelled)
            break;
        // Parses after reads 0, 10, 20 and so on, one call each time. Items that pile up in
        // between are drained before a read that would wait, or after the loop.
        if (n % kReadsPerParse == 0 && !m_parse.parseFinished) {
            parsePage(pageText, parsePos);
            if (m_fetchAborted)
                return;
        }
        yield();
    }
    // Asked while the connection is still the one just read, before Disconnect() ends it.
    const bool reset = Inet->connectionWasReset();
    Inet->Disconnect();

    // Picks up the items left between the periodic calls. After a cancel its loop does not start,
    // so nothing more is reported.
    parseArrivedItems(pageText, parsePos);
    if (m_fetchAborted || m_cancelled || m_parse.parseFinished || m_pageCut)
        return;
    // The connection has ended and the parser, given all there is, moves no further: nothing
    // more can come, so the page is done now rather than when the watchdog gives up on it.
    notePageEnd(reset ? PageEnd::Reset : PageEnd::NotUnderstood, pageText.size());
}
