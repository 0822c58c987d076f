#pragma once

#include "watch/gui/watchmodule.h"
#include "watch/watchstore.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <functional>
#include <memory>

class QDBusConnection;
class frmWatchList;
class PriceChartModule;
class WatchNotifier;

// The watch module: the watch list window and its commands, the watch dialog, the price
// history window, the schedule that starts cartolan-watch when a watch falls due, and the
// desktop notifications of what the runs found. Runs are never made in the window's own
// process: cartolan-watch makes them, and the list is read back from the database when it ends.
class WatchPlugin : public QObject, public WatchModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CartolanWatchModule_iid)
    Q_INTERFACES(WatchModule)

public:
    WatchPlugin();
    ~WatchPlugin() override;

    void setUp(const Host &host) override;
    void watchSearch(const QString &category, const QString &keywords) override;
    void showList(qint64 watchId = 0) override;
    void startSchedule() override;
    QWidget *listWindow() const override;

    // For tests: the notifications go to this bus instead of the session bus.
    void setNotificationBus(const QString &address);
    // For tests: where the schedule reads the time.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    // When the schedule next tries the due watches after runs that stored nothing; invalid
    // when the last run stored or nothing failed.
    QDateTime retryAt() const { return m_retryAt; }
    // For tests: how long until the schedule runs the due watches; -1 when it does not.
    int scheduledWaitMs() const { return m_schedule.isActive() ? m_schedule.remainingTime() : -1; }
    // The wait after the given number of runs in a row that stored nothing: 1, 2, 4 ... 60 min.
    static qint64 backOffSeconds(int failures);
    WatchNotifier *notifier();
    bool isRunning() const;

signals:
    // A cartolan-watch run ended and the list was read again.
    void runEnded();

private:
    WatchStore *store();
    void refresh();
    void runWatches(const QStringList &arguments);
    void runEnd();
    void scheduleNext(const QList<WatchStatus> &statuses);
    // The newest run stored of any watch, to tell whether a run stored something.
    qint64 newestRun();
    void noteRunOutcome(bool stored, bool failed, const QString &status);
    void deliverAlerts();
    void useNotificationBus(const QDBusConnection &bus);
    void editWatch(qint64 id);
    void removeWatch(qint64 id);
    void showOffers(qint64 id);
    void showHistory(qint64 id);
    // title: what failed, as the box names it ("Cannot remove the watch").
    void showStoreError(const QString &title);

    Host m_host;
    std::unique_ptr<WatchStore> m_store;
    bool m_storeErrorShown = false;
    QPointer<frmWatchList> m_list;
    QProcess m_run;
    QStringList m_pending; // the arguments of the run asked for while one was going
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    qint64 m_newestBefore = 0; // newestRun() when the run started
    int m_failures = 0;        // runs in a row that stored nothing
    QDateTime m_retryAt;
    QString m_failure;         // the last of them, as the list shows it
    QTimer m_schedule;
    WatchNotifier *m_notifier = nullptr;
    PriceChartModule *m_chart = nullptr;
};
