#include "net/socketcontrol.h"

#include "net/socketsend.h"

#include "text/printabletext.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Error numbers reported for attempts that cannot be made; the text says what happened.
constexpr int kErrorHostNotFound = 11001;
constexpr int kErrorNoHost = 10049;

// What the control may hold beyond what Read has taken. Unlimited, a fast server could fill
// memory while the adapter reads its 256-byte pieces; the rest waits in the kernel.
constexpr qsizetype kReadBufferBytes = 64 * 1024;

// How long an address may try alone before the next one starts too (RFC 8305's "Connection
// Attempt Delay"); all of them together stay within the control's timeout.
constexpr int kAttemptDelayMs = 250;

// How much of a host setting an error text repeats: enough to recognise it, not a 10 kB line.
constexpr int kHostTextLength = 80;

struct SocketAddress
{
    sockaddr_storage address{};
    socklen_t size = 0;
};

// With AI_NUMERICHOST getaddrinfo only parses the text and never asks a name server, so this
// may run on the GUI thread.
bool numericAddress(const QString &text, quint16 port, SocketAddress &out)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(text.toLatin1().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return false;
    const bool fits = found->ai_addrlen <= sizeof out.address;
    if (fits) {
        std::memcpy(&out.address, found->ai_addr, found->ai_addrlen);
        out.size = found->ai_addrlen;
    }
    ::freeaddrinfo(found);
    return fits;
}

// The system's resolver, as QHostInfo asks it: international names in their ASCII form,
// only the address families this machine has, each address once in the resolver's order.
QStringList systemLookup(const QString &hostName)
{
    const QByteArray name = QUrl::toAce(hostName);
    if (name.isEmpty())
        return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    int result = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (result == EAI_BADFLAGS) {
        hints.ai_flags = 0;
        result = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    }
    if (result != 0)
        return {};
    QStringList addresses;
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        const QString address = QString::fromLatin1(text);
        if (!addresses.contains(address))
            addresses.append(address);
    }
    ::freeaddrinfo(found);
    return addresses;
}

} // namespace

// Shared by the control and its lookup thread, which may outlive the control: the thread
// reaches the control only through owner, under the mutex, and the control clears owner
// before it forgets the lookup or dies.
struct SocketControl::Lookup
{
    std::mutex mutex;
    SocketControl *owner = nullptr;
};

// The waits in progress, innermost first. An event wakes every wait that is for it; a closed
// connection and Abort() wake them all.
struct SocketControl::Waiting
{
    QEventLoop *loop;
    Await what;
    Waiting *outer;
};

SocketControl::SocketControl(QObject *parent)
    : QObject(parent)
{
}

SocketControl::~SocketControl()
{
    Abort();
    Release();
}

SocketControl::Wake SocketControl::waitFor(Await what)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    Wake wake = Wake::Event;
    connect(&timer, &QTimer::timeout, &loop, [&] {
        wake = Wake::Timeout;
        loop.quit();
    });
    // An abort that came before this wait (while the caller yielded between two calls) is
    // still in force: the wait would otherwise block for its whole timeout.
    if (m_aborted)
        return Wake::Aborted;
    timer.start(m_timeoutMs);
    Waiting waiting{&loop, what, m_wait};
    m_wait = &waiting;
    loop.exec();
    m_wait = waiting.outer;
    return m_aborted ? Wake::Aborted : wake;
}

void SocketControl::wake(Await what)
{
    for (Waiting *waiting = m_wait; waiting; waiting = waiting->outer) {
        if (what == Await::Anything || what == waiting->what)
            waiting->loop->quit();
    }
}

void SocketControl::splitHost(const QString &setting, QString &host, int &port)
{
    host = setting.trimmed();
    const auto portAfter = [&host, &port](qsizetype colon) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (!ok || p <= 0 || p >= 65536)
            return false;
        port = p;
        return true;
    };
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0)
            return;
        const bool bare = close == host.size() - 1;
        if (bare || (host.at(close + 1) == QLatin1Char(':') && portAfter(close + 1)))
            host = host.mid(1, close - 1);
        return;
    }
    // More than one colon without brackets is a v6 address, which has no port then.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && host.count(QLatin1Char(':')) == 1 && portAfter(colon))
        host.truncate(colon);
}

bool SocketControl::Connect()
{
    m_errorCode = 0;
    m_errorText.clear();
    Release();
    m_aborted = false;
    m_reset = false;
    ++m_connectAttempts;

    QString host;
    int port = m_remotePort;
    splitHost(m_remoteHost, host, port);
    if (host.isEmpty()) {
        m_errorCode = kErrorNoHost;
        m_errorText = QStringLiteral("No host name was given");
        return false;
    }

    // The notifiers are made in, and belong to, the thread the control lives in.
    Q_ASSERT(thread() == QThread::currentThread());
    m_port = quint16(port);
    m_hostNotFound = false;
    SocketAddress numeric;
    if (numericAddress(host, m_port, numeric)) {
        m_addresses = QStringList{host};
        connectToNextAddress();
    } else {
        startLookup(host);
    }
    if (m_phase == Phase::LookingUp || m_phase == Phase::Connecting)
        waitFor(Await::Connection);
    if (m_hostNotFound) {
        m_errorCode = kErrorHostNotFound;
        m_errorText = QStringLiteral("Host not found: %1").arg(Text::printable(host, kHostTextLength));
        Release();
        return false;
    }
    if (m_phase == Phase::LookingUp || m_phase == Phase::Connecting) {
        // Timed out or aborted: whatever the attempt would still bring is not wanted.
        dropLookup();
        closeSocket();
        m_addresses.clear();
        m_phase = Phase::Closed;
    }
    return true;
}

