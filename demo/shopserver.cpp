#include "shopserver.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kHttpVersionLead = QByteArrayLiteral("HTTP/");
const QByteArray kHttpOk = QByteArrayLiteral(
        "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=windows-1252\r\nConnection: close\r\n\r\n");
const QByteArray kHttpNotFound = QByteArrayLiteral("HTTP/1.0 404 Not Found\r\nConnection: close\r\n\r\n");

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
                    answer({});
                return;
            }
            if (end > ShopServer::kMaxLineBytes) {
                answer({});
                return;
            }
            if (!readRequestLine(m_buffer.left(end).trimmed())) {
                answer({});
                return;
            }
            m_buffer.remove(0, end + 1);
        }
        // A request that names an HTTP version sends headers up to an empty line; they are
        // read before answering, so that no unread bytes are left when the socket closes.
        if (m_http && !headersComplete()) {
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
        return m_buffer.startsWith("\r\n") || m_buffer.startsWith('\n') || m_buffer.contains("\r\n\r\n")
                || m_buffer.contains("\n\n");
    }

    void timedOut()
    {
        if (!m_answered) {
            answer({});
            return;
        }
        // The client never took its page.
        m_socket->abort();
        m_socket->deleteLater();
    }

    void answer(const QByteArray &page)
    {
        m_answered = true;
        m_buffer.clear();
        if (m_http)
            m_socket->write(page.isEmpty() ? kHttpNotFound : kHttpOk + page);
        else
            m_socket->write(page);
        m_timer.start(ShopServer::kWriteTimeoutMs);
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
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new Connection(socket, m_responder, m_requestTimeoutMs);
}
