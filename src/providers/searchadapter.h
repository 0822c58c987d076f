#pragma once

#include "providers/httpoutcome.h"
#include "providers/offer.h"
#include "providers/pageparse.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstddef>

class SocketControl;

// The frame every shopping service adapter shares. Search() runs one whole search on the
// caller's thread: it connects, sends one "GET " + path + CR LF line, reads the page in
// pieces of at most 256 bytes and hands it to the service's page parser, yielding to the
// event loop between steps so that CancelSearch() (Stop, the watchdog) reaches it.
// Every Search() ends with exactly one Done() signal; failures are reported through
// SearchError() and never leave the adapter.
//
// A service adds its category table and request builder (RunSearch) and binds its page
// parser, a free function (providers/pageparse.h), in parsePage. What else sets one service
// apart from the others (its socket timeout, which offers it lists) is a field of its row in
// AdapterFactory, which the service's constructor names.
class SearchAdapter : public QObject
{
    Q_OBJECT

public:
    explicit SearchAdapter(QObject *parent = nullptr);
    // An adapter of the service with this name in AdapterFactory's table.
    SearchAdapter(const char *serviceName, QObject *parent);
    ~SearchAdapter() override;

    // terms arrive query-encoded and lower-cased; category is the category list's text.
    void Search(const QString &searchTerms, const QString &category);
    void CancelSearch();
    bool isDone() const { return m_done; }

    // CancelSearch from another thread: safe to call from any thread while the adapter
    // searches in its own. The call is queued into the adapter's thread, where its waits
    // and yields pick it up; the flag also covers a search that has not started yet.
    void requestCancel();

    // What the running or last search did, for the search report: bytes read from the
    // services, and whether any request went out (false when the adapter does not serve
    // the category).
    qint64 bytesReceived() const;
    bool requestMade() const;

    // How a page of the running or last search ended when it did not end as a whole page:
    // the connection reset, a page the parser could not read to its end, or a page cut at
    // kMaxPageBytes. The first such end of the search is kept, with the bytes the page had.
    enum class PageEnd { Whole, Reset, NotUnderstood, Cut };
    PageEnd pageEnd() const { return m_pageEnd; }
    qint64 pageEndBytes() const { return m_pageEndBytes; }

    // What a source's HTTP fetch ended with in the running or last search; None for the
    // services, whose story the socket tells.
    const HttpOutcome &httpOutcome() const { return m_httpOutcome; }

    // The keywords as the user typed them, trimmed, for an adapter that encodes them itself (a
    // source sends them as UTF-8; the services' query text holds only Windows-1252). Set
    // before Search; empty when the caller gave only the encoded terms.
    void setKeywordText(const QString &text) { m_keywordText = text; }
    QString keywordText() const { return m_keywordText; }

    // The host setting, "host" or "host:port".
    void setHost(const QString &host) { m_host = host; }
    QString host() const { return m_host; }

    // Tests shorten the socket's blocking timeout; the service's own value is the default.
    void setSocketTimeout(int ms);

    // A page larger than this is cut off and treated as closed; a broken or hostile
    // server must not be able to exhaust memory.
    static constexpr int kMaxPageBytes = 16 * 1024 * 1024;

    // A yield lets the event loop run only when this long has passed since it last ran: a
    // turn of the loop costs a system call, and a page takes hundreds of yields, while Stop,
    // the watchdog and repainting still come within a few milliseconds.
    static constexpr qint64 kYieldSliceNs = 2 * 1000 * 1000;

signals:
    void StatusUpdate(const QString &status);
    void ItemUpdate(const Offer &offer);
    void SearchError(const QString &description);
    void Done();

protected:
    // The service's search driver: map the category, build the request, FetchPage.
    virtual void RunSearch() = 0;
    // One call of the service's page parser on the page, with m_parse and m_sink.
    virtual void parsePage(QByteArray &pageText, int &parsePos) = 0;

    // The search terms without leading and trailing spaces, in the services' 8-bit text;
    // the stored terms are trimmed too.
    QByteArray takeTrimmedTerms();