void SocketControl::startLookup(const QString &host)
{
    auto lookup = std::make_shared<Lookup>();
    lookup->owner = this;
    m_lookup = lookup;
    m_phase = Phase::LookingUp;
    const NameLookup resolve = m_nameLookup ? m_nameLookup : NameLookup(systemLookup);
    try {
        std::thread([lookup, resolve, host] {
            const QStringList addresses = resolve(host);
            const std::lock_guard<std::mutex> lock(lookup->mutex);
            if (SocketControl *owner = lookup->owner) {
                // Queued into the control's thread. Should the control be destroyed before
                // the call is delivered, Qt discards the call with it.
                QMetaObject::invokeMethod(
                    owner, [owner, lookup, addresses] { owner->lookupFinished(lookup, addresses); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error &) {
        // No thread to ask on: the name cannot be resolved now.
        lookupFinished(lookup, QStringList());
    }
}

void SocketControl::lookupFinished(const std::shared_ptr<Lookup> &lookup, const QStringList &addresses)
{
    // The answer for an attempt given up meanwhile (timed out, released, connected anew).
    if (lookup != m_lookup)
        return;
    m_lookup.reset();
    if (addresses.isEmpty()) {
        m_hostNotFound = true;
        m_phase = Phase::Closed;
        wake(Await::Connection);
        return;
    }
    m_addresses = addresses;
    connectToNextAddress();
}

void SocketControl::dropLookup()
{
    if (!m_lookup)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_lookup->mutex);
        m_lookup->owner = nullptr;
    }
    m_lookup.reset();
}

void SocketControl::connectToNextAddress()
{
    m_phase = Phase::Connecting;
    while (!m_addresses.isEmpty()) {
        SocketAddress address;
        if (!numericAddress(m_addresses.takeFirst(), m_port, address))
            continue;
        const int fd = ::socket(address.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            continue;
        const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address.address), address.size);
        if (result != 0 && errno != EINPROGRESS && errno != EINTR) {
            // Refused or unreachable at once: the next address, as QTcpSocket does.
            ::close(fd);
            continue;
        }
        if (result == 0) {
            connected(fd);
            return;
        }
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { attemptProgressed(fd); });
        m_attempts.push_back({fd, notifier});
        // While this one still tries, the next address gets its turn shortly after, so an
        // unreachable first address (a broken IPv6 route) cannot use the whole timeout.
        if (!m_addresses.isEmpty()) {
            if (!m_nextAttempt) {
                m_nextAttempt = new QTimer(this);
                m_nextAttempt->setSingleShot(true);
                connect(m_nextAttempt, &QTimer::timeout, this, &SocketControl::connectToNextAddress);
            }
            m_nextAttempt->start(kAttemptDelayMs);
        }
        return;
    }
    if (!m_attempts.empty())
        return;
    // Every address refused: a connection attempt that failed, not an error of the call.
    m_phase = Phase::Closed;
    wake(Await::Connection);
}

void SocketControl::attemptProgressed(int fd)
{
    const auto attempt = std::find_if(m_attempts.begin(), m_attempts.end(),
                                      [fd](const Attempt &a) { return a.fd == fd; });
    if (attempt == m_attempts.end())
        return;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        error = errno;
    // Unwatched before anything else: the notifier is the sender of this call.
    attempt->notifier->setEnabled(false);
    attempt->notifier->deleteLater();
    m_attempts.erase(attempt);
    if (error == 0) {
        connected(fd);
        return;
    }
    ::close(fd);
    // Refused: the next address at once rather than after the delay.
    if (m_nextAttempt)
        m_nextAttempt->stop();
    connectToNextAddress();
}

void SocketControl::dropAttempts()
{
    if (m_nextAttempt)
        m_nextAttempt->stop();
    for (const Attempt &attempt : m_attempts) {
        attempt.notifier->setEnabled(false);
        attempt.notifier->deleteLater();
        ::close(attempt.fd);
    }
    m_attempts.clear();
}

void SocketControl::connected(int fd)
{
    // The first address to answer wins; the others are given up.
    dropAttempts();
    m_addresses.clear();
    if (!m_readNotifier) {
        m_readNotifier = new QSocketNotifier(QSocketNotifier::Read, this);
        connect(m_readNotifier, &QSocketNotifier::activated, this, &SocketControl::readable);
        m_writeNotifier = new QSocketNotifier(QSocketNotifier::Write, this);
        connect(m_writeNotifier, &QSocketNotifier::activated, this, &SocketControl::writable);
    }
    m_fd = fd;
    m_readNotifier->setSocket(fd);
    m_writeNotifier->setSocket(fd);
    m_phase = Phase::Connected;
    m_readNotifier->setEnabled(true);
    wake(Await::Connection);
}

void SocketControl::writable()
{
    // Writability lasts: the notifier is on only while someone waits for it.
    m_writeNotifier->setEnabled(false);
    wake(Await::Sent);
}

void SocketControl::readable()
{
    if (m_fd < 0)
        return;
    // Room is made at the front only once what Read has taken outweighs what is left, so the
    // move costs no more than the bytes already taken.
    if (m_readPos > 0 && m_readPos >= bytesBuffered()) {
        m_readBuffer.remove(0, m_readPos);
        m_readPos = 0;
    }
    const qsizetype room = kReadBufferBytes - bytesBuffered();
    if (room <= 0) {
        m_readNotifier->setEnabled(false);
        return;
    }
    const qsizetype had = m_readBuffer.size();
    m_readBuffer.resize(had + room);
    const ssize_t got = ::recv(m_fd, m_readBuffer.data() + had, size_t(room), 0);
    const int error = errno;
    m_readBuffer.resize(had + qMax<qsizetype>(got, 0));
    if (got > 0) {
        // Full: the kernel keeps the rest until Read makes room.
        if (bytesBuffered() >= kReadBufferBytes)
            m_readNotifier->setEnabled(false);
        wake(Await::Data);
        return;
    }
    if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
        return;
    // Nothing (the server closed) or an error (a reset): nothing more will come.
    if (got < 0 && error == ECONNRESET)
        m_reset = true;
    connectionEnded();
}

void SocketControl::connectionEnded()
{
    closeSocket();
    m_phase = Phase::Closed;
    // A closed connection ends every wait: there is nothing more to come.
    wake(Await::Anything);
}

void SocketControl::closeSocket()
{
    dropAttempts();
    if (m_fd < 0)
        return;
    // Unwatched before it is closed: the number may be handed out again at once.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
}

void SocketControl::clearReadBuffer()
{
    m_readBuffer.clear();
    m_readPos = 0;
}

bool SocketControl::isConnected() const
{
    return m_phase == Phase::Connected;
}

qint64 SocketControl::Write(const QByteArray &data)
{
    if (!isConnected())
        return -1;
    // The kernel's send buffer is full: wait until it takes more.
    const Net::SendResult result = Net::sendAll(m_fd, data, [this] {
        m_writeNotifier->setEnabled(true);
        const Wake wake = waitFor(Await::Sent);
        if (m_fd >= 0)
            m_writeNotifier->setEnabled(false);
        return wake == Wake::Event && isConnected();
    });
    if (result.sent)
        return data.size();
    if (result.error != 0) {
        // Reset or broken: the connection is gone.
        m_reset = result.error == ECONNRESET || result.error == EPIPE;
        connectionEnded();
    }
    return -1;
}

int SocketControl::Read(QByteArray &buffer, int maxLength)
{
    buffer.clear();
    if (m_phase == Phase::Idle || maxLength <= 0)
        return 0;
    if (readWouldWait())
        waitFor(Await::Data);
    const qsizetype count = qMin<qsizetype>(maxLength, bytesBuffered());
    if (count == 0)
        return 0;
    buffer = m_readBuffer.mid(m_readPos, count);
    m_readPos += count;
    if (m_readPos == m_readBuffer.size()) {
        m_readBuffer.resize(0);
        m_readPos = 0;
    }
    m_bytesRead += count;
    // What waits in the kernel comes on once half the room is free again: large pieces, not
    // one system call (and a notifier switched on and off) for every 256 bytes taken.
    if (m_phase == Phase::Connected && !m_readNotifier->isEnabled() && bytesBuffered() <= kReadBufferBytes / 2)
        m_readNotifier->setEnabled(true);
    return int(count);
}

bool SocketControl::endOfData() const
{
    return (m_phase == Phase::Idle || m_phase == Phase::Closed) && bytesBuffered() == 0;
}

bool SocketControl::readWouldWait() const
{
    return m_phase == Phase::Connected && bytesBuffered() == 0;
}

void SocketControl::Abort()
{
    m_aborted = true;
    for (Waiting *waiting = m_wait; waiting; waiting = waiting->outer)
        waiting->loop->quit();
}

void SocketControl::Disconnect()
{
    stop(Phase::Closed);
}

void SocketControl::Release()
{
    stop(Phase::Idle);
    m_aborted = false;
    m_reset = false;
}

void SocketControl::stop(Phase after)
{
    if (m_phase == Phase::Idle)
        return;
    dropLookup();
    closeSocket();
    clearReadBuffer();
    m_addresses.clear();
    m_phase = after;
    wake(Await::Anything);
}
