/*
 * Starts a bus daemon, puts the fake service on it and answers calls from tables in memory. A test
 * starts PrivateBus, gives its address to FakeNetworkManagerHost and steers the service through
 * fake(). Calls arrive in handleMessage on the host's thread while the test's thread sets states
 * and reads records, so one mutex guards the tables. An accepted activation adds an active
 * connection, and later changes go through changeState, which updates the table before it sends
 * StateChanged. The bus has to outlive the host, whose destructor still gives up its name there.
 */
#pragma once

// NetworkManager as the dialer sees it, served on a private message bus: saved profiles,
// active connections with their states, activation and deactivation. The test decides how
// an activation goes and moves active connections between states.
//
// The service runs on its own thread, because the dialer's calls block the test's thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <memory>

// A dbus-daemon of the test's own, with the session configuration.
class PrivateBus
{
public:
    // Waits after the kill so that the process has ended before the QProcess member is destroyed.
    ~PrivateBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
    // Returns false if the program is not installed, does not start, or prints no address in time;
    // address() is then of no use.
    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return false;
        // With --nofork the daemon stays this process's child, so the destructor can end it. The
        // address comes on standard output, which is read below.
        m_daemon.start(program,
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000))
            return false;
        // Output may arrive in pieces, so this waits for a whole line. Each wait has its own five
        // seconds and fails early if the daemon exits.
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(5000))
                return false;
        }
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// As a virtual object it receives the calls for every path below the registered one, so a new
// active connection needs no object of its own.
class FakeNetworkManager : public QDBusVirtualObject
{
public:
    struct Profile
    {
        QString id;
        QString type;
        // Left empty for a profile that is not Bluetooth; GetSettings then answers without a
        // "bluetooth" section.
        QString bluetoothType;
    };
    // How ActivateConnection answers.
    enum class Activation { Activating, ActivatedAtOnce, Refused };

    // NetworkManager's own numbers for the states of an active connection; 3, deactivating, is not
    // offered.
    static constexpr uint kActivating = 1;
    static constexpr uint kActivated = 2;
    static constexpr uint kDeactivated = 4;

    static QString service() { return QStringLiteral("org.freedesktop.NetworkManager"); }
    static QString managerPath() { return QStringLiteral("/org/freedesktop/NetworkManager"); }
    // Paths count from 1: the profile at index 0 ends in /1.
    static QString profilePath(int index)
    {
        return settingsPath() + QLatin1Char('/') + QString::number(index + 1);
    }

    explicit FakeNetworkManager(const QList<Profile> &profiles)
        : m_profiles(profiles)
    {
    }

