#include "watch/gui/watchplugin.h"

#include "gui/moduleloader.h"
#include "watch/chart/pricechart.h"
#include "watch/alertnotices.h"
#include "watch/gui/frmwatch.h"
#include "watch/gui/frmwatchlist.h"
#include "watch/gui/pricehistory.h"
#include "watch/watchnotifier.h"
#include "watch/watchformat.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// However far the next run is, the schedule looks again within the hour: a timer of weeks
// would outlive a change of the clock or a run made by the user's timer.
constexpr qint64 kLongestWaitMs = 3600 * 1000;
constexpr qint64 kShortestWaitMs = 1000;
// Runs that store nothing (a stale lock, a full disk, a database another program holds) are
// tried again later and later, never every second: each would be a whole search.
constexpr qint64 kFirstBackOffSeconds = 60;
constexpr qint64 kLongestBackOffSeconds = 3600;

const QString kBusConnection = QStringLiteral("cartolan-watch-notifications");

} // namespace

WatchPlugin::WatchPlugin()
{
    // The loader deletes its plugins after main() has returned, when Qt Sql's and Qt D-Bus's
    // own globals are gone; the database and the bus are let go with the application.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QObject::destroyed, this, [this] {
            // A run still going ends with the window; its transaction is rolled back and the
            // runs before it stay whole. The next due run makes up for it.
            if (isRunning()) {
                m_run.kill();
                m_run.waitForFinished(3000);
            }
            m_store.reset();
            delete m_notifier;
            m_notifier = nullptr;
        });
    }
    // Each time-out starts a run, and the refresh at the end of that run sets the next wait.
    m_schedule.setSingleShot(true);
    connect(&m_schedule, &QTimer::timeout, this, [this] { runWatches({QStringLiteral("run"), QStringLiteral("--due")}); });
    connect(&m_run, &QProcess::finished, this, &WatchPlugin::runEnd);
    // A program that cannot be started reports this error but never emits finished, so runEnd is
    // called from here. A crash is followed by finished, and passing it on as well would handle
    // the same end twice.
    connect(&m_run, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            runEnd();
    });
}

WatchPlugin::~WatchPlugin() = default;

void WatchPlugin::setUp(const Host &host)
{
    m_host = host;
}

void WatchPlugin::setNotificationBus(const QString &address)
{
    useNotificationBus(QDBusConnection::connectToBus(address, kBusConnection));
}

WatchNotifier *WatchPlugin::notifier()
{
    if (!m_notifier)
        useNotificationBus(QDBusConnection::sessionBus());
    return m_notifier;
}

void WatchPlugin::useNotificationBus(const QDBusConnection &bus)
{
    delete m_notifier;
    m_notifier = new WatchNotifier(bus, this);
    connect(m_notifier, &WatchNotifier::activated, this, [this](qint64 id) { showList(id); });
    connect(m_notifier, &WatchNotifier::sent, this, [this](const QList<qint64> &alertIds) {
        if (WatchStore *s = store())
            s->markAlertsShown(alertIds);
    });
}

bool WatchPlugin::isRunning() const
{
    return m_run.state() != QProcess::NotRunning;
}

QWidget *WatchPlugin::listWindow() const
{
    return m_list;
}

WatchStore *WatchPlugin::store()
{
    if (m_store && m_store->isOpen())
        return m_store.get();
    m_store = std::make_unique<WatchStore>();
    if (m_store->open(m_host.databasePath)) {
        m_storeErrorShown = false;
        return m_store.get();
    }
    showStoreError(QStringLiteral("Cannot open the watch list"));
    return nullptr;
}

void WatchPlugin::showStoreError(const QString &title)
{
    const QString text = m_store ? m_store->error().text : QString();
    if (m_list)
        m_list->setStatusText(text);
    // Once per trouble: the schedule looks again every hour, and would ask again each time.
    if (m_storeErrorShown)
        return;
    m_storeErrorShown = true;
    QMessageBox::critical(m_host.window, title, text);
}

