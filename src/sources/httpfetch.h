#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One GET over Qt Network, as an object that says what happened: finished() once, after
// which result() holds the page or why there is none. HTTPS is checked against the system's
// certificates (plus SSL_CERT_FILE and SSL_CERT_DIR when set, as OpenSSL's own tools honour
// them) and a certificate error ends the fetch; it is never ignored. Redirects are followed
// up to kMaxRedirects, never from https to http, and never to another origin when the fetch
// has headers of its own (they may hold a shop's key). gzip and brotli are decoded by Qt (Debian's
// Qt Network links libbrotlidec, so it offers "br" itself). A page is cut at kMaxPageBytes
// before and after decompression, so a compression bomb stops there instead of inflating.
//
// The fetches of one source share one QNetworkAccessManager, so that its pages reuse one
// keep-alive connection.
class HttpFetch : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    struct Result
    {
        enum class Kind {
            Page,             // a status below 400 and its whole body
            HttpError,        // a status of 400 or more
            CertificateError, // the peer's certificate was not trusted
            TooManyRedirects, // more than kMaxRedirects, or one from https to http
            PageTooLarge,     // over kMaxPageBytes
            NetworkError,     // no answer: name lookup, connection, TLS, a reset
            Aborted,          // abort() was called
        };
        Kind kind = Kind::Aborted;
        int status = 0;
        // A status line arrived (known as soon as it did, before the fetch ends).
        bool reached = false;
        QByteArray body;
        QByteArray contentType;
        QByteArray retryAfter;
        // The address the page came from, after redirects.
        QUrl url;
        // Qt's text of the error, for the report.
        QString errorText;
    };

    explicit HttpFetch(QNetworkAccessManager *manager, QObject *parent = nullptr);
    ~HttpFetch() override;

    // Starts the request; headers are added as they are and never logged, and a redirect to
    // another origin ends a fetch that has any (Result::Kind::TooManyRedirects).
    void get(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers);
    // The TLS configuration of the fetches to come; sslConfiguration() unless set.
    void setSslConfiguration(const QSslConfiguration &configuration);
    // Ends the request at once; finished() follows with Kind::Aborted unless it came already.
    void abort();
    bool isFinished() const { return m_finished; }
    const Result &result() const { return m_result; }

    // The TLS configuration of a fetch: the system's certificates and those named by
    // SSL_CERT_FILE / SSL_CERT_DIR (a source's adapter keeps one for its pages). The system's
    // are read once a process, and a named file is parsed again only once its bytes change:
    // parsing them all takes a third of a second, more than a fetch over a fast line.
    static QSslConfiguration sslConfiguration();
    // "Cartolan/VERSION".
    static QByteArray userAgent();
    // Why a fetch gave no page, in the report's words ("HTTP 404", "too many redirects"...);
    // empty for a page. The source's search and the shop detection say it alike.
    static QString failureText(const Result &result);

signals:
    void finished();

private:
    void onReadyRead();
    void onFinished();
    void finish(Result::Kind kind);

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    Result m_result;
    bool m_finished = true;
    bool m_tooLarge = false;
    QString m_sslError;
    std::optional<QSslConfiguration> m_ssl;
};
