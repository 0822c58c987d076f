#include "app/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QString kSocketName = QStringLiteral("cartolan");

// How long a later copy may spend asking the running one; it runs before any window exists.
constexpr int kActivateMs = 1000;
// A running copy that is too busy to take the connection is asked again after this long.
constexpr int kRetryMs = 10;
constexpr int kListenBacklog = 16;

// $USER may be unset or lie; the user id is what the kernel checks.
QString userFolderName()
{
    return QStringLiteral("cartolan-runtime-%1").arg(::getuid());
}

QString defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && SingleInstance::isPrivateFolder(runtime, ::getuid()))
        return runtime;
    return SingleInstance::privateFolderIn(QDir::tempPath());
}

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

// Closes the descriptor when the scope ends, however it ends.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// A non-blocking Unix connect either succeeds at once or fails at once; EAGAIN means the
// listener's queue is full, so the connect is tried again until the deadline.
bool connectBefore(int fd, const sockaddr_un &address, const QDeadlineTimer &deadline)
{
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return true;
        if (errno != EAGAIN && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kRetryMs);
    }
}

bool sendBefore(int fd, const QByteArray &data, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd writable{fd, POLLOUT, 0};
        if (deadline.hasExpired() || ::poll(&writable, 1, int(deadline.remainingTime())) <= 0)
            return false;
    }
    return true;
}

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : SingleInstance(defaultFolder(), ::getuid(), parent)
{
}

SingleInstance::SingleInstance(const QString &folder, uid_t user, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_user(user)
{
}

SingleInstance::~SingleInstance()
{
    for (QSocketNotifier *copy : qAsConst(m_copies)) {
        copy->setEnabled(false);
        ::close(int(copy->socket()));
    }
    if (m_listener < 0)
        return;
    m_listenerNotifier.reset();
    ::close(m_listener);
    // The next start finds no socket rather than a dead one, as QLocalServer left it.
    ::unlink(QFile::encodeName(socketPath()).constData());
}

QString SingleInstance::socketPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + kSocketName;
}

bool SingleInstance::isPrivateFolder(const QString &path, uid_t user)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 0777) == 0700;
}

QString SingleInstance::privateFolderIn(const QString &base)
{
    const QString folder = base + QLatin1Char('/') + userFolderName();
    // mkdir does not follow a link planted on the name, and an existing entry is only taken
    // after the same checks as any other folder.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return isPrivateFolder(folder, ::getuid()) ? folder : QString();
}

bool SingleInstance::isOwnSocketFile(const QString &path) const
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode)
        && st.st_uid == m_user;
}

bool SingleInstance::isOwnPeer(int descriptor) const
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && size == sizeof peer && peer.uid == m_user;
}

bool SingleInstance::activateRunningCopy()
{
    // The folder is where this copy would listen: it must be ours whoever the running copy
    // is expected to be. Someone else's socket is not even connected to, so that its owner
    // does not learn that Cartolan started.
    const QString path = socketPath();
    if (path.isEmpty() || !isPrivateFolder(m_folder, ::getuid()) || !isOwnSocketFile(path))
        return false;
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const QDeadlineTimer deadline(kActivateMs);
    if (socket.get() < 0 || !connectBefore(socket.get(), address, deadline))
        return false;
    // The file may have been replaced since it was looked at; the kernel's word on who
    // listens is the last check.
    if (!isOwnPeer(socket.get()))
        return false;
    sendBefore(socket.get(), kActivate, deadline);
    return true;
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty() || !isPrivateFolder(m_folder, ::getuid()))
        return false;
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0)
        return false;
    // Linux makes the socket file with the socket's own mode: the file is the user's alone
    // from the moment it exists, without touching the process-wide umask.
    if (::fchmod(listener.get(), 0600) != 0)
        return false;
    const auto bindAddress = [&] {
        return ::bind(listener.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    };
    if (!bindAddress()) {
        // A socket left behind by a copy that crashed; nobody answered on it above.
        if (errno != EADDRINUSE || ::unlink(address.sun_path) != 0 || !bindAddress())
            return false;
    }
    if (::listen(listener.get(), kListenBacklog) != 0) {
        ::unlink(address.sun_path);
        return false;
    }
    m_listener = listener.release();
    m_listenerNotifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    connect(m_listenerNotifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptCopies);
    return true;
}

void SingleInstance::acceptCopies()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        auto *copy = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        m_copies.append(copy);
        connect(copy, &QSocketNotifier::activated, this, [this, copy] { readFromCopy(copy); });
    }
}

void SingleInstance::readFromCopy(QSocketNotifier *copy)
{
    char text[512];
    const ssize_t n = ::recv(int(copy->socket()), text, sizeof text, 0);
    if (n > 0) {
        if (QByteArray::fromRawData(text, qsizetype(n)).contains("activate"))
            emit activationRequested();
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // The later copy has said what it had to say and gone.
    closeCopy(copy);
}

void SingleInstance::closeCopy(QSocketNotifier *copy)
{
    m_copies.removeOne(copy);
    copy->setEnabled(false);
    ::close(int(copy->socket()));
    // Deleted once its own activation has returned.
    copy->deleteLater();
}
