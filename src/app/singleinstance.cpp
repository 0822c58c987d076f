#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QString kSocketName = QStringLiteral("cartolan");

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

SingleInstance::~SingleInstance() = default;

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

bool SingleInstance::isOwnPeer(qintptr descriptor) const
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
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
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000))
        return false;
    // The file may have been replaced since it was looked at; the kernel's word on who
    // listens is the last check.
    if (!isOwnPeer(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(kActivate);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty() || !isPrivateFolder(m_folder, ::getuid()))
        return false;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        // A socket left behind by a copy that crashed; nobody answered on it above.
        QLocalServer::removeServer(path);
        if (!m_server->listen(path))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (client->readAll().contains("activate"))
                    emit activationRequested();
            });
        }
    });
    return true;
}
