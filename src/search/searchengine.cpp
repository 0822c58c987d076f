#include "search/searchengine.h"

#include "providers/bottomdollar/clsbottomdollar.h"
#include "providers/imall/clsimall.h"
#include "providers/shopfind/clsshopfind.h"
#include "providers/virtualoutlet/clsvirtualoutlet.h"
#include "results/partners.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/escapequery.h"
#include "search/keywordhistory.h"
#include "search/servicehosts.h"
#include "search/userprompts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace {

const QString kKeywordWarningTitle = QStringLiteral("Cartolan");
const QString kKeywordWarning = QStringLiteral("Do not include the search keywords AND, OR, and double quotes");
const QString kEmptyKeywordsTitle = QStringLiteral("Error");
const QString kEmptyKeywords = QStringLiteral("You must enter search keywords");
const QString kCancelingStatus = QStringLiteral("Canceling search...");
const QString kItemsFoundSuffix = QStringLiteral(" item(s) found");

// Dial-up around a search.
const QString kConnectingPrefix = QStringLiteral("Connecting to ");
const QString kConnectingSuffix = QStringLiteral("...");
const QString kConnectedStatus = QStringLiteral("Connected successfully");
const QString kDialErrorTitle = QStringLiteral("Error");
const QString kDialErrorPrefix = QStringLiteral("Unable to connect to ");
const QString kDisconnectingPrefix = QStringLiteral("Disconnecting from ");
const QString kDisconnectingSuffix = QStringLiteral("...");
const QString kDisconnectedStatus = QStringLiteral("Disconnected");
const QString kExitTitle = QStringLiteral("Exit");
const QString kExitQuestionPrefix = QStringLiteral("Disconnect from ");
const QString kExitQuestionSuffix = QStringLiteral("?");
// How often the dial wait wakes to look at the dialer.
constexpr int kDialWaitTickMs = 50;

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

QString trimSpaces(const QString &text)
{
    qsizetype s = 0;
    qsizetype e = text.size();
    while (s < e && text.at(s) == QLatin1Char(' '))
        ++s;
    while (e > s && text.at(e - 1) == QLatin1Char(' '))
        --e;
    return text.mid(s, e - s);
}

} // namespace

const QString SearchEngine::kReadyStatus = QStringLiteral("Ready");

