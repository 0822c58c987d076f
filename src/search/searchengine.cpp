/*
 * Carries a search from the press of Find to the final count of results. FindClicked checks the
 * keywords, dials, updates the history, has newRun build the rows and a run over them, and stays
 * inside that run until it returns. Events are handled meanwhile, so Stop, closing or another Find
 * can arrive nested, and m_running and m_run are tested again before the search goes on or is
 * ended. Stop cancels the run and then calls EndSearch, which closes the run, the report and the
 * dial-up and sets the last status.
 */
#include "search/searchengine.h"

#include "providers/adapterfactory.h"
#include "providers/searchadapter.h"
#include "results/resultlist.h"
#include "search/clock.h"
#include "search/concurrentrun.h"
#include "search/dispatch.h"
#include "search/keywordhistory.h"
#include "search/sequentialrun.h"
#include "search/userprompts.h"
#include "text/escapequery.h"
#include "text/trimspaces.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace {

const QString kKeywordWarningTitle = QStringLiteral("Cartolan");
const QString kKeywordWarning = QStringLiteral("Do not include the search keywords AND, OR, and double quotes");
const QString kEmptyKeywordsTitle = QStringLiteral("Error");
const QString kEmptyKeywords = QStringLiteral("You must enter search keywords");
const QString kCancelingStatus = QStringLiteral("Canceling search...");
const QString kItemsFoundSuffix = QStringLiteral(" item(s) found");
// After the count when no service could be reached: the empty list is not a search's answer.
const QString kNoServiceReached = QStringLiteral(": no service could be reached (Search > Search Report)");

} // namespace

const QString SearchEngine::kReadyStatus = QStringLiteral("Ready");

