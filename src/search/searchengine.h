#pragma once

#include "search/dialupconnection.h"
#include "search/searchrow.h"
#include "search/searchrun.h"
#include "search/servicereport.h"
#include "sources/sourcedefinition.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class Clock;
class Dialer;
class ResultList;
class SearchAdapter;
class UserPrompts;

// The window's front of a search, without widgets: the keyword check, the idle/searching
// state, the keyword history, Stop, the end of a search and New Search; dial-up around a
// search is dialUp()'s, called before the first row is asked and at the end of a search. The
// rows (the category's services, then its sources) are asked by a SearchRun the engine makes
// per search (in turn, or all at once when concurrent), the offers are ranked and placed by
// the ResultList, and report() says what each row did (ReportCollector). The main window (and
// cartolan-search) only map their controls onto the state kept here:
//   isRunning()   the Stop button is enabled, Find and the inputs frame are disabled
//   isStopping()  the arrow-with-hourglass pointer: status texts from adapters are dropped
// A search runs inside FindClicked() and lets the event loop run between its steps, so Stop,
// the watchdog and the adapters' signals arrive nested.
class SearchEngine : public QObject
{
    Q_OBJECT

public:
    using Timings = SearchRun::Timings;
    // How a service's adapter is made for one search asked at once; it runs in its own thread
    // and is deleted there.
    using ServiceAdapterMaker = std::function<SearchAdapter *(int step)>;
    // How a source's adapter is made for one search (cartolan_sources provides it).
    using SourceAdapterMaker = std::function<SearchAdapter *(const SourceDefinition &)>;
    static const QString kReadyStatus;

    SearchEngine(ResultList *list, UserPrompts *prompts, Dialer *dialer, QObject *parent = nullptr);
    ~SearchEngine() override;

    // Creates an adapter per service of AdapterFactory::rows(), in its order (the load's),
    // each pointed at its service host.
    void createAdapters();
    // Puts an adapter in place of one service's (by its AdapterFactory::Step); the engine
    // owns it.
    void setAdapter(int step, SearchAdapter *adapter);
    SearchAdapter *adapter(int step) const;
    void releaseAdapters();

    // How the concurrent run makes the adapter of each service for one search. By default:
    // the step's service pointed at the host of this engine's adapter for the step, none when
    // the step has no adapter.
    void setAdapterFactory(ServiceAdapterMaker maker) { m_adapterMaker = std::move(maker); }

    // The enabled sources: a search of a category also asks every one serving it, after the
    // category's services, in the order of their names. Set between searches.
    void setSources(const QList<SourceDefinition> &sources) { m_sources = sources; }
    const QList<SourceDefinition> &sources() const { return m_sources; }
    // How a source's adapter is made, one per search; with none, no source is asked.
    void setSourceAdapterMaker(SourceAdapterMaker maker) { m_sourceMaker = std::move(maker); }
    // Asks only the services named (by their names in the report) and the sources named (by
    // id or name), ignoring case; empty asks everything.
    void setOnly(const QStringList &names) { m_only = names; }
    // The names of names that are neither a service's nor a source's id or name.
    QStringList unknownNames(const QStringList &names) const { return unknownNames(names, m_sources); }
    static QStringList unknownNames(const QStringList &names, const QList<SourceDefinition> &sources);
    // What a search of the category asks now, in order, each row with its adapters.
    SearchRows searchRows(const QString &category) const;
    // Whether a search of the category would ask a source, maker or none (the window loads
    // the sources' module before such a search).
    bool asksSources(const QString &category) const;
    // The rows of the running or last search; empty before the first.
    const SearchRows &rows() const { return m_rows; }
    // Asks the rows of a search all at once instead of one after another. Off by default.
    void setConcurrent(bool concurrent) { m_concurrent = concurrent; }
    bool isConcurrent() const { return m_concurrent; }
    // Where the search reads the time, gets its watchdogs and sleeps the pause after
    // dialling; the system clock by default.
    // Set between searches.
    void setClock(Clock *clock);
    // The run of the last search (the current one while running); nullptr before the first.
    const SearchRun *run() const { return m_run.get(); }

