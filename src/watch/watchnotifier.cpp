#include "watch/watchnotifier.h"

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
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

void WatchNotifier::notify(const AlertNotice &notice)
{
    if (!m_bus.isConnected()) {
        emit answered();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Cartolan") << uint(0) << QStringLiteral("cartolan") << notice.summary << notice.body
         << QStringList{kDefaultAction, QStringLiteral("Show Watch")} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notice](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (!reply.isError()) {
            m_watchOf.insert(reply.value(), notice.watchId);
            ++m_delivered;
            emit sent(notice.alertIds);
        }
        emit answered();
    });
}

void WatchNotifier::onActionInvoked(uint id, const QString &action)
{
    if (action == kDefaultAction && m_watchOf.contains(id))
        emit activated(m_watchOf.value(id));
}

void WatchNotifier::onClosed(uint id, uint)
{
    if (m_watchOf.remove(id) && m_watchOf.isEmpty())
        emit allClosed();
}