SearchEngine::SearchEngine(ResultList *list, UserPrompts *prompts, Dialer *dialer, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_prompts(prompts)
    , m_dialer(dialer)
    , m_status(kReadyStatus)
{
    m_watchdog.setInterval(m_timings.nextItemMs);
    connect(&m_watchdog, &QTimer::timeout, this, &SearchEngine::watchdogFired);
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
    auto *bd = new clsBottomDollar;
    bd->setHost(ServiceHosts::bottomDollar());
    setAdapter(BottomDollarStep, bd);
    yield();
    auto *sf = new clsShopFind;
    sf->setHost(ServiceHosts::shopFind());
    setAdapter(ShopFindStep, sf);
    yield();
    auto *im = new clsiMall;
    im->setHost(ServiceHosts::iMall());
    setAdapter(IMallStep, im);
    yield();
    auto *vo = new clsVirtualOutlet;
    vo->setHost(ServiceHosts::virtualOutlet());
    setAdapter(VirtualOutletStep, vo);
    yield();
}

void SearchEngine::setAdapter(int step, SearchAdapter *adapter)
{
    Q_ASSERT(step >= BottomDollarStep && step <= IMallStep);
    m_adapters[step].reset(adapter);
    if (!adapter)
        return;
    connect(adapter, &SearchAdapter::StatusUpdate, this, &SearchEngine::onAdapterStatus);
    connect(adapter, &SearchAdapter::ItemUpdate, this,
            [this, step](const QString &item, const QString &vendor, const QString &price, const QString &url,
                         const QString &vendorUrl) {
                offerArrived(step, item, vendor, price, url, vendorUrl);
                if (placeOffer(item, vendor, price, url, vendorUrl)) {
                    if (ServiceRun *run = runFor(step); run && !m_reportFinal)
                        ++run->outcome.offersPlaced;
                    rearmWatchdog(m_timings.nextItemMs);
                }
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
    if (!m_dialRecorded) {
        m_dialRecorded = true;
        m_dialWasUsable = m_connectUsingEnabled;
    }
    m_inputsEnabled = enabled;
    if (m_dialWasUsable) {
        m_disconnectEnabled = enabled;
        m_connectUsingEnabled = enabled;
        m_connectionsEnabled = enabled;
    }
    emit stateChanged();
}

void SearchEngine::SplitSearchWords()
{
    m_searchWords = trimSpaces(m_keywordText).split(QLatin1Char(' '));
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

    setRunning(true);
    ++m_searchSerial;
    m_runs.clear();
    m_reportFinal = false;
    EnableInputs(false);
    emit searchStarted();

    m_list->setAutoSort(false);
    m_list->clear();
    setAnimating(true);

    if (trimSpaces(m_keywordText).isEmpty()) {
        m_prompts->message(UserPrompts::Icon::Warning, kEmptyKeywordsTitle, kEmptyKeywords);
        EndSearch();
        return;
    }

    if (m_connectUsingChecked && !connectBeforeSearch())
        return;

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
        m_searchStep = step;
        if (m_running) {
            if (SearchAdapter *a = adapter(step)) {
                startRun(step);
                a->Search(terms, category);
                endRun(step, a->bytesReceived(), a->requestMade());
            }
        }
        yield();
    }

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

    if (m_disconnectChecked || m_dialer->DialState() != Dialer::kConnected)
        disconnectSteps();

    setRunning(false);
    EnableInputs(true);
    yield();

    setAnimating(false);
    setStatus(QString::number(m_list->count()) + kItemsFoundSuffix);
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

void SearchEngine::AddResultItem(QString item, QString vendor, QString price, QString url,
                                 QString vendorUrl)
{
    if (placeOffer(item, vendor, price, url, vendorUrl))
        rearmWatchdog(m_timings.nextItemMs);
}

bool SearchEngine::placeOffer(QString item, QString vendor, QString price, QString url, QString vendorUrl)
{
    if (!m_running)
        return false;
    RewritePartnerLinks(vendor, vendorUrl, url);

    ResultRow row;
    row.text = item;
    row.key = url;
    row.price = price;
    row.vendor = vendor;
    row.tag = vendorUrl;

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

QString SearchEngine::connectionText() const
{
    if (m_connectionIndex < 0 || m_connectionIndex >= m_connectionEntries.size())
        return QString();
    return m_connectionEntries.at(m_connectionIndex);
}

void SearchEngine::loadDialEntries()
{
    m_connectionEntries.clear();
    const int count = m_dialer->EntryCount();
    for (int i = 0; i < count; ++i)
        m_connectionEntries.append(m_dialer->EntryNameAt(i));
    const bool online = m_dialer->IsOnline();
    // Also runs when a dialer learns its entries late, so the controls follow what is known
    // now. A running search keeps them closed; its end opens them as recorded here.
    const bool usable = !online && !m_connectionEntries.isEmpty();
    if (m_dialRecorded)
        m_dialWasUsable = usable;
    m_connectUsingEnabled = usable && m_inputsEnabled;
    m_connectionsEnabled = usable && m_inputsEnabled && m_connectUsingChecked;
    m_disconnectEnabled = !m_connectionEntries.isEmpty() && m_inputsEnabled;
    m_connectionIndex = m_connectionEntries.isEmpty() ? -1 : 0;
    emit stateChanged();
}

void SearchEngine::connectUsingClicked(bool checked)
{
    m_connectUsingChecked = checked;
    m_connectionsEnabled = checked;
    emit stateChanged();
}

bool SearchEngine::connectBeforeSearch()
{
    const QString entry = connectionText();
    setStatus(kConnectingPrefix + entry + kConnectingSuffix);
    m_dialer->setEntryName(entry);
    m_dialer->Dial();

    bool failed = false;
    while (m_dialer->DialState() != Dialer::kConnected) {
        // The event loop sleeps between looks at the dialer; Stop and the window's other
        // events are handled meanwhile.
        QEventLoop loop;
        QTimer::singleShot(kDialWaitTickMs, &loop, &QEventLoop::quit);
        const bool quitting = loop.exec() != 0;
        // Once the application is quitting no loop runs any more: waiting on would spin.
        if (quitting || m_dialer->LastError() != 0) {
            failed = true;
            break;
        }
    }

    if (!failed) {
        // Deliberately blocking: the line settles before the first request goes out.
        if (m_timings.dialPauseMs > 0)
            QThread::msleep(static_cast<unsigned long>(m_timings.dialPauseMs));
        setStatus(kConnectedStatus);
        return true;
    }

    m_prompts->message(UserPrompts::Icon::Critical, kDialErrorTitle, kDialErrorPrefix + m_dialer->EntryName());
    m_dialer->CancelDial();
    m_dialer->HangUp();
    if (m_running)
        EndSearch();
    return false;
}

void SearchEngine::disconnectSteps()
{
    setStatus(kDisconnectingPrefix + connectionText() + kDisconnectingSuffix);
    m_dialer->CancelDial();
    m_dialer->HangUp();
    setStatus(kDisconnectedStatus);
}

bool SearchEngine::closeRequested(bool sessionEnding)
{
    if (!sessionEnding && m_dialer->IsOnline()) {
        const UserPrompts::Answer answer =
            m_prompts->askYesNoCancel(kExitTitle, kExitQuestionPrefix + m_dialer->EntryName() + kExitQuestionSuffix);
        if (answer == UserPrompts::Answer::Cancel)
            return false;
        if (answer == UserPrompts::Answer::Yes)
            m_dialer->HangUp();
    }
    if (m_running)
        Stop();
    return true;
}
