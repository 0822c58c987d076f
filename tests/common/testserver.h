#pragma once

// A one-request-per-connection page server on 127.0.0.1 for network tests: it reads the
// request line, records it, answers with the page chosen for its path and closes, the way
// the shopping services do. Modes let a test trickle the page, keep the connection open,
// or stay silent.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

class TestServer : public QObject
{
public:
    enum class Mode { WholePage, Trickle, NeverClose, Silent };

    explicit TestServer(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    quint16 port() const { return m_server.serverPort(); }
    // "127.0.0.1:port", the form of a host setting.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

    void setMode(Mode mode) { m_mode = mode; }
    void setTrickleChunk(int bytes) { m_trickleChunk = bytes; }
    // The page for every request whose path is not listed with setPageFor().
    void setPage(const QByteArray &page) { m_defaultPage = page; }
    // The page for requests whose path starts with prefix.
    void setPageFor(const QByteArray &prefix, const QByteArray &page) { m_pages.append({prefix, page}); }
    // A page built from the request path, for servers that must answer with their own port.
    void setResponder(std::function<QByteArray(const QByteArray &path)> responder) { m_responder = std::move(responder); }
    // Called once a request has arrived and what its mode sends at once is written: a test
    // cancels from here rather than after a guessed time.
    void setOnAnswered(std::function<void()> onAnswered) { m_onAnswered = std::move(onAnswered); }

    // Every request received, as the raw bytes of its line including CR LF.
    const QList<QByteArray> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

    static QByteArray readFixture(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(path));
        return f.readAll();
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            auto *buffer = new QByteArray;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n");
                if (end < 0 || buffer->isEmpty() || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                const QByteArray line = buffer->left(end + 2);
                m_requests.append(line);
                answer(socket, line.mid(4, line.size() - 6));
                if (m_onAnswered)
                    m_onAnswered();
            });
        }
    }

    QByteArray pageFor(const QByteArray &path) const
    {
        if (m_responder)
            return m_responder(path);
        for (const auto &entry : m_pages) {
            if (path.startsWith(entry.first))
                return entry.second;
        }
        return m_defaultPage;
    }

    void answer(QTcpSocket *socket, const QByteArray &path)
    {
        const QByteArray page = pageFor(path);
        switch (m_mode) {
        case Mode::Silent:
            return;
        case Mode::WholePage:
            socket->write(page);
            socket->disconnectFromHost();
            return;
        case Mode::NeverClose:
            socket->write(page);
            return;
        case Mode::Trickle: {
            QPointer<QTcpSocket> guard(socket);
            auto *timer = new QTimer(socket);
            auto pos = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [guard, timer, page, pos, this] {
                if (!guard)
                    return;
                if (*pos >= page.size()) {
                    timer->stop();
                    guard->disconnectFromHost();
                    return;
                }
                guard->write(page.mid(*pos, m_trickleChunk));
                *pos += m_trickleChunk;
            });
            timer->start(0);
            return;
        }
        }
    }

    QTcpServer m_server;
    Mode m_mode = Mode::WholePage;
    int m_trickleChunk = 1;
    QByteArray m_defaultPage;
    QList<QPair<QByteArray, QByteArray>> m_pages;
    std::function<QByteArray(const QByteArray &)> m_responder;
    QList<QByteArray> m_requests;
    int m_connections = 0;
    std::function<void()> m_onAnswered;
};

// Records what an adapter reports, in order.
#include "common/offerstrings.h"
#include "providers/searchadapter.h"
#include <QStringList>

struct AdapterRecorder
{
    QStringList statuses;
    QStringList errors;
    QList<Offer> items;
    int doneCount = 0;
    // Every signal in order: "S:<status>", "I:<item>", "E:<error>", "D".
    QStringList events;

    explicit AdapterRecorder(SearchAdapter *adapter)
    {
        QObject::connect(adapter, &SearchAdapter::StatusUpdate, adapter, [this](const QString &s) {
            statuses.append(s);
            events.append(QStringLiteral("S:") + s);
        });
        QObject::connect(adapter, &SearchAdapter::ItemUpdate, adapter, [this](const Offer &offer) {
            items.append(offer);
            events.append(QStringLiteral("I:") + offer.item);
        });
        QObject::connect(adapter, &SearchAdapter::SearchError, adapter, [this](const QString &e) {
            errors.append(e);
            events.append(QStringLiteral("E:") + e);
        });
        QObject::connect(adapter, &SearchAdapter::Done, adapter, [this] {
            ++doneCount;
            events.append(QStringLiteral("D"));
        });
    }
};
