#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>

class Dialer;
class ResultList;
class SearchAdapter;
class UserPrompts;

// Runs a search without widgets: the keyword check, the searching state, the keyword
// history, dispatch of the category's adapters in order under the watchdog, Stop, the end
// of a search, New Search, item insertion and dial-up around a search. The main window (and
// cartolan-search) only map their controls onto the state kept here:
//   isRunning()   the Stop button is enabled, Find and the inputs frame are disabled
//   isStopping()  the arrow-with-hourglass pointer: status texts from adapters are dropped
// Everything runs on one thread; a search runs inside FindClicked() and lets the event loop
// run between its steps, so Stop, the watchdog and the adapters' signals arrive nested.
class SearchEngine : public QObject
{
    Q_OBJECT

public:
    enum Step { NoStep = 0, BottomDollarStep = 1, VirtualOutletStep = 2, ShopFindStep = 3, IMallStep = 4 };

    struct Timings
    {
        int firstItemMs = 20000; // allowance of a freshly started adapter
        int nextItemMs = 10000;  // allowance after every item placed in the list
        int dialPauseMs = 3000;  // pause after a dial-up connection is made
    };

    SearchEngine(ResultList *list, UserPrompts *prompts, Dialer *dialer, QObject *parent = nullptr);
    ~SearchEngine() override;

    // The thirteen categories, in the order the window lists them.
    static const QStringList &categories();
    // The adapters of a category, in order (category compared ignoring case).
    static QList<int> dispatchRow(const QString &category);
    // The SearchStep of the last adapter of the category's row.
    static int FinalStep(const QString &category);
    static const QString kReadyStatus;

    // Creates the four adapters in the load's order (BottomDollar, ShopFind, iMall,
    // VirtualOutlet), each pointed at its service host.
    void createAdapters();
    // Puts an adapter in place of one step's; the engine owns it. For tests.
    void setAdapter(int step, SearchAdapter *adapter);
    SearchAdapter *adapter(int step) const;
    void releaseAdapters();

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
    void watchdogFired();
    void AddResultItem(QString item, QString vendor, QString price, QString url, QString vendorUrl);

    // The close request: the exit question (unless the session is ending) and Stop.
    // Returns false when the user cancelled the closing.
    bool closeRequested(bool sessionEnding);

    // Dial-up controls.
    void loadDialEntries();
    void connectUsingClicked(bool checked);
    void setDisconnectChecked(bool checked) { m_disconnectChecked = checked; }
    void setConnectionIndex(int index) { m_connectionIndex = index; }
    QStringList connectionEntries() const { return m_connectionEntries; }
    int connectionIndex() const { return m_connectionIndex; }
    QString connectionText() const;
    bool connectUsingChecked() const { return m_connectUsingChecked; }
    bool disconnectChecked() const { return m_disconnectChecked; }
    bool connectUsingEnabled() const { return m_connectUsingEnabled; }
    bool connectionsEnabled() const { return m_connectionsEnabled; }
    bool disconnectEnabled() const { return m_disconnectEnabled; }

    // State the front end maps.
    bool isRunning() const { return m_running; }
    bool isStopping() const { return m_stopping; }
    bool inputsEnabled() const { return m_inputsEnabled; }
    bool isAnimating() const { return m_animating; }
    QString status() const { return m_status; }
    int SearchStep() const { return m_searchStep; }
    QStringList SearchWords() const { return m_searchWords; }
    const QTimer &watchdog() const { return m_watchdog; }
    ResultList *results() const { return m_list; }

    // The keyword check: quotes, " or " and " and " are refused.
    static bool keywordsAcceptable(const QString &text);

    // ---- Report of the last search and the concurrent mode: minimal form ----
    // One line per service of the last search; none are recorded yet.
    QStringList reportLines() const { return m_reportLines; }
    // False before the first search.
    bool hasReport() const { return !m_reportLines.isEmpty() || m_hadSearch; }
    void setConcurrent(bool concurrent) { m_concurrent = concurrent; }
    bool isConcurrent() const { return m_concurrent; }
    // ---- end of the minimal form ----

signals:
    void statusChanged(const QString &status);
    // Running, stopping, inputs, dial-up controls or animation changed.
    void stateChanged();
    void historyChanged();
    void keywordTextChanged(const QString &text);
    void focusKeywords();
    void searchStarted();
    void searchEnded();
    // The report of a search is complete (at the end of the search).
    void reportChanged();

private:
    void setStatus(const QString &status);
    void setRunning(bool running);
    void setStopping(bool stopping);
    void setAnimating(bool animating);
    void EnableInputs(bool enabled);
    void SplitSearchWords();
    bool connectBeforeSearch();
    void disconnectSteps();
    void rearmWatchdog(int ms);
    void onAdapterStatus(const QString &status);
    void yield();

    ResultList *m_list;
    UserPrompts *m_prompts;
    Dialer *m_dialer;
    Timings m_timings;
    std::array<std::unique_ptr<SearchAdapter>, 5> m_adapters;
    QTimer m_watchdog;

    QString m_category = QStringLiteral("Books");
    QString m_keywordText;
    QStringList m_history;
    QStringList m_searchWords;
    int m_searchStep = NoStep;
    QString m_status;
    bool m_running = false;
    bool m_stopping = false;
    bool m_inputsEnabled = true;
    bool m_animating = false;

    QStringList m_connectionEntries;
    int m_connectionIndex = -1;
    bool m_connectUsingChecked = false;
    bool m_disconnectChecked = false;
    bool m_connectUsingEnabled = true;
    bool m_connectionsEnabled = false;
    bool m_disconnectEnabled = true;
    bool m_dialRecorded = false;
    bool m_dialWasUsable = false;

    // Report and concurrent mode, minimal form.
    QStringList m_reportLines;
    bool m_hadSearch = false;
    bool m_concurrent = false;
};
