#pragma once

#include "providers/adapterfactory.h"
#include "search/dialupconnection.h"
#include "search/servicereport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class Dialer;
class QEventLoop;
class QSemaphore;
class QThread;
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
// A search runs inside FindClicked() and lets the event loop run between its steps, so Stop,
// the watchdog and the adapters' signals arrive nested. By default everything runs on one
// thread and the services are asked one after another. In the concurrent mode every service
// of the row is asked at once by its own adapter in its own thread (see concurrentsearch.cpp);
// only queued calls and atomics cross between the threads.
// After every search report() says what each service of the row did.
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
        // A service's whole allowance, however often its items come: a server that sends an
        // item just before each next-item allowance runs out cannot hold a search for hours.
        int totalMs = 120000;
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

    // The service's name as the report shows it, e.g. "ShopFind".
    static QString serviceName(int step);
    // A new adapter of the step's service, not yet pointed at a host; nullptr for no step.
    static SearchAdapter *createServiceAdapter(int step);

    // How the concurrent search makes the adapter of each service for one search; it runs
    // in its own thread and is deleted there. By default: the step's service pointed at the
    // host of this engine's adapter for the step, none when the step has no adapter.
    using AdapterMaker = std::function<SearchAdapter *(int step)>;
    void setAdapterFactory(AdapterMaker maker) { m_adapterMaker = std::move(maker); }

    // Asks the services of a row all at once instead of one after another. Off by default.
    void setConcurrent(bool concurrent) { m_concurrent = concurrent; }
    bool isConcurrent() const { return m_concurrent; }

    // What each service of the category's row did in the last search, in the row's order;
    // empty before the first search and after one that asked no service.
    const SearchReport &report() const { return m_report; }
    QStringList reportLines() const { return ::reportLines(m_report); }
    bool hasReport() const { return !m_report.isEmpty(); }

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

    // The last search asked at least one service and reached none: each one asked could not
    // connect or had its connection reset before any offer came.
    bool noServiceReached() const;


signals:
    void statusChanged(const QString &status);
    // Running, stopping, inputs, dial-up controls or animation changed.
    void stateChanged();
    void historyChanged();
    void keywordTextChanged(const QString &text);
    void focusKeywords();
    void searchStarted();
    void searchEnded();
    // A service of the running search has returned (done, moved on or failed); its report
    // entry is complete but for the search's end.
    void serviceEnded(int step);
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
    void rearmWatchdog(int ms);
    // The running service's whole allowance ran out: moved on as the watchdog moves on.
    void serviceAllowanceRanOut();
    void onAdapterStatus(const QString &status);
    void yield();

    // Places one offer (ranking, duplicates, partner links); true when it went into the list.
    bool placeOffer(const Offer &offer);
    // An offer from the step's service: counted in its report, then placed; true when placed.
    bool takeOffer(int step, const Offer &offer);

    // The report being gathered for the running search: one entry per service of the row.
    struct ServiceRun
    {
        int step = NoStep;
        bool started = false;
        bool ended = false;
        bool stopped = false;
        bool movedOn = false;
        bool requestMade = false;
        bool inLane = false; // asked by the concurrent search, in a thread of its own
        QElapsedTimer clock;
        ServiceOutcome outcome;
    };
    ServiceRun *runFor(int step);
    void beginReport(const QString &category);
    // What only the adapter knows of its search, read when it returns (in its own thread for
    // the concurrent search) and handed to the report.
    struct AdapterFigures
    {
        qint64 bytes = 0;
        bool requestMade = false;
        int pageEnd = 0; // SearchAdapter::PageEnd
        qint64 pageEndBytes = 0;
    };
    static AdapterFigures figuresOf(const SearchAdapter *adapter);
    void startRun(int step);
    void endRun(int step, const AdapterFigures &figures);
    void offerArrived(int step);
    void errorArrived(int step, const QString &description);
    void markMovedOn(int step, int allowanceMs, bool overall = false);
    void markStopped();
    void finishReport();

    // The concurrent search (concurrentsearch.cpp): one lane per service asked.
    struct Lane
    {
        int step = NoStep;
        QThread *thread = nullptr;
        SearchAdapter *adapter = nullptr; // lives in thread; deleted there when it ends
        QTimer *watchdog = nullptr;
        QTimer *allowance = nullptr; // the service's whole allowance
        bool returned = false;
        // Released by the lane's thread once the adapter's Search has returned, so that a join
        // can wait for that before it ends the thread.
        std::shared_ptr<QSemaphore> searchReturned;
    };
    Lane *laneFor(int step) const;
    void runConcurrent(const QString &terms, const QString &category);
    SearchAdapter *newLaneAdapter(int step);
    void laneReturned(quint64 serial, int step, const AdapterFigures &figures);
    void laneOffer(quint64 serial, int step, const Offer &offer);
    void laneWatchdogFired(int step, bool overall);
    bool lanesReturned() const;
    void cancelLanes();
    void waitForLanes();
    void joinLanes();

    ResultList *m_list;
    UserPrompts *m_prompts;
    Timings m_timings;
    DialUpConnection m_dialUp;
    std::array<std::unique_ptr<SearchAdapter>, 5> m_adapters;
    QTimer m_watchdog;
    QTimer m_serviceAllowance;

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

    QList<ServiceRun> m_runs;
    bool m_reportFinal = true;
    SearchReport m_report;

    bool m_concurrent = false;
    AdapterMaker m_adapterMaker;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    // Counts searches, so that a late queued call of an earlier search is recognised.
    quint64 m_searchSerial = 0;
    QList<QEventLoop *> m_laneWaits;
};
