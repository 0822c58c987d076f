/*
 * Dials saved NetworkManager profiles over D-Bus and follows the attempt that is under way. A
 * probe comes first, as a chain of asynchronous calls that fills m_entries and subscribes to state
 * signals; until it has succeeded, dialling fails and the online check is false. A dial then has
 * two stages: m_pending while the activation request is unanswered, and m_attempt once the active
 * connection has a path. Signals and polled replies both end in applyState, which alone sets
 * m_dialState to connected. m_own outlives the attempt, so a hang-up can still end connections
 * that an earlier dial created.
 */
#include "search/dialup/nmdialer.h"

#ifdef CARTOLAN_HAVE_DBUS

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kProfileInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kStateChangedSignal = QStringLiteral("StateChanged");
const QString kStateChangedSignature = QStringLiteral("uu"); // state, reason
// "/" lets NetworkManager choose the device and the specific object.
const QString kAnyObject = QStringLiteral("/");

// NMActiveConnectionState values.
constexpr uint kStateActivated = 2;
constexpr uint kStateDeactivating = 3;
constexpr uint kStateDeactivated = 4;

// A stalled NetworkManager must not leave the dial-up controls waiting for long.
constexpr int kProbeBudgetMs = 3000;
// How often an unfinished dial asks for its state, in case a signal was missed.
constexpr int kPollIntervalMs = 200;
// Activation returns as soon as NetworkManager has created the active connection.
constexpr int kActivateTimeoutMs = 10000;

// The profiles that dial out. A Bluetooth profile dials only as dial-up networking.
struct DialUpType
{
    const char *connectionType;
    const char *bluetoothType; // nullptr: any
};

const DialUpType kDialUpTypes[] = {
    {"gsm", nullptr},
    {"cdma", nullptr},
    {"pppoe", nullptr},
    {"bluetooth", "dun"},
};

using ProfileSettings = QMap<QString, QVariantMap>;

// Looks up the connection type in kDialUpTypes and, for a row with a bluetoothType, also compares
// the type in the "bluetooth" section. A "gsm" profile matches at once; a "bluetooth" profile of
// type "panu" reaches its row and is turned down there. A missing section or key reads as an empty
// string, which matches no row.
bool isDialUp(const ProfileSettings &settings)
{
    const QString type = settings.value(QStringLiteral("connection")).value(QStringLiteral("type")).toString();
    for (const DialUpType &row : kDialUpTypes) {
        if (type != QLatin1String(row.connectionType))
            continue;
        if (!row.bluetoothType)
            return true;
        const QString bluetoothType =
            settings.value(QStringLiteral("bluetooth")).value(QStringLiteral("type")).toString();
        return bluetoothType == QLatin1String(row.bluetoothType);
    }
    return false;
}

QList<QDBusObjectPath> objectPaths(const QVariant &value)
{
    return qdbus_cast<QList<QDBusObjectPath>>(value);
}

// The value of a Properties.Get reply.
QVariant propertyValue(const QDBusMessage &reply)
{
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// Separates a vanished object from a call that merely failed: pollState() takes the first as
// deactivated, while a timeout changes nothing and the next tick asks again.
bool objectIsGone(const QDBusError &error)
{
    return error.type() == QDBusError::UnknownObject || error.type() == QDBusError::UnknownMethod
        || error.type() == QDBusError::UnknownInterface;
}

} // namespace

// Leaves m_bus empty, so constructing the dialer opens no connection; probe() fills it.
NmDialer::NmDialer(QObject *parent)
    : QObject(parent)
    , m_callTimeoutMs(kCallTimeoutMs)
{
    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &NmDialer::pollState);
}

NmDialer::NmDialer(const QDBusConnection &bus, int callTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_callTimeoutMs(callTimeoutMs)
{
    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &NmDialer::pollState);
}

NmDialer::~NmDialer()
{
    if (m_available) {
        m_bus->disconnect(kService, QString(), kActiveInterface, kStateChangedSignal, kStateChangedSignature, this,
                          SLOT(onStateChanged(uint, uint, QDBusMessage)));
    }
}

