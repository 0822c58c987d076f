#pragma once

#include "providers/offer.h"
#include "providers/pagetext.h"

#include <QByteArray>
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
class SearchAdapter : public QObject
{
    Q_OBJECT

public:
    explicit SearchAdapter(QObject *parent = nullptr);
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

    // The host setting, "host" or "host:port".
    void setHost(const QString &host) { m_host = host; }
    QString host() const { return m_host; }

    // Tests shorten the socket's blocking timeout; the service's own value is the default.
    void setSocketTimeout(int ms);

    // A page larger than this is cut off and treated as closed; a broken or hostile
    // server must not be able to exhaust memory.
    static constexpr int kMaxPageBytes = 16 * 1024 * 1024;

signals:
    void StatusUpdate(const QString &status);
    void ItemUpdate(const Offer &offer);
    void SearchError(const QString &description);
    void Done();

protected:
    // The service's search driver: map the category, build the request, FetchPage.
    virtual void RunSearch() = 0;
    // One parser call on the page; see the parser contract in each adapter's header.
    virtual void parsePage(QByteArray &pageText, int &parsePos) = 0;

    // Retrieves one page: connect, send, receive loop, Disconnect, drain loop.
    void FetchPage(const QString &host, QByteArray path, QByteArray &pageText, int &parsePos);

    // The connect-send-receive steps every request takes, with their error reports. Connects
    // to host and sends request as it is; false (the failure reported through SearchError)
    // when either fails. checkBeforeYield: whether the connection is checked at once or only
    // after pending events ran (a server that closes at once then counts as unreachable).
    bool sendRequest(const QString &host, const QByteArray &request, bool checkBeforeYield);
    // Reads the answer to the request just sent into page until the server closes, Stop, or
    // kMaxPageBytes (the page is cut there); the connection is closed after it.
    void receiveWhole(QByteArray &page);

    // Lets the event loop process every pending event, then continues.
    void yield();

    // True once the server has closed and the whole page is in PageText. A parser may only
    // decide that the list has ended then: while the page arrives, the next item may simply
    // not be here yet. A page cut at kMaxPageBytes is never complete.
    bool pageComplete() const;
    void finishIfPageComplete();

    // Raises Done (setting the flag first) and releases the connection.
    void finishSearch(bool release = true);

    // Reports one parsed item: the status line "Receiving <first 40 characters>...", then,
    // when listed, ItemUpdate with its offer.
    void reportOffer(const Offer &offer, bool listed = true);

    // The end of an item in a page whose items each start with nextItemMarker. After an item
    // read up to nextPos, parsePos moves there; when no further item has arrived, the list is
    // finished if the page is complete, else the next parse calls wait for the marker first:
    // waitForNextItem is false (the call does nothing more) until it is there.
    void advanceToNextItem(const QByteArray &pageText, int nextPos, const QByteArray &nextItemMarker,
                           int &parsePos);
    bool waitForNextItem(const QByteArray &pageText, const QByteArray &nextItemMarker,
                         int parsePos);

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

    // Hooks for the services whose receive loop differs.
    // Called before each parse step in the receive loop; false ends FetchPage at once
    // without Disconnect (VirtualOutlet tests Cancelled there).
    virtual bool beforeReceiveParse() { return true; }
    // Whether the receive loop skips the parse step once ParseFinished is set.
    virtual bool receiveLoopTestsParseFinished() const { return true; }
    // A parse step may end the fetch (VirtualOutlet's "Internal category error").
    bool m_fetchAborted = false;

    // The parsers' repeated marker searches in the page being fetched; FetchPage starts it
    // afresh for every page.
    PageText::PageSearch m_pageSearch;

    SocketControl *Inet = nullptr;
    QString m_searchTerms;
    QString m_category;
    QString m_host;
    bool m_cancelled = false;
    bool m_parseFinished = false;
    bool m_done = true;
    // Set by adapters that ask their service without the socket control (test stand-ins).
    bool m_requestMade = false;

private:
    // One read of at most 256 bytes onto page, then pending events; false once the page has
    // reached kMaxPageBytes (cut there).
    bool readPiece(QByteArray &page);
    // Parser calls on what has arrived so far, for as long as each one moves on.
    void parseArrivedItems(QByteArray &pageText, int &parsePos);
    // An item was read but the start of a further one had not arrived yet.
    bool m_awaitingNextItem = false;
    std::atomic<bool> m_cancelRequested{false};
    qint64 m_bytesAtStart = 0;
    // The page being read reached kMaxPageBytes and was cut there.
    bool m_pageCut = false;
    PageEnd m_pageEnd = PageEnd::Whole;
    qint64 m_pageEndBytes = 0;
    int m_connectsAtStart = 0;
};
