#include "search/searchengine.h"

#include "providers/searchadapter.h"
#include "results/partners.h"
#include "results/resultlist.h"
#include "search/keywordhistory.h"
#include "search/userprompts.h"
#include "text/escapequery.h"
#include "text/trimspaces.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

const QString kKeywordWarningTitle = QStringLiteral("Cartolan");
const QString kKeywordWarning = QStringLiteral("Do not include the search keywords AND, OR, and double quotes");
const QString kEmptyKeywordsTitle = QStringLiteral("Error");
const QString kEmptyKeywords = QStringLiteral("You must enter search keywords");
const QString kCancelingStatus = QStringLiteral("Canceling search...");
const QString kItemsFoundSuffix = QStringLiteral(" item(s) found");
// After the count when no service could be reached: the empty list is not a search's answer.
const QString kNoServiceReached = QStringLiteral(": no service could be reached (Search > Search Report)");

using S = SearchEngine;

// Which adapters run for which category, in order. The last row is every other category.
struct DispatchRow
{
    const char *category;
    QList<int> steps;
};

const QList<DispatchRow> &dispatchTable()
{
    static const QList<DispatchRow> table = {
        {"Greeting Cards", {S::VirtualOutletStep}},
        {"Outdoors", {S::VirtualOutletStep, S::BottomDollarStep}},
        {"Fragrances", {S::VirtualOutletStep, S::ShopFindStep}},
        {"Computer Software", {S::VirtualOutletStep, S::BottomDollarStep, S::ShopFindStep, S::IMallStep}},
        {"Books", {S::VirtualOutletStep, S::BottomDollarStep, S::ShopFindStep}},
        {nullptr, {S::BottomDollarStep, S::VirtualOutletStep, S::ShopFindStep, S::IMallStep}},
    };
    return table;
}

} // namespace

const QString SearchEngine::kReadyStatus = QStringLiteral("Ready");