// Waits for the reply without returning to the event loop, so the window stands still for up to
// timeoutMs. m_bus must already hold a value. A timeout or refusal comes back as an error message,
// so check the type before reading arguments.
QDBusMessage NmDialer::call(const QString &path, const QString &interface, const QString &method,
                            const QVariantList &arguments, int timeoutMs) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    return m_bus->call(message, QDBus::Block, timeoutMs);
}

void NmDialer::probe(const std::function<void()> &answered)
{
    // The bus is asked once in the dialer's life; later calls run answered before returning.
    if (m_probeDone) {
        answered();
        return;
    }
    m_probeAnswered = answered;
    if (m_probing)
        return;
    m_probing = true;
    if (!m_bus)
        m_bus = QDBusConnection::systemBus();
    if (!m_bus->isConnected()) {
        finishProbe();
        return;
    }
    m_probeBudget = QDeadlineTimer(kProbeBudgetMs);

    // Asked first so that a NetworkManager that is merely activatable is not started.
    QDBusMessage owner =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, QStringLiteral("NameHasOwner"));
    owner << kService;
    probeCall(owner, [this](const QDBusMessage &hasOwner) {
        if (hasOwner.type() != QDBusMessage::ReplyMessage || !hasOwner.arguments().value(0).toBool()) {
            finishProbe();
            return;
        }
        probeCall(QDBusMessage::createMethodCall(kService, kSettingsPath, kSettingsInterface,
                                                 QStringLiteral("ListConnections")),
                  [this](const QDBusMessage &list) { probeProfiles(list); });
    });
}

void NmDialer::probeCall(const QDBusMessage &message, const std::function<void(const QDBusMessage &)> &handler)
{
    // A call gets its own limit or what is left of the shared budget, whichever is less. With a
    // 1500 ms limit and 2200 ms of the 3000 ms budget used, it gets 800 ms. Once the budget is
    // spent it still gets 1 ms, so a reply or an error arrives and the handler runs.
    const int timeout = int(qMin<qint64>(m_callTimeoutMs, qMax<qint64>(1, m_probeBudget.remainingTime())));
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(message, timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [handler](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        handler(w->reply());
    });
}

void NmDialer::probeProfiles(const QDBusMessage &list)
{
    if (list.type() != QDBusMessage::ReplyMessage) {
        finishProbe();
        return;
    }
    m_available = true;
    const QList<QDBusObjectPath> profiles = objectPaths(list.arguments().value(0));
    // Asked all at once; the entries keep NetworkManager's order whatever order the answers
    // come in.
    m_probed = QList<std::optional<Entry>>(profiles.size());
    m_probeOutstanding = int(profiles.size());
    if (profiles.isEmpty()) {
        finishProbe();
        return;
    }
    for (int i = 0; i < profiles.size(); ++i) {
        const QString path = profiles.at(i).path();
        probeCall(QDBusMessage::createMethodCall(kService, path, kProfileInterface, QStringLiteral("GetSettings")),
                  [this, i, path](const QDBusMessage &reply) {
                      if (reply.type() == QDBusMessage::ReplyMessage) {
                          const ProfileSettings settings = qdbus_cast<ProfileSettings>(reply.arguments().value(0));
                          if (isDialUp(settings)) {
                              const QString name = settings.value(QStringLiteral("connection"))
                                                       .value(QStringLiteral("id"))
                                                       .toString();
                              // The index fixes the place: for a Wi-Fi, a gsm and a pppoe profile,
                              // slot 0 stays empty and slots 1 and 2 are filled, even if slot 2 is
                              // answered first.
                              m_probed[i] = Entry{name, path};
                          }
                      }
                      // Failed and unsuitable profiles count too, so the last answer, whatever it
                      // is, finishes the probe once.
                      if (--m_probeOutstanding == 0)
                          finishProbe();
                  });
    }
}

