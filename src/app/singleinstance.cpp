#include "app/singleinstance.h"

#include "net/localsocket.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// The messages, each sent as one line ending in '\n'.
const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kOpen = QByteArrayLiteral("open ");
const QByteArray kWatch = QByteArrayLiteral("watch ");
// "open " and a percent-encoded path of PATH_MAX bytes fit; anything longer is not ours.
constexpr qsizetype kMaxMessage = 16 * 1024;

const QString kSocketName = QStringLiteral("cartolan");
const QString kLockName = QStringLiteral("cartolan.lock");

// How long a later copy may spend asking the running one; it runs before any window exists.
constexpr int kActivateMs = 1000;
// Another copy's turn of the lock is waited for in steps of this long.
constexpr int kRetryMs = 10;
constexpr int kListenBacklog = 16;

// $USER may be unset or lie; the user id is what the kernel checks.
QString userFolderName()
{
    return QStringLiteral("cartolan-runtime-%1").arg(::getuid());
}

const QString kFolderTakenWarning = QStringLiteral(
    "Cartolan: %1 is not this user's private folder (its owner is user %2, its mode %3); "
    "the single-instance socket goes to %4 instead");
const QString kNoFolderWarning = QStringLiteral(
    "Cartolan: %1 is not this user's private folder (its owner is user %2, its mode %3), nor could %4 "
    "be used: a copy started while this one runs will not find it");

QString defaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && SingleInstance::isPrivateFolder(runtime, ::getuid()))
        return runtime;
    QString warning;
    const QString folder = SingleInstance::fallbackFolder(
        QDir::tempPath(), QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), &warning);
    if (!warning.isEmpty())
        qWarning().noquote() << warning;
    return folder;
}

using LocalSocket::Descriptor;

// One turn of the copies' lock: an flock on a file beside the socket. The lock belongs to
// the open file, so a copy that crashes holding it gives it up with its descriptors. The
// file itself stays: removing it would let two copies lock two different files.
class Turn
{
public:
    Turn(const QString &path, int waitMs)
    {
        if (path.isEmpty())
            return;
        // The folder is private already; O_NOFOLLOW and O_NONBLOCK still keep whatever sits
        // on the name from sending the lock elsewhere or making the start wait on a FIFO.
        Descriptor file(::open(QFile::encodeName(path).constData(),
                               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        struct stat st {};
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        const QDeadlineTimer deadline(waitMs);
        for (;;) {
            if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
                m_file.reset(file.release());
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            if (deadline.hasExpired())
                return;
            QThread::msleep(kRetryMs);
        }
    }

    // Closing the file ends the turn.
    bool isHeld() const { return m_file.get() >= 0; }

private:
    Descriptor m_file{-1};
};

} // namespace

// A later copy that has connected: its socket, what it has sent so far and the time it has
// left to send the rest.
class SingleInstance::LaterCopy : public QObject
{
public:
    LaterCopy(int fd, SingleInstance *owner)
        : QObject(owner)
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read)
    {
        m_allowance.setSingleShot(true);
    }
    ~LaterCopy() override { close(); }
    LaterCopy(const LaterCopy &) = delete;
    LaterCopy &operator=(const LaterCopy &) = delete;

    int fd() const { return m_fd; }
    QSocketNotifier *notifier() { return &m_notifier; }
    QTimer *allowance() { return &m_allowance; }
    QByteArray &received() { return m_received; }

    // The descriptor goes at once; the object itself may still be inside its own signal.
    void close()
    {
        m_notifier.setEnabled(false);
        m_allowance.stop();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    QSocketNotifier m_notifier;
    QTimer m_allowance;
    QByteArray m_received;
};

SingleInstance::SingleInstance(QObject *parent)
    : SingleInstance(defaultFolder(), ::getuid(), parent)
{
}

SingleInstance::SingleInstance(const QString &folder, uid_t user, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_user(user)
    , m_acceptRetry(new QTimer(this))
{
    m_acceptRetry->setSingleShot(true);
    connect(m_acceptRetry, &QTimer::timeout, this, &SingleInstance::resumeAccepting);
}

SingleInstance::~SingleInstance()
{
    qDeleteAll(m_copies);
    m_copies.clear();
    stopListening();
}

QString SingleInstance::socketPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + kSocketName;
}

QString SingleInstance::lockPath() const
{
    return m_folder.isEmpty() ? QString() : m_folder + QLatin1Char('/') + kLockName;
}

bool SingleInstance::isPrivateFolder(const QString &path, uid_t user)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 0777) == 0700;
}