void WatchPlugin::watchSearch(const QString &category, const QString &keywords)
{
    Watch watch;
    watch.category = category;
    watch.keywords = keywords.trimmed();
    frmWatch dialog(watch, m_host.window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    WatchStore *s = store();
    if (!s)
        return;
    dialog.applyTo(&watch);
    watch.id = s->addWatch(watch);
    if (watch.id == 0) {
        showStoreError(QStringLiteral("Cannot add the watch"));
        return;
    }
    // A new watch is due at once: its first run gives the list something to show.
    startSchedule();
}

void WatchPlugin::showList(qint64 watchId)
{
    if (!m_list) {
        m_list = new frmWatchList(m_host.window);
        m_list->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_list, &frmWatchList::runNow, this,
                [this](qint64 id) { runWatches({QStringLiteral("run"), QString::number(id)}); });
        connect(m_list, &frmWatchList::edit, this, &WatchPlugin::editWatch);
        connect(m_list, &frmWatchList::remove, this, &WatchPlugin::removeWatch);
        connect(m_list, &frmWatchList::showOffers, this, &WatchPlugin::showOffers);
        connect(m_list, &frmWatchList::priceHistory, this, &WatchPlugin::showHistory);
        // Runs from a terminal or the user's timer show as they end, as the window's own do.
        m_list->watchDatabase(m_host.databasePath);
        connect(m_list, &frmWatchList::databaseChanged, this, &WatchPlugin::refresh);
    }
    refresh();
    if (isRunning())
        m_list->setStatusText(QStringLiteral("Running..."));
    else if (m_retryAt.isValid())
        m_list->setStatusText(m_failure);
    if (watchId)
        m_list->selectWatch(watchId);
    // A click on a notification may find the list minimised: it comes back as it was.
    if (m_list->isMinimized())
        m_list->setWindowState(m_list->windowState() & ~Qt::WindowMinimized);
    m_list->show();
    m_list->raise();
    m_list->activateWindow();
}

// Starts with a run rather than with the timer: --due leaves the choice of watches to the program,
// and the refresh in runEnd then arms the timer.
void WatchPlugin::startSchedule()
{
    runWatches({QStringLiteral("run"), QStringLiteral("--due")});
}

void WatchPlugin::refresh()
{
    WatchStore *s = store();
    if (!s)
        return;
    const QList<WatchStatus> statuses = s->statuses();
    if (s->error().isError()) {
        showStoreError(QStringLiteral("Cannot read the watch list"));
        return;
    }
    if (m_list)
        m_list->setStatuses(statuses);
    if (!isRunning())
        scheduleNext(statuses);
}

void WatchPlugin::runWatches(const QStringList &arguments)
{
    if (isRunning()) {
        // One run at a time from the window; a due run asked meanwhile happens next.
        m_pending = arguments;
        return;
    }
    m_schedule.stop();
    if (!store())
        return;
    m_newestBefore = newestRun();
    if (m_list)
        m_list->setStatusText(QStringLiteral("Running..."));
    // The window shows the run's alerts itself: a click on one reaches only the process that
    // sent it, and this one stays.
    m_run.start(m_host.watchProgram,
                QStringList{QStringLiteral("--database"), m_host.databasePath, QStringLiteral("--from-window")}
                    + arguments);
}