// Ends the probe on success and failure alike. The entries, m_probeDone and the subscription are
// in place before the callback runs, because it may read the entries or call probe() again at
// once.
void NmDialer::finishProbe()
{
    for (const std::optional<Entry> &entry : std::as_const(m_probed)) {
        if (entry)
            m_entries.append(*entry);
    }
    m_probed.clear();
    m_probeDone = true;
    if (m_available) {
        // The state changes of every active connection arrive; applyState keeps to our own.
        m_bus->connect(kService, QString(), kActiveInterface, kStateChangedSignal, kStateChangedSignature, this,
                       SLOT(onStateChanged(uint, uint, QDBusMessage)));
    }
    const std::function<void()> answered = std::move(m_probeAnswered);
    m_probeAnswered = nullptr;
    if (answered)
        answered();
}

int NmDialer::EntryCount() const
{
    return int(m_entries.size());
}

QString NmDialer::EntryNameAt(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return QString();
    return m_entries.at(index).name;
}

QString NmDialer::entryPath(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.name == name)
            return entry.path;
    }
    return QString();
}

// Counts any listed dial-up profile that is up, including one this dialer did not start. It blocks
// for one call plus one for each active connection examined.
bool NmDialer::IsOnline() const
{
    if (!m_available || m_entries.isEmpty())
        return false;
    const QDBusMessage reply = call(kManagerPath, kPropertiesInterface, QStringLiteral("Get"),
                                    {kManagerInterface, QStringLiteral("ActiveConnections")}, m_callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    for (const QDBusObjectPath &active : objectPaths(propertyValue(reply))) {
        const QDBusMessage props =
            call(active.path(), kPropertiesInterface, QStringLiteral("GetAll"), {kActiveInterface}, m_callTimeoutMs);
        if (props.type() != QDBusMessage::ReplyMessage)
            continue;
        const QVariantMap values = qdbus_cast<QVariantMap>(props.arguments().value(0));
        const QString profile = values.value(QStringLiteral("Connection")).value<QDBusObjectPath>().path();
        const uint state = values.value(QStringLiteral("State")).toUInt();
        for (const Entry &entry : m_entries) {
            if (entry.path == profile && state == kStateActivated)
                return true;
        }
    }
    return false;
}

// Covers both stages of a dial: no answer to the activation yet, or an active connection that is
// not up. A connected line is not in progress, so CancelDial() leaves it alone.
bool NmDialer::attemptInProgress() const
{
    return m_pending || (!m_attempt.isEmpty() && m_dialState != kConnected);
}

// If no request can be sent, m_lastError is set before returning and m_dialState stays 0, so a
// caller that watches both sees the failure at its next look. Connections from earlier dials stay
// in m_own for HangUp() to end.
void NmDialer::Dial()
{
    endAttempt();
    m_lastError = NoError;
    m_cancelWhenAnswered = false;
    // An attempt still unanswered is dropped: its answer is cancelled when it comes.
    m_pending = nullptr;
    if (!m_available) {
        m_lastError = CallFailed;
        return;
    }
    const QString profile = entryPath(m_entryName);
    if (profile.isEmpty()) {
        m_lastError = UnknownEntry;
        return;
    }

    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, QStringLiteral("ActivateConnection"));
    message << QVariant::fromValue(QDBusObjectPath(profile)) << QVariant::fromValue(QDBusObjectPath(kAnyObject))
            << QVariant::fromValue(QDBusObjectPath(kAnyObject));
    m_pending = new QDBusPendingCallWatcher(m_bus->asyncCall(message, kActivateTimeoutMs), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, &NmDialer::onActivateFinished);
}

