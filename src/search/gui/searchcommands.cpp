/*
 * Adds the search commands to the menu and ties them to the engine, the settings, the watches and
 * the report dialog. The check mark holds the user's choice of asking services at once: it is
 * saved immediately, but reaches the engine only while no search runs, or else when the running
 * one ends. The report dialog is made on first use and refilled whenever the engine has a new
 * report. The constructor reads no settings; load() does that afterwards.
 */
#include "search/gui/searchcommands.h"

#include "gui/appsettings.h"
#include "gui/commandwindow.h"
#include "search/gui/frmsearchreport.h"
#include "search/searchengine.h"
#include "watch/gui/watchcommands.h"

#include <QAction>
#include <QMenu>

namespace {

const QString kOn = QStringLiteral("1");
const QString kOff = QStringLiteral("0");

} // namespace

SearchCommands::SearchCommands(CommandWindow *window, SearchEngine *engine, QMenu *searchMenu)
    : QObject(window->widget())
    , m_window(window)
    , m_engine(engine)
    , m_watches(new WatchCommands(window))
{
    setObjectName(QStringLiteral("SearchCommands"));
    using Row = CommandRow<SearchCommands>;
    static const Row rows[] = {
        {"mnuSEConcurrent", "Ask Services at the &Same Time", Qt::Key_unknown, &SearchCommands::m_concurrentCommand,
         &SearchCommands::chooseConcurrent},
        {},
        {"mnuSEReport", "Search Re&port...", Qt::Key_unknown, &SearchCommands::m_reportCommand,
         &SearchCommands::showReport},
        {},
        {"mnuSEWatch", "&Watch This Search...", Qt::Key_unknown, &SearchCommands::m_watchCommand,
         &SearchCommands::watchSearch},
        {"mnuSEWatchList", "Watch &List...", Qt::Key_unknown, &SearchCommands::m_watchListCommand,
         &SearchCommands::showWatchList},
    };
    // Must come before the lines below, which use the action members that the rows point to.
    addCommands(searchMenu, this, rows);
    m_concurrentCommand->setCheckable(true);
    m_reportCommand->setEnabled(m_engine->hasReport());
    m_watchCommand->setEnabled(!m_engine->keywordText().trimmed().isEmpty());

    // Keywords and report can change while the menu is closed, so the enabled states are worked
    // out afresh at each opening.
    connect(searchMenu, &QMenu::aboutToShow, this, &SearchCommands::updateCommands);
    connect(m_engine, &SearchEngine::reportChanged, this, &SearchCommands::followReport);
    // A search keeps the way it began; a choice made meanwhile applies from the next one.
    connect(m_engine, &SearchEngine::searchEnded, this,
            [this] { m_engine->setConcurrent(m_concurrentCommand->isChecked()); });
}

void SearchCommands::load()
{
    // Anything but "1", a key never written included, is the one-after-another search.
    const bool on = AppSettings::read(AppSettings::kConcurrentSearch) == kOn;
    // The mark is set even during a search; the searchEnded handler then passes it to the engine.
    m_concurrentCommand->setChecked(on);
    if (!m_engine->isRunning())
        m_engine->setConcurrent(on);
    m_watches->load();
}

void SearchCommands::chooseConcurrent()
{
    // The action has already flipped its own check mark.
    const bool on = m_concurrentCommand->isChecked();
    AppSettings::write(AppSettings::kConcurrentSearch, on ? kOn : kOff);
    if (!m_engine->isRunning())
        m_engine->setConcurrent(on);
}

void SearchCommands::updateCommands()
{
    m_reportCommand->setEnabled(m_engine->hasReport());
    m_watchCommand->setEnabled(!m_engine->keywordText().trimmed().isEmpty());
}

void SearchCommands::watchSearch()
{
    // Asked again here because the command's enabled state dates from the last time it was
    // updated. Text of blanks only counts as no keywords.
    if (!m_engine->keywordText().trimmed().isEmpty())
        m_watches->watchSearch(m_engine->category(), m_engine->keywordText());
}

void SearchCommands::showWatchList()
{
    m_watches->showList();
}

void SearchCommands::showReport()
{
    if (!m_engine->hasReport())
        return;
    // m_report is a QPointer, so it turns null if the dialog is destroyed, and a new one is made
    // here.
    if (!m_report)
        m_report = new frmSearchReport(m_window->widget());
    m_report->setLines(m_engine->reportLines());
    m_report->show();
    // A dialog already open behind other windows is brought to the front, not just left shown.
    m_report->raise();
    m_report->activateWindow();
}

frmSearchReport *SearchCommands::reportDialog() const
{
    return m_report;
}

// Refills a dialog that exists, hidden or not, but never creates one.
void SearchCommands::followReport()
{
    if (m_report)
        m_report->setLines(m_engine->reportLines());
}