// Members are initialised in the order the class declares them, so m_clock has to stay declared
// ahead of m_report, which is built from it.
SearchEngine::SearchEngine(ResultList *list, UserPrompts *prompts, Dialer *dialer, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_prompts(prompts)
    , m_clock(Clock::system())
    , m_dialUp(dialer, prompts)
    , m_report(m_clock)
    , m_status(kReadyStatus)
{
    connect(&m_dialUp, &DialUpConnection::statusChanged, this, &SearchEngine::setStatus);
    connect(&m_dialUp, &DialUpConnection::stateChanged, this, &SearchEngine::stateChanged);
    connect(&m_report, &ReportCollector::serviceEnded, this, &SearchEngine::serviceEnded);
    connect(&m_report, &ReportCollector::serviceError, this, &SearchEngine::serviceError);
}

SearchEngine::~SearchEngine()
{
    // No adapter thread may outlive the engine it reports to.
    m_run.reset();
}

void SearchEngine::createAdapters()
{
    // The load's order; each adapter's socket is set up as it is created.
    for (const AdapterFactory::Row &row : AdapterFactory::rows()) {
        setAdapter(row.step, AdapterFactory::create(row).release());
        yield();
    }
}

// Deletes the adapter the step had before. Rows and runs hold plain pointers to these adapters, so
// replace one only between searches. A null adapter leaves an empty entry, which is why
// FindClicked tests the pointers it walks over.
void SearchEngine::setAdapter(int step, SearchAdapter *adapter)
{
    Q_ASSERT(AdapterFactory::rowFor(step));
    m_adapters[step].reset(adapter);
}

SearchAdapter *SearchEngine::adapter(int step) const
{
    const auto it = m_adapters.find(step);
    return it == m_adapters.end() ? nullptr : it->second.get();
}

void SearchEngine::releaseAdapters()
{
    for (const AdapterFactory::Row &row : AdapterFactory::rows()) {
        m_adapters.erase(row.step);
        yield();
    }
}

bool SearchEngine::onlyAllows(const SearchRow &row) const
{
    if (m_only.isEmpty())
        return true;
    // A source answers to its name or its id, a service to its name alone.
    return m_only.contains(row.name, Qt::CaseInsensitive)
        || (row.source && m_only.contains(row.sourceId, Qt::CaseInsensitive));
}

QStringList SearchEngine::unknownNames(const QStringList &names, const QList<SourceDefinition> &sources)
{
    QStringList known;
    for (const AdapterFactory::Row &row : AdapterFactory::rows())
        known.append(QLatin1String(row.name));
    for (const SourceDefinition &source : sources)
        known << source.id << source.name;
    QStringList unknown;
    for (const QString &name : names) {
        if (!known.contains(name, Qt::CaseInsensitive))
            unknown.append(name);
    }
    return unknown;
}

SearchRows SearchEngine::searchRows(const QString &category) const
{
    SearchRows rows;
    for (SearchRow row : Dispatch::searchRows(category, m_sources)) {
        if (!onlyAllows(row))
            continue;
        if (row.source) {
            if (!m_sourceMaker)
                continue;
            // The search goes over the same m_sources the rows were built from; the dereference
            // below relies on a match.
            const auto definition = std::find_if(m_sources.cbegin(), m_sources.cend(),
                                                 [&row](const SourceDefinition &d) { return d.id == row.sourceId; });
            // Captured by value, so a row kept in m_rows still makes the same adapter after
            // setSources or setKeywordText has changed the engine's own copies.
            row.make = [maker = m_sourceMaker, source = *definition, keywords = Text::trimSpaces(m_keywordText)] {
                SearchAdapter *made = maker(source);
                if (made)
                    made->setKeywordText(keywords);
                return made;
            };
        } else {
            // May be null. The row is added all the same and keeps its place in the list and the
            // report; the run in turn passes over it without asking.
            row.adapter = adapter(row.step);
            if (m_adapterMaker) {
                row.make = [maker = m_adapterMaker, step = row.step] { return maker(step); };
            } else if (row.adapter) {
                // The step's service pointed at the host of the engine's adapter.
                row.make = [step = row.step, host = row.adapter->host()]() -> SearchAdapter * {
                    SearchAdapter *fresh = AdapterFactory::rowFor(step)->create();
                    fresh->setHost(host);
                    return fresh;
                };
            }
        }
        rows.append(row);
    }
    return rows;
}

bool SearchEngine::asksSources(const QString &category) const
{
    // Reads the dispatch rows directly, because searchRows() leaves sources out while no maker is
    // set and would hide them from a caller that has yet to provide one.
    for (const SearchRow &row : Dispatch::searchRows(category, m_sources)) {
        if (row.source && onlyAllows(row))
            return true;
    }
    return false;
}

void SearchEngine::setClock(Clock *clock)
{
    m_clock = clock;
    m_report.setClock(clock);
    m_dialUp.setClock(clock);
}

void SearchEngine::setHistory(const QStringList &entries)
{
    // Taken without a cut to kRunLimit. FindClicked removes at most one entry per search, so a
    // longer list would not shrink to ten.
    m_history = entries;
    emit historyChanged();
}

void SearchEngine::yield()
{
    // User input is handled here too: on return the search may have been stopped, or another one
    // started, so callers must look at the state afresh.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SearchEngine::setStatus(const QString &status)
{
    m_status = status;
    emit statusChanged(status);
}

void SearchEngine::setRunning(bool running)
{
    m_running = running;
    emit stateChanged();
}

void SearchEngine::setStopping(bool stopping)
{
    // EndSearch clears the flag after every search, set or not; this keeps stateChanged for real
    // changes.
    if (m_stopping == stopping)
        return;
    m_stopping = stopping;
    emit stateChanged();
}

void SearchEngine::setAnimating(bool animating)
{
    m_animating = animating;
    emit stateChanged();
}

bool SearchEngine::keywordsAcceptable(const QString &text)
{
    // The words count only with a space on both sides: "salt and pepper" is refused, while "sand
    // dunes" and "and then" pass.
    return !text.contains(QLatin1Char('"')) && !text.contains(QLatin1String(" or "), Qt::CaseInsensitive)
        && !text.contains(QLatin1String(" and "), Qt::CaseInsensitive);
}

void SearchEngine::EnableInputs(bool enabled)
{
    m_dialUp.setInputsEnabled(enabled);
    m_inputsEnabled = enabled;
    emit stateChanged();
}

void SearchEngine::SplitSearchWords()
{
    // Empty parts are kept, so a doubled space left between two words gives an empty search word.
    m_searchWords = Text::trimSpaces(m_keywordText).split(QLatin1Char(' '));
}

std::shared_ptr<SearchRun> SearchEngine::newRun()
{
    SearchRun::Setup setup;
    setup.list = m_list;
    setup.report = &m_report;
    setup.clock = m_clock;
    // A pointer, so timings set during a search apply from the next timer started; the rows and
    // words are copies.
    setup.timings = &m_timings;
    m_rows = searchRows(m_category);
    setup.rows = m_rows;
    for (const AdapterFactory::Row &row : AdapterFactory::rows()) {
        if (SearchAdapter *a = adapter(row.step))
            setup.engineAdapters.append(a);
    }
    setup.searchWords = m_searchWords;
    std::shared_ptr<SearchRun> run;
    if (m_concurrent)
        run = std::make_shared<ConcurrentRun>(setup);
    else
        run = std::make_shared<SequentialRun>(setup);
    // Adapters may still send texts while they are being cancelled; dropping them keeps the
    // canceling status in view.
    connect(run.get(), &SearchRun::statusUpdate, this, [this](const QString &status) {
        if (!m_stopping && m_running)
            setStatus(status);
    });
    connect(run.get(), &SearchRun::stoppingRequested, this, [this] { setStopping(true); });
    connect(run.get(), &SearchRun::stopRequested, this, &SearchEngine::Stop);
    return run;
}

void SearchEngine::FindClicked()
{
    if (m_running)
        return;
    if (!keywordsAcceptable(m_keywordText)) {
        m_prompts->message(UserPrompts::Icon::Warning, kKeywordWarningTitle, kKeywordWarning);
        m_prompts->selectKeywords();
        return;
    }
    // Checked before the searching state and the clearing: a mistaken press keeps the list
    // (a results file the user opened, perhaps) and its status as they were.
    if (Text::trimSpaces(m_keywordText).isEmpty()) {
        m_prompts->message(UserPrompts::Icon::Warning, kEmptyKeywordsTitle, kEmptyKeywords);
        m_prompts->selectKeywords();
        return;
    }

    // Set before anything that handles events, so that a second press of Find meanwhile returns at
    // the top.
    setRunning(true);
    // The last search's run goes (its threads were joined when it ended). Should it still be
    // on the stack below this search (started from a yield of its last steps), it hears
    // nothing of this search's adapters.
    for (const auto &a : m_adapters) {
        // The test of m_run matters on the first search: to Qt a null receiver means any receiver,
        // and the call would cut the adapter off from all its listeners.
        if (a.second && m_run)
            a.second->disconnect(m_run.get());
    }
    m_run.reset();
    m_report.open();
    EnableInputs(false);
    emit searchStarted();

    m_list->setAutoSort(false);
    m_list->clear();
    setAnimating(true);

    // A Stop during dialling has already gone through EndSearch and cleared m_running; the test
    // below keeps the search from being ended twice.
    if (!m_dialUp.connectBeforeSearch(m_timings.dialPauseMs)) {
        if (m_running)
            EndSearch();
        return;
    }

    // With ten entries the one at index 9 goes, so the prepend below makes ten again. It goes
    // before the comparison, so repeating the newest keywords leaves nine.
    if (m_history.size() >= KeywordHistory::kRunLimit)
        m_history.removeAt(KeywordHistory::kRunLimit - 1);
    // Only the newest entry is compared, ignoring case; the same keywords further down stay and
    // appear twice.
    const QString first = m_history.isEmpty() ? QString() : m_history.constFirst();
    if (m_keywordText.compare(first, Qt::CaseInsensitive) != 0)
        m_history.prepend(m_keywordText);
    emit historyChanged();

    SplitSearchWords();
    // Stop may have come while dialling or in the dial pause.
    if (!m_running)
        return;
    const std::shared_ptr<SearchRun> run = newRun();
    m_run = run;
    // Lowered after escaping, so letters within the escapes are lowered too. m_searchWords keep
    // the case as typed.
    run->run(escapedQuery(m_keywordText).toLower(), m_category);
    // The run in turn ends by stopping the search after its last row; the one at once
    // returns when every row has.
    if (m_running && m_run == run)
        EndSearch();
}

void SearchEngine::Stop()
{
    // Comes before the cancelling, which lets events in, so that late adapter texts are already
    // being dropped. During dialling m_run is still null and there is nothing to cancel.
    setStopping(true);
    setStatus(kCancelingStatus);
    m_report.stopped();
    if (m_run)
        m_run->cancel();
    EndSearch();
}

void SearchEngine::EndSearch()
{
    // First of all the run's timers stop and it asks no further row, so nothing it does can reopen
    // what is closed below.
    if (m_run)
        m_run->finish();
    m_report.finish();
    setStopping(false);

    m_dialUp.endOfSearch();

    setRunning(false);
    EnableInputs(true);
    // The engine already counts as idle here, so a new search can start and end inside this call.
    yield();

    setAnimating(false);
    // Built before the placeholder is added, so an empty search reads "0 item(s) found".
    QString status = QString::number(m_list->count()) + kItemsFoundSuffix;
    if (m_list->count() == 0 && noServiceReached())
        status += kNoServiceReached;
    setStatus(status);
    if (m_list->count() == 0)
        m_list->addPlaceholder();
    emit reportChanged();
    emit searchEnded();
    yield();
}

void SearchEngine::NewSearch()
{
    // The search words, history and report of the last search are left as they are.
    m_keywordText.clear();
    emit keywordTextChanged(m_keywordText);
    m_list->clear();
    emit focusKeywords();
    setStatus(kReadyStatus);
}

bool SearchEngine::closeRequested(bool sessionEnding)
{
    if (!m_dialUp.exitQuestion(sessionEnding))
        return false;
    // Read after the question, as the search may have ended while it was open. Stop returns only
    // once EndSearch is through.
    if (m_running)
        Stop();
    return true;
}
