/*
 * Makes one run of a watch from lock to stored result. The runner takes the watch's lock, reads
 * the watch again, checks the store, searches with an engine that asks nobody anything, and
 * records the offers with a summary. Each early return leaves an error text in the result. The
 * free functions turn the engine's rows and report into what the store keeps.
 */
#include "watch/watchrun.h"

#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/userprompts.h"
#include "watch/pricetext.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A run has nobody to answer a question; the engine's messages go into the run's report.
class SilentPrompts : public UserPrompts
{
public:
    void message(Icon, const QString &, const QString &) override {}
    // Any question the engine puts during a run is declined at once, so the run cannot hang on it.
    Answer askYesNoCancel(const QString &, const QString &) override { return Answer::No; }
};

// A service that replied without offers counts as answered: finding nothing is a result, unlike a
// failure.
bool answered(const ServiceOutcome &o)
{
    return o.result == ServiceOutcome::Result::Offers || o.result == ServiceOutcome::Result::NoOffers;
}

} // namespace

QString reportSummary(int offers, const SearchReport &report)
{
    int asked = 0;
    int answeredCount = 0;
    for (const ServiceOutcome &o : report) {
        // Services that were not asked count in neither number: one with offers, one failed and
        // one not asked gives "1 of 2 services answered".
        if (o.result == ServiceOutcome::Result::NotAsked)
            continue;
        ++asked;
        if (answered(o))
            ++answeredCount;
    }
    const QString offerText = offers == 1 ? QStringLiteral("1 offer") : QStringLiteral("%1 offers").arg(offers);
    return QStringLiteral("%1, %2 of %3 services answered").arg(offerText).arg(answeredCount).arg(asked);
}

bool reachedAny(const SearchReport &report)
{
    return std::any_of(report.begin(), report.end(), answered);
}

QList<WatchOffer> watchOffers(const ResultList &list)
{
    QList<WatchOffer> offers;
    for (const ResultRow &row : list.rows()) {
        // The price text is kept even when no amount can be read from it; the offer then has no
        // cents and an empty currency.
        const std::optional<PriceAmount> amount = readPrice(row.price);
        offers.append({row.key, row.text, row.vendor, row.tag, row.price,
                       amount ? std::optional<qint64>(amount->cents) : std::nullopt,
                       amount ? amount->currency : QString(), list.availability(row.key)});
    }
    return offers;
}

namespace {

QString lockFileName(const QString &storePath, qint64 watchId)
{
    const QFileInfo store(storePath);
    // Resolving links gives one lock file per database and watch, whichever path led to it.
    // canonicalFilePath() is empty while the file does not exist, hence the fallback.
    const QString resolved = store.canonicalFilePath();
    return QFileInfo(resolved.isEmpty() ? store.absoluteFilePath() : resolved).absolutePath()
        + QStringLiteral("/watch-%1.lock").arg(watchId);
}

} // namespace

WatchLock::WatchLock(const QString &storePath, qint64 watchId)
    : m_fileName(lockFileName(storePath, watchId))
    , m_lock(m_fileName)
{
    // A run may take longer than any fixed time; only a dead or missing owner frees the lock.
    m_lock.setStaleLockTime(0);
}

WatchLock::Result WatchLock::tryLock(const QDateTime &now)
{
    const QFileInfo existing(m_fileName);
    qint64 pid = 0;
    QString host;
    QString app;
    // A lock file that names no owner cannot be tied to a dead process, so its age decides. A
    // younger one is left alone, as its maker may still be writing it.
    if (existing.exists() && !m_lock.getLockInfo(&pid, &host, &app)
        && existing.lastModified().secsTo(now) >= kUnownedStaleSeconds)
        m_lock.removeStaleLockFile();

    // A successful call does not reset errno, so an old value would otherwise be reported as the
    // reason. It is read straight after tryLock(), before another call can change it.
    errno = 0;
    if (m_lock.tryLock(0))
        return Result::Locked;
    const int reason = errno;
    switch (m_lock.error()) {
    case QLockFile::NoError:
    case QLockFile::LockFailedError:
        return Result::Busy;
    case QLockFile::PermissionError:
        m_errorText = QString::fromLocal8Bit(std::strerror(reason ? reason : EACCES));
        return Result::Failed;
    case QLockFile::UnknownError:
        break;
    }
    // QLockFile gives a full disk no error of its own; errno still holds what the write said.
    m_errorText = reason ? QString::fromLocal8Bit(std::strerror(reason)) : QStringLiteral("the disk may be full");
    return Result::Failed;
}

