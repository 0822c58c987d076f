/*
 * Sends notifications over D-Bus without waiting and leads a click back to its watch. The reply to
 * a Notify call brings the id the service chose, which m_watchOf keeps with the watch id; an
 * ActionInvoked signal looks it up to emit activated, and NotificationClosed drops it.
 */
#include "watch/gui/watchnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

} // namespace

WatchNotifier::WatchNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // The slots are found by these signatures at run time, so they must stay declared as slots
    // with parameter types that match the signals' arguments.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

void WatchNotifier::notify(qint64 watchId, const QString &summary, const QString &body)
{
    // answered is emitted on this path too, but here it comes before notify returns.
    if (!m_bus.isConnected()) {
        emit answered();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The types and order follow the Notify call: 0 replaces no earlier notification, the list
    // pairs an action key with its label, and -1 leaves the time-out to the service.
    call << QStringLiteral("Cartolan") << uint(0) << QStringLiteral("cartolan") << summary << body
         << QStringList{kDefaultAction, QStringLiteral("Show Watch")} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watchId](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError()) {
            m_watchOf.insert(reply.value(), watchId);
            ++m_delivered;
        }
        w->deleteLater();
        emit answered();
    });
}

void WatchNotifier::onActionInvoked(uint id, const QString &action)
{
    // The service's signals can concern other programs' notifications; an id that is not in
    // m_watchOf is ignored.
    if (action == kDefaultAction && m_watchOf.contains(id))
        emit activated(m_watchOf.value(id));
}

void WatchNotifier::onClosed(uint id, uint)
{
    m_watchOf.remove(id);
}
