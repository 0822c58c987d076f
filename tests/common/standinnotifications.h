#pragma once

// org.freedesktop.Notifications as far as Cartolan uses it (the freedesktop.org interface's
// GetCapabilities, Notify, ActionInvoked and NotificationClosed), served by
// the test on a bus of its own. It records what it is sent; the test clicks and closes.
// A virtual object rather than an adaptor, so that no test needs moc for it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariant>

class StandInNotifications : public QDBusVirtualObject
{
public:
    struct Sent
    {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
    };

    static QString service() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString path() { return QStringLiteral("/org/freedesktop/Notifications"); }
    static QString interface() { return QStringLiteral("org.freedesktop.Notifications"); }

    QList<Sent> sent;
    QStringList capabilities = {QStringLiteral("body"), QStringLiteral("actions")};

    // Serves the notifications on the bus at address, under a connection of this name.
    bool start(const QString &address, const QString &connectionName)
    {
        m_connectionName = connectionName;
        m_bus = QDBusConnection::connectToBus(address, connectionName);
        return m_bus.registerVirtualObject(path(), this) && m_bus.registerService(service());
    }
    ~StandInNotifications() override
    {
        if (m_connectionName.isEmpty())
            return;
        m_bus.unregisterService(service());
        m_bus.unregisterObject(path());
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

    // The user clicks notification id (its default action, unless told).
    void click(uint id, const QString &action = QStringLiteral("default"))
    {
        m_bus.send(QDBusMessage::createSignal(path(), interface(), QStringLiteral("ActionInvoked")) << id << action);
    }
    // The notification goes away (2: dismissed by the user).
    void close(uint id, uint reason = 2)
    {
        m_bus.send(QDBusMessage::createSignal(path(), interface(), QStringLiteral("NotificationClosed")) << id
                                                                                                       << reason);
    }

    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != interface())
            return false;
        if (message.member() == QLatin1String("GetCapabilities"))
            return connection.send(message.createReply(QVariant(capabilities)));
        const QList<QVariant> args = message.arguments();
        if (message.member() != QLatin1String("Notify") || args.size() != 8)
            return false;
        sent.append({args.at(0).toString(), args.at(3).toString(), args.at(4).toString(), args.at(5).toStringList()});
        return connection.send(message.createReply(QVariant::fromValue(uint(sent.size()))));
    }

private:
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
};
