#pragma once

// Servers that behave like a real network in front of the demo shops: each answers 150 ms
// after the request and sends its page at 1 MB/s. One shaping server per demo-shop port runs
// in a thread of its own, so that the search being measured cannot slow it down. It fetches
// the page from the demo shop at full speed, rewrites BottomDollar's discovery answer to name
// the shaped search server, and records every request, so that a plain client can read the
// same pages afterwards. The web shops' HTTP/1.1 connections stay open from one request to the
// next, as theirs do.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

class ShapedNetwork : public QObject
{
public:
    static constexpr int kFirstByteDelayMs = 150;
    static constexpr double kBytesPerSecond = 1e6;

    // Shapes the demo shops' ports base .. base + count - 1.
    ShapedNetwork(quint16 shopBase, int count)
    {
        m_shopBase = shopBase;
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            this,
            [this, count] {
                for (int i = 0; i < count; ++i) {
                    auto *server = new QTcpServer(this);
                    server->listen(QHostAddress::LocalHost, 0);
                    m_ports.append(server->serverPort());
                    connect(server, &QTcpServer::newConnection, this, [this, server, i] {
                        while (QTcpSocket *client = server->nextPendingConnection())
                            serve(client, i);
                    });
                }
            },
            Qt::BlockingQueuedConnection);
    }

    ~ShapedNetwork() override
    {
        QMetaObject::invokeMethod(this, [this] { qDeleteAll(children()); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port(int offset) const { return m_ports.at(offset); }

    // The requests served since the last call: port offset and path.
    QList<QPair<int, QByteArray>> takeRequests()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_requests, {});
    }

private:
    // What one client connection has sent and not yet been answered.
    struct Connection
    {
        QByteArray received;
        bool busy = false;
    };

    void serve(QTcpSocket *client, int offset)
    {
        client->setParent(this);
        auto connection = std::make_shared<Connection>();
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, client, [this, client, offset, connection] {
            connection->received += client->readAll();
            answerNext(client, offset, connection);
        });
    }

    // The services' clients send one line "GET <path>" and read the page until the server
    // closes. A web shop's client speaks HTTP/1.1: its request ends with an empty line, the
    // answer carries its Content-Length, and the connection stays open for the next request,
    // which is answered as the first was, once this one is sent.
    void answerNext(QTcpSocket *client, int offset, const std::shared_ptr<Connection> &connection)
    {
        if (connection->busy)
            return;
        const qsizetype lineEnd = connection->received.indexOf("\r\n");
        if (lineEnd < 0)
            return;
        const QByteArray line = connection->received.left(lineEnd);
        const qsizetype version = line.lastIndexOf(" HTTP/1.");
        const bool http = version > 0;
        QByteArray request;
        if (http) {
            const qsizetype end = connection->received.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            request = connection->received.left(end + 4);
            connection->received.remove(0, end + 4);
        } else {
            request = line + "\r\n";
        }
        connection->busy = true;
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append({offset, line.mid(4, (http ? version : line.size()) - 4)});
        }
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        // The page from the demo shop, at full speed.
        auto *upstream = new QTcpSocket(client);
        auto page = std::make_shared<QByteArray>();
        const auto arrived = [this, client, upstream, page, clock, offset, http, connection] {
            upstream->disconnect();
            upstream->abort();
            upstream->deleteLater();
            if (offset == 0) {
                // BottomDollar's engine server names its search server: the shaped one.
                page->replace(":" + QByteArray::number(m_shopBase + 1) + "/",
                              ":" + QByteArray::number(m_ports.at(1)) + "/");
            }
            const bool keepOpen = http && !page->left(page->indexOf("\r\n\r\n")).toLower().contains("connection: close");
            const qint64 wait = std::max<qint64>(0, kFirstByteDelayMs - clock->elapsed());
            QTimer::singleShot(int(wait), client, [this, client, page, keepOpen, offset, connection] {
                send(client, page, [this, client, keepOpen, offset, connection] {
                    if (!keepOpen) {
                        client->disconnectFromHost();
                        return;
                    }
                    connection->busy = false;
                    answerNext(client, offset, connection);
                });
            });
        };
        connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(request); });
        connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, page, http, arrived] {
            *page += upstream->readAll();
            if (http && answerComplete(*page))
                arrived();
        });
        connect(upstream, &QTcpSocket::disconnected, upstream, [upstream, page, arrived] {
            *page += upstream->readAll();
            arrived();
        });
        upstream->connectToHost(QHostAddress::LocalHost, quint16(m_shopBase + offset));
    }

    // Whether an HTTP answer has its head and as many bytes after it as it says.
    static bool answerComplete(const QByteArray &answer)
    {
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QByteArray head = answer.left(headEnd).toLower();
        const qsizetype at = head.indexOf("\r\ncontent-length:");
        if (at < 0)
            return false;
        const qsizetype valueEnd = head.indexOf("\r\n", at + 2);
        const qint64 length = head.mid(at + 17, valueEnd < 0 ? -1 : valueEnd - at - 17).trimmed().toLongLong();
        return answer.size() >= headEnd + 4 + length;
    }

    // The page at the line's rate, measured from its first byte; then done.
    static void send(QTcpSocket *client, std::shared_ptr<QByteArray> page, std::function<void()> done)
    {
        auto *timer = new QTimer(client);
        timer->setTimerType(Qt::PreciseTimer);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto sent = std::make_shared<qint64>(0);
        const auto tick = [client, timer, page, clock, sent, done] {
            // A first byte at once; then what the rate allows so far.
            const qint64 allowed = std::min<qint64>(
                page->size(), 1 + qint64(double(clock->nsecsElapsed()) / 1e9 * kBytesPerSecond));
            if (allowed > *sent) {
                client->write(page->constData() + *sent, allowed - *sent);
                *sent = allowed;
            }
            if (*sent >= page->size() && timer->isActive()) {
                timer->stop();
                timer->deleteLater();
                done();
            }
        };
        QObject::connect(timer, &QTimer::timeout, client, tick);
        timer->start(1);
        tick();
    }

    QThread m_thread;
    quint16 m_shopBase = 0;
    QList<quint16> m_ports;
    QMutex m_mutex;
    QList<QPair<int, QByteArray>> m_requests;
};