QString SingleInstance::fallbackFolder(const QString &tempBase, const QString &ownBase, QString *warning)
{
    if (const QString folder = privateFolderIn(tempBase); !folder.isEmpty())
        return folder;
    // The name in the shared temporary folder is someone else's: another user made it first
    // (perhaps to listen there for our files), or it lets others in. Listening elsewhere in
    // there would not be found by the next copy; the user's own cache folder, which nobody
    // else can write in, takes its place.
    const QString taken = tempBase + QLatin1Char('/') + userFolderName();
    struct stat st {};
    const bool known = ::lstat(QFile::encodeName(taken).constData(), &st) == 0;
    const QString owner = known ? QString::number(st.st_uid) : QStringLiteral("unknown");
    const QString mode = known ? QString::number(st.st_mode & 07777, 8) : QStringLiteral("unknown");
    const QString folder = !ownBase.isEmpty() && QDir().mkpath(ownBase) ? privateFolderIn(ownBase) : QString();
    if (warning) {
        *warning = folder.isEmpty() ? kNoFolderWarning.arg(taken, owner, mode, ownBase)
                                    : kFolderTakenWarning.arg(taken, owner, mode, folder);
    }
    return folder;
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

bool SingleInstance::handOverOrListen(const Request &request)
{
    // The check and the bind in one turn: a copy that starts meanwhile waits, then finds
    // this one listening.
    const Turn turn(lockPath(), m_timings.lockWaitMs);
    if (sendToRunningCopy(request))
        return true;
    // Without the lock another copy may be halfway through its own start; this copy then
    // goes on without listening rather than take the socket from under it.
    if (turn.isHeld())
        bindListener();
    return false;
}

bool SingleInstance::activateRunningCopy(const QString &filePath)
{
    const Turn turn(lockPath(), m_timings.lockWaitMs);
    return sendToRunningCopy(Request{filePath});
}

bool SingleInstance::listen()
{
    const Turn turn(lockPath(), m_timings.lockWaitMs);
    return turn.isHeld() && bindListener();
}

bool SingleInstance::sendToRunningCopy(const Request &request)
{
    // The folder is where this copy would listen: it must be ours whoever the running copy
    // is expected to be. Someone else's socket is not even connected to, so that its owner
    // does not learn that Cartolan started.
    const QString path = socketPath();
    if (path.isEmpty() || !isPrivateFolder(m_folder, ::getuid())
        || !LocalSocket::isSocketFileOf(path, m_user))
        return false;
    const QDeadlineTimer deadline(kActivateMs);
    const Descriptor socket(LocalSocket::connectTo(path, deadline));
    if (socket.get() < 0)
        return false;
    // The file may have been replaced since it was looked at; the kernel's word on who
    // listens is the last check.
    if (!LocalSocket::peerIs(socket.get(), m_user))
        return false;
    QByteArray message = kActivate;
    if (!request.filePath.isEmpty())
        message = kOpen + QFile::encodeName(QFileInfo(request.filePath).absoluteFilePath()).toPercentEncoding();
    else if (request.watchId > 0)
        message = kWatch + QByteArray::number(request.watchId);
    message += '\n';
    // Only a message that got through hands the start over; otherwise the file would be
    // dropped with nothing shown.
    return LocalSocket::sendBefore(socket.get(), message, deadline);
}

bool SingleInstance::bindListener()
{
    const QString path = socketPath();
    if (m_listener >= 0 || path.isEmpty() || !isPrivateFolder(m_folder, ::getuid()))
        return false;
    // Another copy's socket stays; the lock keeps a copy from starting to listen while a
    // crashed copy's socket is replaced.
    LocalSocket::Listener listener;
    if (!LocalSocket::listenAt(path, kListenBacklog, listener))
        return false;
    m_boundDevice = listener.device;
    m_boundInode = listener.inode;
    m_listener = listener.fd;
    // A child as well, so that what watches this copy can find it; the pointer still owns it.
    m_listenerNotifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read, this);
    connect(m_listenerNotifier.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptCopies);
    return true;
}