WatchRunner::WatchRunner(WatchStore *store)
    : m_store(store)
{
}

WatchRunResult WatchRunner::run(const Watch &asked)
{
    WatchRunResult result;
    // Held as a local until run() returns, so the search and the recording both happen under the
    // lock.
    WatchLock lock(m_store->path(), asked.id);
    switch (lock.tryLock()) {
    case WatchLock::Result::Locked:
        break;
    case WatchLock::Result::Busy:
        result.outcome = WatchRunResult::Outcome::Busy;
        result.error = QStringLiteral("Watch %1 (%2) is being run by another program; this run is skipped.")
                           .arg(asked.id)
                           .arg(asked.title());
        return result;
    case WatchLock::Result::Failed:
        result.outcome = WatchRunResult::Outcome::CannotLock;
        result.error = QStringLiteral("Watch %1 (%2) cannot be run: its lock file %3 cannot be made (%4).")
                           .arg(asked.id)
                           .arg(asked.title(), lock.fileName(), lock.errorText());
        return result;
    }
    // The batch's list was read before the runs ahead of this one; the watch may have
    // changed or gone meanwhile.
    const std::optional<Watch> current = m_store->watch(asked.id);
    // A removed watch is an expected end (Dropped); any other failure to read it is the store's
    // and passes on its text.
    if (!current) {
        const bool gone = m_store->error().code == StoreError::Code::NotFound;
        result.outcome = gone ? WatchRunResult::Outcome::Dropped : WatchRunResult::Outcome::StoreFailed;
        result.error = gone ? QStringLiteral("Watch %1 (%2) was removed; it is not run.").arg(asked.id).arg(asked.title())
                            : m_store->error().text;
        return result;
    }
    const Watch &watch = *current;
    // A damaged file is told now, not after the whole search.
    if (!m_store->checkBeforeWriting()) {
        result.error = m_store->error().text;
        return result;
    }

    // The list, prompts and dialer are declared before the engine that points to them, so they are
    // destroyed after it.
    ResultList list;
    SilentPrompts prompts;
    NullDialer dialer;
    SearchEngine engine(&list, &prompts, &dialer);
    engine.setTimings(m_timings);
    engine.setConcurrent(true);
    engine.createAdapters();
    engine.setSources(m_sources);
    engine.setSourceAdapterMaker(m_sourceMaker);
    engine.setOnly(watch.only);
    engine.setCategory(watch.category);
    engine.setKeywordText(watch.keywords);
    // The list is read right after this call, so the search has to be finished when it returns.
    engine.FindClicked();
    if (!list.isEffectivelyEmpty())
        result.offers = watchOffers(list);
    engine.releaseAdapters();
    result.summary = reportSummary(int(result.offers.size()), engine.report());

    const QDateTime at = m_runTime.isValid() ? m_runTime : QDateTime::currentDateTimeUtc();
    // Records against the watch as read under the lock, not the caller's copy. The last argument
    // separates a run that was answered without offers from one that reached nothing.
    result.runId = m_store->recordRun(watch, at, result.summary, result.offers, &result.alerts,
                                      reachedAny(engine.report()));
    // Run id 0 means nothing was stored. Changed means the watch was altered during the search, so
    // its results are dropped rather than counted as a store failure.
    if (result.runId == 0) {
        if (m_store->error().code == StoreError::Code::Changed)
            result.outcome = WatchRunResult::Outcome::Dropped;
        result.error = m_store->error().text;
        return result;
    }
    result.outcome = WatchRunResult::Outcome::Stored;
    return result;
}
