#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

// One shopping service on 127.0.0.1, answering the way the services answer Cartolan: the
// client sends one line "GET <path>" + CR LF, the server writes the page and closes the
// connection. No status line and no headers go back, unless the request names an HTTP
// version (a browser looking at the demo), which gets a minimal HTTP/1.0 answer.
//
// Connections are served side by side, driven by the event loop. A connection that sends
// no complete line in time, or a line longer than kMaxLineBytes, gets an empty page and is
// closed; so does anything the responder does not recognise (it answers an empty page).
class ShopServer : public QObject
{
    Q_OBJECT

public:
    // Builds the page for a request path; an empty page means "not a request of mine".
    using Responder = std::function<QByteArray(const QByteArray &path)>;

    static constexpr int kMaxLineBytes = 8 * 1024;
    static constexpr int kDefaultRequestTimeoutMs = 5000;
    // How long a client may take to read its page before the connection is dropped.
    static constexpr int kWriteTimeoutMs = 30000;

    ShopServer(const QString &name, Responder responder, QObject *parent = nullptr);

    bool listen(quint16 port, QString *error);
    quint16 port() const { return m_server.serverPort(); }
    const QString &name() const { return m_name; }

    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }

private:
    void acceptConnections();

    QString m_name;
    Responder m_responder;
    QTcpServer m_server;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
};