void SingleInstance::stopListening()
{
    if (m_listener < 0)
        return;
    // In a turn of the lock: a copy starting now either reached this one before, or finds
    // the socket gone and listens itself, and then its socket is not the one removed here.
    const Turn turn(lockPath(), m_timings.lockWaitMs);
    m_acceptRetry->stop();
    m_listenerNotifier.reset();
    ::close(m_listener);
    m_listener = -1;
    // Without the turn the socket stays: the next start sees that nobody listens on it.
    if (!turn.isHeld())
        return;
    // The next start finds no socket rather than a dead one, as QLocalServer left it; a
    // socket that replaced ours is another copy's and stays.
    LocalSocket::Listener bound;
    bound.device = m_boundDevice;
    bound.inode = m_boundInode;
    LocalSocket::removeIfSame(socketPath(), bound);
}

void SingleInstance::acceptCopies()
{
    for (;;) {
        const int fd = LocalSocket::acceptNext(m_listener);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The copy stays queued and the listener readable: the notifier would call
                // again at once, for ever. Accepting rests until descriptors may be free.
                m_listenerNotifier->setEnabled(false);
                m_acceptRetry->start(m_timings.acceptRetryMs);
            }
            return;
        }
        auto *copy = new LaterCopy(fd, this);
        m_copies.append(copy);
        connect(copy->notifier(), &QSocketNotifier::activated, this, [this, copy] { readFromCopy(copy); });
        connect(copy->allowance(), &QTimer::timeout, this, [this, copy] { closeCopy(copy); });
        copy->allowance()->start(m_timings.messageAllowanceMs);
    }
}

void SingleInstance::resumeAccepting()
{
    if (m_listenerNotifier)
        m_listenerNotifier->setEnabled(true);
}

void SingleInstance::readFromCopy(LaterCopy *copy)
{
    char text[512];
    const ssize_t n = LocalSocket::receive(copy->fd(), text, sizeof text);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n > 0) {
        QByteArray &received = copy->received();
        received.append(text, qsizetype(n));
        const qsizetype end = received.indexOf('\n');
        if (end < 0 && received.size() <= kMaxMessage)
            return;
        // One line per copy, and nothing after it is read.
        const QByteArray line = end < 0 ? QByteArray() : received.left(end);
        closeCopy(copy);
        takeMessage(line);
        return;
    }
    // Gone; without a whole line there is nothing to act on.
    closeCopy(copy);
}

void SingleInstance::takeMessage(const QByteArray &line)
{
    if (line == kActivate) {
        emit activationRequested();
        return;
    }
    if (line.startsWith(kWatch)) {
        // Digits only: toLongLong alone would also take a sign or spaces.
        const QByteArray number = line.mid(kWatch.size());
        bool ok = false;
        const qint64 watchId = number.toLongLong(&ok);
        if (ok && watchId > 0 && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            emit showWatchRequested(watchId);
        return;
    }
    if (!line.startsWith(kOpen))
        return;
    const QByteArray name = QByteArray::fromPercentEncoding(line.mid(kOpen.size()));
    const QString path = QFile::decodeName(name);
    // A path as a later copy sends it, absolute; a NUL would cut it short at the system.
    if (!name.isEmpty() && !name.contains('\0') && QDir::isAbsolutePath(path))
        emit openRequested(path);
}

void SingleInstance::closeCopy(LaterCopy *copy)
{
    m_copies.removeOne(copy);
    copy->close();
    // Deleted once its own signal has returned.
    copy->deleteLater();
}
