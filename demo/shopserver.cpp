/*
 * Listens on a loopback port and gives every accepted socket a Connection, which gathers the
 * request, asks the responder for the reply and closes. Data arrives in pieces, so readRequest()
 * runs again as they come in and picks up from m_path and m_buffer. One timer serves two phases,
 * first the request and then, restarted by answer(), the sending of the reply. A Connection
 * belongs to its socket and goes when the socket is deleted.
 */
#include "shopserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kHttpVersionLead = QByteArrayLiteral("HTTP/");

struct StatusLine
{
    ShopReply::Status status;
    const char *line;
};

// Each Status value needs its row here: httpAnswer() asserts that it found one, and in a build
// without asserts the answer would go out without a status line.
const StatusLine kStatusLines[] = {
    {ShopReply::Ok, "HTTP/1.0 200 OK\r\n"},
    {ShopReply::Found, "HTTP/1.0 302 Found\r\n"},
    {ShopReply::BadRequest, "HTTP/1.0 400 Bad Request\r\n"},
    {ShopReply::NotFound, "HTTP/1.0 404 Not Found\r\n"},
};

QByteArray httpAnswer(const ShopReply &reply)
{
    QByteArray answer;
    for (const StatusLine &row : kStatusLines) {
        if (row.status == reply.status)
            answer = row.line;
    }
    Q_ASSERT(!answer.isEmpty());
    if (reply.status == ShopReply::Found)
        answer += "Location: " + reply.location + "\r\n";
    if (!reply.body.isEmpty())
        answer += "Content-Type: text/html; charset=windows-1252\r\n";
    // No length is sent; the end of the connection marks the end of the body.
    return answer + "Connection: close\r\n\r\n" + reply.body;
}

// The request of one connection, read as it arrives.
class Connection : public QObject
{
public:
    Connection(QTcpSocket *socket, const ShopServer::Responder &responder, int requestTimeoutMs)
        : QObject(socket)
        , m_socket(socket)
        , m_responder(responder)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { timedOut(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { readRequest(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        m_timer.start(requestTimeoutMs);
        // Bytes that arrived before readyRead was connected may not be announced again, so they
        // are looked for once here.
        readRequest();
    }

private:
    void readRequest()
    {
        const QByteArray data = m_socket->readAll();
        if (m_answered)
            return; // a client may go on sending; it is read and dropped
        m_buffer.append(data);
        if (m_path.isNull()) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end < 0) {
                if (m_buffer.size() > ShopServer::kMaxLineBytes)
                    answer(ShopReply());
                return;
            }
            if (end > ShopServer::kMaxLineBytes) {
                answer(ShopReply());
                return;
            }
            if (!readRequestLine(m_buffer.left(end).trimmed())) {
                answer(ShopReply());
                return;
            }
            m_buffer.remove(0, end + 1);
        }
        // A request that names an HTTP version sends headers up to an empty line; they are
        // read before answering, so that no unread bytes are left when the socket closes.
        if (m_http && !headersComplete()) {
            // The path is known by now, so headers that run past 8192 bytes end the wait and still
            // get the reply.
            if (m_buffer.size() > ShopServer::kMaxLineBytes)
                answer(m_responder(m_path));
            return;
        }
        answer(m_responder(m_path));
    }

    // "GET <path>" or "GET <path> HTTP/1.x"; false for anything else.
    bool readRequestLine(const QByteArray &line)
    {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() < 2 || words.size() > 3 || words.at(0) != kGet || !words.at(1).startsWith('/'))
            return false;
        if (words.size() == 3) {
            if (!words.at(2).startsWith(kHttpVersionLead))
                return false;
            m_http = true;
        }
        m_path = words.at(1);
        return true;
    }

    bool headersComplete() const
    {
        // The request line is already removed, so a request without headers leaves just the empty
        // line at the start; with headers, the empty line shows as two line ends in a row.
        return m_buffer.startsWith("\r\n") || m_buffer.startsWith('\n') || m_buffer.contains("\r\n\r\n")
                || m_buffer.contains("\n\n");
    }

    void timedOut()
    {
        if (!m_answered) {
            answer(ShopReply());
            return;
        }
        // The client never took its page.
        m_socket->abort();
        m_socket->deleteLater();
    }

    void answer(const ShopReply &reply)
    {
        // Set first, so that later data is dropped and the timer's next firing means the page was
        // not taken.
        m_answered = true;
        m_buffer.clear();
        if (m_http)
            m_socket->write(httpAnswer(reply));
        else if (reply.status == ShopReply::Ok)
            m_socket->write(reply.body);
        m_timer.start(ShopServer::kWriteTimeoutMs);
        // Waits until the written bytes are sent; then the disconnected signal has the socket
        // deleted and this object with it. deleteLater puts that off until control is back in the
        // event loop.
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    ShopServer::Responder m_responder;
    QTimer m_timer;
    QByteArray m_buffer;
    QByteArray m_path;
    bool m_http = false;
    bool m_answered = false;
};

} // namespace

ShopServer::ShopServer(const QString &name, Responder responder, QObject *parent)
    : QObject(parent)
    , m_name(name)
    , m_responder(std::move(responder))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] { acceptConnections(); });
}

bool ShopServer::listen(quint16 port, QString *error)
{
    if (m_server.listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_server.errorString();
    return false;
}

void ShopServer::acceptConnections()
{
    // One newConnection signal can stand for several waiting sockets, so the loop runs until none
    // is left.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new Connection(socket, m_responder, m_requestTimeoutMs);
}
