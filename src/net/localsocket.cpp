#include "net/localsocket.h"

#include "net/socketsend.h"

#include <QFile>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

namespace {

// A listener that is too busy to take the connection is asked again after this long.
constexpr int kRetryMs = 10;

// False when the path does not fit a Unix socket address.
bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

int streamSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

bool connectAddress(int fd, const sockaddr_un &address)
{
    return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

} // namespace

namespace LocalSocket {

bool isSocketFileOf(const QString &path, uid_t user)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode)
        && st.st_uid == user;
}

int connectTo(const QString &path, const QDeadlineTimer &deadline)
{
    sockaddr_un address;
    if (!socketAddress(path, address))
        return -1;
    Descriptor socket(streamSocket());
    if (socket.get() < 0)
        return -1;
    // A non-blocking Unix connect either succeeds at once or fails at once; EAGAIN means the
    // listener's queue is full, so the connect is tried again until the deadline.
    for (;;) {
        if (connectAddress(socket.get(), address))
            return socket.release();
        if (errno != EAGAIN && errno != EINTR)
            return -1;
        if (deadline.hasExpired())
            return -1;
        QThread::msleep(kRetryMs);
    }
}

bool peerIs(int fd, uid_t user)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer
        && peer.uid == user;
}

bool sendBefore(int fd, const QByteArray &data, const QDeadlineTimer &deadline)
{
    return Net::sendAll(fd, data, [fd, &deadline] {
               pollfd writable{fd, POLLOUT, 0};
               return !deadline.hasExpired() && ::poll(&writable, 1, int(deadline.remainingTime())) > 0;
           })
        .sent;
}

bool someoneListensOn(const QString &path)
{
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    const Descriptor probe(streamSocket());
    if (probe.get() < 0)
        return true;
    // A full queue (EAGAIN) is a listener too busy to take us now, not a dead socket. The
    // listener sees this probe end without a message and drops it.
    return connectAddress(probe.get(), address) || errno == EAGAIN || errno == EINTR;
}

bool listenAt(const QString &path, int backlog, Listener &listener)
{
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    Descriptor socket(streamSocket());
    if (socket.get() < 0)
        return false;
    // Linux makes the socket file with the socket's own mode: the file is the user's alone
    // from the moment it exists, without touching the process-wide umask.
    if (::fchmod(socket.get(), 0600) != 0)
        return false;
    const auto bindAddress = [&] {
        return ::bind(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    };
    if (!bindAddress()) {
        // A listening socket stays; only one that nobody listens on, left by a process that
        // crashed, is replaced.
        if (errno != EADDRINUSE || someoneListensOn(path))
            return false;
        if ((::unlink(address.sun_path) != 0 && errno != ENOENT) || !bindAddress())
            return false;
    }
    struct stat bound {};
    if (::lstat(address.sun_path, &bound) != 0)
        return false;
    if (::listen(socket.get(), backlog) != 0) {
        ::unlink(address.sun_path);
        return false;
    }
    listener.device = bound.st_dev;
    listener.inode = bound.st_ino;
    listener.fd = socket.release();
    return true;
}

void removeIfSame(const QString &path, const Listener &listener)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && st.st_dev == listener.device && st.st_ino == listener.inode)
        ::unlink(name.constData());
}

int acceptNext(int listenerFd)
{
    return ::accept4(listenerFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
}

ssize_t receive(int fd, char *data, size_t size)
{
    return ::recv(fd, data, size, 0);
}

} // namespace LocalSocket
