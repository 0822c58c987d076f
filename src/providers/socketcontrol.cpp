/*
 * Turns QTcpSocket's signals into blocking calls: Connect, Write and Read wait in a nested event
 * loop in waitFor and then judge the outcome from the socket's own state. Connect must come first
 * and replaces any earlier socket; without one, Write returns -1 and Read 0. m_closed records the
 * end of the connection, while bytes already buffered stay readable. Other code runs during a
 * wait, so Abort and Release can be called in the middle of one.
 */
#include "providers/socketcontrol.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Error numbers reported for attempts that cannot be made; the text says what happened.
constexpr int kErrorHostNotFound = 11001;
constexpr int kErrorNoHost = 10049;

// What the socket may hold beyond what Read has taken. Unlimited, a fast server could fill
// memory while the adapter reads its 256-byte pieces; the rest waits in the kernel.
constexpr qint64 kReadBufferBytes = 64 * 1024;

} // namespace

SocketControl::SocketControl(QObject *parent)
    : QObject(parent)
{
}

SocketControl::~SocketControl()
{
    Abort();
    Release();
}

SocketControl::Wake SocketControl::waitFor(const char *signal)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The awaited signal, a close and an error all count as Event, so the caller has to look at
    // the socket to learn which one came.
    Wake wake = Wake::Event;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        wake = Wake::Timeout;
        loop.quit();
    });
    connect(m_socket, signal, &loop, SLOT(quit()));
    // A closed connection ends every wait: there is nothing more to come.
    connect(m_socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    connect(m_socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(m_timeoutMs);
    // Events handled in this loop may start a further wait; putting the outer loop back afterwards
    // keeps m_wait, which Abort uses, on the innermost one.
    QEventLoop *outer = m_wait;
    m_wait = &loop;
    m_aborted = false;
    loop.exec();
    m_wait = outer;
    if (m_aborted) {
        m_aborted = false;
        return Wake::Aborted;
    }
    return wake;
}

bool SocketControl::Connect()
{
    m_errorCode = 0;
    m_errorText.clear();
    Release();
    ++m_connectAttempts;

    QString host = m_remoteHost.trimmed();
    int port = m_remotePort;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // Only a lone colon followed by a port from 1 to 65535 is split off: localhost:8080 gives
    // localhost and 8080, while localhost:70000 stays whole and the port remains m_remotePort.
    if (colon > 0 && !host.contains(QLatin1Char(']')) && host.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536) {
            port = p;
            host.truncate(colon);
        }
    }
    if (host.isEmpty()) {
        m_errorCode = kErrorNoHost;
        m_errorText = QStringLiteral("No host name was given");
        return false;
    }

    m_socket = new QTcpSocket(this);
    m_socket->setReadBufferSize(kReadBufferBytes);
    m_closed = false;
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { m_closed = true; });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            m_closed = true;
    });
    m_socket->connectToHost(host, quint16(port));
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        waitFor(SIGNAL(connected()));
    }
    if (m_socket->error() == QAbstractSocket::HostNotFoundError) {
        m_errorCode = kErrorHostNotFound;
        m_errorText = QStringLiteral("Host not found: %1").arg(host);
        Release();
        return false;
    }
    // Drops an attempt still under way after a timeout or Abort, so that it cannot connect later.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        m_socket->abort();
    return true;
}

bool SocketControl::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

qint64 SocketControl::Write(const QByteArray &data)
{
    if (!isConnected())
        return -1;
    if (m_socket->write(data) != data.size())
        return -1;
    // Each wait starts the timeout afresh, so it limits a single stall and not the whole sending.
    while (m_socket->bytesToWrite() > 0 && isConnected()) {
        if (waitFor(SIGNAL(bytesWritten(qint64))) != Wake::Event)
            break;
    }
    return m_socket->bytesToWrite() == 0 ? data.size() : -1;
}

int SocketControl::Read(QByteArray &buffer, int maxLength)
{
    buffer.clear();
    if (!m_socket || maxLength <= 0)
        return 0;
    if (readWouldWait())
        waitFor(SIGNAL(readyRead()));
    // The wait ran other events, and a Release among them clears m_socket.
    if (!m_socket)
        return 0;
    buffer = m_socket->read(maxLength);
    m_bytesRead += buffer.size();
    return int(buffer.size());
}

bool SocketControl::endOfData() const
{
    if (!m_socket)
        return true;
    const bool closed = m_closed || m_socket->state() == QAbstractSocket::UnconnectedState;
    // With 300 bytes still buffered at the close, Read takes 256 and then 44 before this turns
    // true.
    return closed && m_socket->bytesAvailable() == 0;
}

bool SocketControl::readWouldWait() const
{
    return m_socket && m_socket->bytesAvailable() == 0 && !m_closed
        && m_socket->state() == QAbstractSocket::ConnectedState;
}

void SocketControl::Abort()
{
    // Without a wait in progress nothing is remembered, and the next blocking call runs normally.
    if (m_wait) {
        m_aborted = true;
        m_wait->quit();
    }
}

void SocketControl::Disconnect()
{
    if (!m_socket)
        return;
    m_socket->abort();
    m_closed = true;
}

void SocketControl::Release()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    // Cleared before abort(), whose signals can arrive during that call and must find no current
    // socket.
    m_socket = nullptr;
    m_closed = true;
    socket->abort();
    // A wait further up the stack may still reference the socket through its connections;
    // deleteLater lets it unwind first.
    socket->disconnect(this);
    socket->deleteLater();
}