SearchEngine::SearchEngine(ResultList *list, UserPrompts *prompts, Dialer *dialer, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_prompts(prompts)
    , m_dialUp(dialer, prompts)
    , m_status(kReadyStatus)
{
    connect(&m_dialUp, &DialUpConnection::statusChanged, this, &SearchEngine::setStatus);
    connect(&m_dialUp, &DialUpConnection::stateChanged, this, &SearchEngine::stateChanged);
    m_watchdog.setInterval(m_timings.nextItemMs);
    connect(&m_watchdog, &QTimer::timeout, this, &SearchEngine::watchdogFired);
    m_serviceAllowance.setSingleShot(true);
    connect(&m_serviceAllowance, &QTimer::timeout, this, &SearchEngine::serviceAllowanceRanOut);
}

SearchEngine::~SearchEngine()
{
    // No adapter thread may outlive the engine it reports to.
    cancelLanes();
    joinLanes();
}

const QStringList &SearchEngine::categories()
{
    static const QStringList list = {
        QStringLiteral("Books"), QStringLiteral("Computer Hardware"), QStringLiteral("Computer Software"),
        QStringLiteral("Electronics"), QStringLiteral("Fragrances"), QStringLiteral("Greeting Cards"),
        QStringLiteral("Health"), QStringLiteral("Magazines"), QStringLiteral("Movies"), QStringLiteral("Music"),
        QStringLiteral("Outdoors"), QStringLiteral("Sporting Goods"), QStringLiteral("Toys")};
    return list;
}

QList<int> SearchEngine::dispatchRow(const QString &category)
{
    for (const DispatchRow &row : dispatchTable()) {
        if (!row.category || category.compare(QLatin1String(row.category), Qt::CaseInsensitive) == 0)
            return row.steps;
    }
    return {};
}

int SearchEngine::FinalStep(const QString &category)
{
    return dispatchRow(category).constLast();
}

void SearchEngine::createAdapters()
{
    // The load's order; each adapter's socket is set up as it is created.
    for (const AdapterFactory::Row &row : AdapterFactory::rows()) {
        setAdapter(row.step, AdapterFactory::create(row).release());
        yield();
    }
}

void SearchEngine::setAdapter(int step, SearchAdapter *adapter)
{
    Q_ASSERT(step >= BottomDollarStep && step <= IMallStep);
    m_adapters[step].reset(adapter);
    if (!adapter)
        return;
    connect(adapter, &SearchAdapter::StatusUpdate, this, &SearchEngine::onAdapterStatus);
    connect(adapter, &SearchAdapter::ItemUpdate, this, [this, step](const Offer &offer) {
        if (takeOffer(step, offer))
            rearmWatchdog(m_timings.nextItemMs);
    });
    connect(adapter, &SearchAdapter::SearchError, this,
            [this, step](const QString &description) { errorArrived(step, description); });
    // Done needs no handling: the dispatch moves on when Search returns.
}

SearchAdapter *SearchEngine::adapter(int step) const
{
    if (step < BottomDollarStep || step > IMallStep)
        return nullptr;
    return m_adapters[step].get();
}

void SearchEngine::releaseAdapters()
{
    for (int step : {BottomDollarStep, ShopFindStep, IMallStep, VirtualOutletStep}) {
        m_adapters[step].reset();
        yield();
    }
}

void SearchEngine::setHistory(const QStringList &entries)
{
    m_history = entries;
    emit historyChanged();
}

void SearchEngine::yield()
{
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
    m_searchWords = Text::trimSpaces(m_keywordText).split(QLatin1Char(' '));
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

    setRunning(true);
    ++m_searchSerial;
    m_runs.clear();
    m_reportFinal = false;
    EnableInputs(false);
    emit searchStarted();

    m_list->setAutoSort(false);
    m_list->clear();
    setAnimating(true);

    if (!m_dialUp.connectBeforeSearch(m_timings.dialPauseMs)) {
        if (m_running)
            EndSearch();
        return;
    }

    if (m_history.size() >= KeywordHistory::kRunLimit)
        m_history.removeAt(KeywordHistory::kRunLimit - 1);
    const QString first = m_history.isEmpty() ? QString() : m_history.constFirst();
    if (m_keywordText.compare(first, Qt::CaseInsensitive) != 0)
        m_history.prepend(m_keywordText);
    emit historyChanged();

    SplitSearchWords();
    const QString terms = escapedQuery(m_keywordText).toLower();
    const QString category = m_category;

    if (m_concurrent) {
        runConcurrent(terms, category);
        return;
    }

    beginReport(category);
    bool firstAdapter = true;
    for (int step : dispatchRow(category)) {
        if (!firstAdapter)
            m_watchdog.stop();
        firstAdapter = false;
        m_watchdog.setInterval(m_timings.firstItemMs);
        m_watchdog.start();
        m_serviceAllowance.start(m_timings.totalMs);
        m_searchStep = step;
        if (m_running) {
            if (SearchAdapter *a = adapter(step)) {
                startRun(step);
                a->Search(terms, category);
                endRun(step, figuresOf(a));
            }
        }
        yield();
    }
    m_serviceAllowance.stop();

    if (m_running)
        watchdogFired();
    else
        m_watchdog.stop();
}

void SearchEngine::watchdogFired()
{
    markMovedOn(m_searchStep, m_watchdog.interval());
    m_watchdog.stop();
    SearchAdapter *running = adapter(m_searchStep);
    switch (m_searchStep) {
    case BottomDollarStep:
    case VirtualOutletStep:
    case ShopFindStep:
        if (running)
            running->CancelSearch();
        yield();
        m_watchdog.start();
        break;
    case IMallStep:
        setStopping(true);
        if (running)
            running->CancelSearch();
        yield();
        break;
    default:
        break;
    }
    if (m_searchStep != NoStep && m_searchStep == FinalStep(m_category))
        Stop();
}

void SearchEngine::serviceAllowanceRanOut()
{
    markMovedOn(m_searchStep, m_timings.totalMs, true);
    watchdogFired();
}

void SearchEngine::Stop()
{
    setStopping(true);
    setStatus(kCancelingStatus);
    markStopped();
    // The concurrent search's adapters are told in their threads; the end waits for them.
    cancelLanes();
    waitForLanes();
    for (int step : {BottomDollarStep, ShopFindStep, IMallStep, VirtualOutletStep}) {
        if (SearchAdapter *a = adapter(step))
            a->CancelSearch();
        yield();
    }
    EndSearch();
}

void SearchEngine::EndSearch()
{
    joinLanes();
    finishReport();
    setStopping(false);
    m_watchdog.stop();
    m_serviceAllowance.stop();

    m_dialUp.endOfSearch();

    setRunning(false);
    EnableInputs(true);
    yield();

    setAnimating(false);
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
    m_keywordText.clear();
    emit keywordTextChanged(m_keywordText);
    m_list->clear();
    emit focusKeywords();
    setStatus(kReadyStatus);
}

void SearchEngine::onAdapterStatus(const QString &status)
{
    if (!m_stopping && m_running)
        setStatus(status);
}

void SearchEngine::rearmWatchdog(int ms)
{
    m_watchdog.stop();
    m_watchdog.setInterval(ms);
    m_watchdog.start();
}

void SearchEngine::AddResultItem(const Offer &offer)
{
    if (placeOffer(offer))
        rearmWatchdog(m_timings.nextItemMs);
}

bool SearchEngine::takeOffer(int step, const Offer &offer)
{
    offerArrived(step);
    if (!placeOffer(offer))
        return false;
    if (ServiceRun *run = runFor(step); run && !m_reportFinal)
        ++run->outcome.offersPlaced;
    return true;
}

bool SearchEngine::placeOffer(const Offer &offer)
{
    if (!m_running)
        return false;
    ResultRow row = ResultRow::fromOffer(offer);
    RewritePartnerLinks(row.vendor, row.tag, row.key);
    const QString &item = row.text;

    bool everyWord = true;
    for (const QString &word : qAsConst(m_searchWords)) {
        const bool found = word.isEmpty() ? !item.isEmpty() : item.contains(word, Qt::CaseInsensitive);
        if (!found) {
            everyWord = false;
            break;
        }
    }

    if (!everyWord) {
        if (m_list->append(row) < 0)
            return false;
    } else {
        const int index = m_list->prepend(row);
        if (index < 0)
            return false;
        emit m_list->rowPlaced(index);
    }
    return true;
}

bool SearchEngine::noServiceReached() const
{
    using Result = ServiceOutcome::Result;
    bool unreachable = false;
    for (const ServiceOutcome &o : m_report) {
        if (o.result == Result::NoConnection || o.result == Result::ConnectionReset)
            unreachable = true;
        else if (o.result != Result::NotAsked)
            return false;
    }
    return unreachable;
}

bool SearchEngine::closeRequested(bool sessionEnding)
{
    if (!m_dialUp.exitQuestion(sessionEnding))
        return false;
    if (m_running)
        Stop();
    return true;
}
