/*
 * Sends alert notices over D-Bus and links the service's later signals back to the watches. The
 * first notice on a connected bus triggers a question about markup, and notices queue until the
 * reply settles how bodies are written. Each accepted notification's id is kept with its watch
 * until it closes, which is how a click finds its watch.
 */
#include "watch/watchnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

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
    // Here answered() is emitted before notify() returns, so a caller counting answers must be
    // connected and have counted this notice beforehand.
    if (!m_bus.isConnected()) {
        emit answered();
        return;
    }
    if (m_markup == Markup::Read || m_markup == Markup::NotRead) {
        send(notice);
        return;
    }
    m_waiting.append(notice);
    // One question is enough: its reply sends everything queued by then.
    if (m_markup == Markup::Asking)
        return;
    m_markup = Markup::Asking;
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QStringList> reply = *w;
        w->deleteLater();
        // No answer: plain text is what every service shows as written.
        m_markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup")) ? Markup::Read
                                                                                             : Markup::NotRead;
        // exchange() empties the queue as it hands the notices over, so none is sent twice.
        for (const AlertNotice &waiting : std::exchange(m_waiting, {}))
            send(waiting);
    });
}

void WatchNotifier::send(const AlertNotice &notice)
{
    const QString body = m_markup == Markup::Read ? notice.body.toHtmlEscaped() : notice.body;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The C++ types set the D-Bus signature, so the uint and int casts must stay. Id 0 asks for a
    // new notification rather than replacing one, and -1 leaves the display time to the service.
    call << QStringLiteral("Cartolan") << uint(0) << QStringLiteral("cartolan") << notice.summary << body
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
    // Ids this object did not record are ignored, as are actions other than the default one.
    if (action == kDefaultAction && m_watchOf.contains(id))
        emit activated(m_watchOf.value(id));
}

void WatchNotifier::onClosed(uint id, uint)
{
    // Closing an unknown id removes nothing, and so cannot set off allClosed() when the hash is
    // already empty.
    if (m_watchOf.remove(id) && m_watchOf.isEmpty())
        emit allClosed();
}
