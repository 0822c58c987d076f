#pragma once

#include "watch/alertnotices.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Calls are asynchronous and their
// failure is only noted: without the service, nothing waits and nothing fails. A click on a
// notification (its default action) reports the watch it named; the service tells only the
// connection that sent it, so the process that sent a notification is the one to follow it.
class WatchNotifier : public QObject
{
    Q_OBJECT

public:
    explicit WatchNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    void notify(const AlertNotice &notice);
    // Notifications sent and answered with an id by the service.
    int delivered() const { return m_delivered; }
    // Delivered notifications the service has not yet closed.
    int open() const { return int(m_watchOf.size()); }

signals:
    void activated(qint64 watchId);
    // The service took the notification telling these alerts.
    void sent(const QList<qint64> &alertIds);
    // A Notify call came back (delivered or not).
    void answered();
    // The last open notification was closed: no click can come any more.
    void allClosed();

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QHash<uint, qint64> m_watchOf;
    int m_delivered = 0;
};
