#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

// Posts alerts to the user's address (alertaddress.h): a POST of the alert as plain UTF-8
// text, as ntfy and most webhooks take it, waited for up to a time limit, so that a dead or
// slow server costs a run no more than that.
class AlertPoster
{
public:
    static constexpr int kDefaultTimeoutMs = 20000;

    explicit AlertPoster(const QUrl &url);
    ~AlertPoster();
    AlertPoster(const AlertPoster &) = delete;
    AlertPoster &operator=(const AlertPoster &) = delete;

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // An empty text when the server took it (a 2xx answer), else why not, naming the
    // address only masked. A server that could not be reached is not tried again by this
    // poster: a run of many watches would otherwise wait out the time limit for each.
    QString post(const QString &text);

private:
    QString attempt(const QString &text);

    QUrl m_url;
    QString m_unreachable;
    int m_timeoutMs = kDefaultTimeoutMs;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
