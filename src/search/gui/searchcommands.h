#pragma once

#include <QObject>
#include <QPointer>

class CommandWindow;
class QAction;
class QMenu;
class SearchEngine;
class frmSearchReport;

// The search's own commands at the end of the "S&earch" menu: "Ask Services at the
// &Same Time", a choice kept in the settings, and, after a separator, "Search Re&port...",
// which shows what each service did in the last search. The report command is disabled
// until a search has made a report; the menu sets that state when it opens.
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

private:
    void updateCommands();
    void followReport();

    CommandWindow *m_window;
    SearchEngine *m_engine;
    QPointer<frmSearchReport> m_report;
    QAction *m_concurrentCommand = nullptr;
    QAction *m_reportCommand = nullptr;
};
