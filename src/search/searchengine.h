#pragma once

#include "providers/adapterfactory.h"
#include "search/dialupconnection.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>

class Dialer;
struct Offer;
class ResultList;
class SearchAdapter;
class UserPrompts;

// Runs a search without widgets: the keyword check, the searching state, the keyword
// history, dispatch of the category's adapters in order under the watchdog, Stop, the end
// of a search, New Search and item insertion; dial-up around a search is dialUp()'s, called
// before the first adapter and at the end of a search. The main window (and
// cartolan-search) only map their controls onto the state kept here:
//   isRunning()   the Stop button is enabled, Find and the inputs frame are disabled
//   isStopping()  the arrow-with-hourglass pointer: status texts from adapters are dropped
// Everything runs on one thread; a search runs inside FindClicked() and lets the event loop
// run between its steps, so Stop, the watchdog and the adapters' signals arrive nested.
class SearchEngine : public QObject
{
    Q_OBJECT

public:
    enum Step {
        NoStep = AdapterFactory::NoStep,
        BottomDollarStep = AdapterFactory::BottomDollarStep,
        VirtualOutletStep = AdapterFactory::VirtualOutletStep,
        ShopFindStep = AdapterFactory::ShopFindStep,
        IMallStep = AdapterFactory::IMallStep
    };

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
    // VirtualOutlet), each pointed at its service host, through the adapter factory.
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
    void AddResultItem(const Offer &offer);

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
    void rearmWatchdog(int ms);
    void onAdapterStatus(const QString &status);
    void yield();

    ResultList *m_list;
    UserPrompts *m_prompts;
    Timings m_timings;
    DialUpConnection m_dialUp;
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

    // Report and concurrent mode, minimal form.
    QStringList m_reportLines;
    bool m_hadSearch = false;
    bool m_concurrent = false;
};
