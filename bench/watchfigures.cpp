// The watch database's figures: a year of daily runs of 50 watches, 50 offers a run (about
// 900 000 prices), on disk; and one watch's price history read back.

#include "watchfigures.h"

#include "benchtable.h"

#include "watch/pricetext.h"
#include "watch/watchstore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// These two also fix what the read-back expects: 365 runs of 50 offers make 18 250 prices for one
// watch.
constexpr int kRuns = 365;
constexpr int kOffersPerRun = 50;

// A watch's offers on one day: most stay for weeks, a few come and go; prices move a little.
QList<WatchOffer> dayOffers(int watch, int day)
{
    QList<WatchOffer> offers;
    for (int i = 0; i < kOffersPerRun; ++i) {
        // The generation goes into the link alone, and i * 7 staggers the changes: offer 0 gets a
        // new link on day 30, offer 1 on day 23, offer 4 on day 2.
        const int generation = (day + i * 7) / 30; // each offer is replaced about monthly
        const QString link = QStringLiteral("http://www.shop%1.example/item.asp?watch=%2&id=%3-%4")
                                 .arg(i % 9)
                                 .arg(watch)
                                 .arg(i)
                                 .arg(generation);
        // A fixed base for the offer plus a daily swing of -5 to +5 steps of 17 cents, so at most
        // 85 cents either way. Watch 1, offer 0, day 0 gives 1000 + 97 - 85 = 1012 cents; on day 1
        // the swing is +68, giving 1165.
        const int cents = 1000 + (i * 1733 + watch * 97) % 90000 + ((day * 31 + i) % 11 - 5) * 17;
        const QString price = QStringLiteral("$%1").arg(centsText(cents));
        offers.append({link, QStringLiteral("Item %1 of watch %2, with a description of typical length").arg(i).arg(watch),
                       QStringLiteral("Shop %1").arg(i % 9), QStringLiteral("http://www.shop%1.example/").arg(i % 9),
                       price, priceCents(price), QStringLiteral("USD"), QStringLiteral("InStock")});
    }
    return offers;
}

} // namespace

void watchFigures(bool quick)
{
    // The quick run stores a tenth of the watches and projects the size.
    const int watches = quick ? 5 : 50;
    // Declared before both stores and so destroyed after them: the folder is removed once the
    // database in it is no longer in use.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watches.sqlite"));
    QList<Watch> made;
    QElapsedTimer clock;
    clock.start();
    {
        // The inner block ends this store's life before the file is measured and opened a second
        // time.
        WatchStore store;
        if (!store.open(path)) {
            std::fprintf(stderr, "watch: %s\n", qPrintable(store.error().text));
            return;
        }
        for (int w = 0; w < watches; ++w) {
            Watch watch;
            watch.category = QStringLiteral("Toys");
            watch.keywords = QStringLiteral("watch %1").arg(w);
            watch.belowCents = 1500;
            watch.id = store.addWatch(watch);
            made.append(watch);
        }
        const QDateTime first(QDate(2026, 1, 1), QTime(6, 0), Qt::UTC);
        for (int day = 0; day < kRuns; ++day) {
            // Days are the outer loop, as in real use, so one watch's runs are written between
            // those of the others and not in one stretch.
            for (const Watch &watch : std::as_const(made)) {
                if (!store.recordRun(watch, first.addDays(day), QStringLiteral("50 offers, 4 of 4 services answered"),
                                     dayOffers(int(watch.id), day))) {
                    std::fprintf(stderr, "watch: %s\n", qPrintable(store.error().text));
                    return;
                }
            }
        }
    }
    // The clock has run since before the open, so the time per run also carries a share of
    // opening, adding the watches, building the offers and closing.
    const double storeSeconds = double(clock.elapsed()) / 1000.0;
    // With 5 watches the factor is 10, so a 4 MiB file counts as 40 MiB; with 50 it is 1.
    const double megabytes = double(QFileInfo(path).size()) * (50.0 / watches) / (1024.0 * 1024.0);
    row(quick ? "watch: 50 watches x 365 daily runs (projected)" : "watch: 50 watches x 365 daily runs, on disk",
        QStringLiteral("%1 MiB").arg(megabytes, 0, 'f', 1), "< 60 MiB", megabytes < 60);
    row("watch: storing one run of 50 offers",
        QStringLiteral("%1 ms").arg(storeSeconds * 1000.0 / (watches * kRuns), 0, 'f', 2), "", true);

    // A fresh open, as the window's Price History makes it.
    WatchStore store;
    store.open(path);
    QList<double> times;
    // Seven reads of different watches where there are enough; the quick run's five wrap round to
    // the first two again.
    for (int i = 0; i < 7; ++i) {
        clock.restart();
        const WatchHistory history = store.history(made.at(i % made.size()).id);
        times.append(double(clock.nsecsElapsed()) / 1e6);
        if (history.runs.size() != kRuns || history.observations.size() != kRuns * kOffersPerRun)
            std::fprintf(stderr, "watch: history has %lld runs and %lld prices\n",
                         static_cast<long long>(history.runs.size()), static_cast<long long>(history.observations.size()));
    }
    std::sort(times.begin(), times.end());
    // The median, the fourth of the seven sorted times, keeps one slow read from deciding the row.
    const double ms = times.at(times.size() / 2);
    row("watch: one watch's price history (365 runs)", QStringLiteral("%1 ms").arg(ms, 0, 'f', 1), "< 50 ms", ms < 50);
}