    // Takes no lock, so it has to be called before the object is registered and calls can arrive,
    // as the host does.
    void setConnection(const QDBusConnection &connection) { m_connection = connection; }
    void setActivation(Activation activation)
    {
        QMutexLocker lock(&m_mutex);
        m_activation = activation;
    }
    // A connection the user brought up elsewhere.
    QString bringUp(int profile, uint state)
    {
        QMutexLocker lock(&m_mutex);
        return addActive(profilePath(profile), state);
    }
    // Moving to kDeactivated removes the connection; a path that is not active is ignored and
    // sends nothing.
    void setState(const QString &active, uint state)
    {
        QMutexLocker lock(&m_mutex);
        changeState(m_connection, active, state);
    }
    // Profile paths of all activation requests, refused ones included, whereas created() lists
    // active connection paths of the accepted ones only.
    QStringList activated() const
    {
        QMutexLocker lock(&m_mutex);
        return m_activated;
    }
    QStringList created() const
    {
        QMutexLocker lock(&m_mutex);
        return m_created;
    }
    // Holds only what was ended through DeactivateConnection; a connection ended by setState()
    // does not appear.
    QStringList deactivated() const
    {
        QMutexLocker lock(&m_mutex);
        return m_deactivated;
    }
    bool isActive(const QString &active) const
    {
        QMutexLocker lock(&m_mutex);
        return m_active.contains(active);
    }
    // Counts single reads of State, even for a path that is gone, but not GetAll, so a test can
    // tell whether the dialer polls.
    int stateRequests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_stateRequests;
    }

    QString introspect(const QString &) const override { return QString(); }

    // Holds the lock for the whole call. The mutex is not recursive, so the private helpers used
    // here must not lock it again. The result is true on each path, because unknown calls are
    // answered too, with an error.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QMutexLocker lock(&m_mutex);
        const QString member = message.member();
        const QVariantList args = message.arguments();
        const QString path = message.path();

        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (member == QLatin1String("Get")) {
                // The interface name comes first and is ignored. value() gives an empty name if
                // the argument is missing, which ends in an error reply.
                const QString name = args.value(1).toString();
                if (name == QLatin1String("State"))
                    ++m_stateRequests;
                const QVariant value = property(path, name);
                if (!value.isValid())
                    return replyError(connection, message, QDBusError::UnknownObject);
                // Get is declared to return a variant, so the value is wrapped; unwrapped, the
                // reply would have the bare type's signature.
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
                return true;
            }
            if (member == QLatin1String("GetAll") && m_active.contains(path)) {
                const QVariantMap values = {
                    {QStringLiteral("State"), property(path, QStringLiteral("State"))},
                    {QStringLiteral("Connection"), property(path, QStringLiteral("Connection"))},
                };
                connection.send(message.createReply(QVariant::fromValue(values)));
                return true;
            }
            return replyError(connection, message, QDBusError::UnknownObject);
        }

        if (path == managerPath() && member == QLatin1String("ActivateConnection")) {
            const QString profile = args.value(0).value<QDBusObjectPath>().path();
            // Recorded before the refusal check, so that refused attempts can be counted as well.
            m_activated.append(profile);
            if (m_activation == Activation::Refused) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.NetworkManager.Failed"),
                                                         QStringLiteral("refused")));
                return true;
            }
            const QString active = addActive(profile, kActivating);
            m_created.append(active);
            // The signal goes out before the reply, so a caller hears of state 2 on a path it has
            // not been told yet. It has to read the state after the reply to notice.
            if (m_activation == Activation::ActivatedAtOnce)
                changeState(connection, active, kActivated);
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(active))));
            return true;
        }
        if (path == managerPath() && member == QLatin1String("DeactivateConnection")) {
            const QString active = args.value(0).value<QDBusObjectPath>().path();
            // Ending the same connection twice gets this error, since the first call removed it
            // from the table.
            if (!m_active.contains(active)) {
                connection.send(message.createErrorReply(
                    QStringLiteral("org.freedesktop.NetworkManager.ConnectionNotActive"), QStringLiteral("not active")));
                return true;
            }
            m_deactivated.append(active);
            changeState(connection, active, kDeactivated);
            connection.send(message.createReply());
            return true;
        }
        if (path == settingsPath() && member == QLatin1String("ListConnections")) {
            QList<QDBusObjectPath> paths;
            for (int i = 0; i < m_profiles.size(); ++i)
                paths.append(QDBusObjectPath(profilePath(i)));
            connection.send(message.createReply(QVariant::fromValue(paths)));
            return true;
        }
        // Finds the profile by rebuilding each path with profilePath(), so the numbering is
        // defined in one place. An unknown path falls through to the error below.
        if (member == QLatin1String("GetSettings")) {
            for (int i = 0; i < m_profiles.size(); ++i) {
                if (profilePath(i) != path)
                    continue;
                const Profile &p = m_profiles.at(i);
                QMap<QString, QVariantMap> settings;
                settings.insert(QStringLiteral("connection"),
                                {{QStringLiteral("id"), p.id}, {QStringLiteral("type"), p.type}});
                if (!p.bluetoothType.isEmpty())
                    settings.insert(QStringLiteral("bluetooth"), {{QStringLiteral("type"), p.bluetoothType}});
                connection.send(message.createReply(QVariant::fromValue(settings)));
                return true;
            }
        }
        return replyError(connection, message, QDBusError::UnknownMethod);
    }

