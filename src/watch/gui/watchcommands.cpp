/*
 * Passes the window's watch commands to a module loaded on demand, and puts a watch's offers into
 * the window's result list. The entry points go through module(), which loads, sets up and keeps
 * the module. The way back is the showOffers callback given to it in the host.
 */
#include "watch/gui/watchcommands.h"

#include "gui/commandwindow.h"
#include "gui/moduleloader.h"
#include "results/resultlist.h"
#include "search/dispatch.h"
#include "search/userprompts.h"
#include "watch/gui/watchmodule.h"
#include "watch/watchpaths.h"

#include <QFileInfo>
#include <QTimer>

WatchCommands::WatchCommands(CommandWindow *window)
    : QObject(window->widget())
    , m_window(window)
{
    setObjectName(QStringLiteral("WatchCommands"));
}

void WatchCommands::load()
{
    // Without a database there is nothing to run, and the module stays unloaded.
    if (!QFileInfo::exists(watchDatabasePath()))
        return;
    // With this object as context, the timer does nothing if the object is gone before it fires.
    QTimer::singleShot(m_startDelayMs, this, [this] {
        if (WatchModule *m = module())
            m->startSchedule();
    });
}

WatchModule *WatchCommands::module()
{
    if (m_module)
        return m_module;
    QString error;
    m_module = loadModule<WatchModule>(kWatchModule, &error);
    // m_module stays null after a failure, so the next command tries to load again and tells the
    // user again if that fails.
    if (!m_module) {
        m_window->prompts()->message(UserPrompts::Icon::Critical, QStringLiteral("Cannot open the watch list"),
                                     QStringLiteral("The watch list cannot be opened: %1").arg(error));
        return nullptr;
    }
    WatchModule::Host host;
    host.window = m_window->widget();
    host.watchProgram = CommandWindow::programFolder() + QStringLiteral("/cartolan-watch");
    host.databasePath = watchDatabasePath();
    host.categories = Dispatch::categories();
    host.showOffers = [this](const QString &status, const QList<WatchShownOffer> &offers) { showOffers(status, offers); };
    // The host is handed over once, before any caller gets the module; later calls return early
    // with the kept pointer.
    m_module->setUp(host);
    return m_module;
}

void WatchCommands::watchSearch(const QString &category, const QString &keywords)
{
    if (WatchModule *m = module())
        m->watchSearch(category, keywords);
}

void WatchCommands::showList(qint64 watchId)
{
    if (WatchModule *m = module())
        m->showList(watchId);
}

// The last run's list as the run ranked it, in place of the window's list.
void WatchCommands::showOffers(const QString &status, const QList<WatchShownOffer> &offers)
{
    // During a search the request is dropped, and the list and status text stay as they are.
    if (m_window->isSearching())
        return;
    ResultList *list = m_window->results();
    list->clear();
    for (const WatchShownOffer &o : offers)
        list->append(ResultRow{o.item, o.link, o.price, o.vendor, o.vendorLink, true});
    // An empty list has no row 0 to select; the status text is set in either case.
    if (list->count() > 0)
        m_window->selectRow(0);
    m_window->setStatusText(status);
}
