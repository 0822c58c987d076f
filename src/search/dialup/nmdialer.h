#pragma once

#ifdef CARTOLAN_HAVE_DBUS

#include "search/dialer.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

// Dial-up through NetworkManager on the system bus.
//
// The entries are the saved connection profiles that dial out: mobile broadband (gsm,
// cdma), PPPoE, and Bluetooth dial-up networking (a bluetooth profile of type "dun").
// Dial() asks NetworkManager to activate the profile named by EntryName and returns at
// once; the state of the active connection it creates is followed through its
// StateChanged signal and, while the dial is in progress, by asking for it a few times a
// second, since the signal may come before we know which object to listen to.
//
// The search hangs up at the end of every search, also when nothing was dialled, so
// CancelDial() and HangUp() only ever deactivate active connections that this dialer
// created. A connection the user brought up elsewhere is never touched.
//
// The entries are asked for by probe(), without blocking: the window paints first and
// fills its dial-up controls when NetworkManager has answered. Without a system bus, or with
// NetworkManager not running, the dialer has no entries. Every call is short, and the probe
// as a whole has a small time budget.
class NmDialer : public QObject, public Dialer
{
    Q_OBJECT

public:
    // LastError values.
    enum Error {
        NoError = 0,
        ActivationFailed = 1, // NetworkManager gave the attempt up
        Cancelled = 2,        // CancelDial() or HangUp() during the attempt
        CallFailed = 3,       // the request itself was refused or never answered
        UnknownEntry = 4,     // EntryName names no dial-up profile
    };

    static constexpr int kCallTimeoutMs = 1500;

    // On the system bus, which is connected to only when probe() runs.
    explicit NmDialer(QObject *parent = nullptr);
    explicit NmDialer(const QDBusConnection &bus, int callTimeoutMs = kCallTimeoutMs, QObject *parent = nullptr);
    ~NmDialer() override;

    int EntryCount() const override;
    QString EntryNameAt(int index) const override;
    bool IsOnline() const override;
    QString EntryName() const override { return m_entryName; }
    void setEntryName(const QString &name) override { m_entryName = name; }
    void Dial() override;
    int DialState() const override { return m_dialState; }
    int LastError() const override { return m_lastError; }
    void CancelDial() override;
    void HangUp() override;
    void probe(const std::function<void()> &answered) override;

    // Whether NetworkManager answered the probe.
    bool isAvailable() const { return m_available; }

private slots:
    void onStateChanged(uint state, uint reason, const QDBusMessage &signal);

private:
    struct Entry
    {
        QString name;
        QString path; // the settings object of the profile
    };

    void probeCall(const QDBusMessage &message, const std::function<void(const QDBusMessage &)> &handler);
    void probeProfiles(const QDBusMessage &list);
    void finishProbe();
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments, int timeoutMs) const;
    QString entryPath(const QString &name) const;
    bool attemptInProgress() const;
    void onActivateFinished(QDBusPendingCallWatcher *watcher);
    void applyState(const QString &activePath, uint state);
    void pollState();
    void deactivate(const QString &activePath);
    void endAttempt();

    std::optional<QDBusConnection> m_bus;
    int m_callTimeoutMs;
    bool m_available = false;
    QList<Entry> m_entries;

    bool m_probing = false;
    bool m_probeDone = false;
    std::function<void()> m_probeAnswered;
    QDeadlineTimer m_probeBudget;
    QList<std::optional<Entry>> m_probed; // one slot per profile, in NetworkManager's order
    int m_probeOutstanding = 0;
    QString m_entryName;

    QDBusPendingCallWatcher *m_pending = nullptr; // ActivateConnection not yet answered
    bool m_cancelWhenAnswered = false;
    QString m_attempt;      // the active connection of the current dial
    QStringList m_own;      // active connections we created and have not seen end
    int m_dialState = 0;
    int m_lastError = NoError;
    QTimer m_poll;
    bool m_polling = false; // a state request is on its way
};

#endif
