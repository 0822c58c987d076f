/*
 * Sends one alert text by HTTP POST and blocks in a local event loop until the reply finishes.
 * post() is the gate: once attempt() has stored a reason in m_unreachable, later calls return it
 * without touching the network.
 */
#include "watch/alertpost.h"

#include "watch/alertaddress.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

AlertPoster::AlertPoster(const QUrl &url)
    : m_url(url)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

AlertPoster::~AlertPoster() = default;

QString AlertPoster::post(const QString &text)
{
    if (!m_unreachable.isEmpty())
        return m_unreachable;
    return attempt(text);
}

QString AlertPoster::attempt(const QString &text)
{
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Cartolan"));
    request.setTransferTimeout(m_timeoutMs);
    const std::unique_ptr<QNetworkReply> reply(m_network->post(request, text.toUtf8()));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A quit sent before exec() would be lost, so a reply that is already finished must not start
    // the loop.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Any HTTP status means the server was reached, so a refusal such as 404 is returned without
    // filling m_unreachable and the next post() still tries.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int code = status.toInt();
        if (code >= 200 && code < 300)
            return QString();
        // Qt's own text for an HTTP error names the whole address.
        return QStringLiteral("the server answered %1 %2")
            .arg(code)
            .arg(QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()))
            .trimmed();
    }
    if (reply->error() == QNetworkReply::NoError)
        return QString();
    // The transfer timeout aborts the reply with this error; 20000 ms reads as "20 s".
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        m_unreachable = QStringLiteral("no answer within %1 s").arg(m_timeoutMs / 1000.0);
    } else {
        m_unreachable = reply->errorString();
        // The error text may spell the address in more than one way, so each spelling is masked.
        for (const QString &whole : {m_url.toString(), m_url.toString(QUrl::FullyEncoded), m_url.toDisplayString()})
            m_unreachable.replace(whole, AlertAddress::masked(m_url));
    }
    return m_unreachable;
}