    // What each row of the last search did, in the rows' order; empty before the first search
    // and after one that asked nothing.
    const SearchReport &report() const { return m_report.report(); }
    QStringList reportLines() const { return ::reportLines(report()); }
    bool hasReport() const { return !report().isEmpty(); }
    // The last search asked at least one service or source and reached none.
    bool noServiceReached() const { return ::noServiceReached(report()); }

    void setTimings(const Timings &timings) { m_timings = timings; }
    const Timings &timings() const { return m_timings; }

    // The window's inputs.
    QString category() const { return m_category; }
    void setCategory(const QString &category) { m_category = category; }
    QString keywordText() const { return m_keywordText; }
    void setKeywordText(const QString &text) { m_keywordText = text; }
    QStringList history() const { return m_history; }
    void setHistory(const QStringList &entries);

    // The commands.
    void FindClicked();
    void Stop();
    void EndSearch();
    void NewSearch();

    // The close request: the exit question (unless the session is ending) and Stop.
    // Returns false when the user cancelled the closing.
    bool closeRequested(bool sessionEnding);

    // Dial-up around a search: its entries, controls and steps.
    DialUpConnection *dialUp() { return &m_dialUp; }
    const DialUpConnection *dialUp() const { return &m_dialUp; }

    // State the front end maps.
    bool isRunning() const { return m_running; }
    bool isStopping() const { return m_stopping; }
    bool inputsEnabled() const { return m_inputsEnabled; }
    bool isAnimating() const { return m_animating; }
    QString status() const { return m_status; }
    QStringList SearchWords() const { return m_searchWords; }
    ResultList *results() const { return m_list; }

    // The keyword check: quotes, " or " and " and " are refused.
    static bool keywordsAcceptable(const QString &text);

signals:
    void statusChanged(const QString &status);
    // Running, stopping, inputs, dial-up controls or animation changed.
    void stateChanged();
    void historyChanged();
    void keywordTextChanged(const QString &text);
    void focusKeywords();
    void searchStarted();
    void searchEnded();
    // A row of the running search (its place in rows()) has returned (done, moved on or
    // failed); its report entry is complete but for the search's end.
    void serviceEnded(int row);
    // The report of the search that just ended is ready (emitted before searchEnded).
    void reportChanged();
    // An adapter reported an error, e.g. "Unable to connect to internet server".
    void serviceError(const QString &service, const QString &description);

private:
    void setStatus(const QString &status);
    void setRunning(bool running);
    void setStopping(bool stopping);
    void setAnimating(bool animating);
    void EnableInputs(bool enabled);
    void SplitSearchWords();
    // Makes the run of a search, its signals tied to this front.
    std::shared_ptr<SearchRun> newRun();
    // Whether setOnly() lets the row be asked.
    bool onlyAllows(const SearchRow &row) const;
    void yield();

    ResultList *m_list;
    UserPrompts *m_prompts;
    Clock *m_clock;
    Timings m_timings;
    DialUpConnection m_dialUp;
    // By step.
    std::map<int, std::unique_ptr<SearchAdapter>> m_adapters;
    ReportCollector m_report;

    QString m_category = QStringLiteral("Books");
    QString m_keywordText;
    QStringList m_history;
    QStringList m_searchWords;
    QString m_status;
    bool m_running = false;
    bool m_stopping = false;
    bool m_inputsEnabled = true;
    bool m_animating = false;

    bool m_concurrent = false;
    ServiceAdapterMaker m_adapterMaker;
    QList<SourceDefinition> m_sources;
    SourceAdapterMaker m_sourceMaker;
    QStringList m_only;
    SearchRows m_rows;
    // Shared with the FindClicked that runs it: a search nested in a yield of an earlier one
    // replaces m_run while the earlier run is still on the stack.
    std::shared_ptr<SearchRun> m_run;
};
