#pragma once

#include "watch/alertnotices.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Calls are asynchronous and their
// failure is only noted: without the service, nothing waits and nothing fails. A click on a
// notification (its default action) reports the watch it named; the service tells only the
// connection that sent it, so the process that sent a notification is the one to follow it.
// The body is the shop's text: when the service says it reads markup there (GetCapabilities
// lists "body-markup", asked once, notifications waiting for the answer), it is escaped so
// that it shows as written.
class WatchNotifier : public QObject
{
    Q_OBJECT

public:
    explicit WatchNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    void notify(const AlertNotice &notice);
    // Notifications sent and answered with an id by the service.
    int delivered() const { return m_delivered; }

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
    enum class Markup { Unknown, Asking, Read, NotRead };

    void send(const AlertNotice &notice);

    QDBusConnection m_bus;
    Markup m_markup = Markup::Unknown;
    QList<AlertNotice> m_waiting;
    QHash<uint, qint64> m_watchOf;
    int m_delivered = 0;
};
