#pragma once

#include "providers/searchadapter.h"
#include "sources/httpfetch.h"
#include "sources/sourcedefinition.h"
#include "sources/sourcereaders.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QEventLoop;
class QNetworkAccessManager;

// A source as a search asks it: the definition's pages fetched over HTTP(S) one after the
// other on one connection, each read off the calling thread by the definition's format, and
// every offer reported as a service's are. While a page is fetched or read the adapter waits
// in a local event loop that wakes on the answer, the request's allowance or Stop, so Stop
// and the search's watchdog act at once. What HTTP said beyond the socket's story goes into
// httpOutcome(); a shop that asks to rest (429, 503) is not asked until its rest is over.
class SourceAdapter : public SearchAdapter
{
    Q_OBJECT

public:
    // A request's allowance when the definition sets no timeout_ms.
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit SourceAdapter(const SourceDefinition &definition, QObject *parent = nullptr);
    ~SourceAdapter() override;

    const SourceDefinition &definition() const { return m_definition; }

    // Tests shorten the request's allowance; 0 restores the definition's.
    void setRequestTimeout(int ms) { m_timeoutOverrideMs = ms; }
    // Where the rests are kept (RestingState::defaultFile() unless set), and the time they
    // are measured by.
    void setRestingFile(const QString &file) { m_restingFile = file; }
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    // What the rules matched on the first page of the running or last search.
    const SourceReaders::Reading &firstReading() const { return m_firstReading; }

    // The address of one page of a search for keywords: {query} the trimmed keywords
    // percent-encoded as UTF-8 with spaces as "+", {pageno} the page's number.
    static QUrl pageAddress(const SourceDefinition &definition, const QString &keywords, int page);

protected:
    void RunSearch() override;
    // Pages are read whole by SourceReaders, not by a PageParse parser.
    void parsePage(QByteArray &, int &) override {}
    void cancelWaits() override;

private:
    enum class PageResult { Offers, Empty, Failed };
    PageResult askPage(const QUrl &url, bool first);
    // Waits in a local event loop until done() holds, Stop, or ms (0: no allowance) pass;
    // false when the allowance ran out.
    bool waitUntil(const std::function<bool()> &done, int ms);
    // Wakes the wait, to look at done() again.
    void wake();
    void failFetch(const HttpFetch::Result &result);
    QString keywords() const;
    QDateTime now() const;
    int timeoutMs() const;

    SourceDefinition m_definition;
    QNetworkAccessManager *m_manager = nullptr;
    // Read once per adapter: the system's certificates take a while to load.
    std::optional<QSslConfiguration> m_ssl;
    QPointer<QEventLoop> m_wait;
    SourceReaders::Reading m_firstReading;
    QString m_restingFile;
    std::function<QDateTime()> m_now;
    int m_timeoutOverrideMs = 0;
};