    // Retrieves one page: connect, send, receive loop, Disconnect, drain loop. The parser's
    // state starts afresh.
    void FetchPage(const QString &host, QByteArray path, QByteArray &pageText, int &parsePos);

    // The connect-send-receive steps every request takes, with their error reports. Connects
    // to host and sends request as it is; false (the failure reported through SearchError)
    // when either fails. checkBeforeYield: whether the connection is checked at once or only
    // after pending events ran (a server that closes at once then counts as unreachable).
    bool sendRequest(const QString &host, const QByteArray &request, bool checkBeforeYield);
    // Reads the answer to the request just sent into page until the server closes, Stop, or
    // kMaxPageBytes (the page is cut there); the connection is closed after it.
    void receiveWhole(QByteArray &page);

    // Lets the event loop process every pending event, then continues; at most once in
    // kYieldSliceNs.
    void yield();

    // True once the server has closed and the whole page is in PageText. A parser may only
    // decide that the list has ended then: while the page arrives, the next item may simply
    // not be here yet. A page cut at kMaxPageBytes is never complete.
    bool pageComplete() const;

    // Raises Done (setting the flag first) and releases the connection.
    void finishSearch(bool release = true);

    // Reports one parsed item: the status line "Receiving <first 40 characters>...", then,
    // when the page lists it and the service's rule does too, ItemUpdate with its offer.
    void reportOffer(const Offer &offer, bool listed = true);

    // Ends the page being fetched at once with this SearchError.
    void abortFetch(const QString &error);
    bool fetchAborted() const { return m_fetchAborted; }

    // The first row of a service's category table whose category (a text member) equals
    // category ignoring case; nullptr when the service has none.
    template <typename Row, std::size_t N>
    static const Row *findCategoryRow(const Row (&table)[N], const QString &category)
    {
        for (const Row &row : table) {
            if (category.compare(QLatin1String(row.category), Qt::CaseInsensitive) == 0)
                return &row;
        }
        return nullptr;
    }

    // Records how a page ended (see pageEnd()); the first end that was not whole is kept.
    void notePageEnd(PageEnd end, qint64 bytes);

    // A source's adapter records what its fetch ended with; a search starts with None.
    void setHttpOutcome(const HttpOutcome &outcome) { m_httpOutcome = outcome; }
    // Called by CancelSearch after the socket's wait was aborted, so that an adapter that
    // waits on something else (an HTTP reply) wakes too.
    virtual void cancelWaits() {}

    // The parser's state on the page being fetched, and what it reports to.
    PageParse::State m_parse;
    PageParse::Sink m_sink;

    SocketControl *Inet = nullptr;
    QString m_searchTerms;
    QString m_keywordText;
    QString m_category;
    QString m_host;
    bool m_cancelled = false;
    bool m_done = true;
    // Set by adapters that ask their service without the socket control (test stand-ins).
    bool m_requestMade = false;
    // Bytes an adapter fetched by its own means, beside Inet, for bytesReceived(); set to 0
    // as each search starts.
    void addBytesReceived(qint64 bytes) { m_bytesOwn += bytes; }

private:
    // One read of at most 256 bytes onto page, then pending events; false once the page has
    // reached kMaxPageBytes (cut there).
    bool readPiece(QByteArray &page);
    // Parser calls on what has arrived so far, for as long as each one moves on.
    void parseArrivedItems(QByteArray &pageText, int &parsePos);
    // A parse step ended the fetch (abortFetch).
    bool m_fetchAborted = false;
    // Which offers the service lists beyond the page's own verdict.
    PageParse::ListRule m_listRule;
    // Since the event loop last ran in yield().
    QElapsedTimer m_sinceEvents;
    std::atomic<bool> m_cancelRequested{false};
    qint64 m_bytesAtStart = 0;
    qint64 m_bytesOwn = 0;
    // The page being read reached kMaxPageBytes and was cut there.
    bool m_pageCut = false;
    PageEnd m_pageEnd = PageEnd::Whole;
    qint64 m_pageEndBytes = 0;
    int m_connectsAtStart = 0;
    HttpOutcome m_httpOutcome;
};