void WatchPlugin::runEnd()
{
    QString status;
    bool ended = false; // ended well, by its own account
    if (m_run.error() == QProcess::FailedToStart) {
        status = QStringLiteral("Cannot start %1: %2").arg(m_host.watchProgram, m_run.errorString());
    } else {
        ended = m_run.exitStatus() == QProcess::NormalExit && m_run.exitCode() == 0;
        const QString out = QString::fromUtf8(m_run.readAllStandardOutput()).trimmed();
        const QString err = QString::fromLocal8Bit(m_run.readAllStandardError()).trimmed();
        status = ended && !out.isEmpty() ? out.section(QLatin1Char('\n'), -1) : err;
        if (status.isEmpty() && !ended)
            status = QStringLiteral("%1 ended without storing a run.").arg(m_host.watchProgram);
    }
    // A run that stored nothing while a watch is due still (it failed, or another program's
    // run of that watch is going on) would otherwise start again within the second.
    const bool stored = newestRun() != m_newestBefore;
    const bool failed = !stored && (!ended || (m_store && !m_store->dueWatches(m_now()).isEmpty()));
    noteRunOutcome(stored, failed, status);
    deliverAlerts();
    refresh();
    emit runEnded();
    if (!m_pending.isEmpty())
        runWatches(std::exchange(m_pending, {}));
}

qint64 WatchPlugin::backOffSeconds(int failures)
{
    qint64 seconds = kFirstBackOffSeconds;
    for (int i = 1; i < failures && seconds < kLongestBackOffSeconds; ++i)
        seconds *= 2;
    return qMin(seconds, kLongestBackOffSeconds);
}

qint64 WatchPlugin::newestRun()
{
    qint64 newest = 0;
    if (m_store && m_store->isOpen()) {
        for (const WatchStatus &s : m_store->statuses())
            newest = qMax(newest, s.last ? s.last->id : 0);
    }
    return newest;
}

void WatchPlugin::noteRunOutcome(bool stored, bool failed, const QString &status)
{
    QString shown = status;
    if (stored) {
        m_failures = 0;
        m_retryAt = QDateTime();
        m_failure.clear();
    } else if (failed) {
        ++m_failures;
        m_retryAt = m_now().addSecs(backOffSeconds(m_failures));
        shown = QStringLiteral("%1 Trying again at %2.")
                    .arg(status, QLocale().toString(m_retryAt.toLocalTime(), QStringLiteral("HH:mm")));
        m_failure = shown;
    }
    if (m_list)
        m_list->setStatusText(shown);
}

void WatchPlugin::scheduleNext(const QList<WatchStatus> &statuses)
{
    if (statuses.isEmpty())
        return;
    QDateTime next = statuses.first().nextRun;
    for (const WatchStatus &s : statuses)
        next = qMin(next, s.nextRun);
    if (m_retryAt.isValid())
        next = qMax(next, m_retryAt);
    const qint64 wait = m_now().msecsTo(next);
    m_schedule.start(int(qBound(kShortestWaitMs, wait, kLongestWaitMs)));
}

void WatchPlugin::deliverAlerts()
{
    WatchStore *s = store();
    if (!s)
        return;
    // An alert is shown once the notification service has taken it; without the service it
    // waits for the next chance, folded with the others once a newer run has come.
    const QList<AlertNotice> notices = alertNotices(s->unshownAlerts(), watchTitles(s));
    for (const AlertNotice &notice : notices)
        notifier()->notify(notice);
}

void WatchPlugin::editWatch(qint64 id)
{
    WatchStore *s = store();
    if (!s)
        return;
    std::optional<Watch> watch = s->watch(id);
    if (!watch)
        return refresh();
    frmWatch dialog(*watch, m_list);
    dialog.setWindowTitle(QStringLiteral("Edit Watch"));
    dialog.editSearch(m_host.categories, watch->category, watch->keywords);
    if (dialog.exec() != QDialog::Accepted)
        return;
    watch->category = dialog.category();
    watch->keywords = dialog.keywords();
    dialog.applyTo(&*watch);
    if (!s->updateWatch(*watch))
        showStoreError(QStringLiteral("Cannot change the watch"));
    refresh();
}

