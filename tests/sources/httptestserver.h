#pragma once

// An HTTP/1.1 server on 127.0.0.1 for the sources' tests, plain or over TLS (QSslServer with
// a certificate the test names). It answers each request of a connection with what the
// test's responder gives, keeping the connection open for the next as a keep-alive server
// does; an answer can trickle in small pieces, or stop short and never close.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

class HttpTestServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Bytes per write, one write per turn of the event loop; 0: all at once.
        int pieceBytes = 0;
        // Send the head and the body but announce more than that, and never close.
        bool neverClose = false;
    };
    using Responder = std::function<Answer(const QByteArray &path)>;

    // tls: a QSslServer with this configuration (its certificate and key).
    explicit HttpTestServer(const QSslConfiguration *tls = nullptr, QObject *parent = nullptr)
        : QObject(parent)
    {
        if (tls) {
            auto *server = new QSslServer(this);
            server->setSslConfiguration(*tls);
            m_server = server;
            m_scheme = QStringLiteral("https");
        } else {
            m_server = new QTcpServer(this);
            m_scheme = QStringLiteral("http");
        }
        m_server->listen(QHostAddress::LocalHost, 0);
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
    }

    // "http://127.0.0.1:PORT" or "https://...".
    QString origin() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(m_scheme).arg(m_server->serverPort());
    }
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    void setAnswer(const Answer &answer)
    {
        m_responder = [answer](const QByteArray &) { return answer; };
    }
    // Called once a request's answer has begun: a test stops a search from here.
    void setOnAnswered(std::function<void()> onAnswered) { m_onAnswered = std::move(onAnswered); }

    // Each request's head, request line and headers.
    const QList<QByteArray> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

    static Answer page(const QByteArray &body, const QByteArray &contentType)
    {
        Answer answer;
        answer.body = body;
        answer.headers = {{"Content-Type", contentType}};
        return answer;
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            ++m_connections;
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                qsizetype end;
                while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                    const QByteArray head = buffer->left(end + 4);
                    buffer->remove(0, end + 4);
                    m_requests.append(head);
                    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
                    answer(socket, words.value(1));
                }
            });
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &path)
    {
        const Answer a = m_responder ? m_responder(path) : Answer{404, {}, {}, 0, false};
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " Status\r\n";
        bool hasLength = false;
        for (const auto &header : a.headers) {
            out += header.first + ": " + header.second + "\r\n";
            hasLength = hasLength || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        }
        if (!hasLength)
            out += "Content-Length: " + QByteArray::number(a.body.size() + (a.neverClose ? 1000 : 0)) + "\r\n";
        out += "\r\n" + a.body;
        if (a.pieceBytes <= 0) {
            socket->write(out);
        } else {
            auto rest = std::make_shared<QByteArray>(out);
            auto *timer = new QTimer(socket);
            QPointer<QTcpSocket> alive(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [timer, rest, alive, n = a.pieceBytes] {
                if (!alive || rest->isEmpty()) {
                    timer->stop();
                    timer->deleteLater();
                    return;
                }
                alive->write(rest->left(n));
                rest->remove(0, n);
            });
            timer->start(0);
        }
        if (m_onAnswered)
            m_onAnswered();
    }

    QTcpServer *m_server = nullptr;
    QString m_scheme;
    Responder m_responder;
    std::function<void()> m_onAnswered;
    QList<QByteArray> m_requests;
    int m_connections = 0;
};
