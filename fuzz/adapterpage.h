#pragma once

// Runs a real adapter's page parser under the page harness. The adapter's socket is
// connected to a local server that never sends or closes, so the parser sees a page that is
// still arriving (EndOfData false) until the harness closes the connection.

#include "fuzzing.h"

#include "providers/searchadapter.h"
#include "net/socketcontrol.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace Fuzzing {

// The protected parser entry and state of an adapter, opened up for the harness.
template <typename Adapter>
class ParserProbe : public Adapter
{
public:
    using Adapter::parsePage;
    bool parseFinished() const { return this->m_parse.parseFinished; }
    SocketControl *socket() const { return this->Inet; }
};

class HoldOpenServer
{
public:
    HoldOpenServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

inline HoldOpenServer &holdOpenServer()
{
    static HoldOpenServer *server = new HoldOpenServer;
    return *server;
}

// What an adapter promises about the texts it reports.
enum class ItemLink { Cleaned, RawBetweenQuotes };

template <typename Adapter>
void fuzzAdapterPage(const uint8_t *data, size_t size, ItemLink itemLink)
{
    FuzzedDataProvider input(data, size);
    {
        ParserProbe<Adapter> adapter;
        adapter.setHost(QStringLiteral("mall.example"));
        adapter.socket()->setRemoteHost(holdOpenServer().host());
        adapter.socket()->Connect();
        check(adapter.socket()->isConnected() && !adapter.socket()->endOfData(),
              "the local server did not take the connection");

        PageParser parser;
        parser.parse = [&adapter](QByteArray &pageText, int &parsePos) { adapter.parsePage(pageText, parsePos); };
        parser.finished = [&adapter] { return adapter.parseFinished(); };
        parser.closeConnection = [&adapter] { adapter.socket()->Disconnect(); };

        QObject::connect(&adapter, &SearchAdapter::StatusUpdate, &adapter, [&parser](const QString &status) {
            ++parser.statuses;
            check(isPlainText(status), "control characters in a status text", status);
        });
        QObject::connect(&adapter, &SearchAdapter::ItemUpdate, &adapter,
                         [&parser, itemLink](const Offer &offer) {
                             ++parser.items;
                             for (const QString *text : {&offer.item, &offer.vendor, &offer.price, &offer.vendorUrl})
                                 check(isPlainText(*text), "control characters in a reported text", *text);
                             if (itemLink == ItemLink::Cleaned)
                                 check(isPlainText(offer.url), "control characters in an item link", offer.url);
                             else
                                 check(!offer.url.contains(QLatin1Char('"')), "a quote inside an item link", offer.url);
                         });
        feedPage(input, parser);
    }
    flushEvents();
}

} // namespace Fuzzing