// Sorts an answer by whether it belongs to the present dial. After two quick dials the first
// watcher no longer equals m_pending, so the connection it created is deactivated, while the
// second one is followed.
void NmDialer::onActivateFinished(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const bool current = watcher == m_pending;
    const bool cancel = !current || m_cancelWhenAnswered;
    if (current) {
        m_pending = nullptr;
        m_cancelWhenAnswered = false;
    }

    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        // A cancelled dial keeps Cancelled, and a dropped one must not mark its successor as
        // failed.
        if (current && !cancel)
            m_lastError = CallFailed;
        return;
    }
    const QString active = reply.value().path();
    m_own.append(active);
    if (cancel) {
        deactivate(active);
        return;
    }
    // Set before pollState(), which only stops the timer while m_attempt is empty. The poll's
    // reply arrives later through the event loop, so the start below cannot undo a stop made by
    // applyState().
    m_attempt = active;
    // The state may have moved on before we knew which object to follow.
    pollState();
    m_poll.start();
}

void NmDialer::pollState()
{
    if (m_attempt.isEmpty()) {
        m_poll.stop();
        return;
    }
    // With a 200 ms timer and replies allowed 1500 ms by default, requests could pile up without
    // this.
    if (m_polling)
        return;
    m_polling = true;
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, m_attempt, kPropertiesInterface, QStringLiteral("Get"));
    message << kActiveInterface << QStringLiteral("State");
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(message, m_callTimeoutMs), this);
    // Kept with the request: if another dial begins meanwhile, applyState() sees that the path
    // differs from m_attempt and ignores the state.
    const QString path = m_attempt;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, path](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_polling = false;
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ReplyMessage)
            applyState(path, propertyValue(reply).toUInt());
        else if (objectIsGone(QDBusError(reply)))
            applyState(path, kStateDeactivated);
    });
}

void NmDialer::onStateChanged(uint state, uint, const QDBusMessage &signal)
{
    applyState(signal.path(), state);
}

void NmDialer::applyState(const QString &activePath, uint state)
{
    // Done before the filter below, since a connection left over from an earlier dial can end too
    // and must leave m_own.
    if (state == kStateDeactivated)
        m_own.removeAll(activePath);
    if (activePath.isEmpty() || activePath != m_attempt)
        return;
    if (state == kStateActivated) {
        m_dialState = kConnected;
        m_poll.stop();
        return;
    }
    if (state == kStateDeactivated) {
        // Gone before it was ever up: the attempt failed. A connection that was up and
        // dropped is simply no longer connected.
        if (m_dialState != kConnected && m_lastError == NoError)
            m_lastError = ActivationFailed;
        // This zeroes m_dialState, so it follows the test above; otherwise a line that had been up
        // would count as a failed dial.
        endAttempt();
        return;
    }
    if (state == kStateDeactivating)
        m_dialState = 0;
}

void NmDialer::deactivate(const QString &activePath)
{
    m_own.removeAll(activePath);
    // Blocking on purpose: the program may end right after a hang-up.
    call(kManagerPath, kManagerInterface, QStringLiteral("DeactivateConnection"),
         {QVariant::fromValue(QDBusObjectPath(activePath))}, m_callTimeoutMs);
}

// Stops following the attempt but leaves m_own and m_lastError as they are, so HangUp() can still
// find the connection and the reason for a failure stays readable.
void NmDialer::endAttempt()
{
    m_attempt.clear();
    m_dialState = 0;
    m_poll.stop();
}

void NmDialer::CancelDial()
{
    if (!attemptInProgress())
        return;
    m_lastError = Cancelled;
    // There is no path to deactivate until the activation is answered; onActivateFinished() does
    // it then.
    if (m_pending)
        m_cancelWhenAnswered = true;
    else
        deactivate(m_attempt);
    endAttempt();
}

void NmDialer::HangUp()
{
    if (attemptInProgress()) {
        m_lastError = Cancelled;
        if (m_pending)
            m_cancelWhenAnswered = true;
    }
    // A copy, because deactivate() removes from m_own during the loop. An attempt with a known
    // path is in the list as well, so it needs no separate step.
    const QStringList own = m_own;
    for (const QString &active : own)
        deactivate(active);
    endAttempt();
}

#endif
