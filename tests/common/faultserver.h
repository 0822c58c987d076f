#pragma once

// A page server on 127.0.0.1 that fails on purpose, for tests proving that a search survives
// a broken service. It answers one request per connection, like the shopping services, with
// the page chosen by the request path, delivered the way its mode says. Paths marked healthy
// are always answered whole (BottomDollar's discovery, so that its search meets the fault).
//
// FaultPages builds result pages in the services' formats with numbered items, so a test
// can cut one inside an item block and know which items came before the cut.
//
// A trickling page is paced by the server's clock: a test on simulated time sends the next
// piece by moving its MockClock on. waitingOnTime() tells such a test when moving the clock
// can no longer cut anything short: every connection still open is one the server holds on
// purpose, all it wrote has been read by the client, and nothing else is under way.

#include "providers/pagetext.h"
#include "search/clock.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

class FaultServer : public QObject
{
public:
    enum class Mode {
        Refused,    // nothing listens on the port
        Whole,      // the page, then the connection closes
        Reset,      // the page, then a TCP reset instead of a close
        Silent,     // the request is read, nothing is ever sent
        NeverClose, // the page, then the connection stays open
        Trickle,    // a byte per trickleMs, then the connection closes
        Stream,     // the page, then filler up to streamBytes, written as the client reads
    };

    explicit FaultServer(Mode mode, QObject *parent = nullptr)
        : QObject(parent)
        , m_mode(mode)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        m_port = m_server.serverPort();
        if (mode == Mode::Refused)
            m_server.close();
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    Mode mode() const { return m_mode; }

    // The page for requests whose path starts with prefix, delivered in the server's mode.
    void setPageFor(const QByteArray &prefix, const QByteArray &page) { m_pages.append({prefix, page, false}); }
    // The page for requests whose path starts with prefix, always delivered whole.
    void setHealthyPageFor(const QByteArray &prefix, const QByteArray &page) { m_pages.append({prefix, page, true}); }

    int trickleMs = 50;
    qint64 streamBytes = 50 * 1024 * 1024;
    // What paces a trickling page; set before the first request.
    Clock *clock = Clock::system();
    int requestCount() const { return m_requests; }
    // Pieces written so far, over every connection.
    int writeCount() const { return m_writes; }

    // True when at least one connection is held open on purpose (silent, never closing, or
    // trickling between two pieces) with everything written to it read by the client, and no
    // other connection is still at work (being opened, not yet asked, closing by itself, or
    // with bytes the client has not read). A streaming connection is held too once it was
    // answered: its filler flows for as long as the client reads, so only time ends it.
    // Connections the client has closed do not count.
    bool waitingOnTime() const
    {
        bool holding = false;
        for (const QPointer<QTcpSocket> &socket : m_connections) {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                continue;
            const int peer = peerOf(socket);
            if (peer < 0)
                continue;
            if (!socket->property("answered").toBool())
                return false;
            if (socket->property("streaming").toBool()) {
                holding = true;
                continue;
            }
            if (socket->bytesToWrite() > 0)
                return false;
            int unsent = 0;
            int unread = 0;
            if (::ioctl(int(socket->socketDescriptor()), TIOCOUTQ, &unsent) != 0 || unsent > 0)
                return false;
            if (::ioctl(peer, FIONREAD, &unread) != 0 || unread > 0)
                return false;
            if (!socket->property("holding").toBool())
                return false;
            holding = true;
        }
        return holding;
    }

private:
    struct Page
    {
        QByteArray prefix;
        QByteArray text;
        bool healthy;
    };

