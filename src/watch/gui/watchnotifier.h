#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Calls are asynchronous and their
// failure is only noted: without the service, nothing waits and nothing fails. A click on a
// notification (its default action) reports the watch it named. The body is the shop's text:
// when the service says it reads markup there (GetCapabilities lists "body-markup", asked
// once, notifications waiting for the answer), it is escaped so that it shows as written.
class WatchNotifier : public QObject
{
    Q_OBJECT

public:
    explicit WatchNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    void notify(qint64 watchId, const QString &summary, const QString &body);
    // Notifications sent and answered with an id by the service.
    int delivered() const { return m_delivered; }

signals:
    void activated(qint64 watchId);
    // A Notify call came back (delivered or not); for tests.
    void answered();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    struct Pending
    {
        qint64 watchId;
        QString summary;
        QString body;
    };
    enum class Markup { Unknown, Asking, Read, NotRead };

    void send(const Pending &notification);

    QDBusConnection m_bus;
    Markup m_markup = Markup::Unknown;
    QList<Pending> m_waiting;
    QHash<uint, qint64> m_watchOf;
    int m_delivered = 0;
};
