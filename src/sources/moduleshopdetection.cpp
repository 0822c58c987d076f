/*
 * Runs one shop detection at a time and reports it through two callbacks. start() stores them and
 * launches the detection; its tries become progress lines, and its end is queued to detected().
 * That builds the Outcome, adds a test search when a kind was recognised without an error, and
 * hands it to m_done. A cancelled run never reaches m_done.
 */
#include "sources/moduleshopdetection.h"

#include "sources/sourceadapter.h"
#include "text/escapequery.h"

#include <QTimer>

namespace {

const QString kTrying = QStringLiteral("Trying the %1: %2");
const QString kTestSearch = QStringLiteral("Searching %1 for \"%2\"");

} // namespace

ModuleShopDetection::ModuleShopDetection()
{
    QObject::connect(&m_detection, &SourceDetection::tryStarted, &m_detection,
                     [this](const QString &what, const QUrl &address) {
                         if (m_progress)
                             m_progress(kTrying.arg(what, address.toString()));
                     });
    QObject::connect(&m_detection, &SourceDetection::finished, &m_detection,
                     [this](const SourceDetection::Result &result) {
                         // The test search waits in an event loop of its own: not inside the
                         // detection's signal.
                         QTimer::singleShot(0, &m_detection, [this, result] { detected(result); });
                     });
}

ModuleShopDetection::~ModuleShopDetection()
{
    cancel();
}

void ModuleShopDetection::start(const QString &address, const QString &keywords,
                                std::function<void(const QString &)> progress, std::function<void(const Outcome &)> done)
{
    m_cancelled = false;
    m_keywords = keywords;
    m_progress = std::move(progress);
    m_done = std::move(done);
    m_detection.start({address, QString(), QString(), keywords});
}

void ModuleShopDetection::cancel()
{
    // The flag is set before abort(), so a detected() already queued returns early.
    m_cancelled = true;
    m_detection.abort();
    if (m_test)
        m_test->CancelSearch();
}

void ModuleShopDetection::detected(const SourceDetection::Result &result)
{
    if (m_cancelled)
        return;
    Outcome outcome;
    for (const SourceDetection::Try &attempt : result.tries)
        outcome.tried << attempt.line();
    // An error also ends up among the tried lines, and it rules out the test search below even
    // when a kind was recognised.
    if (!result.error.isEmpty())
        outcome.tried << result.error;
    if (result.recognised() && result.error.isEmpty()) {
        outcome.kind = SourceDetection::kindName(result.kind);
        outcome.id = result.id;
        outcome.source = result.source;
        outcome.searchUrl = result.definition.searchUrl;

        if (m_progress)
            m_progress(kTestSearch.arg(result.definition.name, m_keywords));
        auto adapter = std::make_unique<SourceAdapter>(result.definition);
        m_test = adapter.get();
        // outcome is captured by reference: the adapter is declared after it, so it is destroyed
        // first and takes this connection along.
        QObject::connect(adapter.get(), &SearchAdapter::ItemUpdate, adapter.get(), [&outcome](const Offer &offer) {
            if (outcome.offers.size() < kOffersShown)
                outcome.offers.append(offer);
        });
        const QString category = result.definition.categories.value(0);
        adapter->Search(escapedQuery(m_keywords).toLower(), category);
        // cancel() can run inside Search()'s event loop, so the flag is checked again before
        // reporting.
        if (m_cancelled)
            return;
    }
    if (m_done)
        m_done(outcome);
}
