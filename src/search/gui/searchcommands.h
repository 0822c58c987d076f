#pragma once

#include <QObject>
#include <QPointer>

class CommandWindow;
class QAction;
class QMenu;
class SearchEngine;
class WatchCommands;
class frmSearchReport;

// The search's own commands at the end of the "S&earch" menu: "Ask Services at the
// &Same Time", a choice kept in the settings, and, after a separator, "Search Re&port...",
// which shows what each service did in the last search. The report command is disabled
// until a search has made a report; the menu sets that state when it opens. Then the
// watched searches' "&Watch This Search..." (enabled once the keywords box holds text) and
// "Watch &List...".
class SearchCommands : public QObject
{
    Q_OBJECT

public:
    // Adds the commands to the end of searchMenu.
    SearchCommands(CommandWindow *window, SearchEngine *engine, QMenu *searchMenu);

    // Part of the window's load: takes the kept choice of asking the services at once.
    void load();

    void chooseConcurrent();
    void showReport();
    frmSearchReport *reportDialog() const;
    void watchSearch();
    void showWatchList();
    WatchCommands *watches() const { return m_watches; }

private:
    void updateCommands();
    void followReport();

    CommandWindow *m_window;
    SearchEngine *m_engine;
    QPointer<frmSearchReport> m_report;
    QAction *m_concurrentCommand = nullptr;
    QAction *m_reportCommand = nullptr;
    QAction *m_watchCommand = nullptr;
    QAction *m_watchListCommand = nullptr;
    WatchCommands *m_watches;
};
