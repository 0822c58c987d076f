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

const StatusLine kStatusLines[] = {
    {ShopReply::Ok, "200 OK\r\n"},
    {ShopReply::Found, "302 Found\r\n"},
    {ShopReply::BadRequest, "400 Bad Request\r\n"},
    {ShopReply::NotFound, "404 Not Found\r\n"},
};

const QByteArray kDefaultContentType = QByteArrayLiteral("text/html; charset=windows-1252");

// The status line, and the Location of a redirect.
QByteArray answerHead(const char *version, const ShopReply &reply)
{
    QByteArray head;
    for (const StatusLine &row : kStatusLines) {
        if (row.status == reply.status)
            head = version + QByteArray(" ") + row.line;
    }
    Q_ASSERT(!head.isEmpty());
    if (reply.status == ShopReply::Found)
        head += "Location: " + reply.location + "\r\n";
    return head;
}

QByteArray contentTypeLine(const ShopReply &reply)
{
    return "Content-Type: " + (reply.contentType.isEmpty() ? kDefaultContentType : reply.contentType) + "\r\n";
}

// The services' answer to a browser: HTTP/1.0, closed after the page.
QByteArray httpAnswer(const ShopReply &reply)
{
    QByteArray answer = answerHead("HTTP/1.0", reply);
    if (!reply.body.isEmpty())
        answer += contentTypeLine(reply);
    return answer + "Connection: close\r\n\r\n" + reply.body;
}

// A web shop's answer: HTTP/1.1 with its length, so that the connection can carry the next.
QByteArray keepAliveAnswer(const ShopReply &reply, bool keepOpen)
{
    return answerHead("HTTP/1.1", reply) + contentTypeLine(reply) + "Content-Length: "
            + QByteArray::number(reply.body.size()) + "\r\n"
            + (keepOpen ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n") + reply.body;
}

// The length of the header block at the start of data, its closing empty line included; -1
// while it is not complete.
qsizetype headerBlockLength(const QByteArray &data)
{
    if (data.startsWith("\r\n"))
        return 2;
    if (data.startsWith('\n'))
        return 1;
    const qsizetype crlf = data.indexOf("\r\n\r\n");
    const qsizetype lf = data.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
}

bool asksToClose(const QByteArray &headers)
{
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("connection", Qt::CaseInsensitive) == 0
            && line.mid(colon + 1).toLower().contains("close"))
            return true;
    }
    return false;
}

// The requests of one connection, read as they arrive: one, or one after another while a
// keep-alive server keeps the connection open.
class Connection : public QObject
{
public:
    static constexpr qint64 kMaxUnsentBytes = 256 * 1024;
    static constexpr qsizetype kMaxBufferedBytes = 8 * ShopServer::kMaxLineBytes;

    Connection(QTcpSocket *socket, const ShopServer::Responder &responder, int requestTimeoutMs, bool keepAlive)
        : QObject(socket)
        , m_socket(socket)
        , m_responder(responder)
        , m_requestTimeoutMs(requestTimeoutMs)
        , m_keepAlive(keepAlive)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { timedOut(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { readRequests(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (!m_buffer.isEmpty())
                readRequests();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        m_timer.start(requestTimeoutMs);
        readRequests();
    }

private:
    void readRequests()
    {
        const QByteArray data = m_socket->readAll();
        if (m_closing)
            return; // a client may go on sending; it is read and dropped
        m_buffer.append(data);
        // A client that sends request after request and reads none of the answers waits
        // until it has read them; one that goes on sending meanwhile is dropped.
        while (!m_closing && m_socket->bytesToWrite() < kMaxUnsentBytes && readOneRequest()) {
        }
        if (!m_closing && m_buffer.size() > kMaxBufferedBytes) {
            m_closing = true;
            m_socket->abort();
            m_socket->deleteLater();
        }
    }

    // Answers the request at the start of the buffer; false while it is incomplete.
    bool readOneRequest()
    {
        if (m_path.isNull()) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end < 0) {
                if (m_buffer.size() > ShopServer::kMaxLineBytes)
                    answer(ShopReply());
                return false;
            }
            if (end > ShopServer::kMaxLineBytes || !readRequestLine(m_buffer.left(end).trimmed())) {
                answer(ShopReply());
                return false;
            }
            m_buffer.remove(0, end + 1);
        }
        // A request that names an HTTP version sends headers up to an empty line; they are
        // read before answering, so that no unread bytes are left when the socket closes.
        if (m_http) {
            const qsizetype headers = headerBlockLength(m_buffer);
            if (headers < 0) {
                if (m_buffer.size() > ShopServer::kMaxLineBytes)
                    answer(m_responder(m_path));
                return false;
            }
            m_keepOpen = m_keepAlive && m_version == "HTTP/1.1" && !asksToClose(m_buffer.left(headers));
            m_buffer.remove(0, headers);
        }
        answer(m_responder(m_path));
        return true;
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
            m_version = words.at(2);
        }
        m_path = words.at(1);
        return true;
    }

    void timedOut()
    {
        if (m_closing) {
            // The client never took its page.
            m_socket->abort();
            m_socket->deleteLater();
        } else if (m_served > 0 && m_path.isNull() && m_buffer.isEmpty()) {
            close(); // an idle kept-alive connection
        } else {
            answer(ShopReply());
        }
    }

    void answer(const ShopReply &reply)
    {
        ++m_served;
        if (m_keepOpen) {
            m_socket->write(keepAliveAnswer(reply, true));
            m_path = QByteArray();
            m_version.clear();
            m_http = false;
            m_keepOpen = false;
            m_timer.start(m_requestTimeoutMs);
            return;
        }
        if (m_http)
            m_socket->write(m_keepAlive ? keepAliveAnswer(reply, false) : httpAnswer(reply));
        else if (reply.status == ShopReply::Ok)
            m_socket->write(reply.body);
        close();
    }

    void close()
    {
        m_closing = true;
        m_buffer.clear();
        m_timer.start(ShopServer::kWriteTimeoutMs);
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    ShopServer::Responder m_responder;
    int m_requestTimeoutMs;
    bool m_keepAlive;
    QTimer m_timer;
    QByteArray m_buffer;
    QByteArray m_path;
    QByteArray m_version;
    bool m_http = false;
    bool m_keepOpen = false;
    bool m_closing = false;
    int m_served = 0;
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
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new Connection(socket, m_responder, m_requestTimeoutMs, m_keepAlive);
}
