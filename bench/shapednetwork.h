#pragma once

// Servers that behave like a real network in front of the demo shops: each answers 150 ms
// after the request and sends its page at 1 MB/s. One shaping server per demo-shop port runs
// in a thread of its own, so that the search being measured cannot slow it down. It fetches
// the page from the demo shop at full speed, rewrites BottomDollar's discovery answer to name
// the shaped search server, and records every request, so that a plain client can read the
// same pages afterwards.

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
    void serve(QTcpSocket *client, int offset)
    {
        client->setParent(this);
        auto request = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, client, [this, client, offset, request] {
            if (request->endsWith('\n'))
                return;
            *request += client->readAll();
            const qsizetype end = request->indexOf("\r\n");
            if (end < 0)
                return;
            *request = request->left(end + 2);
            {
                QMutexLocker lock(&m_mutex);
                m_requests.append({offset, request->mid(4, end - 4)});
            }
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            // The page from the demo shop, at full speed.
            auto *upstream = new QTcpSocket(client);
            auto page = std::make_shared<QByteArray>();
            connect(upstream, &QTcpSocket::connected, upstream, [upstream, request] { upstream->write(*request); });
            connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, page] { *page += upstream->readAll(); });
            connect(upstream, &QTcpSocket::disconnected, client, [this, client, upstream, page, clock, offset] {
                *page += upstream->readAll();
                upstream->deleteLater();
                if (offset == 0) {
                    // BottomDollar's engine server names its search server: the shaped one.
                    page->replace(":" + QByteArray::number(m_shopBase + 1) + "/",
                                  ":" + QByteArray::number(m_ports.at(1)) + "/");
                }
                const qint64 wait = std::max<qint64>(0, kFirstByteDelayMs - clock->elapsed());
                QTimer::singleShot(int(wait), client, [client, page] { send(client, page); });
            });
            upstream->connectToHost(QHostAddress::LocalHost, quint16(m_shopBase + offset));
        });
    }

    // The page at the line's rate, measured from its first byte.
    static void send(QTcpSocket *client, std::shared_ptr<QByteArray> page)
    {
        auto *timer = new QTimer(client);
        timer->setTimerType(Qt::PreciseTimer);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto sent = std::make_shared<qint64>(0);
        const auto tick = [client, timer, page, clock, sent] {
            // A first byte at once; then what the rate allows so far.
            const qint64 allowed = std::min<qint64>(
                page->size(), 1 + qint64(double(clock->nsecsElapsed()) / 1e9 * kBytesPerSecond));
            if (allowed > *sent) {
                client->write(page->constData() + *sent, allowed - *sent);
                *sent = allowed;
            }
            if (*sent >= page->size()) {
                timer->stop();
                client->disconnectFromHost();
            }
        };
        QObject::connect(timer, &QTimer::timeout, client, tick);
        tick();
        timer->start(1);
    }

    QThread m_thread;
    quint16 m_shopBase = 0;
    QList<quint16> m_ports;
    QMutex m_mutex;
    QList<QPair<int, QByteArray>> m_requests;
};
