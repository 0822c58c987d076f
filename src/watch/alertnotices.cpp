/*
 * Turns stored alerts into desktop notices, grouped by watch. watchTitles() builds the title map
 * that alertNotices() takes; that function splits the alerts into last-run and earlier ones, then
 * gives, watch by watch, one folded notice for the old ones before the single notices of the last
 * run. Nothing is marked as shown here: each notice carries the ids for that.
 */
#include "watch/alertnotices.h"

namespace {

QString earlierBody(const QList<const WatchAlert *> &earlier)
{
    if (earlier.size() == 1)
        return QStringLiteral("Earlier: %1").arg(earlier.first()->text);
    return QStringLiteral("%1 earlier alerts were not shown; the watch list has the prices of every run.")
        .arg(earlier.size());
}

} // namespace

QString noticeSummary(const QString &watchTitle)
{
    return QStringLiteral("Cartolan: %1").arg(watchTitle);
}

QList<AlertNotice> alertNotices(const QList<WatchAlert> &unshown, const QHash<qint64, QString> &titles)
{
    // QHash keeps no order, so this list remembers which watch came first.
    QList<qint64> order;
    // The pointers refer into unshown and are used only within this call; texts and ids are copied
    // into the notices.
    QHash<qint64, QList<const WatchAlert *>> latest;
    QHash<qint64, QList<const WatchAlert *>> earlier;
    for (const WatchAlert &alert : unshown) {
        if (!titles.contains(alert.watchId))
            continue;
        if (!order.contains(alert.watchId))
            order.append(alert.watchId);
        (alert.fromLastRun ? latest : earlier)[alert.watchId].append(&alert);
    }

    QList<AlertNotice> notices;
    for (qint64 watchId : std::as_const(order)) {
        const QString summary = noticeSummary(titles.value(watchId));
        const QList<const WatchAlert *> old = earlier.value(watchId);
        if (!old.isEmpty()) {
            AlertNotice notice{watchId, summary, earlierBody(old), {}};
            for (const WatchAlert *alert : old)
                notice.alertIds.append(alert->id);
            notices.append(notice);
        }
        for (const WatchAlert *alert : latest.value(watchId))
            notices.append({watchId, summary, alert->text, {alert->id}});
    }
    return notices;
}

QHash<qint64, QString> watchTitles(WatchStore *store)
{
    QHash<qint64, QString> titles;
    for (const Watch &watch : store->watches())
        titles.insert(watch.id, watch.title());
    return titles;
}
