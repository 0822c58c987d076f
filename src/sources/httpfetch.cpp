#include "sources/httpfetch.h"

#include "cartolan_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>

namespace {

// A file's certificates, parsed again only once its bytes change: SSL_CERT_DIR often names
// the system's own folder, hundreds of files that take a third of a second to parse, too long
// to repeat for every search. Reading them is quick.
QList<QSslCertificate> certificatesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    static QMutex mutex;
    static QHash<QString, QPair<QByteArray, QList<QSslCertificate>>> parsed;
    {
        const QMutexLocker lock(&mutex);
        const auto known = parsed.constFind(path);
        if (known != parsed.cend() && known->first == bytes)
            return known->second;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(bytes, QSsl::Pem);
    const QMutexLocker lock(&mutex);
    parsed.insert(path, {bytes, certificates});
    return certificates;
}

QList<QSslCertificate> certificatesFromEnvironment()
{
    QList<QSslCertificate> certificates;
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    if (!file.isEmpty())
        certificates += certificatesOf(file);
    const QString dir = qEnvironmentVariable("SSL_CERT_DIR");
    if (!dir.isEmpty()) {
        // OpenSSL reads a list of folders, separated as PATH is.
        for (const QString &folder : dir.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Readable);
            for (const QFileInfo &entry : entries)
                certificates += certificatesOf(entry.filePath());
        }
    }
    return certificates;
}

HttpFetch::Result::Kind kindOfError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFetch::Result::Kind::CertificateError;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return HttpFetch::Result::Kind::TooManyRedirects;
    case QNetworkReply::OperationCanceledError:
        return HttpFetch::Result::Kind::Aborted;
    default:
        return HttpFetch::Result::Kind::NetworkError;
    }
}

} // namespace

HttpFetch::HttpFetch(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
}

HttpFetch::~HttpFetch()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QSslConfiguration HttpFetch::sslConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Qt reads the system's folders anew at every call: once a process is enough.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    QList<QSslCertificate> authorities = system;
    authorities += certificatesFromEnvironment();
    configuration.setCaCertificates(authorities);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

QByteArray HttpFetch::userAgent()
{
    return QByteArrayLiteral("Cartolan/" CARTOLAN_VERSION_STRING);
}

QString HttpFetch::failureText(const Result &result)
{
    switch (result.kind) {
    case Result::Kind::HttpError:
        return result.status == 403 ? QStringLiteral("access denied (HTTP 403)")
                                    : QStringLiteral("HTTP %1").arg(result.status);
    case Result::Kind::CertificateError:
        return QStringLiteral("certificate not trusted (%1)").arg(result.errorText);
    case Result::Kind::TooManyRedirects:
        return QStringLiteral("too many redirects");
    case Result::Kind::PageTooLarge:
        return QStringLiteral("page over 16 MiB once decompressed");
    case Result::Kind::NetworkError:
        return result.errorText.isEmpty() ? QStringLiteral("no answer") : result.errorText;
    case Result::Kind::Aborted:
        return QStringLiteral("stopped");
    case Result::Kind::Page:
        break;
    }
    return QString();
}

void HttpFetch::get(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_result = Result();
    m_result.url = url;
    m_finished = false;
    m_tooLarge = false;
    m_sslError.clear();

    // Qt's manager also reads file:, data: and qrc: addresses; a definition's address is
    // outside input and must not reach this machine's own files.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) {
        m_result.errorText = QStringLiteral("not an http or https address: %1").arg(url.scheme());
        finish(Result::Kind::NetworkError);
        return;
    }

    QNetworkRequest request(url);
    if (!m_ssl)
        m_ssl = sslConfiguration();
    request.setSslConfiguration(*m_ssl);
    // Qt sends a request's headers again to wherever a redirect points, and a definition's
    // headers can carry the shop's key: a fetch with headers stays at the shop's own origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         headers.isEmpty() ? QNetworkRequest::NoLessSafeRedirectPolicy
                                           : QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // Past the cap the fetch is cut anyway; below it Qt's own ratio check would refuse
    // ordinary well-compressed pages.
    request.setDecompressedSafetyCheckThreshold(kMaxPageBytes);
    for (const auto &header : headers)
        request.setRawHeader(header.first, header.second);

    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpFetch::onFinished);
    // The handshake's own reason says more than Qt's general "SSL handshake failed".
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        QStringList reasons;
        for (const QSslError &error : errors) {
            if (!reasons.contains(error.errorString()))
                reasons.append(error.errorString());
        }
        m_sslError = reasons.join(QStringLiteral("; "));
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // A fetch cut short later (its allowance, Stop) still reached the shop.
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            m_result.reached = true;
            m_result.status = status.toInt();
        }
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > kMaxPageBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
}

void HttpFetch::setSslConfiguration(const QSslConfiguration &configuration)
{
    m_ssl = configuration;
}

void HttpFetch::abort()
{
    if (m_finished)
        return;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    finish(Result::Kind::Aborted);
}

void HttpFetch::onReadyRead()
{
    if (m_tooLarge)
        return;
    // Qt hands over the decompressed bytes as they are inflated; reading them as they come
    // keeps a bomb to the cap plus one piece.
    m_result.body += m_reply->read(kMaxPageBytes + 1 - m_result.body.size());
    if (m_result.body.size() > kMaxPageBytes) {
        m_tooLarge = true;
        m_reply->abort();
    }
}

void HttpFetch::onFinished()
{
    QNetworkReply *reply = m_reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        m_result.reached = true;
        m_result.status = status.toInt();
    }
    m_result.contentType = reply->rawHeader("Content-Type");
    m_result.retryAfter = reply->rawHeader("Retry-After");
    m_result.url = reply->url();
    m_result.errorText = m_sslError.isEmpty() ? reply->errorString() : m_sslError;
    const QNetworkReply::NetworkError error = reply->error();
    if (!m_tooLarge)
        onReadyRead();
    // Qt inflates a received piece before handing it out, and refuses output past the safety
    // threshold (the cap): that refusal is the bomb cut. Qt 6.4 words it as it words corrupt
    // compressed data ("Decompression failed: " and no reason), so both read as over the cap.
    if (error == QNetworkReply::UnknownContentError
        && reply->errorString().startsWith(QLatin1String("Decompression failed")))
        m_tooLarge = true;
    reply->disconnect(this);
    reply->deleteLater();

    if (m_tooLarge) {
        m_result.body.clear();
        finish(Result::Kind::PageTooLarge);
    } else if (m_result.reached && m_result.status >= 400) {
        finish(Result::Kind::HttpError);
    } else if (error != QNetworkReply::NoError) {
        m_result.body.clear();
        Result::Kind kind = kindOfError(error);
        // A redirect's status line arrived, but the page asked for did not.
        if (kind == Result::Kind::TooManyRedirects)
            m_result.reached = true;
        finish(kind);
    } else {
        finish(Result::Kind::Page);
    }
}

void HttpFetch::finish(Result::Kind kind)
{
    m_result.kind = kind;
    m_finished = true;
    emit finished();
}
