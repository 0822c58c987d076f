#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

// The answer to one request: a page, a redirect or an error page.
struct ShopReply
{
    enum Status { Ok = 200, Found = 302, BadRequest = 400, NotFound = 404 };

    Status status = NotFound;
    QByteArray location; // where a redirect leads; a complete, encoded address
    QByteArray body;
    QByteArray contentType; // empty: the services' Windows-1252 HTML

    static ShopReply page(const QByteArray &body) { return {Ok, {}, body, {}}; }
    static ShopReply page(const QByteArray &body, const QByteArray &contentType) { return {Ok, {}, body, contentType}; }
    static ShopReply redirect(const QByteArray &location, const QByteArray &body) { return {Found, location, body, {}}; }
    static ShopReply error(Status status, const QByteArray &body) { return {status, {}, body, {}}; }
};

// One shopping service on 127.0.0.1, answering the way the services answer Cartolan: the
// client sends one line "GET <path>" + CR LF, the server writes the page and closes the
// connection. No status line and no headers go back, unless the request names an HTTP
// version (a browser looking at the demo, following a link), which gets an HTTP/1.0
// answer with its status, a redirect's Location included.
//
// Connections are served side by side, driven by the event loop. A connection that sends
// no complete line in time, or a line longer than kMaxLineBytes, gets an empty page and is
// closed. A request without an HTTP version gets only the body of a page: a redirect or an
// error leaves its page empty, as the services answer what they do not know.
//
// A server with keep-alive on speaks as a web shop does instead: an HTTP/1.1 request gets an
// HTTP/1.1 answer with its Content-Length, and the connection stays open for the next request
// (up to the request timeout between two) unless the client asks "Connection: close". An
// HTTP/1.0 request gets the same answer, then the connection closes. Requests sent ahead are
// answered in turn; while a quarter of a megabyte of answers waits unread, no more are read,
// and a client that meanwhile sends more than 64 KiB of requests is dropped.
class ShopServer : public QObject
{
    Q_OBJECT

public:
    // Builds the answer for a request path.
    using Responder = std::function<ShopReply(const QByteArray &path)>;

    static constexpr int kMaxLineBytes = 8 * 1024;
    static constexpr int kDefaultRequestTimeoutMs = 5000;
    // How long a client may take to read its page before the connection is dropped.
    static constexpr int kWriteTimeoutMs = 30000;

    ShopServer(const QString &name, Responder responder, QObject *parent = nullptr);

    bool listen(quint16 port, QString *error);
    quint16 port() const { return m_server.serverPort(); }
    const QString &name() const { return m_name; }

    void setRequestTimeout(int ms) { m_requestTimeoutMs = ms; }
    void setKeepAlive(bool on) { m_keepAlive = on; }

private:
    void acceptConnections();

    QString m_name;
    Responder m_responder;
    QTcpServer m_server;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    bool m_keepAlive = false;
};