    // The client's end of a connection, found among this process's descriptors by its
    // addresses; -1 once the client has closed it.
    int peerOf(QTcpSocket *socket) const
    {
        const auto matches = [this, socket](int fd) {
            sockaddr_in local{};
            sockaddr_in remote{};
            socklen_t localSize = sizeof local;
            socklen_t remoteSize = sizeof remote;
            return ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) == 0
                   && local.sin_family == AF_INET && ntohs(local.sin_port) == socket->peerPort()
                   && ::getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &remoteSize) == 0
                   && ntohs(remote.sin_port) == m_port;
        };
        const int known = socket->property("peer").isValid() ? socket->property("peer").toInt() : -1;
        if (known >= 0 && matches(known))
            return known;
        if (known >= 0)
            return -1; // closed: a later descriptor of the same number is another connection
        for (int fd = 0; fd < 1024; ++fd) {
            if (matches(fd)) {
                socket->setProperty("peer", fd);
                return fd;
            }
        }
        return -1;
    }

    qint64 write(QTcpSocket *socket, const QByteArray &bytes)
    {
        ++m_writes;
        return socket->write(bytes);
    }

    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            m_connections.append(socket);
            peerOf(socket);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                socket->setProperty("request", request);
                const qsizetype end = request.indexOf("\r\n");
                if (end < 0 || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                ++m_requests;
                answer(socket, request.mid(4, end - 4));
            });
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &path)
    {
        Page page{QByteArray(), QByteArray(), false};
        for (const Page &p : qAsConst(m_pages)) {
            if (path.startsWith(p.prefix)) {
                page = p;
                break;
            }
        }
        const Mode mode = page.healthy ? Mode::Whole : m_mode;
        socket->setProperty("holding", mode == Mode::Silent || mode == Mode::NeverClose || mode == Mode::Trickle);
        socket->setProperty("streaming", mode == Mode::Stream);
        switch (mode) {
        case Mode::Refused:
        case Mode::Silent:
            return;
        case Mode::Whole:
            write(socket, page.text);
            socket->disconnectFromHost();
            return;
        case Mode::NeverClose:
            write(socket, page.text);
            return;
        case Mode::Reset:
            write(socket, page.text);
            socket->flush();
            // A moment for the bytes to reach the client, then a reset: with a zero linger
            // time close() sends RST instead of FIN.
            QTimer::singleShot(20, socket, [socket] {
                const linger hard{1, 0};
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                socket->abort();
                socket->deleteLater();
            });
            return;
        case Mode::Trickle:
            trickle(socket, page.text);
            return;
        case Mode::Stream:
            stream(socket, page.text);
            return;
        }
    }

    // Paced by the clock rather than by counting ticks: on a loaded machine real ticks come
    // late, and a page trickling slower than asked trips the watchdog of a test that counts
    // on the pace.
    void trickle(QTcpSocket *socket, const QByteArray &text)
    {
        ClockTimer *timer = clock->createTimer(false).release();
        timer->setParent(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const qint64 start = clock->msecsSinceStart();
        QObject::connect(timer, &ClockTimer::timeout, socket,
                         [this, socket, timer, text, sent, start, ms = std::max(1, trickleMs)] {
                             if (*sent >= text.size()) {
                                 timer->stop();
                                 socket->setProperty("holding", false);
                                 socket->disconnectFromHost();
                                 return;
                             }
                             const qint64 elapsed = clock->msecsSinceStart() - start;
                             const qsizetype due = std::max<qsizetype>(*sent + 1, elapsed / ms);
                             const qsizetype upTo = std::min<qsizetype>(text.size(), due);
                             write(socket, text.mid(*sent, upTo - *sent));
                             *sent = upTo;
                         });
        timer->start(trickleMs);
    }

    // Writes no faster than the client reads, so the server itself stays small.
    void stream(QTcpSocket *socket, const QByteArray &head)
    {
        static const QByteArray filler = QByteArray("<P>filler text without any marker</P>\n").repeated(1700);
        auto left = std::make_shared<qint64>(streamBytes - head.size());
        write(socket, head);
        const auto more = [this, socket, left] {
            while (*left > 0 && socket->bytesToWrite() < 4 * filler.size()) {
                const QByteArray chunk = filler.left(int(qMin<qint64>(*left, filler.size())));
                write(socket, chunk);
                *left -= chunk.size();
            }
            if (*left <= 0 && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer m_server;
    Mode m_mode;
    quint16 m_port = 0;
    QList<Page> m_pages;
    QList<QPointer<QTcpSocket>> m_connections;
    int m_requests = 0;
    int m_writes = 0;
};

namespace FaultPages {

// The request path of each service's result page (BottomDollar: of its search server).
inline const QByteArray kShopFindPath = QByteArrayLiteral("/cgi-bin/shopfind");
inline const QByteArray kIMallPath = QByteArrayLiteral("/cgi-bin/alisearch");
inline const QByteArray kBottomDollarSearchPath = QByteArrayLiteral("/fastsearch?Type=Search&WebSite=");
inline const QByteArray kVirtualOutletPath = QByteArrayLiteral("/proresult.asp");
inline const QByteArray kBottomDollarDiscoveryPath = QByteArrayLiteral("/fastsearch?Type=Search&SearchFor=QIP");

// The start of iMall's request for its second page (results from 50), as it goes out. Its
// first page starts the same way, so a server lists this one first.
inline QByteArray iMallSecondPagePath()
{
    QByteArray path = kIMallPath + "?index_name=prod;search_size=100;connector=AND;rid=0;search_type_1=stem;start=50;";
    PageText::EncodeQuery(path);
    return path;
}

// BottomDollar's engine server names the search server in its one link.
inline QByteArray discoveryPage(const QString &searchServer)
{
    return "<HTML><BODY>Use <A HREF=\"http://" + searchServer.toLatin1()
           + "/fastsearch?Type=Search\">this server</A></BODY></HTML>";
}

struct Shape
{
    QByteArray head;
    QByteArray item; // "%1" is the item's number
    QByteArray tail;
};

// Toys pages in each service's layout (the VirtualOutlet one is its product layout).
inline Shape shopFind()
{
    return {"<HTML><BODY>\n<P>Results <A HREF='/cgi-bin/shopfind?first=1'>Previous</A> | Next</P>\n<OL>\n",
            "<LI><A HREF='/cgi-bin/sflink?n=%1&u=http://www.sf%1.example/item'>shopfind item %1</A>&nbsp;&nbsp;"
            "(from <A HREF=http://www.sf%1.example/><FONT SIZE=2>ShopFind Store %1</FONT></A>)<BR>\n"
            "<FONT COLOR=\"#005500\"><B>$1%1.00</B></FONT>\n",
            "</OL>\n</BODY></HTML>\n"};
}

inline Shape iMall()
{
    return {"<HTML><BODY>\n<H2>Products</H2>\n<DL>\n",
            "<DT><A HREF=\"http://www.im%1.example/item\"><B>imall item %1</B></A>\n"
            "<DD>Plain<BR><EM>Store %1</EM> $2%1.00</DD>\n",
            "</DL>\n</BODY></HTML>\n"};
}

inline Shape bottomDollar()
{
    return {"<HTML><BODY>\n<TABLE>\n<TR><TH>Store</TH><TH>Product</TH><TH>Price</TH><TH>MORE</TH></TR>\n",
            "<TR><TD><A HREF=\"/fastsearch?Type=Store&URL=http%3a%2f%2fwww.bd%1.example%2f&\">BottomDollar Store %1</A>"
            "</TD><TD>bottomdollar item %1</TD><TD>$3%1.00</TD>\n"
            "<TD><A HREF=\"/fastsearch?Type=Click&URL=http%3a%2f%2fwww.bd%1.example%2fitem\">details</A></TD></TR>\n",
            "</TABLE>\n<IMG SRC=\"/images/nav_foot_front.gif\">\n</BODY></HTML>\n"};
}

inline Shape virtualOutlet()
{
    return {"<HTML><BODY>\n<TABLE>\n<!-- Results Table Header -->\n<TR><TH>Store</TH><TH>Product</TH></TR>\n",
            "<TR><TD VALIGN=TOP><FONT FACE=Arial>VirtualOutlet Store %1</FONT></TD>\n"
            "<TD><A HREF=\"/detail.asp?id=%1\">virtualoutlet item %1</A></TD>\n"
            "<TD><FONT FACE=Arial>$4%1.00</FONT></TD>\n"
            "<TD><A HREF=\"/redir.asp?id=%1&URL=http%3A%2F%2Fwww.vo%1.example%2Fitem\">Buy</A></TD></TR>\n",
            "<!--Search Item End-->\n</TABLE>\n</BODY></HTML>\n"};
}

inline QByteArray itemBlock(const Shape &shape, int number)
{
    return QByteArray(shape.item).replace("%1", QByteArray::number(number));
}

// The whole page with items 1 to count.
inline QByteArray page(const Shape &shape, int count)
{
    QByteArray text = shape.head;
    for (int i = 1; i <= count; ++i)
        text += itemBlock(shape, i);
    return text + shape.tail;
}

// Items 1 to complete whole, then the page ends in the middle of the next item's block.
inline QByteArray cutPage(const Shape &shape, int complete)
{
    QByteArray text = shape.head;
    for (int i = 1; i <= complete; ++i)
        text += itemBlock(shape, i);
    const QByteArray next = itemBlock(shape, complete + 1);
    return text + next.left(next.size() / 2);
}

// Bytes of every value, the same for every run.
inline QByteArray garbage(int size)
{
    QRandomGenerator random(20240229);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace FaultPages

Q_DECLARE_METATYPE(FaultServer::Mode)

// The fault cases both fault tests run, one search per case, and the pages they serve.
namespace FaultCases {

enum class Pages { Whole, Cut, Garbage };

constexpr int kItemsOnPage = 3;
constexpr int kItemsBeforeCut = 2;

// Columns mode, pages, rowsPerService (offers from each service; -1: whatever was
// read before the watchdog) and unreached (no service could be reached at all).
inline void addRows()
{
    QTest::addColumn<FaultServer::Mode>("mode");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsPerService");
    QTest::addColumn<bool>("unreached");
    using M = FaultServer::Mode;
    QTest::newRow("connection refused") << M::Refused << int(Pages::Whole) << 0 << true;
    QTest::newRow("reset mid-page") << M::Reset << int(Pages::Cut) << kItemsBeforeCut << false;
    QTest::newRow("accepted but silent") << M::Silent << int(Pages::Whole) << 0 << false;
    QTest::newRow("never closing") << M::NeverClose << int(Pages::Whole) << kItemsOnPage << false;
    QTest::newRow("trickling a byte every 50 ms") << M::Trickle << int(Pages::Whole) << -1 << false;
    QTest::newRow("50 MiB page") << M::Stream << int(Pages::Whole) << kItemsOnPage << false;
    QTest::newRow("binary garbage") << M::Whole << int(Pages::Garbage) << 0 << false;
    QTest::newRow("page cut inside an item") << M::Whole << int(Pages::Cut) << kItemsBeforeCut << false;
}

// The final status of a search that placed count offers.
inline QString finalStatus(int count, bool unreached)
{
    QString status = QString::number(count) + QStringLiteral(" item(s) found");
    if (unreached)
        status += QStringLiteral(": no service could be reached (Search > Search Report)");
    return status;
}

// Every service's Toys page in the case's shape; BottomDollar's discovery names this server.
// iMall's second page (results from 50) is always the empty list a three-offer search has
// there: whether iMall gets to ask for it (after a first page that ended early) or not (the
// watchdog came first), the offers are the same.
inline void servePages(FaultServer &server, Pages pages)
{
    server.setHealthyPageFor(FaultPages::kBottomDollarDiscoveryPath, FaultPages::discoveryPage(server.host()));
    server.setHealthyPageFor(FaultPages::iMallSecondPagePath(), FaultPages::page(FaultPages::iMall(), 0));
    const struct
    {
        QByteArray path;
        FaultPages::Shape shape;
    } services[] = {
        {FaultPages::kBottomDollarSearchPath, FaultPages::bottomDollar()},
        {FaultPages::kVirtualOutletPath, FaultPages::virtualOutlet()},
        {FaultPages::kShopFindPath, FaultPages::shopFind()},
        {FaultPages::kIMallPath, FaultPages::iMall()},
    };
    for (const auto &service : services) {
        switch (pages) {
        case Pages::Whole:
            server.setPageFor(service.path, FaultPages::page(service.shape, kItemsOnPage));
            break;
        case Pages::Cut:
            server.setPageFor(service.path, FaultPages::cutPage(service.shape, kItemsBeforeCut));
            break;
        case Pages::Garbage:
            server.setPageFor(service.path, FaultPages::garbage(64 * 1024));
            break;
        }
    }
}

} // namespace FaultCases