private:
    struct Active
    {
        // The profile's object path, not its id.
        QString profile;
        uint state;
    };

    static QString settingsPath() { return QStringLiteral("/org/freedesktop/NetworkManager/Settings"); }

    // The caller must hold the lock. The serial only grows, so the path of an ended connection is
    // not given to a later one.
    QString addActive(const QString &profile, uint state)
    {
        const QString path =
            QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/") + QString::number(++m_serial);
        m_active.insert(path, {profile, state});
        return path;
    }
    // The caller must hold the lock. The table changes before the signal is sent, so a client that
    // asks on hearing it gets the new state, or an error once the connection has ended.
    void changeState(const QDBusConnection &connection, const QString &active, uint state)
    {
        if (!m_active.contains(active))
            return;
        if (state == kDeactivated)
            m_active.remove(active);
        else
            m_active[active].state = state;
        QDBusMessage signal = QDBusMessage::createSignal(
            active, QStringLiteral("org.freedesktop.NetworkManager.Connection.Active"), QStringLiteral("StateChanged"));
        // The signal carries two unsigned integers, state and reason; a plain 0 would go out as a
        // signed one and change the signature.
        signal << state << uint(0);
        connection.send(signal);
    }
    // An invalid result means there is no such property or connection, which Get turns into an
    // error reply.
    QVariant property(const QString &path, const QString &name) const
    {
        if (path == managerPath() && name == QLatin1String("ActiveConnections")) {
            QList<QDBusObjectPath> paths;
            // Listed in the order of the path strings, so the connection ending in /10 comes
            // before the one ending in /2.
            for (auto it = m_active.cbegin(); it != m_active.cend(); ++it)
                paths.append(QDBusObjectPath(it.key()));
            return QVariant::fromValue(paths);
        }
        if (!m_active.contains(path))
            return QVariant();
        if (name == QLatin1String("State"))
            return QVariant::fromValue(m_active.value(path).state);
        if (name == QLatin1String("Connection"))
            return QVariant::fromValue(QDBusObjectPath(m_active.value(path).profile));
        return QVariant();
    }
    static bool replyError(const QDBusConnection &connection, const QDBusMessage &message, QDBusError::ErrorType type)
    {
        connection.send(message.createErrorReply(type, QStringLiteral("no such object or method")));
        return true;
    }

    // Mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    QDBusConnection m_connection{QString()};
    QList<Profile> m_profiles;
    Activation m_activation = Activation::Activating;
    QMap<QString, Active> m_active;
    QStringList m_activated;
    QStringList m_created;
    QStringList m_deactivated;
    int m_serial = 0;
    int m_stateRequests = 0;
};

// Publishes a FakeNetworkManager on a bus under NetworkManager's name, served on a thread
// of its own.
class FakeNetworkManagerHost
{
public:
    // Qt keeps connections by name within the process, so each host takes a new number; a repeated
    // name would return the earlier connection.
    FakeNetworkManagerHost(const QString &address, const QList<FakeNetworkManager::Profile> &profiles)
        : m_connectionName(QStringLiteral("fake-nm-") + QString::number(++serial()))
        , m_connection(QDBusConnection::connectToBus(address, m_connectionName))
        , m_fake(std::make_unique<FakeNetworkManager>(profiles))
    {
        // Qt cannot send the nested map that answers GetSettings until its type is registered.
        qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
        m_fake->setConnection(m_connection);
        // Registered before the move: registering gives the object a helper child, which
        // moves along with it.
        m_connection.registerVirtualObject(FakeNetworkManager::managerPath(), m_fake.get(), QDBusConnection::SubPath);
        m_thread.start();
        m_fake->moveToThread(&m_thread);
        // The name is claimed last, so a client that sees the service finds its object already
        // there.
        m_registered = m_connection.registerService(FakeNetworkManager::service());
    }
    // Takes the object off the bus first, then ends the thread and waits, so m_fake is destroyed
    // with no thread left to serve it.
    ~FakeNetworkManagerHost()
    {
        m_connection.unregisterObject(FakeNetworkManager::managerPath(), QDBusConnection::UnregisterTree);
        m_connection.unregisterService(FakeNetworkManager::service());
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_thread.quit();
        m_thread.wait();
    }
    // False if the bus could not be reached or the name was refused; check it before letting the
    // dialer connect.
    bool isRegistered() const { return m_registered; }
    FakeNetworkManager &fake() { return *m_fake; }

private:
    static int &serial()
    {
        static int n = 0;
        return n;
    }

    // Declared before m_connection, which is initialised from it.
    QString m_connectionName;
    QDBusConnection m_connection;
    QThread m_thread;
    std::unique_ptr<FakeNetworkManager> m_fake;
    bool m_registered = false;
};