void WatchPlugin::removeWatch(qint64 id)
{
    WatchStore *s = store();
    if (!s)
        return;
    const std::optional<Watch> watch = s->watch(id);
    if (!watch)
        return refresh();
    const auto answer =
        QMessageBox::question(m_list, QStringLiteral("Cartolan"),
                              QStringLiteral("Remove the watch \"%1\" and its price history?").arg(watch->title()));
    if (answer != QMessageBox::Yes)
        return;
    if (!s->removeWatch(id))
        showStoreError(QStringLiteral("Cannot remove the watch"));
    refresh();
}

void WatchPlugin::showOffers(qint64 id)
{
    WatchStore *s = store();
    if (!s || !m_host.showOffers)
        return;
    const std::optional<Watch> watch = s->watch(id);
    const QList<WatchStatus> statuses = s->statuses();
    // Stays invalid for a watch that has no last run, which the test after the loop uses to leave
    // the window's list alone.
    QDateTime ranAt;
    for (const WatchStatus &st : statuses) {
        if (st.watch.id == id && st.last)
            ranAt = st.last->ranAt;
    }
    if (!watch || !ranAt.isValid())
        return;
    QList<WatchShownOffer> offers;
    // The members are filled by position and are all strings, so this order must follow
    // WatchShownOffer: a swap would still compile.
    for (const WatchOffer &o : s->lastRunOffers(id))
        offers.append({o.item, o.link, o.vendorLink, o.price, o.vendor});
    m_host.showOffers(QStringLiteral("%1 offer(s) from the watch \"%2\", run %3")
                          .arg(offers.size())
                          .arg(watch->title(), QLocale().toString(ranAt.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"))),
                      offers);
}

void WatchPlugin::showHistory(qint64 id)
{
    WatchStore *s = store();
    if (!s)
        return;
    const std::optional<Watch> watch = s->watch(id);
    if (!watch)
        return;
    if (!m_chart) {
        QString error;
        m_chart = loadModule<PriceChartModule>(kPriceChartModule, &error);
        if (!m_chart) {
            QMessageBox::warning(m_list, QStringLiteral("Cannot show the price history"),
                                 QStringLiteral("The price history chart cannot be shown: %1").arg(error));
            return;
        }
    }
    const WatchHistory history = s->history(id);

    auto *window = new QDialog(m_list ? static_cast<QWidget *>(m_list) : m_host.window);
    window->setObjectName(QStringLiteral("frmPriceHistory"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Price History - %1").arg(watch->title()));
    auto *layout = new QVBoxLayout(window);
    auto *choices = new QHBoxLayout;
    // Prices are charted in one currency at a time, the most frequent first; the chooser
    // appears only when the history holds more than one.
    auto *currencies = new QComboBox(window);
    currencies->setObjectName(QStringLiteral("cmbCurrency"));
    currencies->addItems(historyCurrencies(history));
    currencies->setVisible(currencies->count() > 1);
    auto *offers = new QComboBox(window);
    offers->setObjectName(QStringLiteral("cmbOffer"));
    choices->addWidget(currencies);
    choices->addWidget(offers, 1);
    layout->addLayout(choices);
    PriceChartModule *module = m_chart;
    const Watch shown = *watch;
    const auto chartCurrency = [window, layout, offers, module, shown, history](const QString &currency) {
        delete window->findChild<QWidget *>(QStringLiteral("chtPriceHistory"));
        const PriceChartData data = priceChartData(shown, history, currency);
        const QSignalBlocker quiet(offers);
        offers->clear();
        offers->addItem(QStringLiteral("Lowest price only"));
        for (const PriceChartData::OfferLine &line : data.offers)
            offers->addItem(line.name);
        layout->addWidget(module->createChart(data, window), 1);
    };
    chartCurrency(currencies->currentText());
    connect(currencies, &QComboBox::currentTextChanged, window, chartCurrency);
    connect(offers, &QComboBox::currentIndexChanged, window, [module, window](int index) {
        if (QWidget *chart = window->findChild<QWidget *>(QStringLiteral("chtPriceHistory")))
            module->showOffer(chart, index - 1);
    });
    window->resize(720, 440);
    window->show();
}
